// The optimal-site run: settings from Velmoran.ini, the sites and users read from
// MIF/MID point tables, STEP 1 (the key data, analyses/opt_site_keydata.h),
// STEP 2 (analyses/opt_site_combination.h) and the two result MIF/MID pairs,
// under the modal progress dialog.
#pragma once

#include <cstdint>
#include <string>

#include "formats/opt_site_files.h"
#include "kvr_types.h"
#include "utility/page_alloc.h"

namespace kvr::anl {

// Fills the settings of the zeroed block from Velmoran.ini and passes the
// network folder on to the road-network library.
void ReadOptSiteSettings(OptSiteParam &param);

// The sites (or users) of a MIF/MID point table into records; 1, or 0 with the
// block's message set.
int32_t ReadSiteData(OptSiteParam &param, const std::string &mif, weq::PageArray<OptSiteSiteData> *sites);
int32_t ReadUserData(OptSiteParam &param, const std::string &mif, weq::PageArray<OptSiteUserData> *users);

// The progress dialog's job: the whole run over the block given as its buffer.
int32_t CalcOptSiteMain(HWND dialog, void *data, char *buffer);

// The export's body: the batch frame around the job; 1 or 0.
int32_t CalcOptSite(HWND owner);

}  // namespace kvr::anl
