// The opening (splash) window and its bitmap pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "utility/profile.h"

namespace weq {

// What the opening window shows; lives in the caller's frame while it runs.
struct WeqOpeningParam {
    std::string product;
    std::string version;
    std::string bitmap_file;
    int32_t display_ms = 0;
    int32_t image_number = 1;  // the next numbered picture
    // The current picture: a 40-byte information header followed by its colour
    // table, and the pixel bits; both empty without a picture.
    std::vector<uint8_t> header;
    std::vector<uint8_t> bits;
};

// Reads a bitmap file into the picture of param. Offsets and sizes come from
// the file's headers, bounded by the file's size; a missing image size is
// computed and the colour table holds at most 256 entries. A file that cannot
// be read or is damaged gives 0 and leaves the current picture.
int WeqLoadBitmapFile(const char *file, WeqOpeningParam *param);

// Moves on to the next picture (<base>1.bmp ... <base>9.bmp, then the file
// itself); 1 when another picture was loaded.
int WeqCycleOpeningImage(WeqOpeningParam *param);

// Width and height of the current picture (0, 0 without one).
int32_t PictureWidth(const WeqOpeningParam &param);
int32_t PictureHeight(const WeqOpeningParam &param);

// The host library carries no opening window.
bool HasOpeningDialog(Library library);

}  // namespace weq
