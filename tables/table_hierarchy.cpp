#include "tables/table_hierarchy.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "formats/slot_time.h"
#include "formats/slots.h"
#include "formats/table_files.h"
#include "roadnet/lib_object.h"
#include "utility/page_alloc.h"
#include "utility/worker_team.h"

namespace kvr {
namespace {

constexpr uint64_t kInf = TableHierarchy::kNoRoute;
constexpr uint64_t kLow = 0xFFFFFFFFull;
constexpr uint64_t kHighCap = 0xFFFFFFFEull;  // a reached weight stays below kInf
constexpr uint8_t kHighwayBit = 0x01;
constexpr uint8_t kIcBit = 0x20;
// Witness searches settle at most this many nodes; a search cut short only
// keeps a shortcut that was not needed.
constexpr int kWitnessSettles = 1000;
// Contraction stops when fewer than one node in this many is left: the rest is
// the core, which the forward searches cross by all its arcs. On grid-like
// networks the last nodes are joined to many others and contracting them would
// cost more than all the rows' searches through them.
constexpr int64_t kCoreFraction = 20;
// Unasked, the hierarchy is tried from this many locations on. On the
// generated networks measured, building it cost as much as 700 to 1 000
// searched rows with one thread and some 1 700 with eight (its rounds scale
// less well than rows do), and each of its rows a quarter to a half of a
// searched one: with eight threads on 1 000 000 nodes the searches alone
// finish first at 2 000 locations, and the hierarchy is ahead by a sixth at
// 4 000. By distance the hierarchy has more shortcuts and a denser core, and the
// searches stayed ahead (by half again at 4 000): it is not tried unasked.
constexpr int32_t kAutoLocations = 4000;
std::atomic<int32_t> g_auto_locations{kAutoLocations};
std::atomic<HierarchyUse> g_use{HierarchyUse::kAuto};
std::atomic<void (*)()> g_before{nullptr};
std::mutex g_paths_mutex;
std::vector<RowPath> g_paths[2];
HierarchyStats g_stats{};

double Seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// (key, second) added with each half saturating, so that a sum never wraps and
// never reaches kInf.
inline uint64_t Add(uint64_t a, uint64_t b) {
    uint64_t lo = (a & kLow) + (b & kLow);
    uint64_t hi = (a >> 32) + (b >> 32);
    if (lo > kLow) lo = kLow;
    if (hi > kHighCap) hi = kHighCap;
    return hi << 32 | lo;
}

inline uint32_t SatAdd(uint32_t a, uint32_t b) {
    const uint64_t s = uint64_t{a} + b;
    return s > kLow ? static_cast<uint32_t>(kLow) : static_cast<uint32_t>(s);
}

inline ShareRange Sum(const ShareRange &a, const ShareRange &b) {
    return {SatAdd(a.time_min, b.time_min), SatAdd(a.time_max, b.time_max), SatAdd(a.dist_min, b.dist_min),
            SatAdd(a.dist_max, b.dist_max)};
}

// Widens `a` to cover `b`; true when it grew.
inline bool Merge(ShareRange &a, const ShareRange &b) {
    bool grew = false;
    if (b.time_min < a.time_min) a.time_min = b.time_min, grew = true;
    if (b.time_max > a.time_max) a.time_max = b.time_max, grew = true;
    if (b.dist_min < a.dist_min) a.dist_min = b.dist_min, grew = true;
    if (b.dist_max > a.dist_max) a.dist_max = b.dist_max, grew = true;
    return grew;
}

// True when `outer` spans `inner`.
inline bool Covers(const ShareRange &outer, const ShareRange &inner) {
    return outer.time_min <= inner.time_min && inner.time_max <= outer.time_max && outer.dist_min <= inner.dist_min &&
           inner.dist_max <= outer.dist_max;
}

struct Arc {
    int32_t to;  // the other end: head of an out-arc, tail of an in-arc
    uint32_t unused = 0;
    uint64_t w;
    ShareRange h;
};
static_assert(sizeof(Arc) == 32);

// The building's team, kept for the whole building: For(count, body) runs
// body(thread, i) for i in [0, count) on all its members, a few at a time; a
// short count runs on this thread alone. An exception of any is thrown again by
// For once all have stopped. A thread that cannot be started leaves its share
// to the others.
class Pool {
public:
    explicit Pool(int32_t threads) : team_(threads - 1) {}
    int32_t Threads() const { return team_.Members(); }

    template <class F>
    void For(int64_t count, F &&body, int64_t serial_below = 64) {
        if (team_.Helpers() == 0 || count < serial_below) {
            for (int64_t i = 0; i < count; ++i) body(0, i);
            return;
        }
        const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(256, count / (Threads() * 16)));
        team_.For(count, [&](int32_t t, int64_t i) { body(t, i); }, chunk);
    }

