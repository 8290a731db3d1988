// Toll fares for an object and on the default object.
#include "KVRLIB40.h"
#include "roadnet/default_object.h"
#include "roadnet/default_twin.h"
#include "roadnet/fare_detail.h"
#include "roadnet/fare_tables.h"
#include "roadnet/fare_walk.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "roadnet/pay_data.h"
#include "utility/export_guard.h"

namespace {

// The object function's body on a live object, else the failure value.
template <class R, class F>
R OnObject(const char *name, LibObject *lpDs, R failure, F &&body) {
    // Checks the object before each call, so a null or stale handle gets the failure value (0 in
    // every export here) and the kvr function is never reached; the call runs inside weq::Guarded
    // under the export's name.
    return weq::Guarded(name, failure, [&]() -> R {
        if (!kvr::IsLiveObject(lpDs)) return failure;
        return body();
    });
}

// The pay-data copy and the IC marking into the default object's network folder.
int32_t SetFareDataOn(LibObject *lpDs, const char *source) { return kvr::TOLL_SetPayData(source, lpDs->szWorkDir); }
// Both helpers take the target folder from the object's szWorkDir, so they act on whichever object
// kvr::OnDefaultObject hands them.
int32_t SetLinkICFlagOn(LibObject *lpDs) { return kvr::TOLL_SetLinkICFlag(lpDs->szWorkDir); }

}  // namespace

extern "C" {

// Opening a live object reloads its tables, because kvr::TOLL_FareOpen first closes any fare state
// the object already holds.
int32_t KVR50_TOLL_FareOpen(LibObject *lpDs) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_FareOpen(lpDs); });
}

// Returns 0 for an object with no fare state open, as well as for one that is not live.
int32_t KVR50_TOLL_FareClose(LibObject *lpDs) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_FareClose(lpDs); });
}

// The walk list is freed only when the state made it, so both closes are one.
int32_t KVR50_TOLL_FareCloseLK(LibObject *lpDs) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_FareClose(lpDs); });
}

// Answers from the pay-data files in the object's work folder, not from an opened fare state, so
// it can be asked before KVR50_TOLL_FareOpen.
int32_t KVR50_TOLL_IsFareExist(LibObject *lpDs) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_IsFareExist(lpDs); });
}

// Gives the same answer as KVR50_TOLL_IsFareExist, since both call kvr::TOLL_IsFareExist.
int32_t KVR50_ADMN_IsFareExist(LibObject *lpDs) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_IsFareExist(lpDs); });
}

int32_t KVR50_TOLL_GetFirstFare(LibObject *lpDs, double dNodeCode, int32_t nFlags, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_GetFirstFare(lpDs, dNodeCode, nFlags, lpFareRec); });
}

// Takes the route as nLinkCount link codes at lpdLinkCodes instead of a node code.
int32_t KVR50_TOLL_GetFirstFareLK(LibObject *lpDs, int32_t nLinkCount, double *lpdLinkCodes, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0,
                    [&] { return kvr::TOLL_GetFirstFareLK(lpDs, nLinkCount, lpdLinkCodes, lpFareRec); });
}

// Shares kvr::TOLL_GetNextFare with KVR50_DDIJ_GetNextFare; both pass only the object and the
// output record.
int32_t KVR50_TOLL_GetNextFare(LibObject *lpDs, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_GetNextFare(lpDs, lpFareRec); });
}

int32_t KVR50_TOLL_GetTotalFare(LibObject *lpDs, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_GetTotalFare(lpDs, lpFareRec); });
}

int32_t KVR50_TOLL_GetFareAtOnce(LibObject *lpDs, double dNodeCode, int32_t nFlags, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_GetFareAtOnce(lpDs, dNodeCode, nFlags, lpFareRec); });
}

// Only the first-fare step has its own DDIJ function; the next and total steps below call the TOLL
// ones.
int32_t KVR50_DDIJ_GetFirstFare(LibObject *lpDs, double dNodeCode, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::DDIJ_GetFirstFare(lpDs, dNodeCode, lpFareRec); });
}

int32_t KVR50_DDIJ_GetNextFare(LibObject *lpDs, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_GetNextFare(lpDs, lpFareRec); });
}

int32_t KVR50_DDIJ_GetTotalFare(LibObject *lpDs, FareRecord *lpFareRec) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::TOLL_GetTotalFare(lpDs, lpFareRec); });
}

int32_t KVR50_DDIJ_CalcTollRoadFare(LibObject *lpDs, double dNodeCode, TollFareSummary *lpSummary) {
    return OnObject(__func__, lpDs, 0, [&] { return kvr::DDIJ_CalcTollRoadFare(lpDs, dNodeCode, lpSummary); });
}

