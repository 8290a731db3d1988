// The jobs of the builder and the entry that runs one silently or under the
// progress dialog. A job takes (window, mode, settings INI) in the shape of the
// dialog's callback: the mode travels as the data value (1 MSR, 0 KVR).
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace kvr {

inline constexpr char kBuilderCaption[] = "計算用道路ネットワークデータ作成";

int32_t BuildRoadNetworksJob(HWND window, void *mode, char *ini);
int32_t PathTwoJob(HWND window, void *mode, char *ini);
int32_t PathOneKvrJob(HWND window, void *mode, char *ini);
int32_t PathOneMsrJob(HWND window, void *mode, char *ini);

enum class BuildEntry {
    kFullMsr,       // the full build in the MSR format
    kFullByFormat,  // the full build in the format of [SYSTEM] FORMAT
    kPathTwo,
    kPathOneKvr,
    kPathOneMsr,
};

// What the exports do: picks the owner and the mode, decides silent or dialog from
// [SYSTEM] SILENTMODE (the Path One entries never read it) and runs the job.
int32_t RunBuildEntry(BuildEntry entry, HWND owner, const char *ini);

}  // namespace kvr
