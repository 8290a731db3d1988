// Character-wise walking of code page 932 text, shared by the string, path and
// date code of the toolkit. A double-byte character (lead byte 0x81-0x9F or
// 0xE0-0xFC and one trail byte) is always kept or dropped whole, and a trail
// byte 0x5C is never taken for a '\' separator.
#pragma once

#include <cstddef>

namespace weq {

// Length in bytes of the character at s: 2 for a lead byte followed by a trail
// byte, 1 otherwise (a lead byte before the NUL counts as one byte), 0 at the NUL.
size_t CharLen(const char *s);

// ASCII space or the full-width space 0x81 0x40 at s; returns its length or 0.
size_t BlankLen(const char *s);

// True when the text is empty or holds only blanks.
bool IsBlankText(const char *s);

// Removes trailing blanks (and NULs before the end) in place, zeroing every
// removed byte; stops at max bytes when the text is not terminated before.
void RemoveTrailingBlanks(char *s, size_t max = static_cast<size_t>(-1));

// Removes leading and trailing blanks in place.
void TrimBlanks(char *s);

// Number of bytes of s that fit in limit bytes without splitting a character
// (looks at no more than limit + 1 bytes).
size_t FitLen(const char *s, size_t limit);

// Copies src into dst of size bytes, cut without splitting a character, always
// NUL-terminated when size > 0. dst and src may overlap. Returns true when the
// whole text fitted.
bool CopyCut(char *dst, size_t size, const char *src);

// Appends src to the text in dst (size bytes in all), cut like CopyCut.
bool AppendCut(char *dst, size_t size, const char *src);

// True for '/' and '\' (the caller has already made sure the byte is not the
// trail byte of a double-byte character).
inline bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Offset of the last '/' or '\' (and ':' when with_colon) of the first max bytes
// of path, walking by characters; -1 when there is none.
ptrdiff_t LastSeparator(const char *path, bool with_colon, size_t max = static_cast<size_t>(-1));

// Offset of the '.' that starts the extension of the file part, or -1 when the
// file part holds no '.'.
ptrdiff_t ExtensionDot(const char *path);

// True when the last character of the text is '/' or '\'.
bool EndsWithSlash(const char *s);

// ASCII case-insensitive comparison that keeps double-byte characters as they are.
bool EqualNoCase(const char *a, const char *b);

}  // namespace weq
