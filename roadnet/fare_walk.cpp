// The fare walk: the steps over a route's links through the fare tables, the
// totals, the route-name report's toll step, and the memo of walk states along
// the last ordinary search's route tree that whole walks step on from.
#include "roadnet/fare_walk.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/real_code.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/fare_edges.h"
#include "roadnet/fare_lookups.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "roadnet/route_trace.h"
#include "roadnet/search_notes.h"
#include "roadnet/stamped_memo.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

constexpr uint32_t kTrafficRuleLoad = 0x2000;
constexpr uint32_t kDistanceSinceLoad = 0x8000;

void FreeWalkList(FareState *state) {
    if (state->bOwnsLinkCodes) weq::FreeMem(state->lpLinkCodes);
    state->lpLinkCodes = nullptr;
    state->lnLinkCodes = 0;
    state->lnWalkPos = 0;
    state->bOwnsLinkCodes = 0;
}

// Ends the walk list: empty, a block of the state's own kept for the next route.
void EndWalkList(FareState *state) {
    if (!state->bOwnsLinkCodes) state->lpLinkCodes = nullptr;
    state->lnLinkCodes = 0;
    state->lnWalkPos = 0;
}

// Copies a name field of 32 bytes, always terminated.
void CopyName(char *to, const char *from) {
    std::memcpy(to, from, kFareNameBytes);
    to[kFareNameBytes - 1] = '\0';
}

// Adds as 32-bit sums that wrap instead of overflowing.
void AddFares(FareState *state, const FareValues &fares, double distance) {
    const int32_t five[5] = {fares.fareSS, fares.fareS, fares.fareM, fares.fareL, fares.fareLL};
    for (int k = 0; k < 5; ++k)
        state->lnTotal[k] = static_cast<int32_t>(static_cast<uint32_t>(state->lnTotal[k]) + static_cast<uint32_t>(five[k]));
    state->dTotalDistance += distance;
}

void PutFares(FareRecord *record, const FareValues &fares, double distance) {
    record->FareSS = fares.fareSS;
    record->FareS = fares.fareS;
    record->FareM = fares.fareM;
    record->FareL = fares.fareL;
    record->FareLL = fares.fareLL;
    record->FareEtc = fares.fareEtc;
    record->dDistance = distance;
}

void ClearHeldEntry(FareState *state) {
    state->bEntryHeld = 0;
    std::memset(state->szEntryKey1, 0, sizeof state->szEntryKey1);
    std::memset(state->szEntryKey2, 0, sizeof state->szEntryKey2);
    std::memset(state->szEntryRoadName, 0, sizeof state->szEntryRoadName);
    std::memset(state->szEntryICName, 0, sizeof state->szEntryICName);
    state->dEntryX = state->dEntryY = 0.0;
}

// Holds the entry of TR_LINK.DAT record `at`: its keys, names and place.
void HoldEntry(FareState *state, int32_t at) {
    const FareLink &link = state->lpFareLink[at];
    const FareName &name = state->lpFareName[at];
    state->bEntryHeld = 1;
    std::memcpy(state->szEntryKey1, link.key1, kFareKeyBytes);
    std::memcpy(state->szEntryKey2, link.key2, kFareKeyBytes);
    CopyName(state->szEntryRoadName, name.roadName);
    CopyName(state->szEntryICName, name.icName);
    state->dEntryX = name.x;
    state->dEntryY = name.y;
}

// What a walk did that its state's fields do not tell apart: the record of the
// held entry (-1 none), and whether a gate was held during it.
struct WalkTrack {
    int32_t entry = -1;
    bool gateSet = false;
};

// One walk over the state's tables; the step of one link of the list.
class Walk {
public:
    Walk(FareState *state, FareRecord *record, WalkTrack *track = nullptr) : s_(state), record_(record), track_(track) {}

