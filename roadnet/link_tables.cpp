// Putting the link tables of a network in memory or keeping them open, and
// giving them back.
#include <cinttypes>
#include <climits>

#include "utility/file_io.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"

namespace kvr {
namespace {

// Records of a file of the size; -1 when the count does not fit an int32.
int32_t RecordCount(int64_t size, int64_t record) {
    if (size < 0) return 0;
    // Trailing bytes that do not make a whole record are dropped. For example, a 100-byte file of
    // 32-byte records gives 100 / 32 = 3 records, and the last 4 bytes are ignored.
    const int64_t count = size / record;
    return count > INT32_MAX ? -1 : static_cast<int32_t>(count);
}

// Texts of the two tables that load and open alike.
struct TableTexts {
    // The two captions go in the caption argument of ADMN_SaveLogF. The three cannot_* strings are
    // format strings that take the file path as their one %s.
    const char *load_caption;
    const char *open_caption;
    const char *cannot_find;
    const char *cannot_open;
    const char *cannot_read;
};

constexpr TableTexts kDrawMapTexts{"Error in LNK_LoadDrawMap", "Error in LNK_OpenDrawMap",
                                   "Can't find the draw map file : %s", "Can't open the draw map file : %s",
                                   "Can't read the draw map file : %s"};
constexpr TableTexts kNodeLinkTexts{"Error in LNK_LoadNodeLinkIndex", "Error in LNK_OpenNodeLinkIndex",
                                    "Can't find the node link index file : %s",
                                    "Can't open the node link index file : %s",
                                    "Can't read the node link index file : %s"};

// Reads a 32-byte table whole. An empty or missing file fails without a line.
template <class Record>
int32_t LoadTable(LibObject *lpDs, const char *path, const TableTexts &texts, Record **block, int32_t *count) {
    *count = 0;
    // The count is zeroed before this, so every failure below leaves 0. *block is written only on
    // success, so on failure it keeps whatever it held before.
    const int64_t size = weq::FileSize(path);
    if (size < 1) return 0;
    const int32_t records = RecordCount(size, sizeof(Record));
    weq::WholeFile whole;
    // A count past INT32_MAX skips the read and goes to the allocation-failure case, so the log
    // shows the byte size even though nothing was allocated.
    switch (records < 0 ? weq::WholeResult::kAllocFailed : weq::ReadWholeFile(path, 0, &whole)) {
        case weq::WholeResult::kOk: break;
        case weq::WholeResult::kAllocFailed:
            ADMN_SaveLogF(lpDs, texts.load_caption, "Can't allocate the memory for %s, size = %" PRId64, path, size);
            return 0;
        case weq::WholeResult::kOpenFailed: ADMN_SaveLogF(lpDs, texts.load_caption, texts.cannot_open, path); return 0;
        case weq::WholeResult::kReadFailed: ADMN_SaveLogF(lpDs, texts.load_caption, texts.cannot_read, path); return 0;
    }
    // The block is taken out of whole and handed to the caller through *block. Unload later frees
    // it with weq::FreeMem.
    void *memory = whole.block.Release();
    *block = static_cast<Record *>(memory);
    *count = records;
    return 1;
}

// Any handle already open is closed first, so reopening replaces it. Unlike LoadTable, a missing,
// empty or oversized file here writes the cannot_find line. The count is set only once the handle
// is valid.
template <class Record>
int32_t OpenTable(LibObject *lpDs, const char *path, const TableTexts &texts, HANDLE *handle, int32_t *count) {
    weq::CloseFile(handle);
    *count = 0;
    const int64_t size = weq::FileSize(path);
    const int32_t records = RecordCount(size, sizeof(Record));
    if (size < 1 || records < 0) {
        ADMN_SaveLogF(lpDs, texts.open_caption, texts.cannot_find, path);
        return 0;
    }
    *handle = weq::File(path, weq::File::kReadAt).Release();
    if (*handle == nullptr) {
        ADMN_SaveLogF(lpDs, texts.open_caption, texts.cannot_open, path);
        return 0;
    }
    *count = records;
    return 1;
}

// The pointer and count are reset after freeing, so the table reads as not loaded.
template <class Record>
void Unload(Record **block, int32_t *count) {
    weq::FreeMem(*block);
    *block = nullptr;
    *count = 0;
}

}  // namespace

// Unlike LoadTable, only a negative size stops this early. A zero-size file still goes to
// ReadWholeFile, and on success it loads with a count of 0.
int32_t LNK_LoadLinkIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    // FNAME_GetLinkIdxFileName builds the full path from szWorkDir into this 260-char buffer.
    char path[260];
    FNAME_GetLinkIdxFileName(path, lpDs->szWorkDir);
    const int64_t size = weq::FileSize(path);
    if (size < 0) {
        // Sized from a missing file the block would be 4 GiB.
        ADMN_SaveLogF(lpDs, "File Error (LinkIndex) LNK_LoadLinkIndex", "Can't open %s !", path);
        return 0;
    }
    const int32_t records = RecordCount(size, sizeof(LinkIndex));
    weq::WholeFile whole;
    switch (records < 0 ? weq::WholeResult::kAllocFailed : weq::ReadWholeFile(path, 0, &whole)) {
        case weq::WholeResult::kOk: break;
        case weq::WholeResult::kAllocFailed:
            ADMN_SaveLogF(lpDs, "Memory Error (LinkIndex) LNK_LoadLinkIndex", "Can't allocate memory for %s !", path);
            return 0;
        case weq::WholeResult::kOpenFailed:
            ADMN_SaveLogF(lpDs, "File Error (LinkIndex) LNK_LoadLinkIndex", "Can't open %s !", path);
            return 0;
        case weq::WholeResult::kReadFailed:
            ADMN_SaveLogF(lpDs, "File Error (LinkIndex) LNK_LoadLinkIndex", "Can't read %s !", path);
            return 0;
    }
    void *memory = whole.block.Release();
    lpDs->lpLinkIndex = static_cast<LinkIndex *>(memory);
    lpDs->lnLinkIndex = records;
    return 1;
}

