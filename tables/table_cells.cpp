/*
 * Reaches the cells of the square time and distance tables, either through file handles kept open
 * in the object's Sds state or from copies read whole into memory. SDIJ_CheckCoherence must pass
 * before SDIJ_OpenTables stores the handles, and SDIJ_LoadTableMemory stores both arrays with
 * their shared N in lnTableMem. The Get functions use the memory copy whenever it is loaded and
 * fall back to the open file otherwise, while the Set functions write only to the file.
 * Out-of-range indices and failed reads come back as kUnreachedCell.
 */
#include "tables/table_cells.h"

#include <cstring>

#include "formats/table_files.h"
#include "platform/file.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "utility/file_io.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// Reads the 4-byte N at the start of the table file; *ok reports whether that read succeeded.
uint32_t ReadHeader(const std::string &path, bool *ok) {
    uint32_t n = 0;
    *ok = weq::ReadFileAt(path.c_str(), 0, &n, sizeof n);
    return n;
}

// True only when the header was read, N is at most kMaxTableSize and the length equals
// TableFileBytes(N); the cap is tested before the size is computed. The header N comes back
// through *n even when false.
bool Coherent(const std::string &path, uint32_t *n) {
    const int64_t length = weq::FileSize(path);
    bool ok = false;
    *n = ReadHeader(path, &ok);
    return ok && *n <= static_cast<uint32_t>(kMaxTableSize) && length >= 0 &&
           static_cast<uint64_t>(length) == TableFileBytes(*n);
}

// A null handle, an index outside [0, n) or a failed read all give kUnreachedCell, so a closed
// table reads as unreached everywhere.
uint32_t FileCell(HANDLE file, int32_t n, int32_t i, int32_t j) {
    if (file == nullptr || i < 0 || j < 0 || i >= n || j >= n) return kUnreachedCell;
    uint32_t cell = 0;
    return weq::ReadAt(file, TableCellOffset(n, i, j), &cell, sizeof cell) ? cell : kUnreachedCell;
}

uint32_t MemCell(const uint32_t *table, int32_t n, int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= n || j >= n) return kUnreachedCell;
    // Row-major lookup in 64 bits: with n = 1000, cell (2, 5) is element 2005.
    return table[static_cast<int64_t>(n) * i + j];
}

int32_t SetFileCell(HANDLE file, int32_t n, int32_t i, int32_t j, uint32_t value) {
    // Returns 1 only when the 4 bytes were written; a null handle or an index outside [0, n)
    // returns 0 and leaves the file untouched.
    if (file == nullptr || i < 0 || j < 0 || i >= n || j >= n) return 0;
    return WriteTableAt(file, TableCellOffset(n, i, j), &value, sizeof value) ? 1 : 0;
}

// Reads one table whole; the texts name the table.
uint32_t *LoadTable(LibObject *lpDs, TableFile which, int32_t expected, int32_t *n_out) {
    const bool time = which == kTimeTable;
    const std::string path = TableFilePath(lpDs, which);
    weq::File file;
    if (!file.Open(path, weq::File::kRead)) {
        ADMN_SaveLogF(lpDs, "File Error", "Can't open %s !", path.c_str());
        return nullptr;
    }
    uint32_t n = 0;
    if (!file.ReadRecord(&n, sizeof n)) {
        ADMN_SaveLog(lpDs, time ? "Can't read the Size of Time Table" : "Can't read the Size of Dist Table", "File Error");
        return nullptr;
    }
    // Only the distance table is compared, against the time table's N passed as expected; a
    // distance header of 999 against a time N of 1000 is refused before any allocation.
    if (!time && static_cast<int64_t>(n) != expected) {
        ADMN_SaveLogF(lpDs, "Table Error", "The size of TimeTable(%ld) and DistTable(%ld) is invalid!",
                      static_cast<long>(expected), static_cast<long>(n));
        return nullptr;
    }
    // The length must match the header before anything is allocated.
    const int64_t length = weq::FileSize(path);
    const char *no_memory = time ? "Can't Allocate Memory for Time Table" : "Can't Allocate Memory for Dist Table";
    const char *no_read = time ? "Can't read the Time Table" : "Can't read the Dist Table";
    // A header above kMaxTableSize is reported with the memory-error text.
    if (n > static_cast<uint32_t>(kMaxTableSize)) {
        ADMN_SaveLog(lpDs, no_memory, "Memory Error");
        return nullptr;
    }
    if (length < 0 || static_cast<uint64_t>(length) != TableFileBytes(n)) {
        ADMN_SaveLog(lpDs, no_read, "File Error");
        return nullptr;
    }
    // Payload size after the header, in 64 bits: N = 3 gives 36 bytes, nine cells of 4 bytes.
    const uint64_t bytes = uint64_t{n} * n * 4;
    auto *table = static_cast<uint32_t *>(weq::AllocMem(bytes == 0 ? 0 : bytes + (time ? 0 : 64)));
    if (table == nullptr) {
        ADMN_SaveLog(lpDs, no_memory, "Memory Error");
        return nullptr;
    }
    // A short read frees the array, so a failure leaves nothing allocated and *n_out unchanged.
    if (file.Read(table, bytes) != bytes) {
        ADMN_SaveLog(lpDs, no_read, "File Error");
        weq::FreeMem(table);
        return nullptr;
    }
    *n_out = static_cast<int32_t>(n);
    return table;
}

}  // namespace

