#include "analyses/matrix_points.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"
#include "utility/quoted_records.h"

namespace kvr::analyses {

namespace {

constexpr size_t kFieldMax = 1023;
constexpr size_t kNameMax = 30;

// Leading blanks, an optional sign, digits up to the first other byte; 0 without digits.
int64_t Decimal(const std::string &text) {
    size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) negative = text[k++] == '-';
    uint64_t value = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) value = value * 10 + static_cast<uint64_t>(text[k] - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

}  // namespace

MtrxPoint ParsePointLine(const char *line) {
    // The prefecture is the second field of three or more, the id the last field.
    const std::vector<std::string> fields = weq::SplitQuotedFields(line, kFieldMax);
    const std::string pref = fields.size() >= 3 ? fields[1] : std::string();
    return {static_cast<int16_t>(Decimal(pref)), static_cast<int32_t>(Decimal(fields.back()))};
}

std::string PointName(const char *line) {
    // The first field, when a comma ends it.
    const std::vector<std::string> fields = weq::SplitQuotedFields(line, kFieldMax);
    if (fields.size() < 2) return {};
    return fields[0].substr(0, CutLength(fields[0].data(), fields[0].size(), kNameMax));
}

size_t CutLength(const char *text, size_t length, size_t max) {
    size_t kept = 0;
    while (kept < length) {
        const size_t step = plat::IsDBCSLeadByte(static_cast<unsigned char>(text[kept])) ? 2 : 1;
        if (kept + step > max || kept + step > length) break;
        kept += step;
    }
    return kept;
}

void CopyCut(char *field, const char *text, size_t max) {
    const size_t kept = CutLength(text, std::strlen(text), max);
    std::memcpy(field, text, kept);
    field[kept] = '\0';
}

}  // namespace kvr::analyses
