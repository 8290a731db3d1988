// Fuzz target: the node file of the range check, read as the export reads it
// (records in place, codes in runs, sorted by code) and as the plain copying
// reader reads it. Records, codes and their order agree bit for bit; rows
// formatted from the input's numbers equal the printf ones and fit their room.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hostapi/range_lines.h"

namespace {

uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::host;
    const std::string text(reinterpret_cast<const char *>(data), size);

    std::vector<std::string> records, literal_records;
    ForEachRecord(std::string_view(text), [&](std::string_view r) {
        records.emplace_back(r);
        return true;
    });
    literal::ForEachRecord(text, [&](const std::string &r) {
        literal_records.push_back(r);
        return true;
    });
    FUZZ_CHECK(records == literal_records);

    std::vector<uint64_t> codes;
    for (const std::string &record : records) {
        codes.push_back(Bits(literal::LineCode(record)));
        FUZZ_CHECK(Bits(LineCode(record)) == codes.back());
    }

    // Cut into pieces at record starts: the pieces' records are the whole's.
    const size_t pieces = size == 0 ? 1 : 1 + data[size - 1] % 9;
    const std::vector<size_t> starts = SplitRecords(text, pieces);
    FUZZ_CHECK(!starts.empty() && starts[0] == 0 && starts.size() <= pieces);
    std::vector<std::string> pieced;
    for (size_t k = 0; k < starts.size(); ++k) {
        FUZZ_CHECK(k == 0 || (starts[k] > starts[k - 1] && starts[k] < text.size()));
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        ForEachRecord(std::string_view(text).substr(starts[k], end - starts[k]), [&](std::string_view r) {
            pieced.emplace_back(r);
            return true;
        });
    }
    FUZZ_CHECK(pieced == records);

    // In runs of a size the input picks, resuming where each run stopped.
    const size_t run = size == 0 ? 1 : 1 + data[0] % 7;
    std::vector<SortedCode> read;
    for (size_t at = 0; at < text.size();) {
        const size_t before = read.size();
        const size_t next = ReadCodes(text, at, run, &read);
        FUZZ_CHECK(next > at && next <= text.size());
        FUZZ_CHECK(read.size() > before && read.size() - before <= run);
        at = next;
    }
    FUZZ_CHECK(read.size() == codes.size());
    for (size_t k = 0; k < read.size(); ++k) FUZZ_CHECK(read[k].position == k && Bits(read[k].code) == codes[k]);

    // The run's lines in order of code, when all codes are node codes.
    LineOrder order;
    if (order.Order(read)) {
        FUZZ_CHECK(order.size() == read.size());
        std::vector<bool> ordered(read.size(), false);
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t line = order.Line(i);
            FUZZ_CHECK(line < read.size() && !ordered[line]);
            ordered[line] = true;
            FUZZ_CHECK(Bits(order.Code(i)) == Bits(read[line].code));
            if (i > 0) FUZZ_CHECK(order.Code(i - 1) <= order.Code(i));
        }
    } else {
        // Refused only for a code that is no whole number from 0 to 2^53, or keys
        // too wide for a word with the line number.
        bool whole = true;
        uint64_t prefs = 0, ids = 0;
        for (const SortedCode &c : read) {
            whole = whole && c.code >= 0.0 && c.code < 9007199254740992.0 && std::trunc(c.code) == c.code && !std::signbit(c.code);
            if (!whole) break;
            prefs |= static_cast<uint64_t>(c.code) / 1000000000000ULL;
            ids |= static_cast<uint64_t>(c.code) % 1000000000000ULL;
        }
        FUZZ_CHECK(!whole || std::bit_width(prefs) + std::bit_width(ids) + kLineBits > 64);
    }

    std::vector<SortedCode> spare;
    SortByCode(&read, &spare);
    std::vector<bool> seen(codes.size(), false);
    bool any_nan = false;
    for (const uint64_t c : codes) {
        double v;
        std::memcpy(&v, &c, sizeof v);
        any_nan = any_nan || std::isnan(v);
    }
    for (size_t k = 0; k < read.size(); ++k) {
        FUZZ_CHECK(read[k].position < codes.size() && !seen[read[k].position]);
        seen[read[k].position] = true;
        FUZZ_CHECK(Bits(read[k].code) == codes[read[k].position]);
        if (k > 0 && !any_nan) FUZZ_CHECK(read[k - 1].code <= read[k].code);
    }

    // Rows of every mode for numbers taken from the input.
    for (size_t at = 0; at + 9 <= size; at += 9) {
        int32_t pref, id;
        std::memcpy(&pref, data + at, sizeof pref);
        std::memcpy(&id, data + at + 4, sizeof id);
        const bool within = (data[at + 8] & 1) != 0;
        for (int32_t mode = 0; mode <= 4; ++mode) {
            char row[kRowRoom + 16], expected[kRowRoom + 16];
            std::memset(row, 0x7F, sizeof row);
            const size_t n = FormatRow(row, mode, pref, id, within);
            FUZZ_CHECK(n <= kRowRoom && static_cast<unsigned char>(row[kRowRoom]) == 0x7F);
            FUZZ_CHECK(n == literal::FormatRow(expected, mode, pref, id, within));
            FUZZ_CHECK(std::memcmp(row, expected, n) == 0);
        }
    }
    return 0;
}