std::string TableFilePath(const LibObject *lpDs, TableFile file) {
    char path[260] = "";
    if (lpDs->szDijWorkDir[0] == '\0') return "";  // never a path at the root
    // Time variants share the time file name and distance variants the distance one; the H and 1
    // variants differ only by the inserted suffix.
    const bool time = file == kTimeTable || file == kTimeTableH || file == kTimeTable1;
    if (time) FNAME_GetTimeDijFileName(path, lpDs->szDijWorkDir);
    else FNAME_GetDistDijFileName(path, lpDs->szDijWorkDir);
    if (file == kTimeTableH || file == kDistTableH) FNAME_InsertSuffix(path, kHighwaySuffix);
    if (file == kTimeTable1 || file == kDistTable1) FNAME_InsertSuffix(path, kSecondSuffix);
    return path;
}

HANDLE *TableHandle(LibObject *lpDs, TableFile file) {
    SdsState &s = lpDs->Sds;
    // Listed in enum order, so the TableFile value is the array index; it must be below
    // kTableFileCount.
    HANDLE *handles[kTableFileCount] = {&s.hTimeDis, &s.hDistDis, &s.hTimeDisH, &s.hDistDisH, &s.hTimeDis1, &s.hDistDis1};
    return handles[file];
}

bool WriteTableAt(HANDLE file, int64_t offset, const void *data, uint64_t bytes) {
    // Seeks from the file start to offset, then writes; a failed seek skips the write.
    return file != nullptr && plat::SetFilePointerEx(file, offset, nullptr, plat::FILE_BEGIN) &&
           weq::WriteAll(file, data, bytes);
}

int32_t SDIJ_CheckCoherence(LibObject *lpDs) {
    uint32_t time_n = 0, dist_n = 0;
    if (!Coherent(TableFilePath(lpDs, kTimeTable), &time_n)) return 0;
    if (!Coherent(TableFilePath(lpDs, kDistTable), &dist_n)) return 0;
    // Each file must be coherent on its own and both must share one N; a failure on the time file
    // returns before the distance file is read.
    return time_n == dist_n ? 1 : 0;
}

int32_t SDIJ_OpenTables(LibObject *lpDs) {
    SdsState &s = lpDs->Sds;
    // Already open: returns at once without a new coherence check.
    if (s.hTimeDis != nullptr && s.hDistDis != nullptr) return 1;
    if (!SDIJ_CheckCoherence(lpDs)) {
        ADMN_SaveLog(lpDs, "Coherence Check Error For Dij Files", "File Error in SDIJ_OpenTables");
        return 0;
    }
    for (TableFile which : {kTimeTable, kDistTable}) {
        const std::string path = TableFilePath(lpDs, which);
        weq::File file;
        uint32_t n = 0;
        // A file that fails to open or give its header returns 0; a time handle stored in the
        // first pass stays open.
        if (!file.Open(path, weq::File::kReadWrite) || !file.ReadRecord(&n, sizeof n)) return 0;
        // Both passes set this, so it ends with the distance N, equal to the time N by the
        // coherence check.
        s.lnTableFile = static_cast<int32_t>(n);
        HANDLE *handle = TableHandle(lpDs, which);
        // Any handle already held for this table is closed first; Release hands ownership of the
        // new one to the Sds field.
        weq::CloseFile(handle);
        *handle = file.Release();
    }
    return 1;
}

void SDIJ_CloseTableFiles(LibObject *lpDs) {
    SdsState &s = lpDs->Sds;
    // Zeroing N makes every file cell read and write fall out of range until the tables are
    // reopened.
    s.lnTableFile = 0;
    for (HANDLE *handle : {&s.hTimeDis, &s.hDistDis}) {
        // Only the time and distance handles are flushed and closed; the H and 1 handles are left
        // as they are.
        if (*handle != nullptr) plat::FlushFileBuffers(*handle);
        weq::CloseFile(handle);
    }
}

