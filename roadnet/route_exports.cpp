// Route calculations between real node codes and the getters of their results.
// Every calculation records its kind in the load mode (0x4000 by time, 0x8000 by
// distance) and its origin in lnFromNode before anything else is checked.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "KVRLIB40.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/route_trace.h"
#include "roadnet/trf_route_sums.h"
#include "utility/export_guard.h"

namespace {

using kvr::kUnreachedCost;

// Minutes of a node that is not in the network; an unreached node reads one more.
constexpr int32_t kUnknownMinutes = 1789569;

// Converts tenths of a second to minutes, rounding half up for nonnegative input. 600 tenths make
// a minute, so 299 gives 0.498 + 0.5, which truncates to 0, while 300 gives exactly 1, 899 gives 1
// and 900 gives 2. Dividing as double keeps the fraction that integer division would drop before
// the half is added.
int32_t Minutes(int32_t tenths) { return static_cast<int32_t>(static_cast<double>(tenths) / 600.0 + 0.5); }

// Maps a real node code to its internal number. The tests see -1 for a code that is not in the
// network, and every caller here treats any negative result as failure.
int32_t Lookup(const LibObject *lpDs, double code) { return kvr::DDIJ_GetInternalNodeCode(lpDs, code, nullptr); }

// Begins a calculation: the kind bit, then the origin.
int32_t Begin(LibObject *lpDs, double fromCode, uint32_t kindBit) {
    // The kind bit is ORed in and never cleared here, so bits of earlier calculations stay: an
    // object that ran a time-keyed and then a distance-keyed search carries both 0xC000 bits.
    lpDs->unModeFlag |= kindBit;
    // Stored even when negative, and before the destination is looked up, so a failed calculation
    // still replaces the previous origin. The sum exports then refuse to run from an origin that
    // was not found.
    lpDs->lnFromNode = Lookup(lpDs, fromCode);
    return lpDs->lnFromNode;
}

// Whether the getters ask the object registry first. The object exports do; the
// default-object twins pass the default object just taken, which is alive, and
// skip the second lookup (a host reads the route tree node by node through them).
enum class Check { kRegistry, kAlive };

// With Check::kAlive the registry lookup is skipped by short-circuit. Either way the object must
// hold search buffers, so with nothing loaded every node reads as unreadable.
template <Check kCheck>
bool Readable(LibObject *lpDs) {
    return (kCheck == Check::kAlive || kvr::IsLiveObject(lpDs)) && kvr::HasSearchBuffers(lpDs);
}

// The internal number of a node code whose search results can be read, or -1.
template <Check kCheck>
int32_t ReadableNode(LibObject *lpDs, double code) {
    if (!Readable<kCheck>(lpDs)) return -1;
    const int32_t node = Lookup(lpDs, code);
    // A negative lookup result passes through as it is and stays negative. Only numbers at or past
    // the searched node count become -1, so callers test for any negative value.
    return node < lpDs->lnCalcNode ? node : -1;
}

template <Check kCheck>
int32_t ReadableNode(LibObject *lpDs, int32_t node) {
    if (!Readable<kCheck>(lpDs)) return -1;
    // This form checks both bounds itself, because the number did not come from a lookup: -1, the
    // node count and anything above it all give -1.
    return node >= 0 && node < lpDs->lnCalcNode ? node : -1;
}

// Each getter template resolves the node first and gives its own failure value for an unreadable
// one. N is double for a real code or int32_t for an internal number, and that type picks the
// ReadableNode overload.
template <Check kCheck = Check::kRegistry, class N>
int32_t CostOf(LibObject *lpDs, N at) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    // A readable node always takes the search's value, reached or not. Only an unreadable node
    // gets the failure value chosen here.
    return node < 0 ? kUnreachedCost : static_cast<int32_t>(kvr::DDIJ_GetNodeDSecTime(lpDs, node));
}