    // Runs body(part) once for every part in [0, Threads()).
    template <class F>
    void Each(F &&body) {
        team_.For(Threads(), [&](int32_t, int64_t part) { body(static_cast<int32_t>(part)); });
    }

private:
    weq::WorkerTeam team_;
};

using Heap = std::vector<std::pair<uint64_t, int32_t>>;
inline void HeapPush(Heap &heap, uint64_t d, int32_t v) {
    heap.emplace_back(d, v);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
}
inline std::pair<uint64_t, int32_t> HeapPop(Heap &heap) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    const auto top = heap.back();
    heap.pop_back();
    return top;
}

// An arc of the finished hierarchy; its shares are kept apart, since a search
// reads them only where a label improves or ties.
struct FlatArc {
    int32_t to;
    uint32_t unused = 0;
    uint64_t w;
};
static_assert(sizeof(FlatArc) == 16);

// A flat adjacency: arcs of node v at [first[v], first[v + 1]), with the
// shares of arc k at share[k].
struct Csr {
    weq::PageArray<int64_t> first;
    weq::PageArray<FlatArc> arcs;
    weq::PageArray<ShareRange> share;
};

// The contraction: node lists that shrink as nodes go, shortcuts added, and
// for each contracted node the arcs it kept to the nodes above it.
class Contraction {
public:
    Contraction(const HierarchyGraph &g, Pool &pool) : g_(g), n_(g.count), pool_(pool), threads_(pool.Threads()) {}

    // False on Cancel.
    // The hierarchy renumbered: the core first (numbers below *core), then
    // the other nodes from the last contracted to the first; `number` gives
    // each node's new number.
    bool Run(const std::function<bool()> &keep_going, Csr *up, Csr *down, int64_t *shortcuts, int32_t *core,
             std::vector<int32_t> *number);

private:
    struct Witness {
        std::vector<uint64_t> dist;
        std::vector<ShareRange> share;  // over the paths found at that weight
        std::vector<uint8_t> target;  // 1 for a node whose distance is still wanted
        std::vector<int32_t> touched;
        Heap heap;
        int32_t targets = 0;  // wanted and not yet settled
    };
    struct Shortcut {
        int32_t from, to;
        uint64_t w;
        ShareRange h;
    };

    void BaseArcs();
    static void Insert(std::vector<Arc> &list, int32_t to, uint64_t w, const ShareRange &h);
    static void Erase(std::vector<Arc> &list, int32_t to);
    void WitnessSearch(Witness &ws, int32_t source, int32_t avoid, uint64_t bound, int limit) const;
    template <class Emit>
    void Shortcuts(int32_t v, Witness &ws, int limit, Emit &&emit) const;
    int32_t Priority(int32_t v) const;
    bool Before(int32_t a, int32_t b) const {
        if (prio_[a] != prio_[b]) return prio_[a] < prio_[b];
        const uint32_t ha = static_cast<uint32_t>(a) * 2654435761u, hb = static_cast<uint32_t>(b) * 2654435761u;
        return ha != hb ? ha < hb : a < b;
    }
    static void Flatten(std::vector<std::vector<Arc>> &lists, const std::vector<int32_t> &number, Csr *csr);

    const HierarchyGraph &g_;
    int32_t n_;
    Pool &pool_;
    int32_t threads_;
    std::vector<std::vector<Arc>> out_, in_;
    std::vector<int32_t> prio_, depth_;
    std::vector<uint8_t> state_;  // 0 remaining, 1 going this round, 2 gone
};

void Contraction::Insert(std::vector<Arc> &list, int32_t to, uint64_t w, const ShareRange &h) {
    for (Arc &a : list)
        if (a.to == to) {
            if (w < a.w) {
                a.w = w;
                a.h = h;
            } else if (w == a.w) {
                Merge(a.h, h);
            }
            return;
        }
    list.push_back(Arc{to, 0, w, h});
}

void Contraction::Erase(std::vector<Arc> &list, int32_t to) {
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].to == to) {
            list[k] = list.back();
            list.pop_back();
            return;
        }
}

