// The route-name report for an object and on the default object, and the
// default object's report file name.
#include <cstring>

#include "KVRLIB40.h"
#include "platform/file.h"
#include "roadnet/default_object.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/route_name_report.h"
#include "utility/export_guard.h"
#include "utility/files.h"
#include "utility/paths.h"

namespace {

constexpr int32_t kPathCut = static_cast<int32_t>(0x8007007A);

}  // namespace

extern "C" {

int32_t KVR50_DDIJ_OutputCalcRouteName(LibObject *lpDs, double dNodeCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        const int32_t node = kvr::DDIJ_GetInternalNodeCode(lpDs, dNodeCode, nullptr);
        if (node < 0) return 0;
        return kvr::DDIJ_OutputCalcRouteName(lpDs, lpDs->lnFromNode, node, unFlags);
    });
}

int32_t KVR_DDIJ_OutputCalcRouteName(double dNodeCode, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_OutputCalcRouteName, dNodeCode, unFlags);
}

// The old report file goes; the path, cut to 259 bytes, names the next one.
int32_t KVR_DDIJ_SetRouteNameFileName(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *object = kvr::TakeDefaultObject();
        if (object == nullptr) return 0;
        if (lpszFileName == nullptr) {  // nothing to copy: the name and its file stay
            kvr::ADMN_SaveLog(object, "No file name for the route names", "KVR_DDIJ_SetRouteNameFileName");
            return weq::kJoinInvalid;
        }
        if (object->szRouteNameFile[0] != '\0' && weq::IsFileExist(object->szRouteNameFile))
            plat::DeleteFile(object->szRouteNameFile);
        const size_t length = strnlen(lpszFileName, sizeof object->szRouteNameFile);
        const size_t kept = length < sizeof object->szRouteNameFile ? length : sizeof object->szRouteNameFile - 1;
        std::memcpy(object->szRouteNameFile, lpszFileName, kept);
        object->szRouteNameFile[kept] = '\0';
        return length == kept ? 0 : kPathCut;
    });
}

}  // extern "C"
