/*
 * Walks the record byte by byte through one QuoteScan, starting from one empty field. Only text
 * bytes count, a comma outside quotes opens the next field, and bytes beyond `most` are skipped
 * without ending the scan.
 */
#include "utility/quoted_records.h"

namespace weq {

std::vector<std::string> SplitQuotedFields(const char *record, size_t most) {
    std::vector<std::string> fields(1);
    QuoteScan scan;
    for (const char *c = record; *c != '\0'; ++c) {
        const QuotedByte kind = scan.Step(*c);
        if (kind != QuotedByte::kText) continue;  // quotes and line breaks
        if (*c == ',') {
            if (!scan.quoted()) fields.emplace_back();
            continue;
        }
        if (fields.back().size() < most) fields.back() += *c;
    }
    return fields;
}

}  // namespace weq