// One arc per ordered pair of nodes joined by a usable slot: the least weight
// of its slots. Its highway share is the first slot's toward the neighbour,
// whichever slot is used, as the route sums count it.
void Contraction::BaseArcs() {
    out_.assign(static_cast<size_t>(n_), {});
    in_.assign(static_cast<size_t>(n_), {});
    const uint64_t ic = static_cast<uint64_t>(std::clamp(g_.icWeight, 0, 0x40000000));
    for (int32_t u = 0; u < n_; ++u) {
        const CalcNode &node = g_.forward[u];
        for (int k = 0; k < kSlotCount && node.neighbour[k] != kEmptySlot; ++k) {
            const int32_t v = node.neighbour[k];
            if (v < 0 || v >= n_ || v == u || node.time[k] == kNoPassageTime) continue;
            const uint8_t attr = g_.calcAttribute[8 * int64_t{u} + k];
            if ((attr & g_.mask) != 0) continue;
            const uint64_t time = node.time[k] + ((attr & kIcBit) != 0 ? ic : 0);
            const uint64_t dist = node.dist[k];
            const uint64_t w = g_.byDistance ? (dist << 32 | time) : (time << 32 | dist);
            ShareRange h{0, 0, 0, 0};
            if (g_.shares) {
                const int s = SlotToward(node, v);
                const uint8_t first = g_.calcAttribute[8 * int64_t{u} + s];
                if ((first & kHighwayBit) != 0) {
                    const uint32_t ht = static_cast<uint32_t>(node.time[s] + ((first & kIcBit) != 0 ? ic : 0));
                    h = {ht, ht, node.dist[s], node.dist[s]};
                }
            }
            Insert(out_[static_cast<size_t>(u)], v, w, h);
            Insert(in_[static_cast<size_t>(v)], u, w, h);
        }
    }
}

void Contraction::WitnessSearch(Witness &ws, int32_t source, int32_t avoid, uint64_t bound, int limit) const {
    for (int32_t t : ws.touched) ws.dist[static_cast<size_t>(t)] = kInf;
    ws.touched.clear();
    ws.heap.clear();
    ws.dist[static_cast<size_t>(source)] = 0;
    ws.share[static_cast<size_t>(source)] = {0, 0, 0, 0};
    ws.touched.push_back(source);
    HeapPush(ws.heap, 0, source);
    int settled = 0;
    while (!ws.heap.empty()) {
        const auto [d, x] = HeapPop(ws.heap);
        if (d != ws.dist[static_cast<size_t>(x)]) continue;
        if (d > bound || ++settled > limit) break;
        if (ws.target[static_cast<size_t>(x)] == 1) {
            ws.target[static_cast<size_t>(x)] = 2;
            if (--ws.targets == 0) break;
        }
        for (const Arc &a : out_[static_cast<size_t>(x)]) {
            const int32_t y = a.to;
            if (y == avoid || state_[static_cast<size_t>(y)] != 0) continue;
            const uint64_t nd = Add(d, a.w);
            uint64_t &dy = ws.dist[static_cast<size_t>(y)];
            if (nd < dy) {
                if (dy == kInf) ws.touched.push_back(y);
                dy = nd;
                ws.share[static_cast<size_t>(y)] = Sum(ws.share[static_cast<size_t>(x)], a.h);
                HeapPush(ws.heap, nd, y);
            } else if (nd == dy) {
                Merge(ws.share[static_cast<size_t>(y)], Sum(ws.share[static_cast<size_t>(x)], a.h));
            }
        }
    }
}

// The shortcuts that taking v out needs: u -> v -> x for every in-arc u and
// out-arc x, unless a path avoiding v is strictly better, or as good with
// highway shares that span the shortcut's. Every optimal route's share then
// stays within the range of the routes the hierarchy keeps at its weight.
template <class Emit>
void Contraction::Shortcuts(int32_t v, Witness &ws, int limit, Emit &&emit) const {
    const std::vector<Arc> &ins = in_[static_cast<size_t>(v)];
    const std::vector<Arc> &outs = out_[static_cast<size_t>(v)];
    if (ins.empty() || outs.empty()) return;
    for (const Arc &a : ins) {
        const int32_t u = a.to;
        uint64_t bound = 0;
        bool other = false;
        for (const Arc &b : outs)
            if (b.to != u) bound = std::max(bound, Add(a.w, b.w)), other = true;
        if (!other) continue;
        ws.targets = 0;
        for (const Arc &b : outs)
            if (b.to != u && ws.target[static_cast<size_t>(b.to)] == 0) ws.target[static_cast<size_t>(b.to)] = 1, ++ws.targets;
        WitnessSearch(ws, u, v, bound, limit);
        for (const Arc &b : outs) ws.target[static_cast<size_t>(b.to)] = 0;
        for (const Arc &b : outs) {
            if (b.to == u) continue;
            const uint64_t via = Add(a.w, b.w);
            const uint64_t witness = ws.dist[static_cast<size_t>(b.to)];
            const ShareRange share = Sum(a.h, b.h);
            if (witness < via || (witness == via && Covers(ws.share[static_cast<size_t>(b.to)], share))) continue;
            emit(u, b.to, via, share);
        }
    }
}

