// The location-table exports on a library object (KVR50_SDIJ_*, KVR50_ADMN_*)
// and their twins on the library's default object (KVR_SDIJ_*, KVR_ADMN_*): thin
// shells over the tables' C++ functions. The Trf names are second names of the
// same entries; the tables never use traffic rules.
#include <cstring>

#include "KVRLIB40.h"
#include "formats/table_files.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "tables/locations.h"
#include "tables/table_cells.h"
#include "tables/table_make.h"
#include "utility/export_guard.h"

namespace {

// Minutes of a location that is not found; an unreached cell reads one more.
constexpr uint32_t kUnknownMinutes = 1789569;
// Key that SDIJ_MakeTables receives from MakeTables and MakeTablesTrf below; kDistanceKey is the
// one MakeTablesDist and MakeTablesDistTrf pass instead, and MakeTablesEx lets the caller choose
// any key.
constexpr uint32_t kTimeKey = 0x4000;
constexpr uint32_t kDistanceKey = 0x8000;

// Converts a time cell, counted in tenths of a second, to whole minutes rounded half up: 299 gives
// 0.498 + 0.5, truncated to 0, while 300 gives 0.5 + 0.5 = 1. An unreached cell of 0x40000000
// (1073741824) gives 1789569.7 + 0.5, truncated to 1789570. That is one above kUnknownMinutes, so
// a caller can tell an unreached pair from an unknown code.
uint32_t Minutes(uint32_t cell) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(static_cast<int32_t>(cell)) / 600.0 + 0.5));
}

// Every export checks its object through this first and returns its own failure value without
// touching the tables when the object is not live; a null object takes this path as well.
bool Live(const LibObject *lpDs) { return kvr::IsLiveObject(lpDs); }

// The internal locations of two locations by codes; false when either is not found.
bool FindPair(LibObject *lpDs, const char *fromGroup, const char *fromCode, const char *toGroup, const char *toCode,
              int32_t *from, int32_t *to) {
    *from = kvr::SDIJ_FindLocation(lpDs, fromGroup, fromCode);
    *to = kvr::SDIJ_FindLocation(lpDs, toGroup, toCode);
    // Both lookups always run and write their outputs. The pair counts as found only when neither
    // returned a negative internal location.
    return *from >= 0 && *to >= 0;
}

// Opening needs the location records in memory and both table files open. If the records fail to
// load, the files are never opened, because of short-circuit evaluation.
int32_t OpenTables(LibObject *lpDs) {
    if (!Live(lpDs)) return 0;
    if (kvr::SDIJ_LoadLocationRecords(lpDs) && kvr::SDIJ_OpenTables(lpDs)) return 1;
    // On any failure both halves are released, so a half-open state never survives. This covers
    // records that loaded while the files failed to open.
    kvr::SDIJ_FreeLocationRecords(lpDs);
    kvr::SDIJ_CloseTableFiles(lpDs);
    return 0;
}

// Releases the records and the file handles in the same pair of calls that OpenTables uses to undo
// a failure.
void CloseTables(LibObject *lpDs) {
    if (!Live(lpDs)) return;
    kvr::SDIJ_FreeLocationRecords(lpDs);
    kvr::SDIJ_CloseTableFiles(lpDs);
}

// The in-memory counterpart of OpenTables: table memory first, then the location records, with
// both released when either step fails.
int32_t LoadTables(LibObject *lpDs) {
    if (!Live(lpDs)) return 0;
    if (kvr::SDIJ_LoadTableMemory(lpDs) && kvr::SDIJ_LoadLocationRecords(lpDs)) return 1;
    kvr::SDIJ_FreeTableMemory(lpDs);
    kvr::SDIJ_FreeLocationRecords(lpDs);
    return 0;
}

// Frees the table memory and reports what freeing the records reports. The tests see nonzero on
// the first call and 0 on a repeat, once the records are already gone.
int32_t UnloadTables(LibObject *lpDs) {
    if (!Live(lpDs)) return 0;
    kvr::SDIJ_FreeTableMemory(lpDs);
    return kvr::SDIJ_FreeLocationRecords(lpDs);
}

}  // namespace

