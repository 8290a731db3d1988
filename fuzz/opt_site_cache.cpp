// Fuzz target: the optimal site's cache files (param.dat, site.dat, user.dat,
// time.dat, dist.dat from one input) tested against a run of 2 sites and 3
// users. The test never reads beyond the matrices, never changes the run's
// counts, and takes the cache only when every file has its exact size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/opt_site_keydata.h"
#include "formats/opt_site_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    Root();  // the cache lives under the special folders, which must point into this process's tree
    const std::vector<std::string> parts = SplitInput(data + 1, size - 1, 5);
    const char *names[] = {kvr::kOptSiteParamFile, kvr::kOptSiteSiteFile, kvr::kOptSiteUserFile, kvr::kOptSiteTimeFile,
                           kvr::kOptSiteDistFile};
    for (size_t i = 0; i < 5; ++i) {
        std::string path = kvr::anl::OptSiteCacheFile(names[i]);
        FUZZ_CHECK(!path.empty());
        for (char &c : path)  // the sub-folder is named with '\', which the file layer maps
            if (c == '\\') c = '/';
        WriteFile(path, parts[i]);
    }
    kvr::OptSiteParam param;
    std::memset(&param, 0, sizeof param);
    param.kind = kvr::kOptSiteKind;
    param.nNumSiteData = 2;
    param.nNumUserData = 3;
    param.nCalcByTime = data[0] & 1;
    kvr::OptSiteSiteData sites[2] = {};
    kvr::OptSiteUserData users[3] = {};
    for (int s = 0; s < 2; ++s) sites[s].dRealNodeCode = 13e12 + 1 + s;
    for (int u = 0; u < 3; ++u) users[u].dRealNodeCode = 13e12 + 10 + u;
    kvr::anl::OptSiteKeyData key;
    FUZZ_CHECK(key.time.Allocate(6) && key.dist.Allocate(6));
    const int32_t hit = kvr::anl::LoadKeyData(param, sites, users, key);
    FUZZ_CHECK(param.kind == kvr::kOptSiteKind && param.nNumSiteData == 2 && param.nNumUserData == 3);
    if (hit == 1) {
        FUZZ_CHECK(parts[0].size() == sizeof(kvr::OptSiteParam));
        FUZZ_CHECK(parts[1].size() == 2 * sizeof(kvr::OptSiteSiteData) && parts[2].size() == 3 * sizeof(kvr::OptSiteUserData));
        FUZZ_CHECK(parts[3].size() == 24 && parts[4].size() == 24);
        FUZZ_CHECK(std::memcmp(key.time.get(), parts[3].data(), 24) == 0 && std::memcmp(key.dist.get(), parts[4].data(), 24) == 0);
    }
    return 0;
}