int32_t KVR50_DDIJ_CalcTollRoadFareDetail(LibObject *lpDs, double dNodeCode, const char *lpszFileName,
                                          uint32_t unFlags) {
    return OnObject(__func__, lpDs, 0,
                    [&] { return kvr::DDIJ_CalcTollRoadFareDetail(lpDs, dNodeCode, lpszFileName, unFlags); });
}

// There is no result to report, so a dead object simply leaves lpszFileName untouched.
void KVR50_DDIJ_GetTollRoadFareFileName(LibObject *lpDs, char *lpszFileName) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        if (kvr::IsLiveObject(lpDs)) kvr::DDIJ_GetTollRoadFareFileName(lpDs, lpszFileName);
    });
}

// The older API: the fare handle is the default object's fare state, which the
// other calls ignore in favour of the default object.

FareState *KVR_TOLL_FareOpen(void) {
    // Opens nothing: it hands out the default object's existing lpFare, which is null when there
    // is no default object or its fares are not open.
    return weq::Guarded(__func__, static_cast<FareState *>(nullptr), []() -> FareState * {
        LibObject *object = kvr::DefaultObject();
        return object == nullptr ? nullptr : object->lpFare;
    });
}

// The fare state lives until the network is unloaded.
int32_t KVR_TOLL_FareClose(FareState *) {
    // Always returns 1 and touches nothing, since the handle is never read.
    return weq::Guarded(__func__, 1, []() -> int32_t { return 1; });
}

// The FareState handle is never read. Each call below runs its KVR50 export through
// kvr::OnDefaultObject with 0 as the failure value, so OnObject's live check applies to the
// default object too.
int32_t KVR_TOLL_GetFirstFare(FareState *, double dNodeCode, int32_t nFlags, FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_GetFirstFare, dNodeCode, nFlags, lpFareRec);
}

int32_t KVR_TOLL_GetNextFare(FareState *, FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_GetNextFare, lpFareRec);
}

int32_t KVR_TOLL_GetTotalFare(FareState *, FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_GetTotalFare, lpFareRec);
}

int32_t KVR_TOLL_GetFirstFareLK(FareState *, int32_t nLinkCount, double *lpdLinkCodes, FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_GetFirstFareLK, nLinkCount, lpdLinkCodes, lpFareRec);
}

// Frees the default object's whole fare state through KVR50_TOLL_FareCloseLK, unlike
// KVR_TOLL_FareClose, which frees nothing.
int32_t KVR_TOLL_FareCloseLK(FareState *) { return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_FareCloseLK); }

int32_t KVR_TOLL_IsFareExist(void) { return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_IsFareExist); }

int32_t KVR_TOLL_GetFareAtOnce(FareState *, double dNodeCode, int32_t nFlags, FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_GetFareAtOnce, dNodeCode, nFlags, lpFareRec);
}

// Passes the default object to SetFareDataOn, so the pay data from lpszSourceDir goes into that
// object's szWorkDir.
int32_t KVR_TOLL_SetFareData(const char *lpszSourceDir) {
    return kvr::OnDefaultObject(__func__, 0, SetFareDataOn, lpszSourceDir);
}

int32_t KVR_TOLL_SetLinkICFlag(void) { return kvr::OnDefaultObject(__func__, 0, SetLinkICFlagOn); }

// Same call as KVR_TOLL_IsFareExist.
int32_t KVR_ADMN_IsFareExist(void) { return kvr::OnDefaultObject(__func__, 0, KVR50_TOLL_IsFareExist); }

int32_t KVR_DDIJ_CalcTollRoadFare(double dNodeCode, TollFareSummary *lpSummary) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_CalcTollRoadFare, dNodeCode, lpSummary);
}

// This void export is reached with weq::kNoResult as its failure value, since it has no status to
// return.
void KVR_DDIJ_GetTollRoadFareFileName(char *lpszFileName) {
    kvr::OnDefaultObject(__func__, weq::kNoResult, KVR50_DDIJ_GetTollRoadFareFileName, lpszFileName);
}

int32_t KVR_DDIJ_CalcTollRoadFareDetail(double dNodeCode, const char *lpszFileName, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_CalcTollRoadFareDetail, dNodeCode, lpszFileName, unFlags);
}

int32_t KVR_DDIJ_GetFirstFare(double dNodeCode, FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetFirstFare, dNodeCode, lpFareRec);
}

// Continues with kvr::TOLL_GetNextFare, as KVR50_DDIJ_GetNextFare does.
int32_t KVR_DDIJ_GetNextFare(FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNextFare, lpFareRec);
}

int32_t KVR_DDIJ_GetTotalFare(FareRecord *lpFareRec) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetTotalFare, lpFareRec);
}

}  // extern "C"