// Contraction order: the node's arcs now, plus how deep the hierarchy under it
// already is, so that nodes go evenly. Counting the shortcuts each node would
// add (witness searches for every neighbour after every round) gave a few
// percent fewer shortcuts on the generated networks and cost more than the
// whole contraction.
int32_t Contraction::Priority(int32_t v) const {
    const int32_t degree =
        static_cast<int32_t>(in_[static_cast<size_t>(v)].size() + out_[static_cast<size_t>(v)].size());
    return degree + depth_[static_cast<size_t>(v)];
}

void Contraction::Flatten(std::vector<std::vector<Arc>> &lists, const std::vector<int32_t> &number, Csr *csr) {
    const int64_t n = static_cast<int64_t>(lists.size());
    std::vector<int32_t> old(static_cast<size_t>(n));
    for (int64_t v = 0; v < n; ++v) old[static_cast<size_t>(number[static_cast<size_t>(v)])] = static_cast<int32_t>(v);
    if (!csr->first.Allocate(static_cast<uint64_t>(n) + 1)) throw std::bad_alloc();
    int64_t total = 0;
    for (int64_t x = 0; x < n; ++x) {
        csr->first[x] = total;
        total += static_cast<int64_t>(lists[static_cast<size_t>(old[static_cast<size_t>(x)])].size());
    }
    csr->first[n] = total;
    if (!csr->arcs.Allocate(static_cast<uint64_t>(std::max<int64_t>(total, 1))) ||
        !csr->share.Allocate(static_cast<uint64_t>(std::max<int64_t>(total, 1))))
        throw std::bad_alloc();
    for (int64_t x = 0; x < n; ++x) {
        std::vector<Arc> &list = lists[static_cast<size_t>(old[static_cast<size_t>(x)])];
        int64_t k = csr->first[x];
        for (const Arc &a : list) {
            csr->arcs[k] = FlatArc{number[static_cast<size_t>(a.to)], 0, a.w};
            csr->share[k] = a.h;
            ++k;
        }
        std::vector<Arc>().swap(list);
    }
}

