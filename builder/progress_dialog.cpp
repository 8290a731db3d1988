#include "builder/progress_dialog.h"

#include "builder/report.h"

namespace kvr {
namespace {

// The toolkit's modal progress dialog is not in this code base yet. Until it is,
// a dialog run fails as a dialog that cannot be created (-1) and says why in the
// log; silent builds need no dialog. Switch these four to WEQ_OpenModal,
// WEQ_Message, WEQ_ProcessBar and WEQ_EnableAssociatedWindows once they exist.
int32_t NoModal(HWND, const char *, int32_t, WeqModalCallBack, void *, char *) {
    LogLine("The progress dialog is not available: run the build with [SYSTEM] SILENTMODE=1.");
    return -1;
}
int32_t NoMessage(const char *) { return 1; }
int32_t NoBar(float) { return 1; }
int32_t NoEnable(HWND, int32_t) { return 1; }

const DialogCalls kToolkitDialog = {NoModal, NoMessage, NoBar, NoEnable};
const DialogCalls *g_calls = &kToolkitDialog;

}  // namespace

const DialogCalls &Dialog() { return *g_calls; }

void SetDialogCallsForTest(const DialogCalls *calls) { g_calls = calls ? calls : &kToolkitDialog; }

}  // namespace kvr
