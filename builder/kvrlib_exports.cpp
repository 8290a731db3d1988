// The road-network library's build entries: the builder reading the MSR format,
// with the silent state of this library's own copy.
#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "builder/later_steps.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "utility/export_guard.h"
#include "utility/progress.h"

extern "C" int32_t KVR_ADMN_BuildRoadNetworks400(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kFullMsr, hWnd, lpszIniFile);
    });
}

extern "C" int32_t KVR_ADMN_BRN400_PathOne(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kPathOneMsr, hWnd, lpszIniFile);
    });
}

extern "C" int32_t KVR_ADMN_BRN400_PathTwo(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, hWnd, lpszIniFile);
    });
}

namespace {

// The job of KVR_ADMN_ResumeOneWayInfo: the one-way pass over the default
// object's network folder, reporting to the dialog.
int32_t ResumeOneWayJob(HWND dialog, void *, char *) {
    LibObject *object = kvr::TakeDefaultObject();
    if (object == nullptr) return 0;
    return kvr::AddOneWayInfo(dialog, 1, object->szWorkDir);
}

}  // namespace

// Applies the one-way records of maprule.dat to the default object's network
// again, under the progress dialog without Cancel.
extern "C" int32_t KVR_ADMN_ResumeOneWayInfo(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (kvr::TakeDefaultObject() == nullptr) return 0;
        return weq::OpenModal(hWnd, "一方通行データ回復", 0, ResumeOneWayJob, nullptr, nullptr);
    });
}
