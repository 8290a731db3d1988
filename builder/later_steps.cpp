#include "builder/later_steps.h"

#include "builder/report.h"

namespace kvr {

// Until their own code lands these steps leave the network as the compile wrote
// it: they change nothing and let the build go on.
int IsPayDataExist(const char *) { return 0; }
int SetLinkICFlag(const char *) { return 1; }

}  // namespace kvr
