// The toolkit's bitmap reader, shared by the opening window and the host
// library's animated about box.
#pragma once

#include <cstdint>
#include <vector>

namespace weq {

// A picture: the 40-byte information header followed by its colour table, and
// the pixel bits; both empty without a picture.
struct WeqBitmap {
    std::vector<uint8_t> header;
    std::vector<uint8_t> bits;
};

// Reads a bitmap file into the picture. Offsets and sizes come from the file's
// headers, bounded by the file's size: pixels are read where the header's
// offset puts them (right after the colour table when it gives none), a missing
// image size is computed, the colour table holds at most 256 entries (2, 16 or
// 256 for 1, 4 or 8 bits when the header counts none) and the header kept says
// so. A file that cannot be read, is damaged or whose memory cannot be had gives
// 0 and leaves the current picture.
int WeqLoadBitmapFile(const char *file, WeqBitmap *bitmap);

// Width and height of the picture (0, 0 without one), its colour-table entries.
int32_t PictureWidth(const WeqBitmap &bitmap);
int32_t PictureHeight(const WeqBitmap &bitmap);
uint32_t BitmapColours(const WeqBitmap &bitmap);

}  // namespace weq
