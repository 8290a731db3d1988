// The opening (splash) window and its bitmap pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "utility/bitmap_file.h"
#include "utility/profile.h"

namespace weq {

// What the opening window shows (the current picture is the bitmap); lives in
// the caller's frame while it runs.
struct WeqOpeningParam : WeqBitmap {
    std::string product;
    std::string version;
    std::string bitmap_file;
    int32_t display_ms = 0;
    int32_t image_number = 1;  // the next numbered picture
};

// Moves on to the next picture (<base>1.bmp ... <base>9.bmp, then the file
// itself); 1 when another picture was loaded.
int WeqCycleOpeningImage(WeqOpeningParam *param);

// The host library carries no opening window.
bool HasOpeningDialog(Library library);

// Shows the opening window over the foreground window for nTime milliseconds
// (the windows it owns are disabled meanwhile); returns at once in a library
// without one. Always 0.
int32_t OpeningDialog(const char *lpszProduct, const char *lpszVersion, const char *lpszBitmapFile, int32_t nTime);

}  // namespace weq
