#include "hostapi/range_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/range_lines.h"
#include "hostapi/text_output.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/file_io.h"
#include "utility/worker_team.h"

namespace kvr::host {
namespace {

constexpr int32_t kUnreached = 0x40000000;
constexpr char kCaption[] = "File Error in KVR_DIS_IsInTheRange (KVRDIS40)";

// A check reads its input whole and takes it a segment at a time. A segment of
// a few lines is checked a run of lines at a time on the calling thread; a larger
// one, when the settings allow more threads, is spread over a team by its lines
// (PieceCount). Each segment's rows go out in the order of its lines, in one piece.
constexpr size_t kSegmentBytes = size_t{4} << 20;
constexpr size_t kRunLines = size_t{1} << 18;
constexpr size_t kRangesPerPiece = 16;

// One piece of a segment: its lines' codes, their order (when they are node
// codes) and their values in that order, their values and rows in the order of
// the lines, its count.
struct Piece {
    std::vector<SortedCode> codes, sorted, spare;
    LineOrder order;
    bool ordered = false;
    std::vector<int32_t> ordered_values, values;
    std::string rows;
    size_t row_bytes = 0;
    int32_t within_count = 0;
};

// The buffers of one check, held by the call.
struct Scratch {
    std::string text, rows;
    std::vector<SortedCode> lines, sorted, spare;
    LineOrder order;
    std::vector<int32_t> values;
    std::vector<Piece> pieces;
    std::vector<uint64_t> splits;
};

void FileError(const char *format, const char *path) {
    char text[600];
    std::snprintf(text, sizeof text, format, path);
    plat::MessageBeep(plat::MB_ICONSTOP);
    plat::MessageBox(nullptr, text, kCaption, plat::MB_ICONSTOP);
}

// The rows of lines whose values are known, in the order of the lines, from row;
// their count within the limit. Returns the end of the rows.
char *FormatRows(const std::vector<SortedCode> &codes, const std::vector<int32_t> &values, int32_t limit, int32_t mode,
                 char *row, int32_t *within_count) {
    int32_t within_lines = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
        const bool within = values[k] < kUnreached && values[k] <= limit;
        if (within) ++within_lines;
        if (mode < 1) continue;
        const auto whole = static_cast<int64_t>(codes[k].code);
        const auto pref = static_cast<int32_t>(whole / 1000000000000LL);
        const auto id = static_cast<int32_t>(whole - static_cast<int64_t>(pref) * 1000000000000LL);
        row += FormatRow(row, mode, pref, id, within);
    }
    *within_count += within_lines;
    return row;
}

// The values of lines in ascending order of their codes (the library's lookups
// then read its node index front to back) into values, in the order of the lines.
// The getters only read, so the order changes nothing of what is written or counted.
void LookUp(const std::vector<SortedCode> &codes, LineOrder &order, std::vector<SortedCode> &sorted,
            std::vector<SortedCode> &spare, CalcCodeGetter value_of, std::vector<int32_t> *values) {
    values->resize(codes.size());
    if (order.Order(codes)) {
        for (size_t i = 0; i < codes.size(); ++i) (*values)[order.Line(i)] = value_of(order.Code(i));
        return;
    }
    sorted.assign(codes.begin(), codes.end());
    SortByCode(&sorted, &spare);
    for (const SortedCode &c : sorted) (*values)[c.position] = value_of(c.code);
}

// A segment's lines on this thread, a run at a time, each run's rows written as
// one piece; the count within the limit, -1 when a write failed.
int32_t CheckRuns(Scratch &scratch, std::string_view text, CalcCodeGetter value_of, int32_t limit, int32_t mode,
                  TextOutput *out) {
    int32_t within_count = 0;
    for (size_t at = 0; at < text.size();) {
        std::vector<SortedCode> &codes = scratch.lines;
        codes.clear();
        at = ReadCodes(text, at, kRunLines, &codes);
        LookUp(codes, scratch.order, scratch.sorted, scratch.spare, value_of, &scratch.values);
        if (mode >= 1 && scratch.rows.size() < codes.size() * kRowRoom) scratch.rows.resize(codes.size() * kRowRoom);
        char *const end = FormatRows(codes, scratch.values, limit, mode, scratch.rows.data(), &within_count);
        if (end != scratch.rows.data() && !out->Write(scratch.rows.data(), static_cast<size_t>(end - scratch.rows.data())))
            return -1;
    }
    return within_count;
}

// The position of the first line of the order whose pair is not below `pair`.
size_t FirstPairFrom(const LineOrder &order, uint64_t pair) {
    size_t low = 0, high = order.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (order.Pair(mid) < pair) low = mid + 1;
        else high = mid;
    }
    return low;
}

