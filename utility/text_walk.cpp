/*
 * Walks code page 932 text one character at a time: CharLen is the single step of every loop, so a
 * double-byte character is always taken as a unit and a '/', '\', ':' or '.' counts only when it
 * is a one-byte character. BlankLen is only called at character starts, which keeps the 0x81 0x40
 * blank from being found across two characters. FitLen is the cutting rule that CopyCut and
 * AppendCut build on.
 */
#include "utility/text_walk.h"

#include <cstring>

#include "platform/text.h"

namespace weq {

namespace {

bool IsLead(unsigned char c) { return plat::IsDBCSLeadByte(c); }

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

size_t CharLen(const char *s) {
    if (s[0] == '\0') return 0;
    // A lead byte just before the NUL counts as one byte, so no walk steps past the terminator.
    if (IsLead(static_cast<unsigned char>(s[0])) && s[1] != '\0') return 2;
    return 1;
}

size_t BlankLen(const char *s) {
    if (s[0] == ' ') return 1;
    // s[1] is read only when s[0] is 0x81, which is not the NUL, so the read stays inside the
    // text.
    if (static_cast<unsigned char>(s[0]) == 0x81 && static_cast<unsigned char>(s[1]) == 0x40) return 2;
    return 0;
}

bool IsBlankText(const char *s) {
    if (s == nullptr) return true;
    for (size_t i = 0; s[i] != '\0';) {
        size_t b = BlankLen(s + i);
        if (b == 0) return false;
        i += b;
    }
    return true;
}

void RemoveTrailingBlanks(char *s, size_t max) {
    if (s == nullptr) return;
    size_t keep = 0;  // end of the last character that is not a blank
    size_t i = 0;
    while (i < max && s[i] != '\0') {
        size_t n = CharLen(s + i);
        if (i + n > max) n = max - i;
        if (BlankLen(s + i) == 0) keep = i + n;
        i += n;
    }
    if (keep < i) std::memset(s + keep, 0, i - keep);
    // When max bytes are walked without a NUL, no byte at or past max is written.
    if (i < max) s[i] = '\0';
}

void TrimBlanks(char *s) {
    if (s == nullptr) return;
    size_t lead = 0;
    for (size_t b; (b = BlankLen(s + lead)) != 0;) lead += b;
    // The length plus one also moves the NUL.
    if (lead > 0) std::memmove(s, s + lead, std::strlen(s + lead) + 1);
    RemoveTrailingBlanks(s);
}

size_t FitLen(const char *s, size_t limit) {
    size_t i = 0;
    while (i < limit && s[i] != '\0') {
        size_t n = CharLen(s + i);
        // A double-byte character that straddles the limit is left out: "ab表cd" with limit 3 gives
        // 2.
        if (i + n > limit) break;
        i += n;
    }
    return i;
}

bool CopyCut(char *dst, size_t size, const char *src) {
    if (dst == nullptr || size == 0) return false;
    if (src == nullptr) {
        dst[0] = '\0';
        return true;
    }
    size_t n = FitLen(src, size - 1);
    bool whole = src[n] == '\0';
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return whole;
}

bool AppendCut(char *dst, size_t size, const char *src) {
    if (dst == nullptr || size == 0) return false;
    size_t used = strnlen(dst, size);
    // An unterminated dst is cut to size - 1 bytes and nothing is appended.
    if (used >= size) {  // not terminated within its buffer: cut it first
        dst[FitLen(dst, size - 1)] = '\0';
        return false;
    }
    return CopyCut(dst + used, size - used, src);
}

ptrdiff_t LastSeparator(const char *path, bool with_colon, size_t max) {
    ptrdiff_t last = -1;
    for (size_t i = 0; i < max && path[i] != '\0';) {
        size_t n = CharLen(path + i);
        if (n == 1 && (IsSlash(path[i]) || (with_colon && path[i] == ':'))) last = static_cast<ptrdiff_t>(i);
        i += n;
    }
    return last;
}

ptrdiff_t ExtensionDot(const char *path) {
    ptrdiff_t dot = -1;
    for (size_t i = 0; path[i] != '\0';) {
        size_t n = CharLen(path + i);
        if (n == 1) {
            // A separator resets the dot, so "a.b/c" gives -1 because the dot belongs to a folder
            // name.
            if (IsSlash(path[i]) || path[i] == ':') dot = -1;
            else if (path[i] == '.') dot = static_cast<ptrdiff_t>(i);
        }
        i += n;
    }
    return dot;
}

bool EndsWithSlash(const char *s) {
    size_t last = 0, lastLen = 0;
    for (size_t i = 0; s[i] != '\0';) {
        size_t n = CharLen(s + i);
        last = i;
        lastLen = n;
        i += n;
    }
    // Requiring a one-byte last character keeps a trail byte 0x5C from counting as a slash.
    return lastLen == 1 && IsSlash(s[last]);
}

bool EqualNoCase(const char *a, const char *b) {
    size_t i = 0;
    while (a[i] != '\0' && b[i] != '\0') {
        size_t n = CharLen(a + i);
        if (n == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += n;
    }
    // Equal only when both texts end together; a longer text compares unequal.
    return a[i] == b[i];
}

}  // namespace weq
