/*
 * Builds the text rows of LINK.IFF and NODE.IFF from link and node work records, byte for byte as
 * printf would format them. The top-level functions write digits directly through AppendInt,
 * AppendCode and AppendDegrees whenever a value is finite, whole and in range. Any other value is
 * handed to Piece, which formats it with vsnprintf into 64 bytes and keeps at most 63. The literal
 * namespace sends every piece through Piece and is the reference the direct form is tested
 * against. A code prints as a prefecture plus the remainder of the code minus prefecture × 1e12.
 */
#include "hostapi/road_convert_rows.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kvr::host {
namespace {

// 13e12 + 5 prints as prefecture 13 and remainder 000000000005.
constexpr double kCodeUnit = 1e12;  // prefecture unit of a code
constexpr char kEmptySlot[] = "00,000000000000,";
// The eight zero fields that close every NODE.IFF row, CR LF included.
constexpr char kFillers[] = "00000000,00000000,00000000,00000000,00000000,00000000,00000000,00000000\r\n";

// A double cut to an int as the processor does it: out of range (and NaN) gives INT_MIN.
int TruncInt(double v) {
    // The bounds are exclusive at INT_MIN − 1 and INT_MAX + 1, so every value whose truncation
    // fits an int converts. 2147483648.0 and NaN fail the test and give INT_MIN.
    return v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0 ? static_cast<int>(v)
                                                                                            : INT_MIN;
}

// One piece formatted into 64 bytes.
__attribute__((format(printf, 2, 3))) void Piece(std::string *row, const char *format, ...) {
    char piece[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // A negative n (encoding error) or zero appends nothing; longer output is cut to 63 bytes, as
    // snprintf cuts it.
    if (n > 0) row->append(piece, std::min<size_t>(static_cast<size_t>(n), sizeof piece - 1));
}

// printf's "%0<width>d" (width 0: "%d") of a whole number.
void AppendInt(std::string *row, int64_t v, int width) {
    char digits[24];
    // The magnitude is taken in unsigned arithmetic, so negating INT64_MIN cannot overflow.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    // The sign counts toward the width, as in printf zero padding: −1 at width 5 gives -0001.
    if (v < 0) {
        row->push_back('-');
        --width;
    }
    // A width below the digit count pads nothing, so width 0 acts as %d.
    for (int i = n; i < width; ++i) row->push_back('0');
    while (n > 0) row->push_back(digits[--n]);
}

// Whether "%012.0lf" of the value is its whole number in twelve digits.
bool IsPlainWhole(double v) { return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15 && !(v == 0.0 && std::signbit(v)); }

// "%02d,%012.0lf," of the prefecture and the rest of a code.
void AppendCode(std::string *row, int pref, double rest) {
    // Fractions, infinities, NaN, −0 and huge values go through printf itself, so their rounding
    // and spelling match.
    if (!IsPlainWhole(rest)) {
        Piece(row, "%02d,%012.0lf,", pref, rest);
        return;
    }
    AppendInt(row, pref, 2);
    row->push_back(',');
    AppendInt(row, static_cast<int64_t>(rest), 12);
    row->push_back(',');
}

// "%010.6lf" of a coordinate, or false when it needs printf itself.
bool AppendDegrees(std::string *row, double v) {
    // Infinities, NaN and magnitudes of 1e9 and above return false, and the caller then prints
    // both coordinates with printf.
    if (!std::isfinite(v) || std::fabs(v) >= 1e9) return false;
    char text[40];
    // Fixed precision 6 rounds the same double as printf's %.6f does: 35.5 gives 35.500000.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
    if (ec != std::errc()) return false;
    const char *digits = text;
    if (*digits == '-') {
        row->push_back('-');
        ++digits;
    }
    // Zeros go after the sign until the text, sign included, reaches ten characters: 35.5 gives
    // 035.500000 and −1.5 gives -01.500000.
    for (ptrdiff_t n = end - text; n < 10; ++n) row->push_back('0');
    row->append(digits, static_cast<size_t>(end - digits));
    return true;
}

}  // namespace

void AppendLinkIffRow(const LinkStrRecord &rec, std::string *row) {
    // The link's own prefecture comes from sPref; the remainder is the code minus sPref × 1e12.
    AppendCode(row, rec.sPref, rec.dLinkCode - rec.sPref * kCodeUnit);
    AppendInt(row, rec.nCityCode, 12);
    row->push_back(',');
    for (double end : {rec.dNodeCodeA, rec.dNodeCodeB}) {
        // Each end's prefecture comes from truncated division: 14e12 + 1 gives 14 and remainder 1.
        const int pref = TruncInt(end / kCodeUnit);
        AppendCode(row, pref, end - pref * kCodeUnit);
    }
    // Speeds and length print as signed 16-bit values: 40000 gives -25536 and 65535 gives -0001.
    AppendInt(row, static_cast<int16_t>(rec.unSpeedAB), 5);
    row->push_back(',');
    AppendInt(row, static_cast<int16_t>(rec.unSpeedBA), 5);
    row->push_back(',');
    AppendInt(row, rec.sRoadClass, 0);
    row->push_back(',');
    AppendInt(row, rec.sWidth, 0);
    row->push_back(',');
    AppendInt(row, static_cast<int16_t>(rec.unLength), 5);
    row->append("\r\n");
}

void AppendNodeIffRow(const NodeStrRecord &rec, int32_t city, const double *slots, int filled, std::string *row) {
    const double rest = rec.dNodeCode - rec.sPref * kCodeUnit;
    // The direct path writes the same bytes as the single printf call below, which also prints the
    // city when the remainder is not plainly whole.
    if (IsPlainWhole(rest)) {
        AppendCode(row, rec.sPref, rest);
        AppendInt(row, city, 12);
        row->push_back(',');
    } else {
        Piece(row, "%02d,%012.0lf,%012ld,", rec.sPref, rest, static_cast<long>(city));
    }
    // The row length is remembered so a half-written X can be dropped if Y falls back to printf.
    const size_t mark = row->size();
    bool plain = AppendDegrees(row, rec.dX);
    if (plain) {
        row->push_back(',');
        plain = AppendDegrees(row, rec.dY);
    }
    if (plain) {
        row->push_back(',');
    } else {
        // Both coordinates are then printed together by one printf call.
        row->resize(mark);
        Piece(row, "%010.6lf,%010.6lf,", rec.dX, rec.dY);
    }
    // Always eight slots: the first filled come from slots, and the rest print empty.
    for (int i = 0; i < 8; ++i) {
        if (i < filled) {
            const int pref = TruncInt(slots[i] / kCodeUnit);
            AppendCode(row, pref, slots[i] - pref * kCodeUnit);
        } else {
            row->append(kEmptySlot);
        }
    }
    row->append(kFillers);
}

namespace literal {

// One printf per piece, each cut at 63 bytes on its own; CR LF goes through Piece as well.
void AppendLinkIffRow(const LinkStrRecord &rec, std::string *row) {
    Piece(row, "%02d,%012.0lf,", rec.sPref, rec.dLinkCode - rec.sPref * kCodeUnit);
    Piece(row, "%012ld,", static_cast<long>(rec.nCityCode));
    for (double end : {rec.dNodeCodeA, rec.dNodeCodeB}) {
        const int pref = TruncInt(end / kCodeUnit);
        Piece(row, "%02d,%012.0lf,", pref, end - pref * kCodeUnit);
    }
    Piece(row, "%05d,%05d,", static_cast<int16_t>(rec.unSpeedAB), static_cast<int16_t>(rec.unSpeedBA));
    Piece(row, "%d,%d,%05d", rec.sRoadClass, rec.sWidth, static_cast<int16_t>(rec.unLength));
    Piece(row, "%c%c", '\r', '\n');
}

void AppendNodeIffRow(const NodeStrRecord &rec, int32_t city, const double *slots, int filled, std::string *row) {
    Piece(row, "%02d,%012.0lf,%012ld,", rec.sPref, rec.dNodeCode - rec.sPref * kCodeUnit, static_cast<long>(city));
    Piece(row, "%010.6lf,%010.6lf,", rec.dX, rec.dY);
    for (int i = 0; i < 8; ++i) {
        if (i < filled) {
            const int pref = TruncInt(slots[i] / kCodeUnit);
            Piece(row, "%02d,%012.0lf,", pref, slots[i] - pref * kCodeUnit);
        } else {
            Piece(row, "00,000000000000,");
        }
    }
    // Seven comma-ended filler fields and a final one give the same bytes as kFillers.
    for (int i = 0; i < 7; ++i) Piece(row, "00000000,");
    Piece(row, "00000000");
    Piece(row, "%c%c", '\r', '\n');
}

}  // namespace literal
}  // namespace kvr::host