bool Contraction::Run(const std::function<bool()> &keep_going, Csr *up, Csr *down, int64_t *shortcuts,
                      int32_t *core, std::vector<int32_t> *number) {
    BaseArcs();
    prio_.assign(static_cast<size_t>(n_), 0);
    depth_.assign(static_cast<size_t>(n_), 0);
    state_.assign(static_cast<size_t>(n_), 0);
    std::vector<Witness> spaces(static_cast<size_t>(threads_));
    for (Witness &ws : spaces) {
        ws.dist.assign(static_cast<size_t>(n_), kInf);
        ws.share.assign(static_cast<size_t>(n_), ShareRange{0, 0, 0, 0});
        ws.target.assign(static_cast<size_t>(n_), 0);
    }
    for (int32_t v = 0; v < n_; ++v) prio_[static_cast<size_t>(v)] = Priority(v);
    std::vector<int32_t> remaining(static_cast<size_t>(n_));
    for (int32_t v = 0; v < n_; ++v) remaining[static_cast<size_t>(v)] = v;
    std::vector<uint8_t> chosen(static_cast<size_t>(n_), 0), touched_mark(static_cast<size_t>(n_), 0);
    std::vector<std::vector<Shortcut>> found(static_cast<size_t>(threads_));
    std::vector<int32_t> set, touched;
    std::vector<std::vector<int32_t>> gone;  // the nodes of each round
    int64_t added = 0;
    while (!remaining.empty()) {
        if (!keep_going()) return false;
        if (static_cast<int64_t>(remaining.size()) * kCoreFraction < n_) break;
        // The nodes that come before all their neighbours go this round: no two
        // of them are neighbours.
        pool_.For(static_cast<int64_t>(remaining.size()), [&](int32_t, int64_t i) {
            const int32_t v = remaining[static_cast<size_t>(i)];
            bool first = true;
            for (const Arc &a : out_[static_cast<size_t>(v)])
                if (Before(a.to, v)) {
                    first = false;
                    break;
                }
            if (first)
                for (const Arc &a : in_[static_cast<size_t>(v)])
                    if (Before(a.to, v)) {
                        first = false;
                        break;
                    }
            chosen[static_cast<size_t>(v)] = first ? 1 : 0;
        });
        set.clear();
        for (int32_t v : remaining)
            if (chosen[static_cast<size_t>(v)]) set.push_back(v), state_[static_cast<size_t>(v)] = 1;
        for (auto &list : found) list.clear();
        pool_.For(static_cast<int64_t>(set.size()), [&](int32_t t, int64_t i) {
            std::vector<Shortcut> &mine = found[static_cast<size_t>(t)];
            Shortcuts(set[static_cast<size_t>(i)], spaces[static_cast<size_t>(t)], kWitnessSettles,
                      [&](int32_t u, int32_t x, uint64_t w, const ShareRange &h) { mine.push_back({u, x, w, h}); });
        }, 2);
        // Take the set out (their lists stay as their arcs to the nodes above)
        // and put the shortcuts in. Each part of the pool changes only the
        // lists of its own nodes.
        const int32_t parts = threads_;
        std::vector<std::vector<int32_t>> touched_parts(static_cast<size_t>(parts));
        pool_.Each([&](int32_t p) {
            auto mine = [&](int32_t x) { return x % parts == p; };
            std::vector<int32_t> &part_touched = touched_parts[static_cast<size_t>(p)];
            auto touch = [&](int32_t x, int32_t from) {
                depth_[static_cast<size_t>(x)] =
                    std::max(depth_[static_cast<size_t>(x)], depth_[static_cast<size_t>(from)] + 1);
                if (!touched_mark[static_cast<size_t>(x)]) touched_mark[static_cast<size_t>(x)] = 1, part_touched.push_back(x);
            };
            for (int32_t v : set) {
                for (const Arc &a : out_[static_cast<size_t>(v)])
                    if (mine(a.to)) Erase(in_[static_cast<size_t>(a.to)], v), touch(a.to, v);
                for (const Arc &a : in_[static_cast<size_t>(v)])
                    if (mine(a.to)) Erase(out_[static_cast<size_t>(a.to)], v), touch(a.to, v);
            }
            for (const auto &list : found)
                for (const Shortcut &s : list) {
                    if (mine(s.from)) Insert(out_[static_cast<size_t>(s.from)], s.to, s.w, s.h);
                    if (mine(s.to)) Insert(in_[static_cast<size_t>(s.to)], s.from, s.w, s.h);
                }
        });
        for (int32_t v : set) state_[static_cast<size_t>(v)] = 2;
        gone.push_back(set);
        for (const auto &list : found) added += static_cast<int64_t>(list.size());
        touched.clear();
        for (const auto &part : touched_parts) touched.insert(touched.end(), part.begin(), part.end());
        for (int32_t x : touched) prio_[static_cast<size_t>(x)] = Priority(x);
        for (int32_t x : touched) touched_mark[static_cast<size_t>(x)] = 0;
        remaining.erase(std::remove_if(remaining.begin(), remaining.end(),
                                       [&](int32_t v) { return state_[static_cast<size_t>(v)] != 0; }),
                        remaining.end());
    }
    spaces.clear();
    // Core, then the rounds from the last: a search's nodes lie close together.
    number->assign(static_cast<size_t>(n_), 0);
    int32_t next = 0;
    for (int32_t v : remaining) (*number)[static_cast<size_t>(v)] = next++;
    *core = next;
    for (auto round = gone.rbegin(); round != gone.rend(); ++round)
        for (int32_t v : *round) (*number)[static_cast<size_t>(v)] = next++;
    std::vector<std::vector<int32_t>>().swap(gone);
    Flatten(out_, *number, up);
    Flatten(in_, *number, down);
    *shortcuts = added;
    return true;
}

// One upward search's labels: weight and shares per node, re-expanding a node
// whose shares widen at an equal weight.
struct UpSearch {
    std::vector<uint64_t> dist;
    std::vector<ShareRange> share;
    std::vector<uint8_t> dirty;
    std::vector<uint8_t> stalled;  // 1 stalled, 2 kept in `settled`
    std::vector<int32_t> touched;
    std::vector<int32_t> settled;  // reached and not stalled, in the order first settled
    Heap heap;

    explicit UpSearch(int32_t n)
        : dist(static_cast<size_t>(n), kInf), share(static_cast<size_t>(n)), dirty(static_cast<size_t>(n), 0),
          stalled(static_cast<size_t>(n), 0) {}

    void Clear() {
        for (int32_t t : touched) dist[static_cast<size_t>(t)] = kInf, dirty[static_cast<size_t>(t)] = 0, stalled[static_cast<size_t>(t)] = 0;
        touched.clear();
        settled.clear();
        heap.clear();
    }

