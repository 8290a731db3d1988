// In-place string operations on code page 932 text: blanks are the ASCII space
// and the full-width space 0x81 0x40, and no operation splits a double-byte
// character.
#include "utility/strings.h"

#include <cstring>
#include <string>

#include "utility/export_guard.h"
#include "utility/text_walk.h"
#include "WEQ40.h"

namespace {

constexpr size_t kTextCodeMax = 510;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsColumnChar(unsigned char c) {
    return c == '#' || IsDigit(c) || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c == '~' ||
           c >= 0x7F;
}

// The text cut to kTextCodeMax bytes and stripped of leading and trailing blanks.
std::string TextCode(const char *s) {
    std::string t(s, weq::FitLen(s, kTextCodeMax));
    weq::TrimBlanks(t.data());
    t.resize(std::strlen(t.c_str()));
    return t;
}

}  // namespace

namespace weq {

int32_t IsEmptyString(const char *text) {
    return weq::IsBlankText(text) ? 1 : 0;
}

}  // namespace weq

extern "C" {

char *WEQ_SetNullTail(char *text) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * {
        weq::RemoveTrailingBlanks(text);
        return text;
    });
}

char *WEQ_TrimData(char *text) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * {
        weq::TrimBlanks(text);
        return text;
    });
}

// Blanks are squeezed out in place: the text only shrinks, so no work buffer is
// needed and the removal cannot fail on memory.
int32_t WEQ_RemoveSpaces(char *text, int32_t len) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (text == nullptr || len < 0) return 0;
        size_t n = strnlen(text, static_cast<size_t>(len));
        size_t w = 0;
        for (size_t i = 0; i < n;) {
            size_t b = weq::BlankLen(text + i);
            if (b != 0 && i + b <= n) {
                i += b;
                continue;
            }
            size_t c = weq::CharLen(text + i);
            if (i + c > n) c = n - i;
            std::memmove(text + w, text + i, c);
            w += c;
            i += c;
        }
        if (w < n) std::memset(text + w, 0, n - w);
        text[w] = '\0';
        return 1;
    });
}

char *WEQ_CutString(char *text, int32_t len) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * {
        if (text == nullptr) return text;
        if (len <= 0) {
            text[0] = '\0';
            return text;
        }
        text[weq::FitLen(text, static_cast<size_t>(len) - 1)] = '\0';
        return text;
    });
}

int32_t WEQ_IsEmptyString(const char *text) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::IsEmptyString(text);
    });
}

int32_t WEQ_RemoveCrLf(char *text, int32_t len) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (text == nullptr || len <= 0) return 0;
        size_t n = strnlen(text, static_cast<size_t>(len));
        size_t w = 0;
        for (size_t i = 0; i < n; ++i) {
            if (text[i] != '\r' && text[i] != '\n') text[w++] = text[i];
        }
        // The text ends after what was kept, also when nothing was removed: a text
        // of len bytes or more is cut to its first len.
        text[w] = '\0';
        return w == n ? 0 : 1;
    });
}

// The complement of 0xFF would be a NUL; it becomes 0x01 so that the target
// never holds a NUL.
void WEQ_InvertString(char *target, const char *source) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        if (target == nullptr || source == nullptr) return;
        for (size_t i = 0; source[i] != '\0'; ++i) {
            unsigned char c = static_cast<unsigned char>(~static_cast<unsigned char>(source[i]));
            target[i] = static_cast<char>(c == 0 ? 0x01 : c);
        }
    });
}

int32_t WEQ_IsSameTextCode(const char *a, const char *b) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (a == nullptr || b == nullptr) return 0;
        return TextCode(a) == TextCode(b) ? 1 : 0;
    });
}

int32_t WEQ_IsValidTableColumnMI(const char *text) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (text == nullptr) return 0;
        if (IsDigit(static_cast<unsigned char>(text[0]))) return 0;
        for (size_t i = 0; text[i] != '\0'; i += weq::CharLen(text + i)) {
            if (!IsColumnChar(static_cast<unsigned char>(text[i]))) return 0;
        }
        return 1;
    });
}

// The text is copied only as far as whole characters fit in len bytes, so a
// text longer than the field never writes past the len + 1 byte output.
char *WEQ_SetFixText(char *out, const char *text, int32_t len, int32_t mode) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * {
        if (out == nullptr || len < 0) return out;
        if (text == nullptr) text = "";
        const size_t size = static_cast<size_t>(len);
        size_t n = weq::FitLen(text, size);
        const bool whole = text[n] == '\0';
        std::memmove(out, text, n);
        if (whole) {
            if (mode == 0) {
                while (n < size) out[n++] = ' ';
            } else {
                while (n + 2 < size) {
                    out[n++] = static_cast<char>(0x81);
                    out[n++] = 0x40;
                }
                if (n < size) out[n++] = ' ';
            }
        }
        out[n] = '\0';
        return out;
    });
}

}  // extern "C"