template <Check kCheck = Check::kRegistry, class N>
int32_t DistanceOf(LibObject *lpDs, N at) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    return node < 0 ? kUnreachedCost : static_cast<int32_t>(kvr::DDIJ_GetNodeDistance(lpDs, node));
}

template <Check kCheck = Check::kRegistry, class N>
int32_t MinutesOf(LibObject *lpDs, N at) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    // There are two failure levels. An unreadable node gives kUnknownMinutes itself, while a
    // readable node the search did not reach converts its unreached cost through Minutes, which
    // the tests read as kUnknownMinutes + 1.
    return node < 0 ? kUnknownMinutes : Minutes(static_cast<int32_t>(kvr::DDIJ_GetNodeDSecTime(lpDs, node)));
}

template <Check kCheck = Check::kRegistry, class N>
int32_t LeastLabelOf(LibObject *lpDs, N at) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    // The least label exists only when the network was loaded with traffic-rule buffers; without
    // them the node is treated as unreached.
    if (node < 0 || !kvr::HasTrfBuffers(lpDs)) return kUnreachedCost;
    // The label is returned unconverted, so it holds whichever quantity keyed the last
    // traffic-rule search. That is why both the time and the distance exports below call this one
    // template.
    return kvr::DDIJ_GetNodeDSecTimeTrf(lpDs, node);
}

template <Check kCheck = Check::kRegistry, class N>
int32_t LeastLabelMinutesOf(LibObject *lpDs, N at) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    if (node < 0 || !kvr::HasTrfBuffers(lpDs)) return kUnknownMinutes;
    return Minutes(kvr::DDIJ_GetNodeDSecTimeTrf(lpDs, node));
}

template <Check kCheck = Check::kRegistry, class N>
int32_t TracedOf(LibObject *lpDs, N at, bool byDistance) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    // The traced sum runs along the route to the origin recorded by the last calculation, so that
    // origin must be a valid internal number too. A calculation that failed on its origin leaves
    // -1 there, and this returns kUnreachedCost.
    if (node < 0 || lpDs->lnFromNode < 0 || lpDs->lnFromNode >= lpDs->lnCalcNode) return kUnreachedCost;
    return kvr::TracedTrfSum(lpDs, node, byDistance);
}

template <Check kCheck = Check::kRegistry, class N>
int32_t TracedMinutesOf(LibObject *lpDs, N at) {
    const int32_t node = ReadableNode<kCheck>(lpDs, at);
    // The same origin test as TracedOf, plus the traffic-rule buffer test; only the time sum is
    // converted to minutes.
    if (node < 0 || lpDs->lnFromNode < 0 || lpDs->lnFromNode >= lpDs->lnCalcNode || !kvr::HasTrfBuffers(lpDs)) {
        return kUnknownMinutes;
    }
    return Minutes(kvr::TracedTrfSum(lpDs, node, false));
}

// The bodies of the default-object twins of the result getters (Check::kAlive).
template <class N>
int32_t AliveMinutes(LibObject *lpDs, N at) { return MinutesOf<Check::kAlive>(lpDs, at); }
// Each twin body fixes Check::kAlive on one getter, so the default-object macro can name it as a
// plain template instance. The traced pair also binds byDistance here.
template <class N>
int32_t AliveCost(LibObject *lpDs, N at) { return CostOf<Check::kAlive>(lpDs, at); }
template <class N>
int32_t AliveDistance(LibObject *lpDs, N at) { return DistanceOf<Check::kAlive>(lpDs, at); }
template <class N>
int32_t AliveLeastLabel(LibObject *lpDs, N at) { return LeastLabelOf<Check::kAlive>(lpDs, at); }
template <class N>
int32_t AliveLeastLabelMinutes(LibObject *lpDs, N at) { return LeastLabelMinutesOf<Check::kAlive>(lpDs, at); }
template <class N>
int32_t AliveTracedDistance(LibObject *lpDs, N at) { return TracedOf<Check::kAlive>(lpDs, at, true); }
template <class N>
int32_t AliveTracedTime(LibObject *lpDs, N at) { return TracedOf<Check::kAlive>(lpDs, at, false); }
template <class N>
int32_t AliveTracedMinutes(LibObject *lpDs, N at) { return TracedMinutesOf<Check::kAlive>(lpDs, at); }