    // Labels from `source` over `graph`. A node that an arc of `other` (the
    // arcs into it from above, in the search's direction) reaches strictly
    // cheaper from a labelled node lies on no optimal route of this search:
    // it is stalled, neither expanded nor kept. Nodes numbered below
    // `stop_below` (the core, for the backward searches) are kept but not
    // expanded; nodes numbered below `stall_from` are not checked (the core,
    // for the forward searches: crossed by all its arcs in order of labels,
    // it is stalled only behind a stalled node).
    void Run(const Csr &graph, const Csr *other, int32_t source, bool shares, int32_t stop_below,
             int32_t stall_from) {
        Clear();
        dist[static_cast<size_t>(source)] = 0;
        share[static_cast<size_t>(source)] = {0, 0, 0, 0};
        dirty[static_cast<size_t>(source)] = 1;
        touched.push_back(source);
        HeapPush(heap, 0, source);
        while (!heap.empty()) {
            const auto [d, x] = HeapPop(heap);
            if (d != dist[static_cast<size_t>(x)] || !dirty[static_cast<size_t>(x)]) continue;
            dirty[static_cast<size_t>(x)] = 0;
            if (stalled[static_cast<size_t>(x)] == 1) continue;
            if (other != nullptr && x >= stall_from && stalled[static_cast<size_t>(x)] == 0) {
                bool stall = false;
                for (int64_t k = other->first[x]; k < other->first[x + 1]; ++k) {
                    const FlatArc &a = other->arcs[k];
                    const uint64_t du = dist[static_cast<size_t>(a.to)];
                    if (du != kInf && Add(du, a.w) < d) {
                        stall = true;
                        break;
                    }
                }
                if (stall) {
                    stalled[static_cast<size_t>(x)] = 1;
                    continue;
                }
            }
            if (stalled[static_cast<size_t>(x)] == 0) stalled[static_cast<size_t>(x)] = 2, settled.push_back(x);
            if (x < stop_below) continue;
            const ShareRange base = share[static_cast<size_t>(x)];
            for (int64_t k = graph.first[x]; k < graph.first[x + 1]; ++k) {
                const FlatArc &a = graph.arcs[k];
                const size_t y = static_cast<size_t>(a.to);
                const uint64_t nd = Add(d, a.w);
                if (nd < dist[y]) {
                    if (dist[y] == kInf) touched.push_back(a.to);
                    dist[y] = nd;
                    share[y] = Sum(base, graph.share[k]);
                    if (stalled[y] == 1) stalled[y] = 0;
                    dirty[y] = 1;
                    HeapPush(heap, nd, a.to);
                } else if (shares && nd == dist[y]) {
                    if (Merge(share[y], Sum(base, graph.share[k])) && !dirty[y]) {
                        dirty[y] = 1;
                        HeapPush(heap, nd, a.to);
                    }
                }
            }
        }
    }
};

struct BucketEntry {
    int32_t column;
    uint32_t unused = 0;
    uint64_t w;
    ShareRange h;
};
static_assert(sizeof(BucketEntry) == 32);

}  // namespace

struct TableHierarchy::Impl {
    HierarchyGraph graph;
    std::vector<int32_t> nodes;  // per location, -1 when outside the graph
    Csr up, down;
    int32_t core = 0;  // nodes numbered below it were left uncontracted; the forward searches cross them by all their arcs
    weq::PageArray<int64_t> bucket_first;
    weq::PageArray<BucketEntry> bucket;
    int64_t shortcuts = 0;
};

class TableHierarchy::Rows {
public:
    Rows(int32_t count, int32_t n) : search(count), cells(static_cast<size_t>(n)) {}
    UpSearch search;
    std::vector<Cell> cells;
};

