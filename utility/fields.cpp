#include "utility/export_guard.h"
#include "utility/fields.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "WEQ40.h"

namespace {

enum class Separators { CommaSemicolonTab, TabOnly };

bool EndsField(char c, Separators separators) {
    switch (c) {
    case '\t':
    case '\r':
    case '\0':
        return true;
    case ',':
    case ';':
        return separators == Separators::CommaSemicolonTab;
    default:
        return false;
    }
}

// Copies text into output (size bytes, already cleared), cut so that the copy
// stays below min(size, 1024) bytes and no double-byte character is split.
void CopyFieldText(const char *text, int32_t length, int32_t size, char *output) {
    const int32_t limit = std::min(size, weq::kFieldTextMax + 1) - 1;
    int32_t kept = 0;
    while (kept < length) {
        const int32_t step = plat::IsDBCSLeadByte(static_cast<unsigned char>(text[kept])) ? 2 : 1;
        // A lead byte whose trail was cut off with the field is left out too.
        if (kept + step > limit || kept + step > length) break;
        kept += step;
    }
    std::memcpy(output, text, static_cast<size_t>(kept));
}

int32_t CutField(int32_t item, int32_t length, const char *record, int32_t size, char *output,
                 Separators separators, bool drop_apostrophe) {
    if (length < 1) return -1;
    if (output != nullptr && size > 0) std::memset(output, 0, static_cast<size_t>(size));
    if (record == nullptr || item < 0) return -1;

    int64_t start = 0;
    for (int32_t index = 0;; ++index) {
        int64_t end = start;
        while (end <= length && !EndsField(record[end], separators)) ++end;
        if (end > length) return -1;

        if (index == item) {
            int64_t from = start;
            const bool quoted = record[from] == '"';
            if (quoted) ++from;
            if (drop_apostrophe && from < end && record[from] == '\'') ++from;
            int64_t taken = std::min<int64_t>(end - from, weq::kFieldTextMax);
            if (quoted && taken > 0 && record[from + taken - 1] == '"') --taken;
            if (output != nullptr && size > 0)
                CopyFieldText(record + from, static_cast<int32_t>(taken), size, output);
            // Both offsets are kept to 16 bits; records of the suite are far shorter.
            const uint32_t position = (static_cast<uint32_t>(start & 0xFFFF) << 16) |
                                      static_cast<uint32_t>(end & 0xFFFF);
            return static_cast<int32_t>(position);
        }
        if (record[end] == '\r' || record[end] == '\0') return -1;
        start = end + 1;
    }
}

}  // namespace

namespace weq {

int32_t GetSeparateData(int32_t item, int32_t length, const char *record, char *output) {
    return CutField(item, length, record, kBuilderFieldOutputSize, output,
                    Separators::CommaSemicolonTab, false);
}

}  // namespace weq

extern "C" KVR_API int32_t WEQ_GetSeparateData(int32_t nItem, int32_t nLength,
                                               const char *lpszRecord, int32_t nOutSize,
                                               char *lpszOutput) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return CutField(nItem, nLength, lpszRecord, nOutSize, lpszOutput,
                        Separators::CommaSemicolonTab, false);
    });
}

extern "C" KVR_API int32_t WEQ_GetTabbedData(int32_t nItem, int32_t nLength,
                                             const char *lpszRecord, int32_t nOutSize,
                                             char *lpszOutput) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return CutField(nItem, nLength, lpszRecord, nOutSize, lpszOutput, Separators::TabOnly, true);
    });
}

extern "C" KVR_API int32_t WEQ_GetTextItem(const char *lpStart, const char *lpEnd,
                                           char *lpszOutput, int32_t nCutPos, int32_t nWidth) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszOutput == nullptr || nWidth <= 0) return 0;
        std::memset(lpszOutput, 0, static_cast<size_t>(nWidth));
        if (lpStart == nullptr || lpEnd == nullptr) return 0;

        const char *from = lpStart;
        if (from < lpEnd && *from == '"') ++from;
        const int64_t copied = from < lpEnd ? std::min<int64_t>(lpEnd - from, nWidth) : 0;
        std::memcpy(lpszOutput, from, static_cast<size_t>(copied));
        if (copied > 0 && lpszOutput[copied - 1] == '"') lpszOutput[copied - 1] = '\0';

        // A cut position outside the field asks for no cut.
        if (nCutPos < 0 || nCutPos >= nWidth || lpszOutput[nCutPos] == '\0')
            return copied == nWidth ? nWidth : 0;

        // Find the character that covers the cut position and cut before it.
        int32_t boundary = 0;
        int32_t step = 1;
        for (;;) {
            step = (plat::IsDBCSLeadByte(static_cast<unsigned char>(lpszOutput[boundary])) && boundary + 1 < nWidth) ? 2 : 1;
            if (boundary + step > nCutPos) break;
            boundary += step;
        }
        std::memset(lpszOutput + boundary, 0, static_cast<size_t>(nWidth - boundary));
        // The result is where the rest of the text continues, so the character cut off
        // here opens the next piece instead of being lost. Only when not even the first
        // character fits does the result step past it, or a caller would never move on.
        return boundary > 0 ? boundary : step;
    });
}