extern "C" {

// The Trf export below runs the same OpenTables as this one. The 0 passed beside __func__ is the
// same value OpenTables returns on failure.
int32_t KVR50_SDIJ_OpenTables(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return OpenTables(lpDs); });
}
int32_t KVR50_SDIJ_OpenTablesTrf(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return OpenTables(lpDs); });
}
// Void exports pass weq::kNoResult where the value-returning ones pass their failure value.
void KVR50_SDIJ_CloseTables(LibObject *lpDs) {
    weq::Guarded(__func__, weq::kNoResult, [&] { CloseTables(lpDs); });
}
void KVR50_SDIJ_CloseTablesTrf(LibObject *lpDs) {
    weq::Guarded(__func__, weq::kNoResult, [&] { CloseTables(lpDs); });
}
int32_t KVR50_SDIJ_LoadTables(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return LoadTables(lpDs); });
}
int32_t KVR50_SDIJ_LoadTablesTrf(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return LoadTables(lpDs); });
}
int32_t KVR50_SDIJ_UnloadTables(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return UnloadTables(lpDs); });
}
int32_t KVR50_SDIJ_UnloadTablesTrf(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return UnloadTables(lpDs); });
}

// Reports 1 only when both tables are in memory and the memory size is nonzero. Tables that are
// merely open as files, with nothing loaded, give 0.
int32_t KVR50_SDIJ_IsDijTablesLoaded(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!Live(lpDs)) return 0;
        const kvr::SdsState &s = lpDs->Sds;
        return s.lpTimeTable != nullptr && s.lpDistTable != nullptr && s.lnTableMem != 0 ? 1 : 0;
    });
}

// The only reader that converts: the raw cell goes through Minutes. Any unknown code, or a dead
// object, gives kUnknownMinutes directly rather than a converted cell.
uint32_t KVR50_SDIJ_GetTableTime(LibObject *lpDs, const char *lpszFromGroup, const char *lpszFromCode,
                                 const char *lpszToGroup, const char *lpszToCode) {
    return weq::Guarded(__func__, kUnknownMinutes, [&]() -> uint32_t {
        int32_t from = -1, to = -1;
        if (!Live(lpDs) || !FindPair(lpDs, lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode, &from, &to))
            return kUnknownMinutes;
        return Minutes(kvr::SDIJ_GetTimeCell(lpDs, from, to));
    });
}
// Returns the raw cell in tenths of a second. A record that maps to no internal location gives -1
// here, which the cell reader answers as unreached.
uint32_t KVR50_SDIJ_GetTableTimeByRec(LibObject *lpDs, int32_t nFromRecord, int32_t nToRecord) {
    return weq::Guarded(__func__, kvr::kUnreachedCell, [&]() -> uint32_t {
        if (!Live(lpDs)) return kvr::kUnreachedCell;
        return kvr::SDIJ_GetTimeCell(lpDs, kvr::SDIJ_GetIntLocOfRecord(lpDs, nFromRecord),
                                     kvr::SDIJ_GetIntLocOfRecord(lpDs, nToRecord));
    });
}
// No lookup is done, so the numbers go straight to the cell reader. An out-of-range number such as
// -1 or 3 on a three-location table reads as unreached.
uint32_t KVR50_SDIJ_GetTableTimeInt(LibObject *lpDs, int32_t nFromIntLoc, int32_t nToIntLoc) {
    return weq::Guarded(__func__, kvr::kUnreachedCell, [&]() -> uint32_t {
        return Live(lpDs) ? kvr::SDIJ_GetTimeCell(lpDs, nFromIntLoc, nToIntLoc) : kvr::kUnreachedCell;
    });
}
// Distances are returned raw, and an unknown code gives the unreached cell value. This differs
// from the time form, which uses kUnknownMinutes for an unknown code.
uint32_t KVR50_SDIJ_GetTableDistance(LibObject *lpDs, const char *lpszFromGroup, const char *lpszFromCode,
                                     const char *lpszToGroup, const char *lpszToCode) {
    return weq::Guarded(__func__, kvr::kUnreachedCell, [&]() -> uint32_t {
        int32_t from = -1, to = -1;
        if (!Live(lpDs) || !FindPair(lpDs, lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode, &from, &to))
            return kvr::kUnreachedCell;
        return kvr::SDIJ_GetDistCell(lpDs, from, to);
    });
}
uint32_t KVR50_SDIJ_GetTableDistanceByRec(LibObject *lpDs, int32_t nFromRecord, int32_t nToRecord) {
    return weq::Guarded(__func__, kvr::kUnreachedCell, [&]() -> uint32_t {
        if (!Live(lpDs)) return kvr::kUnreachedCell;
        return kvr::SDIJ_GetDistCell(lpDs, kvr::SDIJ_GetIntLocOfRecord(lpDs, nFromRecord),
                                     kvr::SDIJ_GetIntLocOfRecord(lpDs, nToRecord));
    });
}
uint32_t KVR50_SDIJ_GetTableDistanceInt(LibObject *lpDs, int32_t nFromIntLoc, int32_t nToIntLoc) {
    return weq::Guarded(__func__, kvr::kUnreachedCell, [&]() -> uint32_t {
        return Live(lpDs) ? kvr::SDIJ_GetDistCell(lpDs, nFromIntLoc, nToIntLoc) : kvr::kUnreachedCell;
    });
}

