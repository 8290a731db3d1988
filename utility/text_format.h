// printf into a std::string of the whole formatted length, for texts built inside
// the suite (progress lines, log lines, table cells); no export.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace weq {

inline std::string FormatText(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string FormatText(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace weq