// Sums over the last route: the origin and node must be known.
bool SumTarget(LibObject *lpDs, double code, uint32_t *time, uint32_t *distance, int32_t *node) {
    // Null outputs fail at once, without writing them or node, which the caller has already set to
    // -1.
    if (time == nullptr || distance == nullptr) return false;
    *node = -1;
    // The origin must come from a calculation that found it. The node lookup runs only then, so a
    // dead object or a failed origin leaves node at -1.
    if (kvr::IsLiveObject(lpDs) && lpDs->lnFromNode >= 0 && lpDs->lnFromNode < lpDs->lnCalcNode) {
        *node = ReadableNode<Check::kRegistry>(lpDs, code);
    }
    // On success the outputs are left for the sum call to fill. Otherwise both get 0xFFFFFFFF as
    // the failure marker that the tests check.
    if (*node >= 0) return true;
    *time = 0xFFFFFFFF;
    *distance = 0xFFFFFFFF;
    return false;
}

}  // namespace

extern "C" {

int32_t KVR50_DDIJ_CalcRoute(LibObject *lpDs, double dFromCode, double dToCode, uint32_t unFlags) {
    // Each export hands its body to weq::Guarded together with its own name and the same value the
    // body gives on failure.
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The registry check comes before Begin, so a pointer that is no live object is never
        // written to.
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kTimeKeyed);
        // The destination is looked up after Begin. An unknown destination therefore still leaves
        // the kind bit and the origin recorded, and the result is 0 without a search.
        const int32_t to = Lookup(lpDs, dToCode);
        if (from < 0 || to < 0) return 0;
        return kvr::DDIJ_CalcRoute(lpDs, from, to, unFlags);
    });
}

int32_t KVR50_DDIJ_CalcRouteDist(LibObject *lpDs, double dFromCode, double dToCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kDistanceKeyed);
        const int32_t to = Lookup(lpDs, dToCode);
        if (from < 0 || to < 0) return 0;
        return kvr::DDIJ_CalcRouteDist(lpDs, from, to, unFlags);
    });
}

int32_t KVR50_DDIJ_CalcRouteTrf(LibObject *lpDs, double dFromCode, double dToCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kTimeKeyed);
        // The destination is optional: a code of -1.0 or below becomes -1, meaning none. An
        // unknown code above -1.0 is not rejected here; its lookup result goes to the search as
        // the target.
        const int32_t to = dToCode > -1.0 ? Lookup(lpDs, dToCode) : -1;
        // Only the origin has to be known for a traffic-rule calculation.
        if (from < 0) return 0;
        return kvr::DDIJ_CalcRouteTrf(lpDs, from, to, unFlags);
    });
}

int32_t KVR50_DDIJ_CalcRouteDistTrf(LibObject *lpDs, double dFromCode, double dToCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kDistanceKeyed);
        const int32_t to = dToCode > -1.0 ? Lookup(lpDs, dToCode) : -1;
        if (from < 0) return 0;
        return kvr::DDIJ_CalcRouteDistTrf(lpDs, from, to, unFlags);
    });
}

int32_t KVR50_DDIJ_CalcFullRoute(LibObject *lpDs, double dFromCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kTimeKeyed);
        // One-to-all search: there is no destination, so only the origin must resolve.
        return from < 0 ? 0 : kvr::DDIJ_CalcFullRoute(lpDs, from, unFlags);
    });
}

int32_t KVR50_DDIJ_CalcFullRouteDist(LibObject *lpDs, double dFromCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kDistanceKeyed);
        return from < 0 ? 0 : kvr::DDIJ_CalcFullRouteDist(lpDs, from, unFlags);
    });
}

