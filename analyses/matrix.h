// The distance matrix: a run writes the core files of every from/to pair (times,
// distances, optional fares and route objects) and RESULT.INF into a core folder;
// the export turns them into MIF/MID tables; the deletion removes them.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace kvr::analyses {

// One one-to-all search per from point over the network the host loaded, as the
// parameter INI says; 1 when the whole matrix was computed and written.
int32_t MtrxExecuteCalc(HWND hwnd, const char *ini_file);

// Deletes the seven core files of the folder that exist; 0 when a deletion failed.
int32_t MtrxDeleteCoreResult(const char *folder);

// Writes the tables the export INI asks for; the result of the last table.
int32_t MtrxExportCoreToMif(HWND hwnd, const char *ini_file);

}  // namespace kvr::analyses