    // True when the link reports a step (the record filled when there is one).
    bool Step(double route_code, int32_t at) {
        code_ = route_code;
        return ByType(at, s_->lpFareLink[at].icType);
    }

private:
    bool ByType(int32_t at, int32_t type) {
        switch (type) {
            case 1:
            case 11: Entry(at); return false;
            case 7:
                if (!s_->bEntryHeld) {
                    Entry(at);
                    return false;
                }
                return Exit(at, type);
            case 16:
                if (s_->bGateHeld) {
                    s_->bGateHeld = 0;
                    return ReportNothing();
                }
                Entry(at);
                return false;
            case 15:
                s_->bGateHeld = 1;
                s_->lnHeldGate = at;
                if (track_ != nullptr) track_->gateSet = true;
                return ReportNothing();
            case 9: return ExitOrGate(at);
            case 4:
                if (s_->bPending) return Flat(at, type);
                return ExitOrGate(at);
            case 2:
            case 12: return Exit(at, type);
            case 3:
            case 13: return Flat(at, type);
            case 5:
                s_->bPending = 1;
                return EntryNames(at, type);
            case 6:
                if (s_->bPending) {
                    s_->bPending = 0;
                    return EntryNames(at, type);
                }
                return Flat(at, type);
            case 8:
            case 10:
                s_->bPending = 0;
                return EntryNames(at, type);
            default: return false;
        }
    }

    // Type 9 (and 4 without pending): the exit at a held gate, else the link's
    // names as exit names with no fare.
    bool ExitOrGate(int32_t at) {
        if (s_->bGateHeld && s_->lnHeldGate >= 0 && s_->lnHeldGate < s_->lnFareLink) {
            s_->bGateHeld = 0;
            const int32_t gate = s_->lnHeldGate;
            return Exit(gate, s_->lpFareLink[gate].icType);
        }
        s_->bPending = 0;
        if (FareRecord *r = Fill(s_->lpFareLink[at].icType)) {
            CopyName(r->szExitRoadName, s_->lpFareName[at].roadName);
            CopyName(r->szExitICName, s_->lpFareName[at].icName);
        }
        return true;
    }

    void Entry(int32_t at) {
        HoldEntry(s_, at);
        s_->bPending = 0;
        if (track_ != nullptr) track_->entry = at;
    }

    void DropEntry() {
        ClearHeldEntry(s_);
        if (track_ != nullptr) track_->entry = -1;
    }

    // The exit at record `at` (the link's own, or a held gate's).
    bool Exit(int32_t at, int32_t type) {
        s_->bPending = 0;
        const FareLink &link = s_->lpFareLink[at];
        const FareTwo *fare = nullptr;
        if (s_->bEntryHeld)
            fare = TOLL_SearchFareTwo(*s_, s_->szEntryKey1, s_->szEntryKey2, link.key1, link.key2);
        if (fare == nullptr) {
            DropEntry();
            return false;
        }
        AddFares(s_, fare->fares, fare->distance);
        if (FareRecord *r = Fill(type)) {
            const FareName &name = s_->lpFareName[at];
            CopyName(r->szEntryRoadName, s_->szEntryRoadName);
            CopyName(r->szEntryICName, s_->szEntryICName);
            CopyName(r->szExitRoadName, name.roadName);
            CopyName(r->szExitICName, name.icName);
            r->dEntryX = s_->dEntryX;
            r->dEntryY = s_->dEntryY;
            r->dExitX = name.x;
            r->dExitY = name.y;
            PutFares(r, fare->fares, fare->distance);
        }
        DropEntry();
        return true;
    }

    bool Flat(int32_t at, int32_t type) {
        s_->bPending = 0;
        const FareLink &link = s_->lpFareLink[at];
        const FareThree *fare = TOLL_SearchFareThree(*s_, link.key1, link.key2);
        if (fare == nullptr) return false;
        AddFares(s_, fare->fares, fare->distance);
        if (FareRecord *r = Fill(type)) {
            const FareName &name = s_->lpFareName[at];
            CopyName(r->szEntryRoadName, name.roadName);
            CopyName(r->szEntryICName, name.icName);
            r->dEntryX = name.x;
            r->dEntryY = name.y;
            PutFares(r, fare->fares, fare->distance);
        }
        return true;
    }

    bool EntryNames(int32_t at, int32_t type) {
        if (FareRecord *r = Fill(type)) {
            CopyName(r->szEntryRoadName, s_->lpFareName[at].roadName);
            CopyName(r->szEntryICName, s_->lpFareName[at].icName);
        }
        return true;
    }

    // A step that reports nothing: the record zeroed.
    bool ReportNothing() {
        if (record_ != nullptr) std::memset(record_, 0, sizeof *record_);
        return true;
    }

