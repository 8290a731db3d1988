// Bitmap files made in a test: any size, bit count and colour table, with
// damaged headers and cut pixel data.
#pragma once

#include <cstdint>
#include <string>

namespace weq::test {

struct Bmp {
    int32_t width = 4, height = 2;
    uint16_t bits = 24;
    uint32_t info_size = 40;
    uint32_t colours_used = 0;
    uint32_t size_image = 0;    // 0: left for the reader to compute
    int64_t off_bits = -1;      // -1: right after the table
    uint32_t table_entries = 0;  // written into the file
    int64_t cut = 0;            // bytes dropped from the end
};

inline void Put(std::string &s, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The file's bytes: the headers as given, the table entries 0x00112233 + i,
// filler up to the pixel offset, pixel bytes counting up from 0.
inline std::string MakeBmp(const Bmp &b) {
    const uint64_t stride = (static_cast<uint64_t>(b.width) * b.bits + 31) / 32 * 4;
    const uint64_t image = stride * static_cast<uint64_t>(b.height < 0 ? -b.height : b.height);
    const uint64_t table_end = 14 + b.info_size + 4ull * b.table_entries;
    const uint64_t bits_at = b.off_bits >= 0 ? static_cast<uint64_t>(b.off_bits) : table_end;
    std::string s = "BM";
    Put(s, bits_at + image, 4);
    Put(s, 0, 4);
    Put(s, bits_at, 4);
    Put(s, b.info_size, 4);
    Put(s, static_cast<uint32_t>(b.width), 4);
    Put(s, static_cast<uint32_t>(b.height), 4);
    Put(s, 1, 2);
    Put(s, b.bits, 2);
    Put(s, 0, 4);
    Put(s, b.size_image, 4);
    Put(s, 2835, 4);
    Put(s, 2835, 4);
    Put(s, b.colours_used, 4);
    Put(s, 0, 4);
    s.resize(14 + b.info_size, '\0');
    for (uint32_t i = 0; i < b.table_entries; ++i) Put(s, 0x00112233u + i, 4);
    s.resize(bits_at, '\x7F');
    for (uint64_t i = 0; i < image; ++i) s.push_back(static_cast<char>(i & 0xFF));
    s.resize(s.size() - static_cast<size_t>(b.cut));
    return s;
}

}  // namespace weq::test
