// Node and link queries, nearest nodes, speeds and the IC weight: shells over the
// road-network library's default object that name nodes and links by pairs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "platform/ui.h"
#include "utility/export_guard.h"
#include "utility/window_services.h"

namespace host = kvr::host;

namespace {

// The first block of the near-node listing, in nodes.
constexpr int32_t kFirstNearNodes = 4096;

// A null buffer or path: the failure value and one log line.
bool IsNull(const void *p, const char *export_name) { return host::IsNullArgument(p, export_name); }

// A found code as a pair; a code that is none or names no pair counts as not found.
int32_t FoundPair(double code, int16_t *pref, int32_t *id) {
    // Written so that NaN fails too: any code not above -1.0, such as -1 or NaN, counts as not
    // found.
    if (!(code > -1.0)) return 0;
    int16_t p = 0;
    int32_t i = 0;
    // The pair goes into locals first, so the caller's outputs stay untouched when the code names
    // no pair.
    if (!host::CodeToPair(code, &p, &i)) return 0;
    *pref = p;
    *id = i;
    return 1;
}

}  // namespace

extern "C" {

// PairToCode folds the pair into one node code, and the library's X coordinate is returned
// unchanged.
double KVR_DIS_GetNodeX(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, 2147.483647, [&]() -> double { return KVR_ADMN_GetNodeX(host::PairToCode(sPref, nId)); });
}

double KVR_DIS_GetNodeY(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, 2147.483647, [&]() -> double { return KVR_ADMN_GetNodeY(host::PairToCode(sPref, nId)); });
}

// Any non-zero answer from the library is reported as 1.
int32_t KVR_DIS_IsNodeExist(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR_ADMN_IsNodeExist(host::PairToCode(sPref, nId)) != 0 ? 1 : 0;
    });
}

int32_t KVR_DIS_IsHighwayNode(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR_DDIJ_IsHighwayNode(host::PairToCode(sPref, nId)) != 0 ? 1 : 0;
    });
}

// The library's flag value passes through unchanged; the guarded default here is -1, where the
// yes/no exports use 0.
int32_t KVR_DIS_GetNodeRoadFlag(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return KVR_DDIJ_GetNodeRoadFlag(host::PairToCode(sPref, nId)); });
}

int32_t KVR_DIS_GetLinkRoadFlag(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return KVR_DDIJ_GetLinkRoadFlag(host::PairToCode(sPref, nId)); });
}

// Both outputs are checked before any work is done, the wait cursor is set for the search and not
// restored here, and the outputs are written only when FoundPair accepts the code; nFlags reaches
// the library as unsigned with its bits unchanged.
int32_t KVR_DIS_GetNearestNode(int16_t *lpsPref, int32_t *lpnId, double dX, double dY, double dLimit, int32_t nFlags) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpsPref, name) || IsNull(lpnId, name)) return 0;
        plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT));
        return FoundPair(KVR_ADMN_GetNearestNodeEx(dX, dY, dLimit, static_cast<uint32_t>(nFlags)), lpsPref, lpnId);
    });
}

// Radius and flags are reinterpreted as unsigned, so a radius of -1 reaches the library as
// 4294967295.
int32_t KVR_DIS_GetNearestNodeByMeter(int16_t *lpsPref, int32_t *lpnId, double dX, double dY, int32_t nRadius,
                                      int32_t nFlags) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpsPref, name) || IsNull(lpnId, name)) return 0;
        const double code = KVR_ADMN_GetNearestNodeByMeter(dX, dY, static_cast<uint32_t>(nRadius),
                                                           static_cast<uint32_t>(nFlags));
        return FoundPair(code, lpsPref, lpnId);
    });
}

int32_t KVR_DIS_EnumNearNodes(int32_t nCount, int16_t *lpsPref, int32_t *lpnId, double dX, double dY, int32_t nRadius,
                              int32_t nFlags) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        // A count below 1 returns 0 before the null checks, so such calls log nothing.
        if (nCount < 1) return 0;
        if (IsNull(lpsPref, name) || IsNull(lpnId, name)) return 0;
        // The block grows with what is found, not with the room the caller offers:
        // a first ask for a few thousand nodes, a larger one only while the library
        // fills the block (nearest first, so each ask begins as the larger would).
        int32_t room = std::min(nCount, kFirstNearNodes);
        std::vector<double> codes;
        int32_t found = 0;
        for (;;) {
            // Each attempt allocates one slot more than room, and every pass refills the vector
            // with zeros.
            codes.assign(static_cast<size_t>(room) + 1, 0.0);
            found = room;
            // found goes in as the room offered and is replaced by the library's result.
            found = KVR_ADMN_EnumNearNodes(&found, codes.data(), dX, dY, nRadius, static_cast<uint32_t>(nFlags));
            // Worked: for nCount 20000 the room runs 4096, then 16384 (4096 is not above 5000),
            // then 20000 (16384 is above 5000), and the loop stops early whenever the library
            // returns fewer than offered; an nCount of 100 stops after one pass.
            if (found < room || room == nCount) break;
            // Room never passes nCount: it is multiplied by 4 only while room <= nCount / 4, which
            // keeps 4 * room <= nCount, so the product cannot overflow.
            room = room > nCount / 4 ? nCount : room * 4;
        }
        // An answer larger than the room is capped, so the copy reads only filled slots and writes
        // at most nCount pairs.
        if (found > room) found = room;
        int32_t written = 0;
        // Codes that name no pair are dropped and later ones move down, so the pairs are packed
        // from index 0 and written can be less than found.
        for (int32_t k = 0; k < found; ++k)
            written += FoundPair(codes[static_cast<size_t>(k)], &lpsPref[written], &lpnId[written]);
        return written;
    });
}

