/*
 * Implements code page 932 byte scanning, in which every loop advances with CharLen so a trail
 * byte is never read as ASCII. Comparison and search go through CompareFolded, which upper-cases
 * only single-byte characters and compares double-byte ones byte for byte. Search also rejects a
 * match that would end between a lead byte and its trail. Path helpers and cuts use the same walk,
 * so separators and cut points fall only on character boundaries.
 */
#include "platform/text.h"

#include <cstring>

namespace plat {
namespace {

unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Length in bytes of the character starting at text[i] (2 for a complete
// double-byte character, else 1).
size_t CharLen(std::string_view text, size_t i) {
    // A lead byte as the last byte counts as one, so no walk steps past text.size().
    return (IsDBCSLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

// Compares the first n bytes of a and b (both at least... bounded by their
// sizes) with ASCII folding outside double-byte characters.
int CompareFolded(std::string_view a, std::string_view b) {
    size_t i = 0;
    while (i < a.size() && i < b.size()) {
        size_t la = CharLen(a, i);
        size_t lb = CharLen(b, i);
        if (la == 1 && lb == 1) {
            unsigned char ca = Upper(static_cast<unsigned char>(a[i]));
            unsigned char cb = Upper(static_cast<unsigned char>(b[i]));
            if (ca != cb) return ca < cb ? -1 : 1;
            ++i;
            continue;
        }
        // When either side is double-byte, bytes are compared raw over the shorter length, so
        // trail bytes that look like letters are never folded together.
        size_t l = la < lb ? la : lb;
        for (size_t k = 0; k < l; ++k) {
            auto ca = static_cast<unsigned char>(a[i + k]);
            auto cb = static_cast<unsigned char>(b[i + k]);
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        if (la != lb) return la < lb ? -1 : 1;  // same lead byte, one string ends
        i += l;
    }
    // When all compared bytes are equal, the shorter string sorts first, so "a" comes before "ab".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

char *Search(const char *haystack, const char *needle, bool fold) {
    if (haystack == nullptr || needle == nullptr) return nullptr;
    std::string_view h(haystack);
    std::string_view n(needle);
    if (n.empty()) return const_cast<char *>(haystack);
    // Candidates start only on character boundaries, so a needle of '\\' cannot match the trail
    // byte of a double-byte character.
    for (size_t i = 0; i + n.size() <= h.size(); i += CharLen(h, i)) {
        std::string_view window = h.substr(i, n.size());
        bool hit = fold ? CompareFolded(window, n) == 0 : window == n;
        // A match must not end on the lead byte of a character it cuts in two.
        if (hit && SafeCutLength(h.substr(i), n.size()) == n.size())
            return const_cast<char *>(haystack + i);
    }
    return nullptr;
}

}  // namespace

bool IsDBCSLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

const char *CharNext(const char *p) {
    if (p == nullptr || *p == '\0') return p;
    if (IsDBCSLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0') return p + 2;
    return p + 1;
}

bool IsSeparatorAt(std::string_view text, size_t i, bool with_colon) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c != '\\' && c != '/' && !(with_colon && c == ':')) return false;
    // Walk from the start: only then is it known whether byte i is a trail byte.
    size_t k = 0;
    while (k < i) k += CharLen(text, k);
    return k == i;
}

size_t FindLastSeparator(std::string_view path, bool with_colon) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += CharLen(path, i)) {
        char c = path[i];
        // The length check keeps a lead byte from being tested, and the step skips its trail byte.
        if (CharLen(path, i) == 1 && (c == '\\' || c == '/' || (with_colon && c == ':'))) last = i;
    }
    return last;
}

size_t SafeCutLength(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    size_t i = 0;
    while (i < max_bytes) {
        size_t l = CharLen(text, i);
        // Stops before a double-byte character that would straddle max_bytes; for "ab表" with max
        // 3, the result is 2.
        if (i + l > max_bytes) break;
        i += l;
    }
    return i;
}

size_t CopyCut(char *dst, size_t dst_size, std::string_view src) {
    if (dst == nullptr || dst_size == 0) return 0;
    // One byte is kept for the NUL, so a 4-byte buffer takes at most 3 bytes of text.
    size_t n = SafeCutLength(src, dst_size - 1);
    // memmove tolerates src overlapping dst.
    if (n > 0) std::memmove(dst, src.data(), n);
    dst[n] = '\0';
    return n;
}

int CompareNoCase(std::string_view a, std::string_view b) { return CompareFolded(a, b); }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}

int lstrcmpi(const char *a, const char *b) {
    // A null pointer sorts before any string, and two nulls compare equal.
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    return CompareFolded(a, b);
}

int StrCmpNI(const char *a, const char *b, int n) {
    // A count of zero or less compares nothing and reports equality, even for null pointers.
    if (n <= 0) return 0;
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    std::string_view va(a);
    std::string_view vb(b);
    auto limit = static_cast<size_t>(n);
    // substr clamps to the string's size, so an n beyond either length compares the whole strings.
    return CompareFolded(va.substr(0, limit), vb.substr(0, limit));
}

char *StrStr(const char *haystack, const char *needle) { return Search(haystack, needle, false); }
char *StrStrI(const char *haystack, const char *needle) { return Search(haystack, needle, true); }

std::string ToNativePath(std::string_view path) {
    std::string out(path);
    for (size_t i = 0; i < out.size(); i += CharLen(out, i))
        if (out[i] == '\\' && CharLen(out, i) == 1) out[i] = '/';
    return out;
}

}  // namespace plat
