#include "hostapi/range_lines.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvr::host {
namespace {

// A field read as a decimal number: blanks, a sign, digits, a fraction; anything
// else reads as 0. The same double as the literal reader's value * 10 + digit in
// doubles: up to 15 digits every step of that is an exact integer below 2^53, so
// the digits are summed as an integer and converted once; further digits go on
// in doubles from that exact value, as the literal reader would.
double Number(std::string_view field) {
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
    uint64_t whole = 0;
    const size_t exact_end = std::min(field.size(), at + 15);
    for (; at < exact_end && field[at] >= '0' && field[at] <= '9'; ++at) whole = whole * 10 + static_cast<uint64_t>(field[at] - '0');
    double value = static_cast<double>(whole);
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) value = value * 10.0 + (field[at] - '0');
    if (at < field.size() && field[at] == '.') {
        double scale = 0.1;
        for (++at; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at, scale /= 10.0)
            value += (field[at] - '0') * scale;
    }
    return negative ? -value : value;
}

size_t FieldEnd(std::string_view line, size_t at) {
    while (at < line.size() && line[at] != ',' && line[at] != '\t') ++at;
    return at;
}

}  // namespace

double LineCode(std::string_view line) {
    const size_t pref_end = FieldEnd(line, 0);
    std::string_view pref = line.substr(0, pref_end);
    std::string_view id;
    if (pref_end < line.size()) id = line.substr(pref_end + 1, FieldEnd(line, pref_end + 1) - (pref_end + 1));
    if (!pref.empty() && pref.back() == '"') pref = pref.size() >= 2 ? pref.substr(1, pref.size() - 2) : std::string_view();
    return Number(pref) * 10000.0 * 10000.0 * 10000.0 + Number(id);
}