    FareRecord *Fill(int32_t type) {
        if (record_ == nullptr) return nullptr;
        std::memset(record_, 0, sizeof *record_);
        record_->dLinkCode = code_;
        record_->unICType = static_cast<uint16_t>(type);
        return record_;
    }

    FareState *s_;
    FareRecord *record_;
    WalkTrack *track_;
    double code_ = 0.0;
};

bool HasTables(const FareState *state) {
    return state != nullptr && state->lpFareLink != nullptr && state->lpFareName != nullptr &&
           state->lnFareLink > 0;
}

std::shared_ptr<const FareEdges> FareStepTable(LibObject *lpDs);

// Link codes of the whole route from the origin to the node into a new page
// block; false when the route cannot be had. With the table of the steps that
// meet the fare tables, only those steps' codes (the walk skips every other
// link), else every link's.
bool RouteLinkCodes(LibObject *lpDs, int32_t node, bool traffic_rules, double **codes, int32_t *count) {
    std::vector<int32_t> nodes;
    if (!TraceWholeRoute(lpDs, lpDs->lnFromNode, node, traffic_rules, &nodes)) return false;
    const size_t slots = nodes.size() > 1 ? nodes.size() - 1 : 1;
    // The block of an earlier route when it holds this one (a page block per
    // walk would cost more than the walk).
    FareState *state = lpDs->lpFare;
    double *list = nullptr;
    if (state->bOwnsLinkCodes && state->lpLinkCodes != nullptr && weq::MemSize(state->lpLinkCodes) >= slots * sizeof(double)) {
        list = state->lpLinkCodes;
    } else {
        FreeWalkList(state);
        list = static_cast<double *>(weq::AllocMem(slots * sizeof(double)));
    }
    if (list == nullptr) {
        ADMN_SaveLog(lpDs, "Can't allocate the link code buffer !", "Memory Error in KVR50_TOLL_GetFirstFare");
        *count = -1;
        return false;
    }
    int32_t n = 0;
    if (const std::shared_ptr<const FareEdges> edges = FareStepTable(lpDs)) {
        // Only the links the fare tables know: the walk passes over the others.
        double code = 0.0;
        int32_t at = -1;
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            if (edges->Step(lpDs, nodes[i], nodes[i + 1], &code, &at)) list[n++] = code;
    } else {
        std::vector<int32_t> links(nodes.size() > 1 ? nodes.size() - 1 : 0);
        LNK_GetLinksAlong(lpDs, nodes.data(), nodes.size(), links.data());
        std::erase(links, -1);
        const std::vector<double> link_codes = LNK_GetRealLinkCodes(lpDs, links);
        for (const double code : link_codes) list[n++] = code;
    }
    *codes = list;
    *count = n;
    return true;
}

std::atomic<bool> g_walk_memo{true};

}  // namespace

// The state of a whole walk from the origin of the last ordinary search to each
// node of its route tree, for the nodes walked to so far. The route to a node
// is the route to its predecessor and one link more, so a walk to a node goes
// back only to the first ancestor already walked to and steps on from its state.
// Everything the walk depends on is in the key: the search (numbered, so a new
// search, load or attach never matches), its origin, the tables the links come
// from, the fare tables, and the gate held when the walk starts (the one thing a
// walk keeps from the walk before it). Few steps change the state (those over a
// link the fare tables know), so a node keeps the number of a state, shared with
// its predecessor unless the step to it changed it.
struct FareWalkMemo {
    struct Key {
        SearchOrigin tree;
        uint32_t calcFlag = 0;
        const void *tables[7] = {};
        int32_t counts[7] = {};
        uint8_t gateHeld = 0;
        int32_t heldGate = 0;  // only while a gate is held
        bool operator==(const Key &) const = default;
    };
    // The walk's state after the route to a node.
    struct At {
        double distance;
        int32_t totals[5];
        int32_t entry;     // TR_LINK.DAT record of the held entry, -1 none
        int32_t heldGate;  // kGateAsAtStart: the value the walk started with
        uint8_t pending;
        uint8_t gateHeld;
    };
    static constexpr int32_t kGateAsAtStart = INT32_MIN;
    // A node walked to: valid while its stamp is the memo's.
    struct Mark {
        uint32_t stamp;
        int32_t state;  // into states
    };