// Minutes are scaled to the table's tenths of a second before storing: 3 minutes becomes 1800. The
// ByRec and Int setters store their value unscaled.
int32_t KVR50_SDIJ_SetTableTime(LibObject *lpDs, const char *lpszFromGroup, const char *lpszFromCode,
                                const char *lpszToGroup, const char *lpszToCode, uint32_t unMinutes) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        int32_t from = -1, to = -1;
        if (!Live(lpDs) || !FindPair(lpDs, lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode, &from, &to)) return 0;
        return kvr::SDIJ_SetTimeCell(lpDs, from, to, unMinutes * 600u);
    });
}
// The value is written as given, in tenths of a second, with no conversion from minutes.
int32_t KVR50_SDIJ_SetTableTimeByRec(LibObject *lpDs, int32_t nFromRecord, int32_t nToRecord, uint32_t unValue) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!Live(lpDs)) return 0;
        return kvr::SDIJ_SetTimeCell(lpDs, kvr::SDIJ_GetIntLocOfRecord(lpDs, nFromRecord),
                                     kvr::SDIJ_GetIntLocOfRecord(lpDs, nToRecord), unValue);
    });
}
int32_t KVR50_SDIJ_SetTableTimeInt(LibObject *lpDs, int32_t nFromIntLoc, int32_t nToIntLoc, uint32_t unValue) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_SetTimeCell(lpDs, nFromIntLoc, nToIntLoc, unValue) : 0;
    });
}
// Metres are stored unchanged. The call returns 0 without writing anything when either code is
// unknown.
int32_t KVR50_SDIJ_SetTableDistance(LibObject *lpDs, const char *lpszFromGroup, const char *lpszFromCode,
                                    const char *lpszToGroup, const char *lpszToCode, uint32_t unMetres) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        int32_t from = -1, to = -1;
        if (!Live(lpDs) || !FindPair(lpDs, lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode, &from, &to)) return 0;
        return kvr::SDIJ_SetDistCell(lpDs, from, to, unMetres);
    });
}
int32_t KVR50_SDIJ_SetTableDistanceByRec(LibObject *lpDs, int32_t nFromRecord, int32_t nToRecord, uint32_t unMetres) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!Live(lpDs)) return 0;
        return kvr::SDIJ_SetDistCell(lpDs, kvr::SDIJ_GetIntLocOfRecord(lpDs, nFromRecord),
                                     kvr::SDIJ_GetIntLocOfRecord(lpDs, nToRecord), unMetres);
    });
}
int32_t KVR50_SDIJ_SetTableDistanceInt(LibObject *lpDs, int32_t nFromIntLoc, int32_t nToIntLoc, uint32_t unMetres) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_SetDistCell(lpDs, nFromIntLoc, nToIntLoc, unMetres) : 0;
    });
}

// Always returns -2 and writes nothing to the log.
int32_t KVR50_SDIJ_GetTableRouteXY(LibObject *) {
    return weq::Guarded(__func__, -2, [&] { return -2; });
}
// Same result as the export above, but this one also leaves a "Sorry" line in the library log.
int32_t KVR50_SDIJ_GetTableRouteXYTrf(LibObject *) {
    return weq::Guarded(__func__, -2, [&] {
        kvr::ADMN_SaveLog(nullptr, "KVR50_SDIJ_GetTableRouteXYTrf is not supported in this version.", "Sorry");
        return -2;
    });
}