// The library's last speed argument is passed as 0.
int32_t KVR_DIS_ChangeBothSpeed(int16_t sPref, int32_t nId, int16_t sSpeed) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR_ADMN_ChangeBothSpeed(host::PairToCode(sPref, nId), sSpeed, 0);
    });
}

int32_t KVR_DIS_ChangeBothSpeedEx(int16_t sPref, int32_t nId, int32_t nSpeedAB, int32_t nSpeedBA, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR_ADMN_ChangeBothSpeedEx(host::PairToCode(sPref, nId), nSpeedAB, nSpeedBA, unFlags);
    });
}

// The first two parameters are unnamed and never read.
int32_t KVR_DIS_ChangeSpeed(int32_t, int32_t, int16_t sFromPref, int32_t nFromId, int16_t sToPref, int32_t nToId,
                            int16_t sSpeed) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR_ADMN_ChangeSpeed(host::PairToCode(sFromPref, nFromId), host::PairToCode(sToPref, nToId), sSpeed, 0);
    });
}

// The batch runs with the caller's window as owner, or the foreground window when none is given;
// that owner's owned windows are disabled for the call and enabled again after it returns.
int32_t KVR_DIS_ChangeSpeedBatch(HWND hWnd, const char *lpszFileName, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        HWND owner = hWnd != nullptr ? hWnd : plat::GetForegroundWindow();
        weq::DisableOwnedWindows(owner);
        const int32_t result = KVR_ADMN_ChangeSpeedBatch(owner, lpszFileName, unFlags);
        weq::EnableOwnedWindows(owner);
        return result;
    });
}

int32_t KVR_DIS_GetSpeed(int16_t sFromPref, int32_t nFromId, int16_t sToPref, int32_t nToId, uint32_t unFlags) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        return KVR_ADMN_GetSpeed(host::PairToCode(sFromPref, nFromId), host::PairToCode(sToPref, nToId), unFlags);
    });
}

int32_t KVR_DIS_GetSpeedEx(int16_t sPref, int32_t nId, uint32_t unFlags, int32_t *lpnSpeedAB, int32_t *lpnSpeedBA) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpnSpeedAB, name) || IsNull(lpnSpeedBA, name)) return 0;
        const int32_t both = KVR_ADMN_GetSpeedEx(host::PairToCode(sPref, nId), unFlags);
        // A packed result of -1 means failure: both outputs become -1 and the export returns 0.
        if (both == -1) {
            *lpnSpeedAB = -1;
            *lpnSpeedBA = -1;
            return 0;
        }
        // Otherwise the low 16 bits are the A-to-B speed and the high 16 bits the B-to-A speed, so
        // 0x0028003C gives 60 and 40.
        const auto bits = static_cast<uint32_t>(both);
        *lpnSpeedAB = static_cast<int32_t>(bits & 0xFFFFu);
        *lpnSpeedBA = static_cast<int32_t>(bits >> 16);
        return 1;
    });
}

int32_t KVR_DIS_ShowAllSpeed(HWND hWnd, int32_t nOption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_ShowAllSpeed(hWnd, nOption); });
}

int32_t KVR_DIS_CountTempSpeed(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_CountTempSpeed(nullptr); });
}

int32_t KVR_DIS_CommitTempSpeed(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_CommitTempSpeed(); });
}

int32_t KVR_DIS_ClearTempSpeed(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_ClearTempSpeed(); });
}

// Any non-zero answer from the library is reported as 1.
int32_t KVR_DIS_SetICWeight(uint32_t unICWeight) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_SetICWeight(unICWeight) != 0 ? 1 : 0; });
}

// The library's weight is returned as is.
int32_t KVR_DIS_GetICWeight(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_GetICWeight(); });
}

}  // extern "C"