TableHierarchy::TableHierarchy(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TableHierarchy::~TableHierarchy() = default;

std::unique_ptr<TableHierarchy> TableHierarchy::Build(const HierarchyGraph &graph, const uint32_t *nodes, int32_t n,
                                                      int32_t threads, const std::function<bool()> &keep_going) {
    auto impl = std::make_unique<Impl>();
    impl->graph = graph;
    impl->nodes.resize(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) {
        const int64_t node = static_cast<int32_t>(nodes[j]);
        impl->nodes[static_cast<size_t>(j)] = node >= 0 && node < graph.count ? static_cast<int32_t>(node) : -1;
    }
    if (void (*hook)() = g_before.load()) hook();
    if (!impl->bucket_first.Allocate(static_cast<uint64_t>(graph.count) + 1)) throw std::bad_alloc();
    Pool pool(std::max(1, threads));
    Contraction contraction(graph, pool);
    std::vector<int32_t> number;
    if (!contraction.Run(keep_going, &impl->up, &impl->down, &impl->shortcuts, &impl->core, &number)) return nullptr;
    for (int32_t &node : impl->nodes)
        if (node >= 0) node = number[static_cast<size_t>(node)];
    std::vector<int32_t>().swap(number);
    if (!keep_going()) return nullptr;

    // Buckets: every node of each location's backward search keeps the
    // location's weight and shares from it.
    struct Found {
        int32_t node;
        BucketEntry entry;
    };
    const int32_t used = pool.Threads();
    std::vector<std::vector<Found>> found(static_cast<size_t>(used));
    std::vector<std::unique_ptr<UpSearch>> spaces(static_cast<size_t>(used));
    pool.For(n, [&](int32_t t, int64_t j) {
        const int32_t target = impl->nodes[static_cast<size_t>(j)];
        if (target < 0) return;
        auto &space = spaces[static_cast<size_t>(t)];
        if (!space) space = std::make_unique<UpSearch>(graph.count);
        space->Run(impl->down, &impl->up, target, graph.shares, impl->core, 0);
        for (int32_t m : space->settled)
            found[static_cast<size_t>(t)].push_back(
                {m, BucketEntry{static_cast<int32_t>(j), 0, space->dist[static_cast<size_t>(m)], space->share[static_cast<size_t>(m)]}});
    });
    spaces.clear();
    int64_t total = 0;
    for (const auto &list : found) total += static_cast<int64_t>(list.size());
    if (!impl->bucket.Allocate(static_cast<uint64_t>(std::max<int64_t>(total, 1)))) throw std::bad_alloc();
    weq::PageArray<int64_t> &first = impl->bucket_first;
    for (const auto &list : found)
        for (const Found &f : list) ++first[f.node + 1];
    for (int32_t v = 0; v < graph.count; ++v) first[v + 1] += first[v];
    std::vector<int64_t> fill(first.get(), first.get() + graph.count);
    for (auto &list : found) {
        for (const Found &f : list) impl->bucket[fill[static_cast<size_t>(f.node)]++] = f.entry;
        std::vector<Found>().swap(list);
    }
    return std::unique_ptr<TableHierarchy>(new TableHierarchy(std::move(impl)));
}

TableHierarchy::RowsPtr TableHierarchy::NewRows() const {
    return RowsPtr(new Rows(impl_->graph.count, static_cast<int32_t>(impl_->nodes.size())));
}

void TableHierarchy::RowsDeleter::operator()(Rows *rows) const { delete rows; }

const std::vector<TableHierarchy::Cell> &TableHierarchy::Cells(Rows &rows, int32_t row) const {
    const Impl &h = *impl_;
    for (Cell &c : rows.cells) c = {kInf, {0, 0, 0, 0}};
    const int32_t origin = h.nodes[static_cast<size_t>(row)];
    if (origin < 0) return rows.cells;
    UpSearch &s = rows.search;
    s.Run(h.up, &h.down, origin, h.graph.shares, 0, h.core);
    for (int32_t m : s.settled) {
        const uint64_t dm = s.dist[static_cast<size_t>(m)];
        const ShareRange &hm = s.share[static_cast<size_t>(m)];
        for (int64_t k = h.bucket_first[m]; k < h.bucket_first[m + 1]; ++k) {
            const BucketEntry &e = h.bucket[k];
            Cell &c = rows.cells[static_cast<size_t>(e.column)];
            const uint64_t w = Add(dm, e.w);
            if (w < c.weight) {
                c.weight = w;
                c.share = Sum(hm, e.h);
            } else if (w == c.weight) {
                Merge(c.share, Sum(hm, e.h));
            }
        }
    }
    return rows.cells;
}

bool TableHierarchy::Row(Rows &rows, int32_t row, uint32_t *time, uint32_t *dist, uint32_t *htime,
                         uint32_t *hdist) const {
    const Impl &h = *impl_;
    const int32_t n = static_cast<int32_t>(h.nodes.size());
    const int32_t origin = h.nodes[static_cast<size_t>(row)];
    const std::vector<Cell> &cells = Cells(rows, row);
    const bool by_distance = h.graph.byDistance;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t node = h.nodes[static_cast<size_t>(j)];
        uint32_t t = kUnreachedCell, d = kUnreachedCell, ht = 0, hd = 0;
        if (origin >= 0 && node >= 0) {
            if (node == origin) {
                t = d = 0;
            } else if (cells[static_cast<size_t>(j)].weight != kInf) {
                const Cell &c = cells[static_cast<size_t>(j)];
                const uint64_t key = c.weight >> 32, second = c.weight & kLow;
                if (key >= kUnreachedCell || second >= kUnreachedCell) return false;
                if (h.graph.shares && !c.share.Single()) return false;
                t = static_cast<uint32_t>(by_distance ? second : key);
                d = static_cast<uint32_t>(by_distance ? key : second);
                ht = c.share.time_min;
                hd = c.share.dist_min;
            }
        }
        time[j] = t;
        dist[j] = d;
        if (htime != nullptr) htime[j] = ht;
        if (hdist != nullptr) hdist[j] = hd;
    }
    return true;
}

int64_t TableHierarchy::ShortcutCount() const { return impl_->shortcuts; }