// The limit in minutes saturates at the largest cost instead of wrapping.
int32_t KVR50_DDIJ_CalcFullRouteEx(LibObject *lpDs, double dFromCode, uint32_t unLimit, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kTimeKeyed);
        // Minutes become tenths in 64 bits so the product cannot overflow, then clamp to the
        // largest int32_t. For example, 10 minutes give 6000 tenths, while any limit from 3579140
        // minutes up (3579140 × 600 = 2147484000) stops at 2147483647.
        const int64_t tenths = std::min<int64_t>(int64_t{unLimit} * 600, std::numeric_limits<int32_t>::max());
        return from < 0 ? 0 : kvr::DDIJ_CalcFullRouteEx(lpDs, from, static_cast<int32_t>(tenths), unFlags);
    });
}

int32_t KVR50_DDIJ_CalcFullRouteExDSec(LibObject *lpDs, double dFromCode, uint32_t unLimit, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kTimeKeyed);
        // The limit is already in tenths here and goes to the same search as given, so 6000
        // searches the same range as 10 in the minutes form.
        return from < 0 ? 0 : kvr::DDIJ_CalcFullRouteEx(lpDs, from, static_cast<int32_t>(unLimit), unFlags);
    });
}

int32_t KVR50_DDIJ_CalcFullRouteDistEx(LibObject *lpDs, double dFromCode, uint32_t unLimit, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t from = Begin(lpDs, dFromCode, kvr::load_mode::kDistanceKeyed);
        // The distance limit goes on as given, in the network's distance units, with no
        // conversion.
        return from < 0 ? 0 : kvr::DDIJ_CalcFullRouteDistEx(lpDs, from, static_cast<int32_t>(unLimit), unFlags);
    });
}

// The plain getters: the double forms look up a real code and the Int forms take an internal
// number. The minutes forms fail with kUnknownMinutes; the tenths and distance forms fail with
// kUnreachedCost.
int32_t KVR50_DDIJ_GetCalcTime(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> int32_t {
        return MinutesOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcTimeInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> int32_t {
        return MinutesOf(lpDs, nNode);
    });
}
int32_t KVR50_DDIJ_GetCalcDSecTime(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return CostOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcDSecTimeInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return CostOf(lpDs, nNode);
    });
}
int32_t KVR50_DDIJ_GetCalcDistance(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return DistanceOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcDistanceInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return DistanceOf(lpDs, nNode);
    });
}

// Traffic-rule minutes come from the node's least label, converted with the same rounding as the
// ordinary minutes.
int32_t KVR50_DDIJ_GetCalcTimeTrf(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> int32_t {
        return LeastLabelMinutesOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcTimeIntTrf(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> int32_t {
        return LeastLabelMinutesOf(lpDs, nNode);
    });
}
// The DSecTimeTrf and DistanceDistTrf forms run the same code. The least label holds the key of
// the last traffic-rule search: time after CalcRouteTrf, distance after CalcRouteDistTrf.
int32_t KVR50_DDIJ_GetCalcDSecTimeTrf(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return LeastLabelOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcDistanceDistTrf(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return LeastLabelOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcDSecTimeIntTrf(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return LeastLabelOf(lpDs, nNode);
    });
}
int32_t KVR50_DDIJ_GetCalcDistanceIntDistTrf(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return LeastLabelOf(lpDs, nNode);
    });
}

// The non-key quantity of a traffic-rule search is summed along the route the labels give. Here
// that is distance, after a time-keyed search; the DistTrf forms below give time, after a
// distance-keyed one.
int32_t KVR50_DDIJ_GetCalcDistanceTrf(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return TracedOf(lpDs, dNodeCode, true);
    });
}
int32_t KVR50_DDIJ_GetCalcDistanceIntTrf(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return TracedOf(lpDs, nNode, true);
    });
}
int32_t KVR50_DDIJ_GetCalcTimeDistTrf(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> int32_t {
        return TracedMinutesOf(lpDs, dNodeCode);
    });
}
int32_t KVR50_DDIJ_GetCalcTimeIntDistTrf(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> int32_t {
        return TracedMinutesOf(lpDs, nNode);
    });
}
int32_t KVR50_DDIJ_GetCalcDSecTimeDistTrf(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return TracedOf(lpDs, dNodeCode, false);
    });
}
int32_t KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnreachedCost, [&]() -> int32_t {
        return TracedOf(lpDs, nNode, false);
    });
}

