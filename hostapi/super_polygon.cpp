// Super polygon: starts from the convex hull and digs the long edges of the outline
// inwards by path searches over the inner points, in levels of passes, until the
// outline stops changing, the level budget is spent or the time runs out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "hostapi/polygon_core.h"
#include "hostapi/super_polygon_internal.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "utility/export_guard.h"
#include "utility/index_search.h"
#include "utility/module_files.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// At most 2048 failed anchors are remembered. Their list lives in a raw block of 8200 bytes, and
// 2048 int32 entries fill 8192 of those bytes.
constexpr int32_t kMaxErrorAnchors = 2048;
constexpr uint64_t kErrorAnchorBlock = 8200;
// Each try level runs up to ten STEP1 passes. The loop leaves early when a pass digs nothing or
// the outline grows past the result's room.
constexpr int kStep1Passes = 10;

// Filled from the INI file by CalcSuperPolygon, with the same defaults as here. A log of 1 or more
// writes trace lines and 3 or more also writes MIF files. The ratio drives Evaluate, the timeout
// is compared against tick differences, and minimum_length is the floor of minimum_.
struct Settings {
    int32_t log = 0;
    double ratio = 0.05;
    uint32_t timeout = 180000;
    int32_t minimum_length = 80;
};

// Returns count * sizeof(T) bytes from the polygon allocator. Callers treat a null result as a
// failed allocation.
template <class T>
T *Take(uint64_t count) {
    return static_cast<T *>(TakePolygonBlock(count * sizeof(T)));
}

// Frees through weq::FreeMem and nulls the pointer, so a second Release of the same member does
// nothing.
template <class T>
void Release(T *&block) {
    if (block != nullptr) weq::FreeMem(block);
    block = nullptr;
}

// Distance between points a and b of the interleaved xy array. The index is widened to 64 bits
// before doubling, so 2 * a cannot overflow int32.
double Metres(const double *xy, int32_t a, int32_t b) {
    return LocalMetres(xy + 2 * static_cast<int64_t>(a), xy + 2 * static_cast<int64_t>(b));
}

// One edge record of a pass, kept in the toolkit's index record so that its heap
// sort orders equal lengths as everywhere else: the key is the length, the item
// the edge's position (low half) and its flag (high half).
int32_t EdgeIndex(const WeqCommonIndex &record) { return static_cast<int32_t>(record.lnItem & 0xFFFFFFFF); }
// The flag sits in the high 32 bits. For example, index 5 with flag 1 is stored as 0x100000005,
// and EdgeIndex gives 5 while EdgeFlag gives 1.
int32_t EdgeFlag(const WeqCommonIndex &record) { return static_cast<int32_t>(record.lnItem >> 32); }
void SetEdge(WeqCommonIndex &record, double length, int32_t index, int32_t flag) {
    record.dKey = length;
    record.lnItem = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(index)) |
                                         (static_cast<uint64_t>(static_cast<uint32_t>(flag)) << 32));
}

// The dig result for one edge of a pass. nodes is an owned block holding count point indices, and
// Rebuild uses them in place of the edge's end anchor. A count of 0 keeps the edge straight. flag
// is set by Evaluate.
struct PathHolder {
    int32_t flag;
    int32_t count;
    int32_t *nodes;
};

// The state of one call.
class SuperPolygon {
public:
    // fast_ starts from the kernel, but Run may turn it off later when the coordinates, the marks
    // or the grid do not allow the indexed search.
    SuperPolygon(int32_t n, double *xy, const Settings &settings, PolygonKernel kernel)
        : n_(n), xy_(xy), s_(settings), fast_(kernel == PolygonKernel::kFast) {}
    // Run already frees most of these blocks. Because Release nulls each pointer, freeing them
    // again here is harmless.
    ~SuperPolygon() {
        FreePass();
        Release(outline_), Release(flags_), Release(hull_), Release(second_), Release(path_);
        Release(errors_), Release(hull_points_), Release(marks_);
    }