int32_t SDIJ_LoadTableMemory(LibObject *lpDs) {
    SdsState &s = lpDs->Sds;
    // Both loaded: nothing to do. A half-loaded pair is freed below before reloading.
    if (s.lpTimeTable != nullptr && s.lpDistTable != nullptr) return 1;
    SDIJ_FreeTableMemory(lpDs);
    int32_t time_n = 0, dist_n = 0;
    // The time table is read first; its N becomes the expected size of the distance table.
    uint32_t *time = LoadTable(lpDs, kTimeTable, 0, &time_n);
    if (time == nullptr) return 0;
    uint32_t *dist = LoadTable(lpDs, kDistTable, time_n, &dist_n);
    // The time array is freed too, so the Sds fields never hold one table without the other.
    if (dist == nullptr) {
        weq::FreeMem(time);
        return 0;
    }
    s.lpTimeTable = time;
    s.lpDistTable = dist;
    // One N serves both arrays, since LoadTable refused a distance N that differs.
    s.lnTableMem = time_n;
    return 1;
}

void SDIJ_FreeTableMemory(LibObject *lpDs) {
    SdsState &s = lpDs->Sds;
    weq::FreeMem(s.lpTimeTable);
    weq::FreeMem(s.lpDistTable);
    s.lpTimeTable = nullptr;
    s.lpDistTable = nullptr;
    // A zero N also sends the Get functions back to the file handles.
    s.lnTableMem = 0;
}

uint32_t SDIJ_GetTimeCell(LibObject *lpDs, int32_t i, int32_t j) {
    const SdsState &s = lpDs->Sds;
    // Memory wins whenever it is loaded; otherwise the open file is read with lnTableFile as N.
    if (s.lpTimeTable != nullptr && s.lnTableMem > 0) return MemCell(s.lpTimeTable, s.lnTableMem, i, j);
    return FileCell(s.hTimeDis, s.lnTableFile, i, j);
}

uint32_t SDIJ_GetDistCell(LibObject *lpDs, int32_t i, int32_t j) {
    const SdsState &s = lpDs->Sds;
    if (s.lpDistTable != nullptr && s.lnTableMem > 0) return MemCell(s.lpDistTable, s.lnTableMem, i, j);
    return FileCell(s.hDistDis, s.lnTableFile, i, j);
}

uint32_t SDIJ_GetMemTimeCell(const LibObject *lpDs, int32_t i, int32_t j) {
    const SdsState &s = lpDs->Sds;
    // Memory only: with no loaded table every cell reads as kUnreachedCell, even when the file is
    // open.
    if (s.lpTimeTable == nullptr || s.lnTableMem < 1) return kUnreachedCell;
    return MemCell(s.lpTimeTable, s.lnTableMem, i, j);
}

int32_t SDIJ_SetTimeCell(LibObject *lpDs, int32_t i, int32_t j, uint32_t value) {
    const SdsState &s = lpDs->Sds;
    // While the time table is in memory, writes are refused with 0 and the file is left unchanged.
    if (s.lpTimeTable != nullptr && s.lnTableMem > 0) return 0;
    return SetFileCell(s.hTimeDis, s.lnTableFile, i, j, value);
}

int32_t SDIJ_SetDistCell(LibObject *lpDs, int32_t i, int32_t j, uint32_t value) {
    const SdsState &s = lpDs->Sds;
    return SetFileCell(s.hDistDis, s.lnTableFile, i, j, value);
}

int32_t SDIJ_WriteTableInfo(LibObject *lpDs, const char *tag) {
    char path[260] = "";
    // The path is formed first so the error line can name it; an empty table folder is refused
    // like a failed open.
    FNAME_GetTblInfoFileName(path, lpDs->szDijWorkDir);
    weq::File file;
    if (lpDs->szDijWorkDir[0] == '\0' || !file.Open(path, weq::File::kCreate)) {
        ADMN_SaveLogF(lpDs, "File Error (TableInfo)", "Can't open %s !", path);
        return 0;
    }
    // Writes exactly the first 4 bytes of tag, so tag must point at 4 readable bytes.
    if (!file.Write(tag, 4)) {
        ADMN_SaveLog(lpDs, "Can't write TBLINFO.DAT!", "File Error");
        return 0;
    }
    return 1;
}

}  // namespace kvr