    StampedMemo<Key, Mark> marks;  // per node
    std::vector<At> states;
    std::vector<int32_t> path;   // scratch of one walk
    std::vector<int32_t> links;

    void Forget() {
        states.clear();
        marks.Renew();
    }
    void Set(int32_t node, int32_t state) { marks.Set(static_cast<uint64_t>(node), Mark{0, state}); }
};

namespace {

FareWalkMemo::Key MemoKey(const LibObject *lpDs, uint64_t search) {
    const FareState *state = lpDs->lpFare;
    FareWalkMemo::Key key;
    key.tree = {search, lpDs->lnFromNode};
    key.calcFlag = lpDs->unCalcFlag;
    const void *tables[7] = {lpDs->lpCalcNode,  lpDs->lpNodeLinkIndex, lpDs->hNodeLinkIndex, lpDs->lpDrawMap,
                             lpDs->hDrawMap,    state->lpFareLink,     state->lpIndex};
    const int32_t counts[7] = {lpDs->lnCalcNode,        lpDs->lnNodeLoc, lpDs->lnNodeLinkIndex, lpDs->lnNodeLinkIndexFile,
                               lpDs->lnDrawMap,         lpDs->lnDrawMapFile, state->lnFareLink};
    std::copy(std::begin(tables), std::end(tables), key.tables);
    std::copy(std::begin(counts), std::end(counts), key.counts);
    key.gateHeld = state->bGateHeld;
    key.heldGate = state->bGateHeld ? state->lnHeldGate : 0;
    return key;
}

FareWalkMemo::At Capture(const FareState *state, const WalkTrack &track) {
    FareWalkMemo::At at{};
    at.distance = state->dTotalDistance;
    for (int k = 0; k < 5; ++k) at.totals[k] = state->lnTotal[k];
    at.entry = track.entry;
    at.heldGate = track.gateSet ? state->lnHeldGate : FareWalkMemo::kGateAsAtStart;
    at.pending = state->bPending;
    at.gateHeld = state->bGateHeld;
    return at;
}

// Puts a captured state into the fare state, whose walk was just reset.
void Restore(FareState *state, const FareWalkMemo::At &at, int32_t start_gate, WalkTrack *track) {
    if (at.entry >= 0)
        HoldEntry(state, at.entry);
    else
        ClearHeldEntry(state);
    state->bPending = at.pending;
    state->bGateHeld = at.gateHeld;
    state->lnHeldGate = at.heldGate == FareWalkMemo::kGateAsAtStart ? start_gate : at.heldGate;
    for (int k = 0; k < 5; ++k) state->lnTotal[k] = at.totals[k];
    state->dTotalDistance = at.distance;
    track->entry = at.entry;
    track->gateSet = at.heldGate != FareWalkMemo::kGateAsAtStart;
}

// The table of the steps that meet the fare tables, from the network's derived
// blocks (made on first need, shared with attached objects); null when it cannot
// be had (the links are then looked up one by one).
std::shared_ptr<const FareEdges> FareStepTable(LibObject *lpDs) {
    const FareState *state = lpDs->lpFare;
    if (!g_walk_memo.load(std::memory_order_relaxed) || !HasTables(state)) return nullptr;
    return FareEdgesOf(lpDs, *state);
}

// The steps of the path (nodes in travel order) that meet the fare tables, as
// (index of the step, code, record): from the network's derived table of such
// steps (FareEdgesOf), else by looking the path's links and codes up.
template <class Each>
void ForEachFareStep(LibObject *lpDs, FareWalkMemo &memo, Each &&each) {
    const std::vector<int32_t> &path = memo.path;
    const FareState &state = *lpDs->lpFare;
    if (const std::shared_ptr<const FareEdges> edges = FareStepTable(lpDs)) {
        double code = 0.0;
        int32_t at = -1;
        for (size_t i = 0; i + 1 < path.size(); ++i)
            if (edges->Step(lpDs, path[i], path[i + 1], &code, &at)) each(i, code, at);
        return;
    }
    std::vector<int32_t> &links = memo.links;
    links.assign(path.size() - 1, -1);
    LNK_GetLinksAlong(lpDs, path.data(), path.size(), links.data());
    std::vector<int32_t> found;
    found.reserve(links.size());
    for (const int32_t link : links)
        if (link != -1) found.push_back(link);
    const std::vector<double> codes = LNK_GetRealLinkCodes(lpDs, found);
    size_t next_code = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        if (links[i] == -1) continue;
        const double code = codes[next_code++];
        const int32_t at = TOLL_SearchFareLink(state, code);
        if (at >= 0) each(i, code, at);
    }
}

