// The append exports on a library object (KVR50_SDIJ_Append*) and their twins on
// the library's default object (KVR_SDIJ_Append*): thin shells over the
// appender.
#include "KVRLIB40.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "tables/table_append.h"
#include "utility/export_guard.h"

namespace {

constexpr uint32_t kTimeKey = 0x4000;
constexpr uint32_t kDistanceKey = 0x8000;

// The flag of the short forms: 1 closes highway links.
uint32_t CloseFlagOf(int32_t nFlag) { return nFlag != 0 ? 1u : 0u; }

}  // namespace

extern "C" {

int32_t KVR50_SDIJ_AppendTables(LibObject *lpDs, HWND hWnd, int32_t nFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::SDIJ_AppendTables(lpDs, hWnd, kTimeKey, CloseFlagOf(nFlag), 1, false) : 0;
    });
}

int32_t KVR50_SDIJ_AppendTablesDist(LibObject *lpDs, HWND hWnd, int32_t nFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::SDIJ_AppendTables(lpDs, hWnd, kDistanceKey, CloseFlagOf(nFlag), 1, true)
                                       : 0;
    });
}

// Under the dialog the caption is the time one whatever the key.
int32_t KVR50_SDIJ_AppendTablesEx(LibObject *lpDs, HWND hWnd, uint32_t unKey, uint32_t unCloseFlag, int32_t bDialog) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::SDIJ_AppendTables(lpDs, hWnd, unKey, unCloseFlag, bDialog, false) : 0;
    });
}

int32_t KVR_SDIJ_AppendTables(HWND hWnd, int32_t nFlag) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_SDIJ_AppendTables, hWnd, nFlag);
}

int32_t KVR_SDIJ_AppendTablesDist(HWND hWnd, int32_t nFlag) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_SDIJ_AppendTablesDist, hWnd, nFlag);
}

int32_t KVR_SDIJ_AppendTablesEx(HWND hWnd, uint32_t unKey, uint32_t unCloseFlag, int32_t bDialog) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_SDIJ_AppendTablesEx, hWnd, unKey, unCloseFlag, bDialog);
}

}  // extern "C"
