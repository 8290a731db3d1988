// The datum-conversion object: loaded from ItrfParam.dat beside the library,
// counted and released through the exports.
#include "utility/datum_object.h"

#include <string>

#include "WEQ40.h"
#include "platform/file.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/live_objects.h"
#include "utility/logs.h"
#include "utility/module_files.h"
#include "utility/module_instance.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"

namespace weq {
namespace {

// Size of the single scratch buffer that ReadRecords reuses for every piece. At 20 bytes a record,
// 100000 records a piece gives the 2,000,000 bytes.
constexpr uint64_t kReadBufferBytes = static_cast<uint64_t>(kRecordsPerRead) * kParamRecordBytes;

// Each failure becomes one line in the local tools log: the export's name, the reason, and the
// path in brackets. The test searches for exactly this text.
void LogLoadFailure(const char *why, const char *path) {
    const std::string line = std::string("WEQ_CreateItrfObject: ") + why + " [" + path + "]";
    WeqWriteLogLine(nullptr, kLogLocal, kToolsLogFolder, line.c_str(), 1);
}

// Reads count records into table in pieces; false on a short read or a code not
// above the one before it (the lookups are binary searches).
bool ReadRecords(HANDLE file, unsigned char *buffer, WeqParamRecord *table, int32_t count) {
    // done both counts the decoded records and indexes table, so the order check also compares the
    // first record of a piece with the last of the one before.
    int32_t done = 0;
    while (done < count) {
        // The last piece holds what is left; for example, 200005 records are read as 100000,
        // 100000 and 5.
        const int32_t piece = count - done < kRecordsPerRead ? count - done : kRecordsPerRead;
        const DWORD want = static_cast<DWORD>(piece) * kParamRecordBytes;
        if (weq::ReadUpTo(file, buffer, want) != want) return false;
        for (int32_t i = 0; i < piece; ++i, ++done) {
            table[done] = DecodeParamRecord(buffer + static_cast<size_t>(i) * kParamRecordBytes);
            // The comparison is strict, so a repeated code is refused as well as one out of order.
            if (done > 0 && table[done].code <= table[done - 1].code) return false;
        }
    }
    return true;
}

// Leaked on purpose: objects may be deleted from static destructors of a host.
LiveObjects &AliveObjects() {
    static auto *objects = new LiveObjects;
    return *objects;
}

}  // namespace

WeqItrfObject *NewItrfObject() {
    // The memory comes raw from AllocMem, so it is value-initialised to an empty object before it
    // is registered; ReleaseItrfObject later gives it back with FreeMem.
    auto *object = static_cast<WeqItrfObject *>(weq::AllocMem(sizeof(WeqItrfObject)));
    if (object == nullptr) return nullptr;
    *object = WeqItrfObject{};
    // Registering is what lets the pointer pass IsLiveItrfObject, which the getters below check
    // before reading any field.
    AliveObjects().Add(object);
    return object;
}

bool IsLiveItrfObject(const WeqItrfObject *object) { return AliveObjects().Contains(object); }

bool WeqReadParamBlock(HANDLE file, unsigned char *buffer, int64_t *remaining, WeqParamBlock *block) {
    *block = WeqParamBlock{};
    unsigned char header[kBlockHeaderBytes];
    // The header is read before it is counted against remaining, so a file shorter than one header
    // fails here.
    if (weq::ReadUpTo(file, header, kBlockHeaderBytes) != kBlockHeaderBytes) return false;
    *remaining -= kBlockHeaderBytes;
    // Header layout: version, then fine count, then coarse count, each four bytes.
    const int32_t version = DecodeInt32(header);
    const int32_t fine = DecodeInt32(header + 4);
    const int32_t coarse = DecodeInt32(header + 8);
    if (fine <= 0 || coarse <= 0) return false;
    // Counts beyond what the file holds are a damaged header; refusing them here
    // also keeps a bad count from asking the allocator for gigabytes.
    const int64_t bytes = (static_cast<int64_t>(fine) + coarse) * kParamRecordBytes;
    // The sum is taken in int64, so even counts near INT32_MAX (tens of gigabytes at 20 bytes a
    // record) compare against the bytes left without overflow.
    if (bytes > *remaining) return false;
    WeqParamBlock loaded;
    // Memory is asked for only after the size check. On a read failure the partly filled block is
    // released and *block stays empty.
    if (!AllocateParamBlock(&loaded, version, fine, coarse)) return false;
    if (!ReadRecords(file, buffer, loaded.fine, fine) || !ReadRecords(file, buffer, loaded.coarse, coarse)) {
        ReleaseParamBlock(&loaded);
        return false;
    }
    *remaining -= bytes;
    *block = loaded;
    return true;
}

// The object is made before reading so both blocks load straight into it, and every failure after
// that releases it.
WeqItrfObject *LoadItrfObject(const char *path) {
    HANDLE file = plat::INVALID_HANDLE_VALUE;
    if (WEQ_OpenInputFile(&file, path) == 0) {
        LogLoadFailure("cannot open", path);
        return nullptr;
    }
    int64_t size = 0;
    auto *buffer = static_cast<unsigned char *>(weq::AllocMem(kReadBufferBytes));
    WeqItrfObject *object = NewItrfObject();
    bool loaded = false;
    // remaining starts at the file's full size and each block takes its share; because of &&,
    // block 2 is read only when block 1 succeeded.
    if (buffer != nullptr && object != nullptr && plat::GetFileSizeEx(file, &size)) {
        int64_t remaining = size;
        loaded = WeqReadParamBlock(file, buffer, &remaining, &object->block1) &&
                 WeqReadParamBlock(file, buffer, &remaining, &object->block2);
    }
    // The handle and the scratch buffer are given back on success and failure alike, before the
    // outcome is looked at.
    plat::CloseHandle(file);
    weq::FreeMem(buffer);
    if (!loaded) {
        LogLoadFailure("bad or incomplete parameter file", path);
        // object is null only when its allocation failed. ReleaseItrfObject also drops it from the
        // live set and frees any block already loaded.
        if (object != nullptr) ReleaseItrfObject(object);
        return nullptr;
    }
    // The object's version is block 1's; block 2's version stays in its own block.
    object->version = object->block1.version;
    return object;
}

bool ReleaseItrfObject(WeqItrfObject *object) {
    // Removing from the live set comes first, so a second release of the same pointer returns
    // false without reading the object.
    if (!AliveObjects().Remove(object)) return false;
    bool released = ReleaseParamBlock(&object->block1);
    // Both blocks are released even when the first release fails; the result is true only when all
    // three steps succeed.
    released = ReleaseParamBlock(&object->block2) && released;
    return weq::FreeMem(object) != 0 && released;
}

}  // namespace weq

