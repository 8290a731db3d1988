// STEP 1 of the optimal site: the site x user time and distance matrices (one
// one-to-all search per site on the default object), kept in the OptSite cache
// folder with the parameter block and the records, and read back instead of
// searching while the network, the search settings, the IC weight and the site
// and user nodes stay the same.
#pragma once

#include <cstdint>
#include <string>

#include "formats/opt_site_files.h"
#include "kvr_types.h"
#include "utility/page_alloc.h"

namespace kvr::anl {

// The matrices and the capacity pass's sort buffer of one run.
struct OptSiteKeyData {
    weq::PageArray<int32_t> time;        // n x m (+ 16 spare cells), row = site
    weq::PageArray<int32_t> dist;
    weq::PageArray<WeqCommonIndex> sort; // m + 2 items
};

// The cache file's path (the folder created when missing); empty when the folder
// cannot be had.
std::string OptSiteCacheFile(const char *name);

// Size of the network's mapcalc.dat (-1 when it cannot be opened) and its
// last-write local time into `time` (zeroed first).
int32_t GetMapCalcFileInfo(SYSTEMTIME *time);

// [ROADFLAG] ICWEIGHT of the network's road-definition file (0 when not set).
int32_t RoadDefIcWeight();

// 1 when the cache matches the block (kind, counts, flags, mapcalc.dat size and
// time, IC weight) and the records' nodes in order, with both matrices read into
// `key`; 0 otherwise (a miss, never an error). Stores the current mapcalc.dat
// size and time and the IC weight into the block first.
int32_t LoadKeyData(OptSiteParam &param, const OptSiteSiteData *sites, const OptSiteUserData *users,
                    OptSiteKeyData &key);

// Writes the five cache files: param.dat removed first and written last, so that
// a save cut anywhere leaves no cache that passes the test. 1, or 0 at the first
// failure.
int32_t SaveKeyData(const OptSiteParam &param, const OptSiteSiteData *sites, const OptSiteUserData *users,
                    const OptSiteKeyData &key);

// STEP 1 on the progress dialog's worker: the buffers, the cache test, else the
// network loaded, one search per site, the network unloaded and the cache saved
// (a failed save is only logged). 1, or 0 with the block's message set.
int32_t MakeKeyData(OptSiteParam &param, const OptSiteSiteData *sites, const OptSiteUserData *users,
                    OptSiteKeyData &key);

}  // namespace kvr::anl
