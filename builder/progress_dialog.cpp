/*
 * Holds the dialog call table in force. By default it is the toolkit's functions, and a test can
 * swap in its own, with nullptr restoring the default.
 */
#include "builder/progress_dialog.h"

#include "utility/progress.h"
#include "utility/window_services.h"

namespace kvr {
namespace {

const DialogCalls kToolkitDialog = {weq::OpenModal, weq::ProgressMessage, weq::ProcessBar, weq::EnableAssociatedWindows};
const DialogCalls *g_calls = &kToolkitDialog;

}  // namespace

const DialogCalls &Dialog() { return *g_calls; }

void SetDialogCallsForTest(const DialogCalls *calls) { g_calls = calls ? calls : &kToolkitDialog; }

}  // namespace kvr