// The whole walk over the route of the last ordinary search to the node, from
// the memo: the fare state left as the walk step by step leaves it (with no walk
// list). False, with the state untouched, when the memo cannot give it (a
// traffic-rule or reverse search, no search, a node off the tree's arrays).
bool MemoWalk(LibObject *lpDs, int32_t node) {
    FareState *state = lpDs->lpFare;
    if (!g_walk_memo.load(std::memory_order_relaxed) || !HasTables(state) || !HasSearchBuffers(lpDs) ||
        (lpDs->unCalcFlag & kReverseSearch) != 0)
        return false;
    const int32_t n = lpDs->lnCalcNode, origin = lpDs->lnFromNode;
    if (node < 0 || node >= n || origin < 0 || origin >= n) return false;
    const uint64_t search = OrdinarySearchNumber(lpDs);
    if (search == 0) return false;
    FareWalkMemo *memo = state->lpWalkMemo;
    try {
        if (memo == nullptr) {
            memo = new FareWalkMemo();
            state->lpWalkMemo = memo;
        }
        bool renewed = false;
        if (!memo->marks.Fit(static_cast<uint64_t>(n), MemoKey(lpDs, search), &renewed)) return false;
        if (renewed) memo->states.clear();
        // Back along the predecessors to a node walked to already, to the origin,
        // or to a node where the route begins (no predecessor): the nodes the
        // route trace would give, as far as the memo does not know them.
        std::vector<int32_t> &path = memo->path;
        path.clear();
        const CalcBuffer *records = lpDs->lpCalcBuffer;
        bool from_start = false;
        int32_t v = node;
        for (int64_t steps = 0;; ++steps) {
            if (memo->marks.Known(static_cast<uint64_t>(v))) break;
            path.push_back(v);
            if (v == origin) {
                from_start = true;
                break;
            }
            const int32_t p = records[v].pred;
            if (p < 0 || p >= n) {
                from_start = true;
                break;
            }
            if (steps >= n) return false;  // predecessors that circle: the trace's own limit decides
            v = p;
        }
        if (!from_start) path.push_back(v);
        std::reverse(path.begin(), path.end());
        // Room for every state this walk may add, before anything changes.
        memo->states.reserve(memo->states.size() + path.size() + 1);
        const int32_t start_gate = state->lnHeldGate;
        TOLL_ResetFareWalk(state);
        EndWalkList(state);
        WalkTrack track;
        int32_t current;
        if (from_start) {
            current = static_cast<int32_t>(memo->states.size());
            memo->states.push_back(Capture(state, track));
            memo->Set(path.front(), current);
        } else {
            current = memo->marks[static_cast<uint64_t>(path.front())].state;
            Restore(state, memo->states[static_cast<size_t>(current)], start_gate, &track);
        }
        if (path.size() > 1) {
            Walk walk(state, nullptr, &track);
            size_t done = 0;  // steps whose node is marked
            ForEachFareStep(lpDs, *memo, [&](size_t i, double code, int32_t at) {
                for (; done < i; ++done) memo->Set(path[done + 1], current);
                walk.Step(code, at);
                current = static_cast<int32_t>(memo->states.size());
                memo->states.push_back(Capture(state, track));
                memo->Set(path[i + 1], current);
                done = i + 1;
            });
            for (; done + 1 < path.size(); ++done) memo->Set(path[done + 1], current);
        }
        return true;
    } catch (const std::bad_alloc &) {
        // The memo may hold a half-walked path: forget it; the literal walk
        // resets the state again.
        if (memo != nullptr) memo->Forget();
        return false;
    }
}

}  // namespace

void SetFareWalkMemoForTest(bool on) { g_walk_memo.store(on, std::memory_order_relaxed); }

// A 14-digit code of 1 or more, or the bit pattern of an 18-digit one.
bool IsUsableNodeCode(double code) {
    const int64_t bits = CodeBits(code);
    return code >= 1.0 || (bits >= 1 && bits < 1000000000000000000LL);
}

