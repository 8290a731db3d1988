// Settings of the library in KVRLIB.INI beside the library file.
#pragma once

#include <cstdint>

namespace kvr {

inline constexpr char kIniFileName[] = "KVRLIB.INI";

// A string of '0' and '1' read as a bit mask, leftmost digit highest. Only the
// first 31 characters count; an empty text, or any other character, gives 0.
uint32_t BitStringValue(const char *text);

// [section] key of the INI file read as a bit string, def as the text when the
// key is missing.
uint32_t ReadBitString(const char *ini_file, const char *section, const char *key, const char *def);

}  // namespace kvr