// Reads the internal location from the records that OpenTables or LoadTables put in memory. It
// gives -1 when none are there or the record is out of range.
int32_t KVR50_SDIJ_GetInternalLocCode(LibObject *lpDs, int32_t nRecord) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_GetIntLocOfRecord(lpDs, nRecord) : -1;
    });
}
// Leaves the record state as it found it. When the records are already in memory it reads them;
// otherwise it loads them for this call only and frees them again. That is why the records pointer
// is null again afterwards.
int32_t KVR50_ADMN_GetInternalLocCode(LibObject *lpDs, int32_t nRecord) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!Live(lpDs)) return -1;
        if (kvr::SDIJ_IsLocationLoaded(lpDs)) return kvr::SDIJ_GetIntLocOfRecord(lpDs, nRecord);
        if (!kvr::SDIJ_LoadLocationRecords(lpDs)) return -1;
        const int32_t number = kvr::SDIJ_GetIntLocOfRecord(lpDs, nRecord);
        // The number is saved before the records are freed, because the lookup needs them in
        // memory.
        kvr::SDIJ_FreeLocationRecords(lpDs);
        return number;
    });
}

// The last argument is 1 here and in the other fixed-key makers. Only MakeTablesEx lets the caller
// pass a different value.
int32_t KVR50_SDIJ_MakeTables(LibObject *lpDs, HWND hWnd, uint32_t unCloseFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_MakeTables(lpDs, hWnd, kTimeKey, unCloseFlag, 1) : 0;
    });
}
// The same call as MakeTables; the Trf name adds nothing to it.
int32_t KVR50_SDIJ_MakeTablesTrf(LibObject *lpDs, HWND hWnd, uint32_t unCloseFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_MakeTables(lpDs, hWnd, kTimeKey, unCloseFlag, 1) : 0;
    });
}
// Differs from MakeTables only in passing kDistanceKey.
int32_t KVR50_SDIJ_MakeTablesDist(LibObject *lpDs, HWND hWnd, uint32_t unCloseFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_MakeTables(lpDs, hWnd, kDistanceKey, unCloseFlag, 1) : 0;
    });
}
int32_t KVR50_SDIJ_MakeTablesDistTrf(LibObject *lpDs, HWND hWnd, uint32_t unCloseFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_MakeTables(lpDs, hWnd, kDistanceKey, unCloseFlag, 1) : 0;
    });
}
// Passes the caller's key and dialog flag through unchanged. The tests build tables this way with
// a null window and 0 for the dialog flag.
int32_t KVR50_SDIJ_MakeTablesEx(LibObject *lpDs, HWND hWnd, uint32_t unKey, uint32_t unCloseFlag, int32_t bDialog) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Live(lpDs) ? kvr::SDIJ_MakeTables(lpDs, hWnd, unKey, unCloseFlag, bDialog) : 0;
    });
}

// The twins on the default object: the failure value when there is none.
KVR_DEFAULT_TWIN(int32_t, SDIJ_MakeTables, 0, (HWND hWnd, uint32_t unCloseFlag), (hWnd, unCloseFlag))
KVR_DEFAULT_TWIN(int32_t, SDIJ_MakeTablesTrf, 0, (HWND hWnd, uint32_t unCloseFlag), (hWnd, unCloseFlag))
KVR_DEFAULT_TWIN(int32_t, SDIJ_MakeTablesDist, 0, (HWND hWnd, uint32_t unCloseFlag), (hWnd, unCloseFlag))
KVR_DEFAULT_TWIN(int32_t, SDIJ_MakeTablesDistTrf, 0, (HWND hWnd, uint32_t unCloseFlag), (hWnd, unCloseFlag))
KVR_DEFAULT_TWIN(int32_t, SDIJ_MakeTablesEx, 0, (HWND hWnd, uint32_t unKey, uint32_t unCloseFlag, int32_t bDialog), (hWnd, unKey, unCloseFlag, bDialog))
KVR_DEFAULT_TWIN(int32_t, SDIJ_OpenTables, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, SDIJ_OpenTablesTrf, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, SDIJ_LoadTables, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, SDIJ_LoadTablesTrf, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, SDIJ_UnloadTables, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, SDIJ_UnloadTablesTrf, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, SDIJ_IsDijTablesLoaded, 0, (void), ())
KVR_DEFAULT_TWIN(uint32_t, SDIJ_GetTableTime, 0x40000000u,
                 (const char *lpszFromGroup, const char *lpszFromCode, const char *lpszToGroup, const char *lpszToCode), (lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode))