void TOLL_FreeFareWalk(FareState *state) {
    FreeWalkList(state);
    delete state->lpWalkMemo;
    state->lpWalkMemo = nullptr;
}

int32_t FareLoadFlags(const LibObject *lpDs) {
    uint32_t flags = 0;
    if (lpDs->unModeFlag & kTrafficRuleLoad) flags |= kFareTrafficRules;
    if (lpDs->unModeFlag & kDistanceSinceLoad) flags |= 0x200;
    return static_cast<int32_t>(flags);
}

void TOLL_ResetFareWalk(FareState *state) {
    ClearHeldEntry(state);
    state->bPending = 0;
    for (int32_t &t : state->lnTotal) t = 0;
    state->dTotalDistance = 0.0;
}

int32_t TOLL_GetFirstFare(LibObject *lpDs, double node_code, int32_t flags, FareRecord *record) {
    if (lpDs == nullptr || lpDs->lpFare == nullptr) return 0;
    FareState *state = lpDs->lpFare;
    TOLL_ResetFareWalk(state);
    EndWalkList(state);
    const int32_t node = DDIJ_GetInternalNodeCode(lpDs, node_code, nullptr);
    double *codes = nullptr;
    int32_t count = 0;
    if (!RouteLinkCodes(lpDs, node, (flags & kFareTrafficRules) != 0, &codes, &count)) {
        if (count == 0)
            ADMN_SaveLog(lpDs, "Error in Getting the Route Link Code !",
                         "Internal Logic Error in KVR50_TOLL_GetFirstFare");
        return 0;
    }
    state->lpLinkCodes = codes;
    state->lnLinkCodes = count;
    state->bOwnsLinkCodes = 1;
    state->lnWalkPos = 0;
    return TOLL_GetNextFare(lpDs, record);
}

int32_t TOLL_GetFirstFareLK(LibObject *lpDs, int32_t count, double *codes, FareRecord *record) {
    if (lpDs == nullptr || lpDs->lpFare == nullptr) return 0;
    FareState *state = lpDs->lpFare;
    TOLL_ResetFareWalk(state);
    FreeWalkList(state);
    state->lpLinkCodes = codes;
    state->lnLinkCodes = codes != nullptr && count > 0 ? count : 0;
    state->bOwnsLinkCodes = 0;
    state->lnWalkPos = 0;
    return TOLL_GetNextFare(lpDs, record);
}

int32_t TOLL_GetNextFare(LibObject *lpDs, FareRecord *record) {
    if (lpDs == nullptr || lpDs->lpFare == nullptr) return 0;
    FareState *state = lpDs->lpFare;
    if (state->lpLinkCodes == nullptr || !HasTables(state)) return 0;
    Walk walk(state, record);
    while (state->lnWalkPos >= 0 && state->lnWalkPos < state->lnLinkCodes) {
        const double code = state->lpLinkCodes[state->lnWalkPos++];
        const int32_t at = TOLL_SearchFareLink(*state, code);
        if (at < 0) continue;
        if (walk.Step(code, at)) return 1;
    }
    return 0;
}

int32_t TOLL_GetTotalFare(LibObject *lpDs, FareRecord *record) {
    if (lpDs == nullptr || lpDs->lpFare == nullptr || record == nullptr) return 0;
    const FareState *state = lpDs->lpFare;
    std::memset(record, 0, sizeof *record);
    record->FareSS = state->lnTotal[0];
    record->FareS = state->lnTotal[1];
    record->FareM = state->lnTotal[2];
    record->FareL = state->lnTotal[3];
    record->FareLL = state->lnTotal[4];
    record->FareEtc = state->lnTotal[5];
    record->dDistance = state->dTotalDistance;
    return 1;
}

int32_t TOLL_GetFareAtOnce(LibObject *lpDs, double node_code, int32_t flags, FareRecord *record) {
    if (lpDs == nullptr) return 0;
    // Over an ordinary route the walk steps on from the last node of the route
    // already walked to; the first and next steps below are the definition.
    if (lpDs->lpFare != nullptr && (flags & kFareTrafficRules) == 0 &&
        MemoWalk(lpDs, DDIJ_GetInternalNodeCode(lpDs, node_code, nullptr)))
        return TOLL_GetTotalFare(lpDs, record);
    if (TOLL_GetFirstFare(lpDs, node_code, flags, nullptr))
        while (TOLL_GetNextFare(lpDs, nullptr)) {
        }
    return TOLL_GetTotalFare(lpDs, record);
}