// The values of the ordered pieces' lines whose pairs lie from `from` on (and
// below `to` unless `last`), looked up as one ascending sequence: the pieces'
// orders merged, so the lookups read the node index as densely as one thread's
// would.
void LookUpPairs(std::vector<Piece> &pieces, size_t count, uint64_t from, uint64_t to, bool last,
                 CalcCodeGetter value_of) {
    struct Head {
        Piece *piece;
        size_t at, end;
        uint64_t pair;
    };
    std::vector<Head> heads;
    for (size_t k = 0; k < count; ++k) {
        Piece &p = pieces[k];
        if (!p.ordered) continue;
        const size_t at = FirstPairFrom(p.order, from), end = last ? p.order.size() : FirstPairFrom(p.order, to);
        if (at < end) heads.push_back(Head{&p, at, end, p.order.Pair(at)});
    }
    while (!heads.empty()) {
        size_t next = 0;
        for (size_t h = 1; h < heads.size(); ++h)
            if (heads[h].pair < heads[next].pair) next = h;
        Head &head = heads[next];
        head.piece->ordered_values[head.at] = value_of(LineOrder::PairCode(head.pair));
        if (++head.at < head.end) {
            head.pair = head.piece->order.Pair(head.at);
        } else {
            head = heads.back();
            heads.pop_back();
        }
    }
}

// A segment split at `starts` (record starts) over the team: each piece reads its
// lines' codes and orders them; the pieces' orders are cut into ranges of pairs,
// each looked up as one sequence; each piece then has its values (a piece of
// other codes looks its own up), counts and formats its rows; the rows are
// written in the order of the pieces. Every member takes the jobs of a step
// while any is left, so a member held up by the machine's load leaves its jobs
// to the others, and a team without helpers runs them all on this thread.
int32_t CheckSpread(Scratch &scratch, weq::WorkerTeam &team, std::string_view segment,
                    const std::vector<size_t> &starts, CalcCodeGetter value_of, int32_t limit, int32_t mode,
                    TextOutput *out) {
    const size_t count = starts.size();
    // Ranges of pairs finer than the pieces, so that a member whose lookups run
    // faster (its caches already hold the node index) takes more of them.
    const size_t ranges = count * kRangesPerPiece;
    if (scratch.pieces.size() < count) scratch.pieces.resize(count);
    std::vector<Piece> &pieces = scratch.pieces;
    std::vector<uint64_t> &splits = scratch.splits;
    auto text_of = [&](size_t k) {
        const size_t end = k + 1 < count ? starts[k + 1] : segment.size();
        return segment.substr(starts[k], end - starts[k]);
    };
    // Read and order.
    team.For(static_cast<int64_t>(count), [&](int32_t, int64_t job) {
        Piece &p = pieces[static_cast<size_t>(job)];
        p.codes.clear();
        const std::string_view text = text_of(static_cast<size_t>(job));
        ReadCodes(text, 0, text.size(), &p.codes);
        p.ordered = p.order.Order(p.codes);
        p.ordered_values.resize(p.ordered ? p.codes.size() : 0);
    });
    // The ranges' first pairs: equal shares of the largest ordered piece.
    const Piece *sample = nullptr;
    for (size_t k = 0; k < count; ++k)
        if (pieces[k].ordered && (sample == nullptr || pieces[k].order.size() > sample->order.size())) sample = &pieces[k];
    splits.assign(ranges, 0);
    if (sample != nullptr && sample->order.size() > 0)
        for (size_t r = 1; r < ranges; ++r) splits[r] = sample->order.Pair(r * sample->order.size() / ranges);
    // Look up each range of pairs.
    team.For(static_cast<int64_t>(ranges), [&](int32_t, int64_t job) {
        const auto k = static_cast<size_t>(job);
        LookUpPairs(pieces, count, splits[k], k + 1 < ranges ? splits[k + 1] : 0, k + 1 == ranges, value_of);
    });
    // Values in the order of the lines, counts and rows.
    team.For(static_cast<int64_t>(count), [&](int32_t, int64_t job) {
        Piece &p = pieces[static_cast<size_t>(job)];
        p.within_count = 0;
        if (p.ordered) {
            p.values.resize(p.codes.size());
            for (size_t i = 0; i < p.codes.size(); ++i) p.values[p.order.Line(i)] = p.ordered_values[i];
        } else {
            LookUp(p.codes, p.order, p.sorted, p.spare, value_of, &p.values);
        }
        if (mode >= 1 && p.rows.size() < p.codes.size() * kRowRoom) p.rows.resize(p.codes.size() * kRowRoom);
        p.row_bytes =
            static_cast<size_t>(FormatRows(p.codes, p.values, limit, mode, p.rows.data(), &p.within_count) - p.rows.data());
    });
    // The pieces' rows in their order, each as it is (a large one is not copied).
    int32_t within_count = 0;
    for (size_t k = 0; k < count; ++k) {
        within_count += pieces[k].within_count;
        if (pieces[k].row_bytes != 0 && !out->Write(pieces[k].rows.data(), pieces[k].row_bytes)) return -1;
    }
    return within_count;
}

// [SYSTEM] RANGETHREADS of LocalIni.ini: how many threads a range check of a large
// input may run on, the calling thread among them; 1 (the calling thread alone)
// when missing or below 1, at most kMostPieces.
int32_t RangeThreadSetting() { return std::clamp(LocalIniNumber("RANGETHREADS", 1), 1, kMostPieces); }