namespace {

// Two record counts, held at the largest int32 rather than wrapped.
int32_t Sum(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    // For example, two counts of 2,000,000,000 sum to 4,000,000,000 in int64 and come back as
    // 2147483647.
    return sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

}  // namespace

extern "C" {

KVR_API WeqItrfObject *WEQ_CreateItrfObject(void) {
    return weq::Guarded(__func__, nullptr, [&]() -> WeqItrfObject * {
        char path[weq::kPathSize] = {};
        weq::GetMyIniFile(weq::GetModuleInstance(), path, weq::kItrfParamFileName);
        // An empty path means no file name could be formed, and no load is tried.
        if (path[0] == '\0') return nullptr;
        return weq::LoadItrfObject(path);
    });
}

KVR_API int32_t WEQ_DeleteItrfObject(WeqItrfObject *lpItrf) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Null counts as a successful delete of nothing; a pointer that is not live gives 0.
        if (lpItrf == nullptr) return 1;
        return weq::ReleaseItrfObject(lpItrf) ? 1 : 0;
    });
}

KVR_API int32_t WEQ_GetItrfObjectVersion(WeqItrfObject *lpItrf) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Liveness is checked before the field is read, so released or foreign pointers give 0
        // without being dereferenced.
        return weq::IsLiveItrfObject(lpItrf) ? lpItrf->version : 0;
    });
}

KVR_API int32_t WEQ_GetMeshDataCount(WeqItrfObject *lpItrf) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!weq::IsLiveItrfObject(lpItrf)) return -1;
        // -1 is returned only for a pointer that is not live; otherwise the fine counts of both
        // blocks are summed, capped by Sum.
        return Sum(lpItrf->block1.fineCount, lpItrf->block2.fineCount);
    });
}

KVR_API int32_t WEQ_GetItrfMeshDataCount(WeqItrfObject *lpItrf) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!weq::IsLiveItrfObject(lpItrf)) return -1;
        // These are the coarse records, the second-level starts that the inverse conversions look
        // up.
        return Sum(lpItrf->block1.coarseCount, lpItrf->block2.coarseCount);
    });
}

}  // extern "C"