uint64_t TableHierarchy::Bytes() const {
    const Impl &h = *impl_;
    return (h.up.first.size() + h.down.first.size() + h.bucket_first.size()) * sizeof(int64_t) +
           (h.up.arcs.size() + h.down.arcs.size()) * (sizeof(FlatArc) + sizeof(ShareRange)) +
           h.bucket.size() * sizeof(BucketEntry);
}

struct TableFastPath::Slot {
    TableHierarchy::RowsPtr rows[2];
    std::vector<uint32_t> cells[4];
};

TableFastPath::TableFastPath(const LibObject *lpDs, bool by_distance, int32_t both, uint8_t mask, uint8_t mask1,
                             int32_t threads, const std::function<bool()> &keep_going) {
    n_ = lpDs->Sds.lnIntLoc;
    {
        std::lock_guard<std::mutex> lock(g_paths_mutex);
        for (int kind = 0; kind < 2; ++kind) g_paths[kind].assign(static_cast<size_t>(n_), RowPath::kNotMade);
        g_stats = HierarchyStats{};
    }
    const HierarchyUse use = g_use.load();
    if (use == HierarchyUse::kNever || n_ <= 0) return;
    if (use == HierarchyUse::kAuto && (by_distance || n_ < g_auto_locations.load())) return;
    const double start = Seconds();
    try {
        for (int32_t kind = 0; kind <= (both ? 1 : 0); ++kind) {
            HierarchyGraph graph;
            graph.count = lpDs->lnCalcNode;
            graph.forward = lpDs->lpCalcNode;
            graph.calcAttribute = lpDs->lpCalcAttribute;
            graph.icWeight = lpDs->lnICWeight;
            graph.mask = kind == 0 ? mask : mask1;
            graph.byDistance = by_distance;
            graph.shares = kind == 0;
            hierarchy_[kind] = TableHierarchy::Build(graph, lpDs->Sds.lpIntLoc, n_, threads, keep_going);
            if (!hierarchy_[kind]) {
                cancelled_ = true;
                hierarchy_[0].reset();
                hierarchy_[1].reset();
                return;
            }
        }
        for (int32_t s = 0; s < threads; ++s) {
            auto slot = std::make_unique<Slot>();
            for (int kind = 0; kind < 2; ++kind)
                if (hierarchy_[kind]) slot->rows[kind] = hierarchy_[kind]->NewRows();
            for (auto &cells : slot->cells) cells.resize(static_cast<size_t>(n_));
            slots_.push_back(std::move(slot));
        }
        HierarchyStats stats{true, Seconds() - start, 0, 0};
        for (const auto &h : hierarchy_)
            if (h) stats.bytes += h->Bytes(), stats.shortcuts += h->ShortcutCount();
        std::lock_guard<std::mutex> lock(g_paths_mutex);
        g_stats = stats;
    } catch (const std::bad_alloc &) {
        // Without its memory the make goes on row by row.
        hierarchy_[0].reset();
        hierarchy_[1].reset();
        slots_.clear();
    }
}

TableFastPath::~TableFastPath() = default;

bool TableFastPath::Fill(int32_t slot, int32_t row, int32_t kind) {
    bool made = false;
    if (hierarchy_[kind] && slot >= 0 && slot < static_cast<int32_t>(slots_.size())) {
        Slot &s = *slots_[static_cast<size_t>(slot)];
        made = hierarchy_[kind]->Row(*s.rows[kind], row, s.cells[0].data(), s.cells[1].data(),
                                     kind == 0 ? s.cells[2].data() : nullptr, kind == 0 ? s.cells[3].data() : nullptr);
    }
    // Rows are distinct bytes: each worker writes its own.
    g_paths[kind][static_cast<size_t>(row)] = made ? RowPath::kHierarchy : RowPath::kSearched;
    return made;
}

const uint32_t *TableFastPath::Cells(int32_t slot, int32_t which) const {
    return slots_[static_cast<size_t>(slot)]->cells[which].data();
}

std::vector<RowPath> LastTableRowPathsForTest(int32_t kind) {
    std::lock_guard<std::mutex> lock(g_paths_mutex);
    return g_paths[kind == 0 ? 0 : 1];
}

HierarchyStats LastHierarchyStatsForTest() {
    std::lock_guard<std::mutex> lock(g_paths_mutex);
    return g_stats;
}

void SetHierarchyUseForTest(HierarchyUse use) { g_use = use; }

void SetBeforeHierarchyForTest(void (*hook)()) { g_before = hook; }

void SetHierarchyAutoLocationsForTest(int32_t count) { g_auto_locations = count > 0 ? count : kAutoLocations; }

}  // namespace kvr