// The pieces a segment of `bytes` is cut into: as PieceCount says, at most as
// many as the threads the settings allow.
size_t PiecesFor(size_t bytes, int32_t threads) {
    return std::min(PieceCount(bytes), static_cast<size_t>(std::max(threads, 1)));
}

// The verdicts of the input's lines, the rows written to out in modes 1 and up;
// the number of lines within the limit, -1 when a write failed.
int32_t CheckLines(Scratch &scratch, weq::WorkerTeam &team, int32_t threads, weq::File &in, int64_t size,
                   TextOutput *out, int32_t limit, int32_t by_distance, int32_t mode) {
    // The input whole: read straight into its string at the size it had when the
    // check began (`size`, -1 when unknown), then whatever it grew by meanwhile.
    std::string &text = scratch.text;
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (!text.empty()) text.resize(in.Read(text.data(), text.size()));
    char chunk[65536];
    for (size_t got; (got = in.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    in.Close();

    const CalcCodeGetter value_of = CalcGetter(by_distance != 0 ? Unit::Metres : Unit::DSec);
    int32_t within_count = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = RecordStartAfter(text, at, at + kSegmentBytes);
        const std::string_view segment(text.data() + at, end - at);
        at = end;
        const std::vector<size_t> starts = SplitRecords(segment, PiecesFor(segment.size(), threads));
        const int32_t within = starts.size() > 1 ? CheckSpread(scratch, team, segment, starts, value_of, limit, mode, out)
                                                 : CheckRuns(scratch, segment, value_of, limit, mode, out);
        if (within < 0) return -1;
        within_count += within;
    }
    return within_count;
}

}  // namespace

int32_t RangePage(int32_t capacity, const RangeArrays &out, int32_t lower, int32_t upper, int32_t more, Unit key,
                  Unit time_unit, const char *export_name) {
    if (capacity < 1) {
        if (more == 0) lnRangeCursor = 0;  // the start is stored before the page is found full
        return 0;
    }
    for (const void *p : {static_cast<const void *>(out.codes), static_cast<const void *>(out.x),
                          static_cast<const void *>(out.y), static_cast<const void *>(out.times),
                          static_cast<const void *>(out.dists)})
        if (IsNullArgument(p, export_name)) return 0;
    const int32_t count = KVR_DDIJ_GetNodeNumber();
    int32_t i = more != 0 ? lnRangeCursor : 0;
    lnRangeCursor = i;
    if (i >= count) return 0;
    int32_t k = 0;
    for (; i < count && k < capacity; ++i) {
        const int32_t value = CalcValueInt(i, key);
        if (value < lower || value > upper) continue;
        out.codes[k] = KVR_DDIJ_GetRealNodeCode(i);
        out.x[k] = KVR_DDIJ_GetNodeXInt(i);
        out.y[k] = KVR_DDIJ_GetNodeYInt(i);
        out.times[k] = key == time_unit ? value : CalcValueInt(i, time_unit);
        out.dists[k] = key == Unit::Metres ? value : CalcValueInt(i, Unit::Metres);
        ++k;
    }
    lnRangeCursor = i;
    return k;
}

int32_t RangeCount(int32_t lower, int32_t upper, Unit key) {
    const int32_t count = KVR_DDIJ_GetNodeNumber();
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t value = CalcValueInt(i, key);
        if (value >= lower && value <= upper) ++found;
    }
    return found;
}

int32_t InTheRange(const char *in_file, const char *out_file, int32_t limit, int32_t by_distance, int32_t mode) {
    const char *in_name = in_file != nullptr ? in_file : "";
    const char *out_name = out_file != nullptr ? out_file : "";
    // The settings are read only for an input large enough to be spread; the
    // team's helpers start before the input is read, so that they are ready when
    // their first jobs are, and are joined when the check returns.
    const int64_t size = in_file != nullptr ? weq::FileSize(in_name) : -1;
    const size_t most = size > 0 ? PieceCount(std::min(static_cast<size_t>(size), kSegmentBytes)) : 1;
    const int32_t threads = most > 1 ? RangeThreadSetting() : 1;
    weq::WorkerTeam team(static_cast<int32_t>(std::min(most, static_cast<size_t>(threads))) - 1,
                         [](int32_t started) { return MayStartWorker(started); });
    weq::File in;
    if (in_file == nullptr || !in.Open(in_file, weq::File::kRead)) {
        FileError("Can't open the input csv file (%s) !", in_name);
        return -1;
    }
    TextOutput out;
    if (mode >= 1 && (out_file == nullptr || !out.Overwrite(out_name))) {
        FileError("Can't open the output csv file (%s) !", out_name);
        return -1;
    }
    Scratch scratch;
    const int32_t within_count = CheckLines(scratch, team, threads, in, size, &out, limit, by_distance, mode);
    bool failed = within_count < 0;
    if (mode >= 1 && !out.Close()) failed = true;
    if (failed) {
        FileError("Can't write the output file (%s)!", out_name);
        return -1;
    }
    return within_count;
}

}  // namespace kvr::host