    int32_t Run(int32_t *count, int32_t level, uint64_t start_ticks);

private:
    // Drops the previous pass's arrays and path nodes, then takes m + 2 entries for each array. If
    // any take fails it returns false, and the blocks that did succeed are freed by the next
    // FreePass.
    bool TakePass(int32_t m) {
        FreePass();
        holders_ = Take<WeqCommonIndex>(static_cast<uint64_t>(m) + 2);
        paths_ = Take<PathHolder>(static_cast<uint64_t>(m) + 2);
        anchors_ = Take<int32_t>(static_cast<uint64_t>(m) + 2);
        return holders_ != nullptr && paths_ != nullptr && anchors_ != nullptr;
    }
    // Walks only the first `edges` holders, the ones Pass initialised. Holders beyond that may
    // contain garbage pointers.
    void FreePaths(int32_t edges) {
        if (paths_ == nullptr) return;
        for (int32_t k = 0; k < edges; ++k) {
            Release(paths_[k].nodes);
            paths_[k].count = 0;
        }
    }
    // pass_edges_ is reset to 0 so a later FreePass does not walk holders whose nodes are already
    // freed.
    void FreePass() {
        FreePaths(pass_edges_);
        pass_edges_ = 0;
        Release(holders_), Release(paths_), Release(anchors_);
    }
    int32_t Rebuild(int32_t e);
    void Evaluate(PathHolder &path, int32_t anchor, double length);
    bool IsErrorAnchor(int32_t point) const;

    struct PassResult {
        bool arrays = false;  // the pass could take its arrays
        int32_t attempts = 0;
        double average = 0.0;
    };
    PassResult Pass(bool step2, int32_t level);

    const int32_t n_;
    double *const xy_;
    const Settings s_;
    bool fast_;
    int32_t *outline_ = nullptr, *hull_ = nullptr, *second_ = nullptr, *path_ = nullptr, *errors_ = nullptr;
    unsigned char *flags_ = nullptr;
    unsigned char *marks_ = nullptr;  // indexed search only
    double *hull_points_ = nullptr;
    WeqCommonIndex *holders_ = nullptr;
    PathHolder *paths_ = nullptr;
    int32_t *anchors_ = nullptr;
    int32_t pass_edges_ = 0;
    int32_t length_ = 0;  // current outline length
    bool too_long_ = false;  // the outline would pass the room of the result
    int32_t error_count_ = 0;
    double minimum_ = 0.0;
    // Indexed search only.
    PointGrid grid_;
    std::vector<int32_t> last_anchor_position_;
    std::vector<unsigned char> is_error_;
};

// Writes anchors_[0] and then, for each edge j below e, either its path nodes or anchors_[j + 1].
// Rebuild(edge) therefore gives the outline up to the start of that edge, and Rebuild(edges) gives
// the whole outline. flags_[k] takes the flag of the path that placed position k, or 0 for a
// straight edge. The next pass reads that flag for the edge starting at k.
int32_t SuperPolygon::Rebuild(int32_t e) {
    // The outline has room for the input count + 2 entries; a result holds at most
    // the count + 1 (the room the caller leaves). Points that share coordinates can
    // make the paths longer than that: the call then fails, whatever it wrote.
    const int64_t room = static_cast<int64_t>(n_) + 1;
    int32_t k = 0;
    outline_[k++] = anchors_[0];
    for (int32_t j = 0; j < e && !too_long_; ++j) {
        const PathHolder &p = paths_[j];
        // Stops before the outline passes n_ + 1 entries. For example, with n_ = 10 the room is
        // 11, so k = 9 plus a 3-node path gives 12 and sets too_long_.
        if (k + static_cast<int64_t>(p.count > 0 ? p.count : 1) > room) {
            too_long_ = true;
            break;
        }
        if (p.count > 0) {
            for (int32_t i = 0; i < p.count; ++i) {
                flags_[k] = static_cast<unsigned char>(p.flag);
                outline_[k++] = p.nodes[i];
            }
        } else {
            flags_[k] = 0;
            outline_[k++] = anchors_[j + 1];
        }
    }
    return k;
}

// Only two-node paths can earn flag 1. The flag is set when the first leg is shorter than ratio
// times the second and the two legs together stay within (1 + ratio) times the old edge. With
// ratio 0.05 and length 1000: one = 40, two = 990 gives 49.5 > 40 and 1050 > 1030, so the flag is
// 1.
void SuperPolygon::Evaluate(PathHolder &path, int32_t anchor, double length) {
    path.flag = 0;
    if (path.count != 2) return;
    const double one = Metres(xy_, anchor, path.nodes[0]);
    const double two = Metres(xy_, path.nodes[0], path.nodes[1]);
    if (two * s_.ratio > one && (s_.ratio + 1.0) * length > one + two) path.flag = 1;
    if (s_.log >= 1)
        PlgnLog("Evaluate Path : Flag=%d, Anchor=%d (%.6lf,%.6lf), AnchorLength=%.1lf, One=%.1lf, Two=%.1lf", path.flag,
                anchor, xy_[2 * static_cast<int64_t>(anchor)], xy_[2 * static_cast<int64_t>(anchor) + 1], length, one,
                two);
}

