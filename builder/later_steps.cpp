/*
 * Passes the two toll queries of a network folder straight through to the pay-data library's
 * functions.
 */
#include "builder/later_steps.h"

#include "roadnet/pay_data.h"

namespace kvr {

int IsPayDataExist(const char *network_folder) { return TOLL_IsPayDataExist(network_folder); }
int SetLinkICFlag(const char *network_folder) { return TOLL_SetLinkICFlag(network_folder); }

}  // namespace kvr