int32_t LNK_LoadNodeLinkIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    char path[260];
    FNAME_GetNodeLinkFileName(path, lpDs->szWorkDir);
    return LoadTable(lpDs, path, kNodeLinkTexts, &lpDs->lpNodeLinkIndex, &lpDs->lnNodeLinkIndex);
}

int32_t LNK_LoadDrawMap(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    char path[260];
    FNAME_GetMapDrawFileName(path, lpDs->szWorkDir);
    return LoadTable(lpDs, path, kDrawMapTexts, &lpDs->lpDrawMap, &lpDs->lnDrawMap);
}

int32_t LNK_OpenLinkIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    // The old handle is closed and the count zeroed before anything else, so a failure leaves the
    // table closed with count 0.
    weq::CloseFile(&lpDs->hLinkIndex);
    lpDs->lnLinkIndexFile = 0;
    char path[260];
    FNAME_GetLinkIdxFileName(path, lpDs->szWorkDir);
    // A missing file yields a negative size, which RecordCount turns into 0 records. The open
    // attempt then fails and writes the "Can't open" line.
    const int32_t records = RecordCount(weq::FileSize(path), sizeof(LinkIndex));
    // An oversized count never opens the file. The null handle sends it to the same "Can't open"
    // line.
    lpDs->hLinkIndex = records < 0 ? nullptr : weq::File(path, weq::File::kReadAt).Release();
    if (lpDs->hLinkIndex == nullptr) {
        ADMN_SaveLogF(lpDs, "File Error (LinkIndex) LNK_OpenLinkIndex", "Can't open %s !", path);
        return 0;
    }
    lpDs->lnLinkIndexFile = records;  // an empty file opens with count 0
    return 1;
}

int32_t LNK_OpenNodeLinkIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    char path[260];
    FNAME_GetNodeLinkFileName(path, lpDs->szWorkDir);
    // Record must be given explicitly here because OpenTable has no parameter that lets the
    // compiler deduce it. LoadTable deduces Record from the type of the block pointer.
    return OpenTable<NodeLinkIndex>(lpDs, path, kNodeLinkTexts, &lpDs->hNodeLinkIndex, &lpDs->lnNodeLinkIndexFile);
}

int32_t LNK_OpenDrawMap(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    char path[260];
    FNAME_GetMapDrawFileName(path, lpDs->szWorkDir);
    return OpenTable<DrawMap>(lpDs, path, kDrawMapTexts, &lpDs->hDrawMap, &lpDs->lnDrawMapFile);
}

// Record is deduced from the field type, so each table is freed the same way through its own
// pointer and count.
void LNK_UnloadLinkIndex(LibObject *lpDs) {
    if (lpDs) Unload(&lpDs->lpLinkIndex, &lpDs->lnLinkIndex);
}

void LNK_UnloadNodeLinkIndex(LibObject *lpDs) {
    if (lpDs) Unload(&lpDs->lpNodeLinkIndex, &lpDs->lnNodeLinkIndex);
}

void LNK_UnloadDrawMap(LibObject *lpDs) {
    if (lpDs) Unload(&lpDs->lpDrawMap, &lpDs->lnDrawMap);
}

void LNK_CloseLinkIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    // The count is cleared along with the handle, so lnLinkIndexFile is 0 whenever the file is
    // closed.
    weq::CloseFile(&lpDs->hLinkIndex);
    lpDs->lnLinkIndexFile = 0;
}

void LNK_CloseNodeLinkIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    // Same as for the link index: closing the node link index handle also clears its record count.
    weq::CloseFile(&lpDs->hNodeLinkIndex);
    lpDs->lnNodeLinkIndexFile = 0;
}

void LNK_CloseDrawMap(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    // Closing the draw map handle also clears lnDrawMapFile to 0, matching the state OpenTable
    // sets on failure.
    weq::CloseFile(&lpDs->hDrawMap);
    lpDs->lnDrawMapFile = 0;
}

}  // namespace kvr