// The fast search looks up a byte per point. The literal search scans the list of at most 2048
// entries.
bool SuperPolygon::IsErrorAnchor(int32_t point) const {
    if (fast_) return is_error_[static_cast<size_t>(point)] != 0;
    for (int32_t k = 0; k < error_count_; ++k)
        if (errors_[k] == point) return true;
    return false;
}

// One pass over a fixed snapshot of the outline. Edge lengths are sorted with their positions and
// flags, then the records are walked from the last sorted position down. Each eligible edge is dug
// with the outline on both of its sides, which may already contain paths dug earlier in this pass.
SuperPolygon::PassResult SuperPolygon::Pass(bool step2, int32_t level) {
    PassResult result;
    const char *mode = step2 ? "STEP2" : "STEP1";
    const int32_t m = length_;
    if (!TakePass(m)) return result;
    result.arrays = true;
    // anchors_ stays fixed for the whole pass, while Rebuild keeps rewriting outline_.
    std::memcpy(anchors_, outline_, static_cast<size_t>(m) * sizeof(int32_t));
    const int32_t edges = m - 1;
    pass_edges_ = edges;
    if (fast_)
        for (int32_t k = 0; k < m; ++k) last_anchor_position_[static_cast<size_t>(anchors_[k])] = k;

    double sum = 0.0, maximum = 0.0;
    for (int32_t k = 0; k < edges; ++k) {
        paths_[k] = PathHolder{0, 0, nullptr};
        const double length = Metres(xy_, anchors_[k], anchors_[k + 1]);
        SetEdge(holders_[k], length, k, flags_[k]);
        sum += length;
        if (length > maximum) maximum = length;
        // The key is zeroed after the sum, so the average still counts the true length, but an
        // edge starting at an error anchor can never be eligible.
        if (IsErrorAnchor(anchors_[k])) holders_[k].dKey = 0.0;
    }
    const double average = sum / edges;
    result.average = average;
    if (m > 2) weq::SortCommonIndex(edges, holders_);
    if (s_.log >= 1)
        PlgnLog("*** %s : nTryLevel=%d, lnNumAnchor=%d, ldAvgLength=%.1lf, ldMaxLength=%.1lf, ldMinLength=%.1lf start ***\r\n",
                mode, level, m, average, maximum, minimum_);

    // Whether the outline list may differ from a full rebuild. The first rebuild of
    // a pass also clears the flags of the positions that no path set.
    bool changed = true;
    for (int32_t pos = edges - 1; pos >= 0; --pos) {
        const WeqCommonIndex record = holders_[pos];
        const int32_t edge = EdgeIndex(record), flag = EdgeFlag(record);
        const double length = record.dKey;
        // In STEP1 only flag-1 edges are eligible; every hull position starts with flag 1. In
        // STEP2 the flag is ignored. Either way the edge must be longer than both the pass average
        // and minimum_.
        const bool eligible = length > average && length > minimum_ && (step2 || flag == 1);
        if (eligible) {
            const int32_t anchor = anchors_[edge];
            if (s_.log >= 1)
                PlgnLog("%s : Index=%d, Anchor=%d(code=%d, %.6lf,%.6lf), Flag=%d, Length=%.1lf", mode, pos, edge, anchor,
                        xy_[2 * static_cast<int64_t>(anchor)], xy_[2 * static_cast<int64_t>(anchor) + 1], flag, length);
            // outline_ now holds the prefix that ends at anchors_[edge], and second_ below
            // collects everything from anchors_[edge + 1] to the end.
            const int32_t n_first = Rebuild(edge);
            if (too_long_) break;
            int32_t n_second = 0;
            second_[n_second++] = anchors_[edge + 1];
            for (int32_t j = edge + 1; j < edges; ++j) {
                if (paths_[j].count > 0) {
                    for (int32_t i = 0; i < paths_[j].count; ++i) second_[n_second++] = paths_[j].nodes[i];
                } else {
                    second_[n_second++] = anchors_[j + 1];
                }
            }
            // Counts digs, not successful ones. A pass with no eligible edge reports 0, which ends
            // the STEP1 loop or the level loop.
            ++result.attempts;
            const DigRequest request{edge, edge + 1, m, anchors_, n_first, outline_, n_second, second_, path_,
                                     n_,   xy_,      s_.log};
            const DigIndex index{&grid_, last_anchor_position_.data(), marks_};
            const int32_t c = PLGN_SUB_DigPath(request, fast_ ? &index : nullptr);
            changed = true;
            PathHolder &holder = paths_[edge];
            // A failed dig records its anchor, up to 2048 anchors; failures beyond that are not
            // recorded. The edge stays straight.
            if (c < 1) {
                if (error_count_ < kMaxErrorAnchors) {
                    errors_[error_count_++] = anchor;
                    if (fast_) is_error_[static_cast<size_t>(anchor)] = 1;
                }
                Release(holder.nodes);
                holder.count = 0;
            } else {
                Release(holder.nodes);
                holder.count = 0;
                // Room for c + 2 nodes. If the take fails, the pass is cut short with an outline
                // rebuilt from the paths kept so far.
                holder.nodes = Take<int32_t>(static_cast<uint64_t>(c) + 2);
                if (holder.nodes == nullptr) {
                    PlgnLog("%s : Can't allocate the path holder(%d), num path=%d", mode, edge, c);
                    // The path is dropped; the outline is made whole again before the pass ends.
                    length_ = Rebuild(edges);
                    break;
                }
                std::memcpy(holder.nodes, path_, static_cast<size_t>(c) * sizeof(int32_t));
                holder.count = c;
                Evaluate(holder, anchor, length);
            }
        }
        // The literal mode rebuilds after every record. The fast mode rebuilds only after a dig,
        // which yields the same final outline without repeating identical rebuilds.
        if (!fast_ || changed) {
            length_ = Rebuild(edges);
            changed = false;
        }
        if (too_long_) break;
    }
    if (fast_)
        for (int32_t k = 0; k < m; ++k) last_anchor_position_[static_cast<size_t>(anchors_[k])] = -1;
    // Path nodes are freed here, while the arrays live until the next TakePass. length_ and
    // outline_ carry the result of the pass.
    FreePaths(edges);
    return result;
}

