#include "builder/progress_dialog.h"

#include "WEQ40.h"

namespace kvr {
namespace {

const DialogCalls kToolkitDialog = {WEQ_OpenModal, WEQ_Message, WEQ_ProcessBar, WEQ_EnableAssociatedWindows};
const DialogCalls *g_calls = &kToolkitDialog;

}  // namespace

const DialogCalls &Dialog() { return *g_calls; }

void SetDialogCallsForTest(const DialogCalls *calls) { g_calls = calls ? calls : &kToolkitDialog; }

}  // namespace kvr
