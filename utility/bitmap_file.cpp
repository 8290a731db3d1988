// The toolkit's bitmap reader: a device-independent bitmap file into its
// information header, colour table and pixel bits.
#include "utility/bitmap_file.h"

#include <cstring>
#include <new>

#include "utility/file_io.h"

namespace weq {
namespace {

// The file header and the information header take 14 and 40 bytes, so a file shorter than 54 bytes
// is refused before any field is read.
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
// Sizes above 256 MiB are refused before any buffer is made, so a huge file never allocates its
// whole size.
constexpr int64_t kMaxBitmapFile = int64_t{256} << 20;

// A little-endian 32-bit field at byte `at`; callers check the bounds before reading.
uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Writes `v` little-endian over the four bytes at `at`; used to rewrite fields of the header that
// is kept.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The bitmap file whole; false when it is missing, empty or larger than a bitmap can be.
bool ReadBitmapFile(const char *file, std::vector<uint8_t> *out) {
    const int64_t size = weq::FileSize(file);
    if (size <= 0 || size > kMaxBitmapFile) return false;
    out->resize(static_cast<size_t>(size));
    return weq::ReadFileAt(file, 0, out->data(), out->size());
}

// Works on the whole file in memory, and every offset or size taken from the headers is checked
// against the file's size before use. `param` is written only after every check has passed, so a
// refused file leaves the previous picture as it was.
int LoadBitmap(const char *file, WeqBitmap *param) {
    std::vector<uint8_t> data;
    if (file == nullptr || param == nullptr || !ReadBitmapFile(file, &data)) return 0;
    const uint64_t size = data.size();
    if (size < kFileHeaderSize + kInfoHeaderSize) return 0;
    // Offsets count from the start of the file: the pixel offset sits in the file header, and the
    // information header's fields start at byte 14.
    const uint32_t off_bits = U32(data, 10);
    const uint32_t info_size = U32(data, 14);
    const int32_t width = static_cast<int32_t>(U32(data, 18));
    const int32_t height = static_cast<int32_t>(U32(data, 22));
    const uint16_t bit_count = U16(data, 28);
    const uint32_t compression = U32(data, 30);
    const uint32_t size_image = U32(data, 34);
    const uint32_t colours_used = U32(data, 46);
    if (info_size < kInfoHeaderSize || kFileHeaderSize + uint64_t{info_size} > size) return 0;
    if (width <= 0 || height == 0 || height == INT32_MIN) return 0;
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
        return 0;
    // Example: 4 bits with no count given gives 16 entries, and 24 bits gives 0, meaning no table.
    uint32_t colours = colours_used != 0 ? colours_used : (bit_count <= 8 ? 1u << bit_count : 0u);
    if (colours > 256) colours = 256;
    const uint64_t table_at = kFileHeaderSize + uint64_t{info_size};
    if (table_at + 4 * uint64_t{colours} > size) return 0;
    // Uncompressed rows are padded to 4 bytes; that is what painting reads.
    const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    // Bits per row, rounded up to whole 32-bit words. Example: width 10 at 24 bits is 240 bits;
    // (240 + 31) / 32 = 8 words, which is 32 bytes, so 30 bytes of pixels are padded to 32.
    const uint64_t stride = (static_cast<uint64_t>(width) * bit_count + 31) / 32 * 4;
    // Compressed data has no computable size, so the header's image size is taken as given; a zero
    // there is refused below.
    const uint64_t image = compression == 0 ? stride * rows : size_image;
    const uint64_t bits_at = off_bits != 0 ? off_bits : table_at + 4 * uint64_t{colours};
    // `bits_at > size` is tested first, so `size - bits_at` cannot wrap, and comparing against it
    // avoids overflowing `bits_at + image`.
    if (image == 0 || bits_at < table_at + 4 * uint64_t{colours} || bits_at > size || image > size - bits_at) return 0;

    // Header offsets here count from the information header: 0 is its size, 20 the image size and
    // 32 the colours used. The size is forced to 40, so the colour table follows right after it
    // even when the file's own header was longer.
    std::vector<uint8_t> header(kInfoHeaderSize + 4 * size_t{colours});
    std::memcpy(header.data(), data.data() + kFileHeaderSize, kInfoHeaderSize);
    Put32(header, 0, kInfoHeaderSize);
    Put32(header, 20, static_cast<uint32_t>(image));
    Put32(header, 32, colours);
    std::memcpy(header.data() + kInfoHeaderSize, data.data() + table_at, 4 * size_t{colours});
    param->header = std::move(header);
    param->bits.assign(data.begin() + static_cast<ptrdiff_t>(bits_at),
                       data.begin() + static_cast<ptrdiff_t>(bits_at + image));
    return 1;
}

}  // namespace

// A picture whose memory cannot be had is an unreadable file like a damaged one.
int WeqLoadBitmapFile(const char *file, WeqBitmap *bitmap) {
    // The vectors in LoadBitmap can throw bad_alloc; that is turned into the same 0 as a damaged
    // file.
    try {
        return LoadBitmap(file, bitmap);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int32_t PictureWidth(const WeqBitmap &p) {
    return p.header.size() >= kInfoHeaderSize ? static_cast<int32_t>(U32(p.header, 4)) : 0;
}

int32_t PictureHeight(const WeqBitmap &p) {
    if (p.header.size() < kInfoHeaderSize) return 0;
    const int32_t h = static_cast<int32_t>(U32(p.header, 8));
    // A negative height marks rows stored top-down; only the row count is returned.
    return h < 0 ? -h : h;
}

uint32_t BitmapColours(const WeqBitmap &p) {
    return p.header.size() >= kInfoHeaderSize ? U32(p.header, 32) : 0;
}

}  // namespace weq