// Sums from the last recorded origin to the node. SumTarget has already checked the outputs, the
// object, the origin and the node, so the call below gets valid internal numbers.
int32_t KVR50_DDIJ_GetRoadFlagTimeDist(LibObject *lpDs, double dNodeCode, uint32_t *lpunTime,
                                       uint32_t *lpunDistance, uint32_t unFlags, uint8_t ucRoadFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        int32_t node = -1;
        if (!SumTarget(lpDs, dNodeCode, lpunTime, lpunDistance, &node)) return 0;
        return kvr::DDIJ_GetRoadFlagTimeDist(lpDs, lpDs->lnFromNode, node, lpunTime, lpunDistance, unFlags, ucRoadFlag);
    });
}

int32_t KVR50_DDIJ_GetAttribTimeDist(LibObject *lpDs, double dNodeCode, uint32_t *lpunTime, uint32_t *lpunDistance,
                                     uint32_t unFlags, int32_t nAttrib, const int32_t *lpnAttrib) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        int32_t node = -1;
        if (!SumTarget(lpDs, dNodeCode, lpunTime, lpunDistance, &node)) return 0;
        // The attribute count and list go to the sum untouched.
        return kvr::DDIJ_GetAttribTimeDist(lpDs, lpDs->lnFromNode, node, lpunTime, lpunDistance, unFlags, nAttrib,
                                           lpnAttrib);
    });
}

int64_t KVR50_DDIJ_GetCalcMemorySize(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int64_t {
        // A dead object reports 0 bytes instead of reaching the size query.
        return kvr::IsLiveObject(lpDs) ? kvr::DDIJ_GetCalcMemorySize(lpDs) : 0;
    });
}

// The same on the default object: the twins run the getters' bodies on it
// without asking the registry a second time.
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcTime, kUnknownMinutes, (double dNodeCode), AliveMinutes<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcTimeInt, kUnknownMinutes, (int32_t nNode), AliveMinutes<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcTimeTrf, kUnknownMinutes, (double dNodeCode), AliveLeastLabelMinutes<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcTimeIntTrf, kUnknownMinutes, (int32_t nNode), AliveLeastLabelMinutes<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcTimeDistTrf, kUnknownMinutes, (double dNodeCode), AliveTracedMinutes<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcTimeIntDistTrf, kUnknownMinutes, (int32_t nNode), AliveTracedMinutes<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDSecTime, kUnreachedCost, (double dNodeCode), AliveCost<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDSecTimeInt, kUnreachedCost, (int32_t nNode), AliveCost<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDSecTimeTrf, kUnreachedCost, (double dNodeCode), AliveLeastLabel<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDSecTimeIntTrf, kUnreachedCost, (int32_t nNode), AliveLeastLabel<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDSecTimeDistTrf, kUnreachedCost, (double dNodeCode), AliveTracedTime<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDSecTimeIntDistTrf, kUnreachedCost, (int32_t nNode), AliveTracedTime<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDistance, kUnreachedCost, (double dNodeCode), AliveDistance<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDistanceInt, kUnreachedCost, (int32_t nNode), AliveDistance<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDistanceTrf, kUnreachedCost, (double dNodeCode), AliveTracedDistance<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDistanceIntTrf, kUnreachedCost, (int32_t nNode), AliveTracedDistance<int32_t>, (nNode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDistanceDistTrf, kUnreachedCost, (double dNodeCode), AliveLeastLabel<double>, (dNodeCode))
KVR_DEFAULT_TWIN_OVER(int32_t, DDIJ_GetCalcDistanceIntDistTrf, kUnreachedCost, (int32_t nNode), AliveLeastLabel<int32_t>, (nNode))

}  // extern "C"
