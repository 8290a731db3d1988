/*
 * Builds, caches and reloads the site-by-user time and distance matrices. MakeKeyData allocates
 * the buffers and first tries LoadKeyData, which writes the current mapcalc.dat size and time and
 * the IC weight into the block, then compares the block and the site and user node codes with the
 * cache. On a hit it reads both matrices and stops. On a miss it loads the road network, runs one
 * full-route search per site, fills that site's row, unloads the network and calls SaveKeyData.
 * All cache files live in the folder that OptSiteCacheFile resolves, and param.dat alone decides
 * whether the cache is used.
 */
#include "analyses/opt_site_keydata.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KVRLIB40.h"
#include "analyses/batch_frame.h"
#include "formats/network_files.h"
#include "hostapi/host_state.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/known_folders.h"
#include "utility/paths.h"
#include "utility/progress.h"

namespace kvr::anl {
namespace {

// A searched cost at or above this value counts as unreached; it is compared unsigned, so negative
// costs count too.
constexpr int32_t kUnreached = 0x40000000;
constexpr uint64_t kSpareCells = 16;  // 64 spare bytes behind each matrix

// Reads the file whole into `out` when it holds exactly `bytes` bytes.
bool ReadExactly(const char *name, void *out, uint64_t bytes) {
    const std::string path = OptSiteCacheFile(name);
    if (path.empty() || weq::FileSize(path) != static_cast<int64_t>(bytes)) return false;
    return bytes == 0 || weq::ReadFileAt(path.c_str(), 0, out, static_cast<size_t>(bytes));
}

bool WriteCache(const char *name, const void *data, uint64_t bytes) {
    const std::string path = OptSiteCacheFile(name);
    return !path.empty() && weq::ReplaceFileAtomically(path, data, bytes);
}

void LogLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 600-byte buffer; vsnprintf cuts longer text short.
void LogLine(const char *format, ...) {
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::LogLine(text);
}

}  // namespace

// Any failure gives an empty string, and ReadExactly and WriteCache treat that as failure.
std::string OptSiteCacheFile(const char *name) {
    char folder[260] = {};
    if (weq::GetKvrSpecialFolder(weq::kFolderLocalAppData, "Velmoran\\OptSite", folder, 1) != 1 || folder[0] == '\0')
        return {};
    char path[260] = {};
    if (weq::CombinePathFile(path, folder, name) != 0) return {};
    return path;
}

int32_t GetMapCalcFileInfo(SYSTEMTIME *time) {
    std::memset(time, 0, sizeof *time);
    char folder[260] = {};
    if (KVR_ADMN_GetWorkDir(folder) == 0 || folder[0] == '\0') return -1;
    char path[260] = {};
    if (weq::CombinePathFile(path, folder, kMapCalcFile) != 0) return -1;
    const int64_t size = weq::FileSize(path);
    if (size < 0) return -1;
    weq::GetLastWriteLocalTime(path, time);
    // Clamped so that a mapcalc.dat over 2 GB still gives a stable value to compare.
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t RoadDefIcWeight() {
    char path[260] = {};
    if (KVR_ADMN_GetRoadDefFileName(path) != 0 || path[0] == '\0') return 0;
    return static_cast<int32_t>(plat::GetPrivateProfileInt("ROADFLAG", "ICWEIGHT", 0, path));
}

int32_t LoadKeyData(OptSiteParam &param, const OptSiteSiteData *sites, const OptSiteUserData *users,
                    OptSiteKeyData &key) {
    // These are stored before the comparison, so on a miss the block that SaveKeyData later writes
    // carries the fresh values.
    param.nMapCalcSize = GetMapCalcFileInfo(&param.mapCalcTime);
    param.nIcWeight = RoadDefIcWeight();
    OptSiteParam stored;
    std::memset(&stored, 0, sizeof stored);
    // param.dat must be exactly one block long; a truncated file, such as one of 671 bytes, is a
    // miss.
    if (!ReadExactly(kOptSiteParamFile, &stored, sizeof stored)) return 0;
    // SYSTEMTIME is compared bytewise, so even a change of milliseconds makes a miss.
    if (stored.kind != kOptSiteKind || stored.nNumSiteData != param.nNumSiteData ||
        stored.nNumUserData != param.nNumUserData || stored.nNotCalcHighway != param.nNotCalcHighway ||
        stored.nCalcByTime != param.nCalcByTime || stored.nMapCalcSize != param.nMapCalcSize ||
        std::memcmp(&stored.mapCalcTime, &param.mapCalcTime, sizeof stored.mapCalcTime) != 0 ||
        stored.nIcWeight != param.nIcWeight)
        return 0;
    const auto n = static_cast<uint64_t>(param.nNumSiteData), m = static_cast<uint64_t>(param.nNumUserData);
    {
        // Nodes are compared position by position, so swapping two users misses even though the
        // set is the same; each scope frees its copy before the matrices are read.
        weq::PageArray<OptSiteSiteData> old_sites(n);
        if (!old_sites || !ReadExactly(kOptSiteSiteFile, old_sites.get(), n * sizeof(OptSiteSiteData))) return 0;
        for (uint64_t s = 0; s < n; ++s)
            if (old_sites[s].dRealNodeCode != sites[s].dRealNodeCode) return 0;
    }
    {
        weq::PageArray<OptSiteUserData> old_users(m);
        if (!old_users || !ReadExactly(kOptSiteUserFile, old_users.get(), m * sizeof(OptSiteUserData))) return 0;
        for (uint64_t u = 0; u < m; ++u)
            if (old_users[u].dRealNodeCode != users[u].dRealNodeCode) return 0;
    }
    // Reads into the caller's buffers, which need at least n*m cells; each file must hold exactly
    // n*m 4-byte cells.
    return ReadExactly(kOptSiteTimeFile, key.time.get(), n * m * 4) && ReadExactly(kOptSiteDistFile, key.dist.get(), n * m * 4)
               ? 1
               : 0;
}

int32_t SaveKeyData(const OptSiteParam &param, const OptSiteSiteData *sites, const OptSiteUserData *users,
                    const OptSiteKeyData &key) {
    const std::string param_path = OptSiteCacheFile(kOptSiteParamFile);
    if (param_path.empty()) return 0;
    // Without param.dat no cache passes the test, whatever the other files hold.
    if (weq::FileSize(param_path) >= 0 && !plat::DeleteFile(param_path.c_str())) return 0;
    const auto n = static_cast<uint64_t>(param.nNumSiteData), m = static_cast<uint64_t>(param.nNumUserData);
    // The five slot fields are zeroed only in the written copy; param is left unchanged, and
    // LoadKeyData never compares these fields.
    OptSiteParam image = param;
    image.lpSiteSlot = image.lpUserSlot = image.lpTimeSlot = image.lpDistSlot = image.lpSortSlot = 0;
    // The && chain stops at the first failed write, so param.dat, written last, stays absent.
    return WriteCache(kOptSiteSiteFile, sites, n * sizeof(OptSiteSiteData)) &&
                   WriteCache(kOptSiteUserFile, users, m * sizeof(OptSiteUserData)) &&
                   WriteCache(kOptSiteTimeFile, key.time.get(), n * m * 4) &&
                   WriteCache(kOptSiteDistFile, key.dist.get(), n * m * 4) &&
                   WriteCache(kOptSiteParamFile, &image, sizeof image)
               ? 1
               : 0;
}

int32_t MakeKeyData(OptSiteParam &param, const OptSiteSiteData *sites, const OptSiteUserData *users,
                    OptSiteKeyData &key) {
    const int32_t n = param.nNumSiteData, m = param.nNumUserData;
    const uint64_t cells = static_cast<uint64_t>(n) * static_cast<uint64_t>(m);
    // For example, 30000 sites by 20000 users gives 600,000,000 cells, or 2,400,000,000 bytes:
    // 2288.8 mb, which is over INT32_MAX and so refused before any allocation.
    const double mb = static_cast<double>(cells * 4) / 1024.0 / 1024.0;
    // The cache files are sized by signed 32-bit counts.
    if (cells * 4 > static_cast<uint64_t>(INT32_MAX) || !key.time.Allocate(cells + kSpareCells) ||
        !key.dist.Allocate(cells + kSpareCells) || !key.sort.Allocate(static_cast<uint64_t>(m) + 2)) {
        // All three buffers are freed on any failure, including one that succeeded before another
        // failed.
        key.time.Free();
        key.dist.Free();
        key.sort.Free();
        analyses::SetBatchMessage(param.szMessage, "Can't allocate the memory for the key buffer ! size=%.1lfmb × 2", mb);
        return 0;
    }
    LogLine("OptSite : nNumSiteData=%d, nNumUserData=%d, MemorySize=%.1lfmb × 2", n, m, mb);
    // A hit returns without ever loading the network.
    if (LoadKeyData(param, sites, users, key) == 1) return 1;

    weq::ProgressMessage("Loading Road Networks...");
    weq::ProcessBar(0.0f);
    host::ClearNetworkFlags();
    const int32_t loaded = KVR_DDIJ_LoadRoadNetworksEx(host::LoadFlags(host::MemorySetting(), false));
    // Every exit after the load goes through this, which unloads the network and clears the flags
    // again.
    auto unload = [] {
        KVR_DDIJ_UnloadRoadNetworksEx();
        host::ClearNetworkFlags();
    };
    if (loaded == 0) {
        unload();
        analyses::SetBatchMessage(param.szMessage, "Can't load the road networks.");
        return 0;
    }
    // The users' internal numbers once: the same nodes the code getters would find.
    std::vector<int32_t> internal(static_cast<size_t>(m));
    // Looked up once instead of once per site; a negative code leaves that user's cells at -1 in
    // every row.
    for (int32_t u = 0; u < m; ++u) internal[u] = KVR_DDIJ_GetInternalNodeCode(users[u].dRealNodeCode);
    const uint32_t flags = param.nNotCalcHighway != 0 ? 0x01u : 0u;
    // Only the value 1 searches by time; any other value searches by distance.
    const bool by_time = param.nCalcByTime == 1;
    for (int32_t s = 0; s < n; ++s) {
        char text[100];
        std::snprintf(text, sizeof text, "STEP 1 : calculating Route...\r\n%d / %d", s + 1, n);
        const bool go_on = weq::ProgressMessage(text) != 0;
        // A cancel from either the message or the bar stops before any save, so the earlier cache
        // files stay as they were.
        if (!go_on || weq::ProcessBar(static_cast<float>(s) / static_cast<float>(n)) == 0) {
            unload();
            analyses::SetBatchMessage(param.szMessage, "Terminated by user");
            return 0;
        }
        // Row s starts at s*m, computed in 64 bits.
        int32_t *times = key.time.get() + static_cast<uint64_t>(s) * m;
        int32_t *dists = key.dist.get() + static_cast<uint64_t>(s) * m;
        const double code = sites[s].dRealNodeCode;
        const int32_t found = by_time ? KVR_DDIJ_CalcFullRoute(code, flags) : KVR_DDIJ_CalcFullRouteDist(code, flags);
        for (int32_t u = 0; u < m; ++u) {
            times[u] = dists[u] = -1;
            if (found == 0 || internal[u] < 0) continue;
            const int32_t t = KVR_DDIJ_GetCalcDSecTimeInt(internal[u]);
            const int32_t d = KVR_DDIJ_GetCalcDistanceInt(internal[u]);
            // Only the searched cost is tested; when it passes, both values are kept.
            if (static_cast<uint32_t>(by_time ? t : d) >= static_cast<uint32_t>(kUnreached)) continue;
            times[u] = t;
            dists[u] = d;
        }
    }
    unload();
    // The result still stands, and because param.dat is missing, the next run misses and searches
    // again.
    if (SaveKeyData(param, sites, users, key) == 0) host::LogLine("OPTSITE_SUB_SaveKeyData returns FALSE");
    return 1;
}

}  // namespace kvr::anl