int32_t TOLL_StepRouteLink(LibObject *lpDs, int32_t at, FareName *name, FareTwo *pair, FareThree *flat) {
    std::memset(name, 0, sizeof *name);
    std::memset(pair, 0, sizeof *pair);
    std::memset(flat, 0, sizeof *flat);
    FareState *s = lpDs == nullptr ? nullptr : lpDs->lpFare;
    if (!HasTables(s) || at < 0 || at >= s->lnFareLink) return -1;
    *name = s->lpFareName[at];
    int32_t type = s->lpFareLink[at].icType;
    auto flat_fare = [&](int32_t code) {
        s->bPending = 0;
        const FareLink &link = s->lpFareLink[at];
        const FareThree *found = TOLL_SearchFareThree(*s, link.key1, link.key2);
        if (found == nullptr) return -1;
        *flat = *found;
        AddFares(s, found->fares, found->distance);
        return code;
    };
    auto exit = [&](int32_t from, int32_t code) {
        s->bPending = 0;
        const FareTwo *found = nullptr;
        if (s->bEntryHeld)
            found = TOLL_SearchFareTwo(*s, s->szEntryKey1, s->szEntryKey2, s->lpFareLink[from].key1,
                                       s->lpFareLink[from].key2);
        ClearHeldEntry(s);
        if (found == nullptr) return -1;
        *pair = *found;
        AddFares(s, found->fares, found->distance);
        return code;
    };
    auto entry = [&]() {
        const FareLink &link = s->lpFareLink[at];
        s->bEntryHeld = 1;
        std::memcpy(s->szEntryKey1, link.key1, kFareKeyBytes);
        std::memcpy(s->szEntryKey2, link.key2, kFareKeyBytes);
        CopyName(s->szEntryRoadName, name->roadName);
        CopyName(s->szEntryICName, name->icName);
        s->dEntryX = name->x;
        s->dEntryY = name->y;
        s->bPending = 0;
        return 1;
    };
    switch (type) {
        case 1:
        case 11: return entry();
        case 7: return s->bEntryHeld ? exit(at, 2) : entry();
        case 16:
            if (!s->bGateHeld) return entry();
            s->bGateHeld = 0;
            return 16;
        case 2:
        case 12: return exit(at, 2);
        case 15:
            s->bGateHeld = 1;
            s->lnHeldGate = at;
            return 15;
        case 9:
            if (s->bGateHeld && s->lnHeldGate >= 0 && s->lnHeldGate < s->lnFareLink) {
                s->bGateHeld = 0;
                const int32_t gate = s->lnHeldGate;
                *name = s->lpFareName[gate];
                return exit(gate, 2);
            }
            s->bPending = 0;
            return 9;
        case 3:
        case 13: return flat_fare(3);
        case 4: {
            const bool pending = s->bPending != 0;
            s->bPending = 0;
            return pending ? flat_fare(4) : 4;
        }
        case 5: s->bPending = 1; return 5;
        case 6: {
            const bool pending = s->bPending != 0;
            s->bPending = 0;
            return pending ? 6 : flat_fare(6);
        }
        case 8:
        case 10: s->bPending = 0; return type;
        default: return -1;
    }
}

int32_t DDIJ_GetFirstFare(LibObject *lpDs, double node_code, FareRecord *record) {
    if (lpDs == nullptr || !IsUsableNodeCode(node_code) || lpDs->lpFare == nullptr) return 0;
    return TOLL_GetFirstFare(lpDs, node_code, FareLoadFlags(lpDs), record);
}

int32_t DDIJ_CalcTollRoadFare(LibObject *lpDs, double node_code, TollFareSummary *summary) {
    if (lpDs == nullptr || summary == nullptr || !IsUsableNodeCode(node_code) || lpDs->lpFare == nullptr) return 0;
    FareRecord record{};
    TOLL_GetFareAtOnce(lpDs, node_code, FareLoadFlags(lpDs), &record);
    CopyFareTotals(record, summary);
    return 1;
}

}  // namespace kvr
