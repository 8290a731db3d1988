#include "analyses/route_order.h"

#include <cmath>
#include <cstring>

#include "KVRLIB40.h"
#include "analyses/route_optimizer.h"
#include "hostapi/host_state.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/index_search.h"
#include "utility/page_alloc.h"

namespace kvr::anl {
namespace {

constexpr int32_t kUnreached = 0x40000000;

// The value of a point in the last search, as the host state's getter gives it.
int32_t CostOf(int32_t node, bool by_distance) {
    return host::CalcValueInt(node, by_distance ? host::Unit::Metres : host::Unit::DSec);
}

// A search from one real code to another (-1: to all nodes).
int32_t Search(double from, double to, int16_t flags, bool by_distance) {
    const auto f = static_cast<uint32_t>(static_cast<int32_t>(flags));
    if (host::bTrfNetwork != 0) return by_distance ? KVR_DDIJ_CalcRouteDistTrf(from, to, f) : KVR_DDIJ_CalcRouteTrf(from, to, f);
    return by_distance ? KVR_DDIJ_CalcRouteDist(from, to, f) : KVR_DDIJ_CalcRoute(from, to, f);
}

// The free points sorted by real code, the fixed ones in place. Without working
// memory the order stays: nothing after depends on it.
void SortFreePoints(int32_t n, int32_t *data, int16_t *pref, int32_t *id, int16_t *flags, int32_t fix_flag) {
    const int32_t lo = (fix_flag & kFixStart) ? 1 : 0;
    const int32_t hi = (fix_flag & kFixEnd) ? n - 2 : n - 1;
    const int32_t count = hi - lo + 1;
    if (count < 2) return;
    weq::PageArray<WeqCommonIndex> index;
    weq::PageArray<int32_t> old_data, old_id;
    weq::PageArray<int16_t> old_pref, old_flags;
    if (!index.Allocate(count) || !old_data.Allocate(count) || !old_id.Allocate(count) || !old_pref.Allocate(count) ||
        !old_flags.Allocate(count))
        return;
    for (int32_t r = 0; r < count; ++r) {
        index[r].dKey = host::PairToCode(pref[lo + r], id[lo + r]);
        index[r].lnItem = r;
        old_data[r] = data[lo + r];
        old_id[r] = id[lo + r];
        old_pref[r] = pref[lo + r];
        old_flags[r] = flags[lo + r];
    }
    weq::SortCommonIndex(count, index.get());
    for (int32_t r = 0; r < count; ++r) {
        const auto from = static_cast<int32_t>(index[r].lnItem);
        data[lo + r] = old_data[from];
        id[lo + r] = old_id[from];
        pref[lo + r] = old_pref[from];
        flags[lo + r] = old_flags[from];
    }
}

void MemoryBox(HWND owner) {
    plat::MessageBeep(plat::MB_ICONHAND);
    plat::MessageBox(owner != nullptr ? owner : plat::GetForegroundWindow(), "Can't allocate memory for MiniDijTable!",
                     "Fatal Memory Error", plat::MB_ICONHAND);
}

}  // namespace

int32_t MakeMiniDijTable(int32_t n, const int32_t *internal, const double *codes, const int16_t *flags,
                         bool by_distance, int32_t *table) {
    const bool trf = host::bTrfNetwork != 0;
    for (int64_t c = 0; c < static_cast<int64_t>(n) * n; ++c) table[c] = -1;
    for (int32_t i = 0; i < n; ++i) {
        int32_t *row = table + static_cast<int64_t>(i) * n;
        // Costs of the last search: on the plain network a point-to-point search has
        // settled only the nodes not dearer than its target; the others may hold a
        // first offer that a later path undercuts.
        auto fill = [&](int32_t bound) {
            for (int32_t j = 0; j < n; ++j) {
                if (row[j] >= 0) continue;
                const int32_t cost = CostOf(internal[j], by_distance);
                if (static_cast<uint32_t>(cost) < static_cast<uint32_t>(kUnreached) && (trf || cost <= bound)) row[j] = cost;
            }
        };
        // The farthest point (the first on a tie) in squared degrees.
        const double xi = KVR_DDIJ_GetNodeXInt(internal[i]), yi = KVR_DDIJ_GetNodeYInt(internal[i]);
        int32_t target = 0;
        double farthest = -1.0;
        for (int32_t j = 0; j < n; ++j) {
            const double dx = KVR_DDIJ_GetNodeXInt(internal[j]) - xi, dy = KVR_DDIJ_GetNodeYInt(internal[j]) - yi;
            const double d = dx * dx + dy * dy;
            if (d > farthest) {
                farthest = d;
                target = j;
            }
        }
        host::bCalcByDistance = by_distance ? 1 : 0;
        if (Search(codes[i], trf ? -1.0 : codes[target], flags[i], by_distance) == 0) return 0;
        fill(trf ? 0 : CostOf(internal[target], by_distance));
        for (int32_t j = 0; j < n; ++j) {
            if (row[j] >= 0) continue;
            if (j == i) {
                row[j] = 0;
                continue;
            }
            // A search of its own, with the flags of the point it leads to.
            if (Search(codes[i], trf ? -1.0 : codes[j], flags[j], by_distance) == 0) return 0;
            row[j] = CostOf(internal[j], by_distance);
            fill(row[j]);
        }
    }
    return 1;
}

int32_t CalcOptOrder(HWND owner, int32_t n, int32_t *data, int16_t *pref, int32_t *id, int16_t *flags,
                     int32_t fix_flag, bool by_distance) {
    if (n < 1 || n > kMostOrderPoints) {
        MemoryBox(owner);
        return 0;
    }
    if (data == nullptr || pref == nullptr || id == nullptr || flags == nullptr) return 0;
    weq::PageArray<int32_t> internal, table, order, work, data_copy;
    weq::PageArray<int16_t> flags_copy;
    weq::PageArray<double> codes;
    const auto count = static_cast<uint64_t>(n);
    if (!internal.Allocate(count) || !table.Allocate(count * count) || !order.Allocate(count) ||
        !work.Allocate(count) || !flags_copy.Allocate(count) || !data_copy.Allocate(count) || !codes.Allocate(count)) {
        MemoryBox(owner);
        return 0;
    }
    if (n >= 4) SortFreePoints(n, data, pref, id, flags, fix_flag);
    for (int32_t k = 0; k < n; ++k) {
        codes[k] = host::PairToCode(pref[k], id[k]);
        internal[k] = KVR_DDIJ_GetInternalNodeCode(codes[k]);
        if (internal[k] < 0) {
            // Not in the network: no search could start or end there. The key is
            // set as before the first row's search, which would fail.
            host::bCalcByDistance = by_distance ? 1 : 0;
            return 0;
        }
        order[k] = k;
        flags_copy[k] = flags[k];
        data_copy[k] = data[k];
    }
    if (MakeMiniDijTable(n, internal.get(), codes.get(), flags_copy.get(), by_distance, table.get()) == 0) return 0;
    if (ANLB_OptimizeRoute(n, order.get(), table.get(), fix_flag) == 0) return 0;
    for (int32_t k = 0; k < n; ++k) work[k] = internal[order[k]];
    for (int32_t k = 0; k < n; ++k) {
        data[k] = data_copy[order[k]];
        const double real = KVR_DDIJ_GetRealNodeCode(work[k]);
        pref[k] = static_cast<int16_t>(std::trunc(real / 1e12));
        id[k] = static_cast<int32_t>(std::trunc(real - pref[k] * 1e12));
        flags[k] = flags_copy[order[k]];
    }
    return 1;
}

}  // namespace kvr::anl