int32_t SuperPolygon::Run(int32_t *count, int32_t level, uint64_t start_ticks) {
    const int32_t n = n_;
    bool failed = false;
    // Each working array gets n + 2 entries, one more than the room that Rebuild allows the
    // outline.
    const uint64_t slots = static_cast<uint64_t>(n) + 2;
    outline_ = Take<int32_t>(slots);
    flags_ = Take<unsigned char>(slots);
    hull_ = Take<int32_t>(slots);
    second_ = Take<int32_t>(slots);
    path_ = Take<int32_t>(slots);
    if (!outline_ || !flags_ || !hull_ || !second_ || !path_) {
        PlgnMemoryLog("Can't allocate the memory for the temporary code memory, nNumNode=%d\r\n", n);
        failed = true;
    }
    // Rounds every coordinate to six decimals in the caller's array before the hull is built, for
    // example 139.1234567 becomes 139.123457. The rounding stays even if the call fails.
    for (int64_t k = 0; k < 2 * static_cast<int64_t>(n); ++k) xy_[k] = std::floor(xy_[k] * 1000000.0 + 0.5) / 1000000.0;
    // A coordinate the fast walks are not made for (not a number, infinite, or made
    // infinite by the rounding, or far beyond any longitude): the literal walks.
    if (fast_ && !FastKernelsApply(n, xy_)) fast_ = false;
    if (s_.log >= 3) PLGN_SUB_SavePointMif(n, xy_);

    int32_t m = 0;
    bool debug_outline = false;  // whether the outline file is written at the end
    if (!failed) {
        // A hull of fewer than three points fails the call.
        m = PLGN_SUB_CalcConvexHull(n, xy_, hull_, fast_ ? PolygonKernel::kFast : PolygonKernel::kLiteral);
        if (m < 3) failed = true;
    }
    if (!failed) {
        holders_ = Take<WeqCommonIndex>(static_cast<uint64_t>(m) + 2);
        paths_ = Take<PathHolder>(static_cast<uint64_t>(m) + 2);
        anchors_ = Take<int32_t>(static_cast<uint64_t>(m) + 2);
        hull_points_ = Take<double>((static_cast<uint64_t>(m) + 2) * 2);
        if (!holders_ || !paths_ || !anchors_ || !hull_points_) {
            PlgnMemoryLog("Can't allocate the anchor code memory, lnNumAnchor=%d\r\n", m);
            failed = true;
        }
    }
    if (!failed) {
        for (int32_t k = 0; k < m; ++k) {
            // The outline starts as the hull with every position flagged 1, so the first STEP1
            // pass considers every long hull edge.
            outline_[k] = anchors_[k] = hull_[k];
            flags_[k] = 1;
            hull_points_[2 * k] = xy_[2 * static_cast<int64_t>(hull_[k])];
            hull_points_[2 * k + 1] = xy_[2 * static_cast<int64_t>(hull_[k]) + 1];
        }
        length_ = m;
        debug_outline = true;
        errors_ = static_cast<int32_t *>(TakePolygonBlock(kErrorAnchorBlock));
        if (errors_ == nullptr) {
            PlgnMemoryLog("Can't allocate the error anchor code memory, NumMaxError=%d\r\n", kMaxErrorAnchors);
            failed = true;
        }
    }
    if (!failed && fast_) {
        marks_ = Take<unsigned char>(static_cast<uint64_t>(n) + 2);
        // Losing the marks, or the grid below, only switches to the literal search; the call goes
        // on.
        if (marks_ == nullptr) fast_ = false;  // the literal search takes its marks per dig
    }
    if (!failed && fast_) {
        try {
            grid_.Build(n, xy_);
            last_anchor_position_.assign(static_cast<size_t>(n), -1);
            is_error_.assign(static_cast<size_t>(n), 0);
        } catch (const std::bad_alloc &) {
            // Too little memory for the index: the literal search needs none.
            fast_ = false;
        }
    }
    if (!failed) {
        // Extremes of the hull's points: top, right, bottom, left.
        int32_t top = -1, right = -1, bottom = -1, left = -1;
        // Starting at -361 or at the largest double, so the first hull point sets all four
        // extremes.
        double top_y = -361.0, right_x = -361.0, bottom_y = std::numeric_limits<double>::max(),
               left_x = std::numeric_limits<double>::max();
        for (int32_t k = 0; k < m; ++k) {
            const double x = hull_points_[2 * k], y = hull_points_[2 * k + 1];
            if (y > top_y) top_y = y, top = k;
            if (x > right_x) right_x = x, right = k;
            if (y < bottom_y) bottom_y = y, bottom = k;
            if (x < left_x) left_x = x, left = k;
        }
        // minimum_ is the larger extent divided by 50, capped at 10000 and then raised to
        // minimum_length. A 100 km span gives 2000 m; a 2 km span gives 40, which is raised to 80.
        const double span = std::max(LocalMetres(hull_points_ + 2 * top, hull_points_ + 2 * bottom),
                                      LocalMetres(hull_points_ + 2 * right, hull_points_ + 2 * left));
        minimum_ = span / 50.0;
        if (minimum_ > 10000.0) minimum_ = 10000.0;
        if (minimum_ < s_.minimum_length) minimum_ = s_.minimum_length;

        // Levels run from 0 to `level` inclusive, so a negative level leaves the hull as the
        // result. Each level runs STEP1 passes and then one STEP2 pass. The loop stops when STEP2
        // digs nothing or leaves the length unchanged.
        for (int32_t try_level = 0; try_level <= level; ++try_level) {
            for (int pass = 0; pass < kStep1Passes; ++pass) {
                const PassResult r = Pass(false, try_level);
                if (!r.arrays) {
                    PlgnMemoryLog("STEP1 : Can't re-allocate the lpAnchorHolder or lpPathHolder or lpAnchorCode. "
                                  "lnNumAnchor=%d\r\n",
                                  length_);
                    break;
                }
                if (r.attempts == 0 || too_long_) break;
            }
            if (too_long_) break;
            const int32_t anchors_before = length_;
            const PassResult r = Pass(true, try_level);
            if (!r.arrays) {
                PlgnMemoryLog("Can't re-allocate the lpAnchorHolder or lpPathHolder or lpAnchorCode. lnNumAnchor=%d\r\n",
                              length_);
                break;
            }
            if (too_long_) break;
            if (r.attempts == 0 || length_ == anchors_before) {
                if (s_.log >= 1)
                    PlgnLog("<<< breaking the loop ( nTryCtr=%d ) : Level=%d/%d, lnNumAnchor=lnNumResult=%d, "
                            "ldAvgLength=%lf, ldDefMinLength=%lf >>>",
                            r.attempts, try_level, level, length_, r.average, minimum_);
                break;
            }
            // Time is checked once per level, after STEP2, so a level can run past the timeout.
            if (plat::GetTickCount64() - start_ticks > s_.timeout) {
                if (s_.log >= 1)
                    PlgnLog("<<< breaking the loop ( nTryCtr=%d ) by TIME OUT : Level=%d/%d, lnNumResult=%d, "
                            "ldAvgLength=%lf, ldDefMinLength=%lf >>>",
                            r.attempts, try_level, level, length_, r.average, minimum_);
                break;
            }
        }
    }
    if (s_.log >= 1) {
        PlgnLog("*** ERROR ANCHORS %d ***", error_count_);
        for (int32_t k = 0; k < error_count_; ++k)
            PlgnLog("(%d)code=%d (%.6lf,%.6lf)", k, errors_[k], xy_[2 * static_cast<int64_t>(errors_[k])],
                    xy_[2 * static_cast<int64_t>(errors_[k]) + 1]);
    }
    // outline_ and flags_ are kept because the result is read from them.
    FreePass();
    Release(hull_), Release(path_), Release(errors_), Release(second_), Release(hull_points_), Release(marks_);

    if (!failed && too_long_) {
        if (s_.log >= 1) PlgnLog("The outline passes the room of the result, nNumNode=%d", n);
        failed = true;
    }
    if (!failed) {
        // The points go through a separate block because outline_ indexes into xy_. Writing
        // straight into xy_ with an outline of [5, 0] would overwrite point 0 before it is read.
        double *points = Take<double>(static_cast<uint64_t>(length_) * 2 + 2);
        if (points == nullptr) {
            failed = true;
        } else {
            for (int32_t k = 0; k < length_; ++k) {
                points[2 * static_cast<int64_t>(k)] = xy_[2 * static_cast<int64_t>(outline_[k])];
                points[2 * static_cast<int64_t>(k) + 1] = xy_[2 * static_cast<int64_t>(outline_[k]) + 1];
            }
            std::memcpy(xy_, points, static_cast<size_t>(length_) * 2 * sizeof(double));
            *count = length_;
            weq::FreeMem(points);
        }
    }
    Release(outline_), Release(flags_);
    if (s_.log >= 3 && debug_outline) PLGN_SUB_SavePolygonMif(nullptr, length_, xy_);
    if (s_.log >= 1)
        PlgnMemoryLog("bReturn=%s, lnPoint=%d, lnNumErrorAnchor=%d\r\n", failed ? "ERROR" : "OK", *count, error_count_);
    return failed ? 0 : 1;
}

}  // namespace