KVR_DEFAULT_TWIN(uint32_t, SDIJ_GetTableDistance, 0x40000000u,
                 (const char *lpszFromGroup, const char *lpszFromCode, const char *lpszToGroup, const char *lpszToCode), (lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode))
KVR_DEFAULT_TWIN(uint32_t, SDIJ_GetTableTimeInt, kUnknownMinutes, (int32_t nFromIntLoc, int32_t nToIntLoc), (nFromIntLoc, nToIntLoc))
KVR_DEFAULT_TWIN(uint32_t, SDIJ_GetTableDistanceInt, 0x40000000u, (int32_t nFromIntLoc, int32_t nToIntLoc), (nFromIntLoc, nToIntLoc))
KVR_DEFAULT_TWIN(uint32_t, SDIJ_GetTableTimeByRec, kUnknownMinutes, (int32_t nFromRecord, int32_t nToRecord), (nFromRecord, nToRecord))
KVR_DEFAULT_TWIN(uint32_t, SDIJ_GetTableDistanceByRec, 0x40000000u, (int32_t nFromRecord, int32_t nToRecord), (nFromRecord, nToRecord))
KVR_DEFAULT_TWIN(int32_t, SDIJ_SetTableTime, 0,
                 (const char *lpszFromGroup, const char *lpszFromCode, const char *lpszToGroup, const char *lpszToCode,
                  uint32_t unMinutes), (lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode, unMinutes))
KVR_DEFAULT_TWIN(int32_t, SDIJ_SetTableDistance, 0,
                 (const char *lpszFromGroup, const char *lpszFromCode, const char *lpszToGroup, const char *lpszToCode,
                  uint32_t unMetres), (lpszFromGroup, lpszFromCode, lpszToGroup, lpszToCode, unMetres))
KVR_DEFAULT_TWIN(int32_t, SDIJ_SetTableTimeInt, 0, (int32_t nFromIntLoc, int32_t nToIntLoc, uint32_t unValue), (nFromIntLoc, nToIntLoc, unValue))
KVR_DEFAULT_TWIN(int32_t, SDIJ_SetTableDistanceInt, 0, (int32_t nFromIntLoc, int32_t nToIntLoc, uint32_t unMetres), (nFromIntLoc, nToIntLoc, unMetres))
KVR_DEFAULT_TWIN(int32_t, SDIJ_SetTableTimeByRec, 0, (int32_t nFromRecord, int32_t nToRecord, uint32_t unValue), (nFromRecord, nToRecord, unValue))
KVR_DEFAULT_TWIN(int32_t, SDIJ_SetTableDistanceByRec, 0, (int32_t nFromRecord, int32_t nToRecord, uint32_t unMetres), (nFromRecord, nToRecord, unMetres))
KVR_DEFAULT_TWIN(int32_t, SDIJ_GetInternalLocCode, -1, (int32_t nRecord), (nRecord))

void KVR_SDIJ_CloseTables(void) { kvr::OnDefaultObject(__func__, weq::kNoResult, KVR50_SDIJ_CloseTables); }
// This name runs KVR50_SDIJ_CloseTables itself, exactly like KVR_SDIJ_CloseTables.
void KVR_SDIJ_CloseTablesTrf(void) { kvr::OnDefaultObject(__func__, weq::kNoResult, KVR50_SDIJ_CloseTables); }

// The one entry of both names: the number as the open or loaded tables say.
int32_t KVR_ADMN_GetInternalLocCode(int32_t nRecord) {
    // This forwards to the SDIJ object form, not KVR50_ADMN_GetInternalLocCode. It therefore gives
    // -1 when no records are open or loaded, instead of loading them for the call.
    return kvr::OnDefaultObject(__func__, -1, KVR50_SDIJ_GetInternalLocCode, nRecord);
}

// Route coordinates between table locations are not provided.
int32_t KVR_SDIJ_GetTableRouteXY(void) {
    // The default-object forms give 2, whereas the object forms above give -2.
    return weq::Guarded(__func__, 2, [&] { return 2; });
}
int32_t KVR_SDIJ_GetTableRouteXYTrf(void) {
    return weq::Guarded(__func__, 2, [&] { return 2; });
}

}  // extern "C"
