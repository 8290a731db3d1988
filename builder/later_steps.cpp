#include "builder/later_steps.h"

#include "builder/report.h"

namespace kvr {

// Until their own code lands these steps leave the network as the compile wrote
// it: they change nothing and let the build go on.
int IsPayDataExist(const char *) { return 0; }
int SetLinkICFlag(const char *) { return 1; }

// Path One reads source formats that this build does not carry yet.
int RunPathOneMsr(HWND window, const char *) {
    ReportError(window, "Path One (MSR format) is not available in this build.", "Path One Error");
    return 0;
}

}  // namespace kvr
