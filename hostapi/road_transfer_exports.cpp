// The road-data transfer and conversion exports: thin shells over
// hostapi/road_transfer.h and hostapi/road_convert.h with the road-network
// library's default object as the source of the work folder.
#include <cstdint>
#include <string>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/road_convert.h"
#include "hostapi/road_transfer.h"
#include "utility/export_guard.h"

namespace host = kvr::host;

namespace {

// A name the road-network library writes into a zeroed 260-byte buffer.
std::string Query(int32_t (*query)(char *)) {
    char buffer[260] = {};
    query(buffer);
    buffer[259] = '\0';
    return buffer;
}

std::string WorkFolder() { return Query(KVR_ADMN_GetWorkDir); }

}  // namespace

extern "C" {

int32_t KVR_DIS_StartTransfer(int32_t bAppend) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::StartTransfer(WorkFolder, bAppend); });
}

int32_t KVR_DIS_SetDrotenRecord(const DrotenRecord *lpDroten) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::SetDrotenRecord(lpDroten); });
}

int32_t KVR_DIS_SetDkukanRecord(const DkukanRecord *lpDkukan) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::SetDkukanRecord(lpDkukan); });
}

int32_t KVR_DIS_EndTransfer(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::EndTransfer(); });
}

int32_t KVR_DIS_MakeRoadNetworks(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        host::RoadDataServices services;
        services.work_folder = WorkFolder;
        services.link_iff = [] { return Query(KVR_ADMN_GetLinkFileName); };
        services.node_iff = [] { return Query(KVR_ADMN_GetNodeFileName); };
        services.make_networks = [](HWND owner) { return KVR_ADMN_MakeRoadNetworks(owner); };
        return host::MakeRoadNetworks(hWnd, services);
    });
}

}  // extern "C"
