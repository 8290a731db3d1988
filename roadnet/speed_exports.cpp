// The link-speed exports of the object API: thin shells over roadnet/link_speeds.h.
#include <cstdint>

#include "KVRLIB40.h"
#include "platform/ui_dialogs.h"
#include "roadnet/link_speeds.h"
#include "roadnet/object_registry.h"
#include "utility/export_guard.h"

extern "C" {

// Every export in this file runs its body inside weq::Guarded, which is given the function name
// and a fallback value. An object that kvr::IsLiveObject rejects returns that same fallback
// without reaching the link-speed code, so for the change calls a dead object and a refused change
// both give 0.
int32_t KVR50_ADMN_ChangeSpeed(LibObject *lpDs, double dFromCode, double dToCode, int32_t nSpeed, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ChangeSpeed(lpDs, dFromCode, dToCode, nSpeed, unFlags);
    });
}

// The single nSpeed is passed twice to kvr::ChangeBothSpeed, once for each direction of the link;
// use the Ex form to set the two directions apart.
int32_t KVR50_ADMN_ChangeBothSpeed(LibObject *lpDs, double dLinkCode, int32_t nSpeed, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ChangeBothSpeed(lpDs, dLinkCode, nSpeed, nSpeed, unFlags);
    });
}

// This form is the same as ChangeBothSpeed except that the AB and BA directions get their own
// speeds.
int32_t KVR50_ADMN_ChangeBothSpeedEx(LibObject *lpDs, double dLinkCode, int32_t nSpeedAB, int32_t nSpeedBA,
                                     uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ChangeBothSpeed(lpDs, dLinkCode, nSpeedAB, nSpeedBA, unFlags);
    });
}

// The two batch forms differ only in the last argument they pass to kvr::ChangeSpeedBatch: false
// here and true in the Ex form.
int32_t KVR50_ADMN_ChangeSpeedBatch(LibObject *lpDs, HWND hWnd, const char *lpszFileName, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ChangeSpeedBatch(lpDs, hWnd, lpszFileName, unFlags, false);
    });
}

int32_t KVR50_ADMN_ChangeSpeedBatchEx(LibObject *lpDs, HWND hWnd, const char *lpszFileName, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ChangeSpeedBatch(lpDs, hWnd, lpszFileName, unFlags, true);
    });
}

// The lookups use -1, not 0, both as Guarded's fallback and for a rejected object.
int32_t KVR50_ADMN_GetSpeed(LibObject *lpDs, double dFromCode, double dToCode, uint32_t unFlags) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return -1;
        return kvr::GetSpeed(lpDs, dFromCode, dToCode, unFlags);
    });
}

int32_t KVR50_ADMN_GetSpeedEx(LibObject *lpDs, double dLinkCode, uint32_t unFlags) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return -1;
        return kvr::GetSpeedEx(lpDs, dLinkCode, unFlags);
    });
}

// Not offered: says so in a box and does nothing else.
int32_t KVR50_ADMN_GetSpeedBatch(LibObject *, HWND hWnd, const char *, uint32_t) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The object, file name and flags are never read. After the box is dismissed the result is
        // 0.
        plat::MessageBox(hWnd, "Sorry, this function is not available so far.", "Sorry 20021108",
                         plat::MB_OK | plat::MB_ICONINFORMATION);
        return 0;
    });
}

// This export and CommitTempSpeed below take only the object and return 0 when it is rejected.
int32_t KVR50_ADMN_ClearTempSpeed(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ClearTempSpeed(lpDs);
    });
}

int32_t KVR50_ADMN_CommitTempSpeed(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::CommitTempSpeed(lpDs);
    });
}

// This count returns -1 when the object is rejected, which keeps that case apart from a count of
// 0.
int32_t KVR50_ADMN_CountTempSpeed(LibObject *lpDs, const char *lpszFileName) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return -1;
        return kvr::CountTempSpeed(lpDs, lpszFileName);
    });
}

// The link code comes back as a double, and -1.0 is the value for a rejected object or a failed
// guard.
double KVR50_ADMN_GetConnectingLink(LibObject *lpDs, double dNodeCode1, double dNodeCode2) {
    return weq::Guarded(__func__, -1.0, [&]() -> double {
        if (!kvr::IsLiveObject(lpDs)) return -1.0;
        return kvr::GetConnectingLink(lpDs, dNodeCode1, dNodeCode2);
    });
}

}  // extern "C"