// Settings are read and logged before the arguments are checked. A null pointer or fewer than
// three points returns 0 without changing anything.
int32_t CalcSuperPolygon(int32_t *count, double *xy, int32_t level, const char *ini_path, PolygonKernel kernel) {
    Settings s;
    s.log = static_cast<int32_t>(plat::GetPrivateProfileInt("SYSTEM", "LOG", 0, ini_path));
    char ratio[512] = {};
    plat::GetPrivateProfileString("SYSTEM", "EVALUATERATIO", "0.05", ratio, sizeof ratio, ini_path);
    // atof gives 0 for text it cannot parse.
    s.ratio = std::atof(ratio);
    s.timeout = plat::GetPrivateProfileInt("SYSTEM", "TIMEOUT", 180000, ini_path);
    const uint64_t start = plat::GetTickCount64();
    s.minimum_length = static_cast<int32_t>(plat::GetPrivateProfileInt("SYSTEM", "MINIMUMLENGTH", 80, ini_path));
    if (s.log >= 1)
        PlgnMemoryLog("PLGN_CalcSuperPolygon\r\nsettings in %s\r\nLOG=%d\r\nTIMEOUT=%lld\r\nMINIMUMLENGTH=%d\r\n"
                      "EVALUATERATIO=%lf\r\n",
                      ini_path, s.log, static_cast<long long>(s.timeout), s.minimum_length, s.ratio);
    if (count == nullptr || xy == nullptr) return 0;
    const int32_t n = *count;
    if (n < 3) return 0;
    SuperPolygon polygon(n, xy, s, kernel);
    return polygon.Run(count, level, start);
}

// Runs the fast kernel with the module's INI file, inside weq::Guarded with 0 as its fallback
// value.
int32_t PLGN_CalcSuperPolygon(int32_t *count, double *xy, int32_t level) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        char ini[plat::MAX_PATH] = {};
        weq::GetMyIniFile(ini);
        return CalcSuperPolygon(count, xy, level, ini, PolygonKernel::kFast);
    });
}

}  // namespace kvr
