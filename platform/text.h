// Code page 932 text helpers: every byte scan that looks for ASCII punctuation
// must step over double-byte characters, whose trail byte may be 0x5C ('\\'),
// 0x5B ('[') or 0x5D (']'), and case folding must touch single-byte letters only.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace plat {

// True for a byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
bool IsDBCSLeadByte(unsigned char c);

// The next character of a NUL-terminated string; never steps past the NUL,
// even when a lead byte is the last byte before it.
const char *CharNext(const char *p);

// Byte index of the last path separator ('\\' or '/', and ':' when with_colon)
// that is not the trail byte of a double-byte character; npos when none.
size_t FindLastSeparator(std::string_view path, bool with_colon = false);
// True when byte i of text is a separator as FindLastSeparator counts them.
bool IsSeparatorAt(std::string_view text, size_t i, bool with_colon = false);

// The longest prefix of text no longer than max_bytes that does not split a
// double-byte character.
size_t SafeCutLength(std::string_view text, size_t max_bytes);
// Copies src into dst (dst_size bytes, always NUL-terminated when dst_size > 0),
// cut without splitting a double-byte character. Returns the bytes copied.
size_t CopyCut(char *dst, size_t dst_size, std::string_view src);

// ASCII case-insensitive comparisons that leave double-byte characters as they
// are; results order as the upper-case forms (the order of NTFS listings).
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);
int lstrcmpi(const char *a, const char *b);                // NULL sorts first
int StrCmpNI(const char *a, const char *b, int n);          // at most n bytes
char *StrStr(const char *haystack, const char *needle);   // NULL when absent
char *StrStrI(const char *haystack, const char *needle);  // ASCII case-insensitive

// The path as the file system wants it: every '\\' that is not a trail byte
// becomes '/'.
std::string ToNativePath(std::string_view path);

}  // namespace plat
