// The default-object forms (KVR_ADMN_*) of the link-speed exports: each runs its
// object function on the default object, or gives the failure value when no
// default object can be had.
#include <cstdint>

#include "KVRLIB40.h"
#include "roadnet/default_twin.h"

extern "C" {

// __func__ hands OnDefaultObject this export's own name; the 0 before the object function is what
// the export returns when no default object can be had, and the arguments after it are those of
// the KVR50 form.
int32_t KVR_ADMN_ChangeSpeed(double dFromCode, double dToCode, int32_t nSpeed, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ChangeSpeed, dFromCode, dToCode, nSpeed, unFlags);
}
int32_t KVR_ADMN_ChangeBothSpeed(double dLinkCode, int32_t nSpeed, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ChangeBothSpeed, dLinkCode, nSpeed, unFlags);
}
int32_t KVR_ADMN_ChangeBothSpeedEx(double dLinkCode, int32_t nSpeedAB, int32_t nSpeedBA, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ChangeBothSpeedEx, dLinkCode, nSpeedAB, nSpeedBA, unFlags);
}
int32_t KVR_ADMN_ChangeSpeedBatch(HWND hWnd, const char *lpszFileName, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ChangeSpeedBatch, hWnd, lpszFileName, unFlags);
}
int32_t KVR_ADMN_ChangeSpeedBatchEx(HWND hWnd, const char *lpszFileName, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ChangeSpeedBatchEx, hWnd, lpszFileName, unFlags);
}
int32_t KVR_ADMN_GetSpeed(double dFromCode, double dToCode, uint32_t unFlags) {
    // The speed readers give -1, not 0, as their failure value, so a failure stays apart from a
    // result of 0.
    return kvr::OnDefaultObject(__func__, -1, KVR50_ADMN_GetSpeed, dFromCode, dToCode, unFlags);
}
int32_t KVR_ADMN_GetSpeedEx(double dLinkCode, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1, KVR50_ADMN_GetSpeedEx, dLinkCode, unFlags);
}
// The batch reader, unlike GetSpeed and GetSpeedEx, fails with 0, like the change and batch-change
// exports.
int32_t KVR_ADMN_GetSpeedBatch(HWND hWnd, const char *lpszFileName, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetSpeedBatch, hWnd, lpszFileName, unFlags);
}
// Exports without arguments pass only the name, the failure value 0 and the object function.
int32_t KVR_ADMN_ClearTempSpeed(void) { return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ClearTempSpeed); }
int32_t KVR_ADMN_CommitTempSpeed(void) { return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_CommitTempSpeed); }
int32_t KVR_ADMN_CountTempSpeed(const char *lpszFileName) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_CountTempSpeed, lpszFileName);
}
// The failure value is -1.0 because this export returns a double link code rather than an int32_t
// status.
double KVR_ADMN_GetConnectingLink(double dNodeCode1, double dNodeCode2) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetConnectingLink, dNodeCode1, dNodeCode2);
}

}  // extern "C"