namespace {

// The bits of a code ordered as the numbers: a negative one flipped whole.
uint64_t SortKey(double code) {
    uint64_t bits;
    std::memcpy(&bits, &code, sizeof bits);
    return bits >> 63 != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace

void SortByCode(std::vector<SortedCode> *codes, std::vector<SortedCode> *spare) {
    if (codes->size() < 2) return;
    // Only the bits where the codes differ are sorted on, in as few digits of at
    // most 11 bits (2048 buckets: the counts stay in the first-level cache) as
    // cover them.
    const uint64_t first = SortKey(codes->front().code);
    uint64_t differ = 0;
    for (const SortedCode &c : *codes) differ |= SortKey(c.code) ^ first;
    if (differ == 0) return;
    const int low = std::countr_zero(differ);
    const int bits = 64 - std::countl_zero(differ) - low;
    const int digits = (bits + 10) / 11;
    const int width = (bits + digits - 1) / digits;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    // Every digit's counts in one pass; a digit all codes share is not sorted on.
    std::vector<uint32_t> counts(static_cast<size_t>(digits) * (mask + 1), 0);
    for (const SortedCode &c : *codes) {
        const uint64_t key = SortKey(c.code) >> low;
        for (int d = 0; d < digits; ++d) ++counts[d * (mask + 1) + ((key >> (d * width)) & mask)];
    }
    spare->resize(codes->size());
    for (int d = 0; d < digits; ++d) {
        uint32_t *starts = counts.data() + d * (mask + 1);
        if (std::find(starts, starts + mask + 1, codes->size()) != starts + mask + 1) continue;
        uint32_t sum = 0;
        for (uint64_t b = 0; b <= mask; ++b) sum += std::exchange(starts[b], sum);
        const int shift = low + d * width;
        for (const SortedCode &c : *codes) (*spare)[starts[(SortKey(c.code) >> shift) & mask]++] = c;
        codes->swap(*spare);
    }
}

namespace {

// Up to 15 decimal digits from p as an integer (exact in a double); false when
// there are none or more.
bool ShortDigits(const char *&p, const char *end, uint64_t *value) {
    const char *const from = p;
    uint64_t v = 0;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    *value = v;
    return p > from && p - from <= 15;
}

// A record of the usual shape from p: the prefecture's digits, alone or between
// double quotes, a comma, the id's digits, CR LF. Its code (LineCode's to the bit:
// both fields are at most 15 digits, summed exactly) and the start of the next
// record; false for a record of any other shape.
bool PlainRecord(const char *p, const char *end, double *code, const char **next) {
    const bool quoted = p < end && *p == '"';
    if (quoted) ++p;
    uint64_t pref, id;
    if (!ShortDigits(p, end, &pref)) return false;
    if (quoted && (p == end || *p++ != '"')) return false;
    if (p == end || *p++ != ',') return false;
    if (!ShortDigits(p, end, &id)) return false;
    if (end - p < 2 || p[0] != '\r' || p[1] != '\n') return false;
    *code = static_cast<double>(pref) * 10000.0 * 10000.0 * 10000.0 + static_cast<double>(id);
    *next = p + 2;
    return true;
}

}  // namespace

size_t ReadCodes(std::string_view text, size_t at, size_t most, std::vector<SortedCode> *codes) {
    auto position = static_cast<uint32_t>(codes->size());
    const char *const begin = text.data(), *const end = begin + text.size();
    for (size_t read = 0; read < most && at < text.size(); ++read) {
        double code;
        const char *next;
        if (PlainRecord(begin + at, end, &code, &next)) {
            codes->push_back(SortedCode{code, position++});
            at = static_cast<size_t>(next - begin);
            continue;
        }
        // Any other record: the general reader, for this one record.
        at += ForEachRecord(text.substr(at), [&](std::string_view line) {
            codes->push_back(SortedCode{LineCode(line), position++});
            return false;
        });
    }
    return at;
}

bool LineOrder::Order(const std::vector<SortedCode> &codes) {
    lines_.clear();
    if (codes.size() > (size_t{1} << kLineBits)) return false;
    if (codes.empty()) return true;
    // The prefectures and ids, kept as prefecture × 2^40 + id (an id is below
    // 10^12 < 2^40, a prefecture below 2^53 / 10^12 < 2^14), with the bits they
    // take and the bits where they differ from the first line's.
    constexpr int64_t kScale = 1000000000000LL;
    constexpr int kIdField = 40;
    constexpr uint64_t kIdMask = (uint64_t{1} << kIdField) - 1;
    lines_.resize(codes.size());
    uint64_t prefs = 0, ids = 0, pref_differ = 0, id_differ = 0, first_pref = 0, first_id = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
        const double code = codes[k].code;
        const auto whole = static_cast<int64_t>(code >= 0.0 && code < 9007199254740992.0 ? code : -1.0);
        if (static_cast<double>(whole) != code || std::signbit(code)) {  // -0 too
            lines_.clear();
            return false;
        }
        const auto pref = static_cast<uint64_t>(whole / kScale);
        const uint64_t id = static_cast<uint64_t>(whole) - pref * static_cast<uint64_t>(kScale);
        if (k == 0) {
            first_pref = pref;
            first_id = id;
        }
        prefs |= pref;
        ids |= id;
        pref_differ |= pref ^ first_pref;
        id_differ |= id ^ first_id;
        lines_[k] = pref << kIdField | id;
    }
    id_bits_ = static_cast<int>(std::bit_width(ids));
    if (static_cast<int>(std::bit_width(prefs)) + id_bits_ + kLineBits > 64) {
        lines_.clear();
        return false;
    }
    // Each line as one word: its key (the prefecture above the id's bits) above
    // its line number; sorted only on the bits where the keys differ, in as few
    // digits of at most 11 bits (2048 buckets: the counts stay in the first-level
    // cache) as cover them, the digits counted as the words are made; a digit all
    // lines share is not sorted on.
    const uint64_t differ = pref_differ << id_bits_ | id_differ;
    if (differ == 0) {
        for (size_t k = 0; k < lines_.size(); ++k)
            lines_[k] = ((lines_[k] >> kIdField) << id_bits_ | (lines_[k] & kIdMask)) << kLineBits | k;
        return true;
    }
    const int low = std::countr_zero(differ) + kLineBits;
    const int bits = 64 - std::countl_zero(differ) + kLineBits - low;
    const int digits = (bits + 10) / 11;
    const int width = (bits + digits - 1) / digits;
    const uint64_t mask = (uint64_t{1} << width) - 1;
    counts_.assign(static_cast<size_t>(digits) * (mask + 1), 0);
    for (size_t k = 0; k < lines_.size(); ++k) {
        const uint64_t line = ((lines_[k] >> kIdField) << id_bits_ | (lines_[k] & kIdMask)) << kLineBits | k;
        lines_[k] = line;
        for (int d = 0; d < digits; ++d) ++counts_[d * (mask + 1) + ((line >> (low + d * width)) & mask)];
    }
    spare_.resize(lines_.size());
    for (int d = 0; d < digits; ++d) {
        uint32_t *starts = counts_.data() + d * (mask + 1);
        if (std::find(starts, starts + mask + 1, lines_.size()) != starts + mask + 1) continue;
        uint32_t sum = 0;
        for (uint64_t b = 0; b <= mask; ++b) sum += std::exchange(starts[b], sum);
        const int shift = low + d * width;
        for (const uint64_t line : lines_) spare_[starts[(line >> shift) & mask]++] = line;
        lines_.swap(spare_);
    }
    return true;
}

namespace {

// Whether [from, to) of the text holds an odd number of double quotes.
bool OddQuotes(std::string_view text, size_t from, size_t to) {
    const char *p = text.data() + from, *const end = text.data() + to;
    size_t count = 0;
#if defined(__SSE2__)
    // Byte counters of the matches (a match compares as -1), summed up every 255
    // blocks before they can wrap.
    const __m128i quote = _mm_set1_epi8('"'), zero = _mm_setzero_si128();
    __m128i sums = zero;
    while (end - p >= 16) {
        __m128i counts = zero;
        for (int blocks = 0; blocks < 255 && end - p >= 16; ++blocks, p += 16)
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), quote));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, zero));
    }
    count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) + static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; p < end; ++p) count += *p == '"' ? 1 : 0;
    return count % 2 != 0;
}

}  // namespace

