/*
 * Builds an outline polygon around the network nodes whose search cost lies within a range and
 * copies it into the caller's buffer. Node costs come from one of six KVR_DDIJ getters picked by
 * the cost selection, or, when trf is 0 and route buffers are present, straight from those
 * buffers. Coordinates come from the node records in place, or otherwise through the getters.
 * PLGN_MakePolygon takes the hull of the within nodes. PLGN_MakeSuperPolygon can ask the library
 * for expanded range points instead, uses the super polygon above 50 points, and falls back to the
 * hull when that fails. Allocation failures are logged and shown in a message box.
 */
#include "hostapi/reach_polygon.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "hostapi/polygon_core.h"
#include "platform/ini.h"
#include "platform/ui_dialogs.h"
#include "roadnet/lib_object.h"
#include "roadnet/route_buffers.h"
#include "utility/page_alloc.h"

namespace kvr::host {

namespace {

// Used when no ini file is found or the key is absent.
constexpr int32_t kDefaultExpandLimit = 1000000;
constexpr int32_t kHullOnlyPoints = 50;  // up to this many points the super polygon is the hull
// Both flags are set together when the level asks for expansion, and both are passed to
// KVR_DDIJ_CountRangePoint and KVR_DDIJ_GetRangePointXY.
constexpr uint32_t kExpandTerminal = 0x20;
constexpr uint32_t kExpandMiddle = 0x10;

using IntGetter = int32_t (*)(int32_t);

// With trf 0 the choice is only distance or time. Otherwise distTrf and byDistance pick one of
// four traffic getters.
IntGetter GetterOf(const CostSelection &cost) {
    if (cost.trf == 0) return cost.byDistance != 0 ? KVR_DDIJ_GetCalcDistanceInt : KVR_DDIJ_GetCalcDSecTimeInt;
    if (cost.byDistance == 0)
        return cost.distTrf != 0 ? KVR_DDIJ_GetCalcDSecTimeIntDistTrf : KVR_DDIJ_GetCalcDSecTimeIntTrf;
    return cost.distTrf != 0 ? KVR_DDIJ_GetCalcDistanceIntDistTrf : KVR_DDIJ_GetCalcDistanceIntTrf;
}

// A page block of points, freed when it goes.
class PointBlock {
public:
    // Null for zero points, like any failed allocation.
    explicit PointBlock(int64_t points)
        : xy_(points > 0 ? static_cast<double *>(weq::AllocMem(static_cast<uint64_t>(points) * 16u)) : nullptr) {}
    ~PointBlock() { weq::FreeMem(xy_); }
    // Copies are deleted so that no two objects free the same block.
    PointBlock(const PointBlock &) = delete;
    PointBlock &operator=(const PointBlock &) = delete;
    double *get() const { return xy_; }

private:
    double *xy_;
};

void ErrorBox(const std::string &text, const char *caption, bool task_modal) {
    LogLine(text);
    plat::MessageBox(nullptr, text.c_str(), caption, plat::MB_ICONERROR | (task_modal ? plat::MB_TASKMODAL : 0u));
}

// Copies an outline of m points to the caller when it fits the room.
bool Deliver(int32_t m, const double *outline, int32_t *count, double *xy) {
    // On entry *count holds the caller's room in points; on success it holds the outline's count.
    // A negative m, or one past the room, leaves the caller's buffer and count untouched.
    if (m < 0 || m > *count) return false;
    *count = m;
    // Nothing is copied for an empty outline.
    if (m > 0) std::memcpy(xy, outline, static_cast<size_t>(m) * 16u);
    return true;
}

// The format attribute lets the compiler check the arguments against the format string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    // Text past 511 characters is cut off by vsnprintf.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

int32_t RawNodeCost(int32_t node, const CostSelection &cost) { return GetterOf(cost)(node); }

int32_t PLGN_SUB_GetNodeCost(int32_t node, int32_t trf, int32_t distTrf, int32_t byDistance) {
    const int32_t raw = RawNodeCost(node, {trf, distTrf, byDistance});
    // Any cost at or above kUnreachedNodeCost is reported as -1.
    return raw >= kUnreachedNodeCost ? -1 : raw;
}

// Asks the getter about every node from 0 to the node count and keeps those RawWithin accepts.
std::vector<int32_t> WithinNodesByGetter(int32_t range, const CostSelection &cost) {
    const IntGetter getter = GetterOf(cost);
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    std::vector<int32_t> nodes;
    for (int32_t i = 0; i < n; ++i)
        if (RawWithin(getter(i), range)) nodes.push_back(i);
    return nodes;
}

std::vector<int32_t> WithinNodes(int32_t range, const CostSelection &cost) {
    // Traffic costs are only read through the getters.
    if (cost.trf != 0) return WithinNodesByGetter(range, cost);
    // After an ordinary search both getters read one array of the route buffers;
    // a node past the buffers reads as unreached, as the getters answer.
    const LibObject *object = KVR_DDIJ_GetDijHandle();
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    if (!HasSearchBuffers(object)) return WithinNodesByGetter(range, cost);
    std::vector<int32_t> nodes;
    const int32_t readable = std::min(n, object->lnCalcNode);
    if (cost.byDistance != 0) {
        // Distances are stored unsigned and are reinterpreted as int32 for RawWithin.
        const uint32_t *distance = object->lpCalcDistance;
        for (int32_t i = 0; i < readable; ++i)
            if (RawWithin(static_cast<int32_t>(distance[i]), range)) nodes.push_back(i);
    } else {
        const CalcBuffer *buffer = object->lpCalcBuffer;
        for (int32_t i = 0; i < readable; ++i)
            if (RawWithin(buffer[i].cost, range)) nodes.push_back(i);
    }
    return nodes;
}

void NodePointsByGetter(const std::vector<int32_t> &nodes, double *xy) {
    for (const int32_t node : nodes) {
        *xy++ = KVR_DDIJ_GetNodeXInt(node);
        *xy++ = KVR_DDIJ_GetNodeYInt(node);
    }
}

void NodePoints(const std::vector<int32_t> &nodes, double *xy) {
    // The getters divide the node records' millionths by 1e6; read in place when
    // the records are in memory and every node is one of them.
    const LibObject *object = KVR_DDIJ_GetDijHandle();
    // Every node index must fall within lnNodeLoc; a single index outside sends the whole list
    // through the getters.
    const bool in_place = object != nullptr && object->bLoaded != 0 && object->lpNodeLoc != nullptr &&
                          std::all_of(nodes.begin(), nodes.end(),
                                      [&](int32_t node) { return node >= 0 && node < object->lnNodeLoc; });
    if (!in_place) return NodePointsByGetter(nodes, xy);
    const NodeLoc *loc = object->lpNodeLoc;
    for (const int32_t node : nodes) {
        *xy++ = loc[node].x / 1000000.0;
        *xy++ = loc[node].y / 1000000.0;
    }
}

int32_t PLGN_SUB_GetExpandTerminalLimit() {
    const std::string ini = VelmoranIni();
    // An empty ini path means no configuration, so the default limit applies.
    if (ini.empty()) return kDefaultExpandLimit;
    return static_cast<int32_t>(plat::GetPrivateProfileInt("CALCRANGE", "EXPANDTERMINALLIMIT", kDefaultExpandLimit,
                                                           ini.c_str()));
}

int32_t PLGN_MakePolygon(int32_t range, int32_t trf, int32_t distTrf, int32_t byDistance, int32_t *count,
                         double *xy) {
    if (count == nullptr || xy == nullptr) return 0;
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    // Room for the within nodes only (a network without nodes gets none, like a
    // failed allocation); the hull may close its ring with one point more.
    const std::vector<int32_t> nodes =
        n > 0 ? WithinNodes(range, {trf, distTrf, byDistance}) : std::vector<int32_t>();
    PointBlock points(n > 0 ? static_cast<int64_t>(nodes.size()) + 1 : 0);
    if (points.get() == nullptr) {
        ErrorBox("Can't allocate the internal buffer", "Memory Error in Making Polygon", false);
        return 0;
    }
    NodePoints(nodes, points.get());
    // m goes in as the point count and comes back as the outline's count.
    int32_t m = static_cast<int32_t>(nodes.size());
    const int32_t result = kvr::PLGN_CalcPolygon(&m, points.get());
    // A failed hull and an outline that does not fit the room both return 0.
    if (result == 0 || !Deliver(m, points.get(), count, xy)) return 0;
    return result;
}

int32_t PLGN_MakeSuperPolygon(double origin, int32_t range, int32_t trf, int32_t distTrf, int32_t byDistance,
                              int32_t *count, double *xy, int32_t level) {
    if (count == nullptr || xy == nullptr) return 0;
    KVR_DDIJ_GetInternalNodeCode(origin);
    uint32_t flag = 0;
    // A level of 256 or more asks for both expansions and keeps only the low byte as the level.
    // For example, 258 gives flag 0x30 and level 2.
    if (level >= 256) {
        flag = kExpandTerminal | kExpandMiddle;
        level &= 0xFF;
    }
    // The kind follows byDistance and is passed to both range-point calls.
    const int32_t kind = byDistance != 0 ? 3 : 1;
    const CostSelection cost{trf, distTrf, byDistance};
    std::vector<int32_t> nodes = WithinNodes(range, cost);
    int32_t within = static_cast<int32_t>(nodes.size());
    LogLine(Format("SuperPolygon : lnNumWithinNode=%d", within));
    if (flag != 0) {
        const int32_t limit = PLGN_SUB_GetExpandTerminalLimit();
        // A limit below 1 lifts the cap. Above the cap the expansion is dropped: with the default
        // limit, 1200000 within nodes clear the flag and the plain nodes are used.
        if (limit < 1 || within <= limit)
            within = KVR_DDIJ_CountRangePoint(range, kind, flag);
        else
            flag = 0;
        LogLine(Format("SuperPolygon : lnNumWithinNode=%d, unExpandFlag=%04x ... %s %s", within, flag,
                       (flag & kExpandMiddle) != 0 ? "MIDDLE" : "", (flag & kExpandTerminal) != 0 ? "TERMINAL" : ""));
    }
    // Room is the point count plus two, with a negative count from the library taken as 0.
    PointBlock points(int64_t{std::max(within, 0)} + 2);
    if (points.get() == nullptr) {
        ErrorBox(Format("Can't allocate the memory for the points (n=%d)", within),
                 "Memory Error in PLGN_MakeSuperPolygon", true);
        return 0;
    }
    // The point set, filled again when the super polygon fails (it works in place).
    const auto collect = [&](int32_t room) -> int32_t {
        if (flag != 0) return KVR_DDIJ_GetRangePointXY(range, kind, flag, room, points.get());
        NodePoints(nodes, points.get());
        return static_cast<int32_t>(nodes.size());
    };
    // With expansion the room offered is the count KVR_DDIJ_CountRangePoint returned.
    int32_t m = collect(within);
    int32_t result;
    // Up to 50 points take the hull directly.
    if (m <= kHullOnlyPoints) {
        result = kvr::PLGN_CalcPolygon(&m, points.get());
    } else {
        // Kept because the super polygon overwrites both m and the points.
        const int32_t collected = m;
        result = kvr::PLGN_CalcSuperPolygon(&m, points.get(), level);
        if (result == 0) {
            // The points are collected again, since a failed super polygon has already changed the
            // buffer.
            m = collect(collected);
            result = kvr::PLGN_CalcPolygon(&m, points.get());
        }
    }
    // An outline longer than the room is refused, not cut.
    if (result != 0 && !Deliver(m, points.get(), count, xy)) result = 0;
    // On failure *count still holds the caller's room, not an outline count.
    LogLine(Format("lnNumPolygon=%d, End=%s", *count, result != 0 ? "OK" : "ERROR"));
    return result;
}

}  // namespace kvr::host