size_t RecordStartAfter(std::string_view text, size_t from, size_t at_least) {
    if (at_least <= from) return from;
    if (at_least >= text.size()) return text.size();
    bool dropped = false;
    const size_t end = weq::QuoteScan(OddQuotes(text, from, at_least)).FindLineEnd(text, at_least, &dropped);
    return end < text.size() ? end + weq::LineEndBytes(weq::AfterCr::kLineFeed, text, end) : text.size();
}

std::vector<size_t> SplitRecords(std::string_view text, size_t pieces) {
    std::vector<size_t> starts{0};
    for (size_t k = 1; k < pieces; ++k) {
        const size_t target = static_cast<size_t>(static_cast<double>(text.size()) * static_cast<double>(k) /
                                                  static_cast<double>(pieces));
        const size_t start = RecordStartAfter(text, starts.back(), std::max(target, starts.back() + 1));
        if (start >= text.size()) break;
        starts.push_back(start);
    }
    return starts;
}

namespace {

std::atomic<size_t> g_piece_bytes{0};
std::atomic<int32_t> g_most_pieces{0}, g_starts{-1};

}  // namespace

size_t PieceCount(size_t bytes) {
    const size_t piece_bytes = g_piece_bytes.load(std::memory_order_relaxed);
    const int32_t most_set = g_most_pieces.load(std::memory_order_relaxed);
    size_t most = most_set > 0 ? static_cast<size_t>(most_set) : static_cast<size_t>(kMostPieces);
    if (most_set <= 0) most = std::min<size_t>(most, std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp<size_t>(bytes / (piece_bytes > 0 ? piece_bytes : kPieceBytes), 1, most);
}

bool MayStartWorker(int32_t started) {
    const int32_t starts = g_starts.load(std::memory_order_relaxed);
    return starts < 0 || started < starts;
}

void SetPiecesForTest(size_t piece_bytes, int32_t most_pieces, int32_t starts) {
    g_piece_bytes.store(piece_bytes, std::memory_order_relaxed);
    g_most_pieces.store(most_pieces, std::memory_order_relaxed);
    g_starts.store(starts, std::memory_order_relaxed);
}

namespace literal {
namespace {

double Number(const std::string &field) {
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
    double value = 0.0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) value = value * 10.0 + (field[at] - '0');
    if (at < field.size() && field[at] == '.') {
        double scale = 0.1;
        for (++at; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at, scale /= 10.0)
            value += (field[at] - '0') * scale;
    }
    return negative ? -value : value;
}

}  // namespace

double LineCode(const std::string &line) {
    std::string fields[2];
    size_t at = 0;
    for (int f = 0; f < 2 && at <= line.size(); ++f) {
        const size_t end = line.find_first_of(",\t", at);
        fields[f] = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::string pref = fields[0];
    if (!pref.empty() && pref.back() == '"') pref = pref.size() >= 2 ? pref.substr(1, pref.size() - 2) : std::string();
    return Number(pref) * 10000.0 * 10000.0 * 10000.0 + Number(fields[1]);
}

size_t FormatRow(char *row, int32_t mode, int32_t pref, int32_t id, bool within) {
    int n = 0;
    if (mode == 1)
        n = std::snprintf(row, kRowRoom, "%c%02d%c,%d,%d\r\n", '"', pref, '"', id, within ? 1 : 0);
    else if (mode == 2 && within)
        n = std::snprintf(row, kRowRoom, "%c%02d%c,%d\r\n", '"', pref, '"', id);
    else if (mode == 3)
        n = std::snprintf(row, kRowRoom, "%d\r\n", within ? 1 : 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace literal
}  // namespace kvr::host
