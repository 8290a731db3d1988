// The progress dialog as the builder calls it. Everything goes through one table
// of calls so that tests can stand in for the dialog (and press Cancel at a chosen
// report) and so that the builder links while the toolkit's dialog is not there.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace kvr {

struct DialogCalls {
    int32_t (*open_modal)(HWND owner, const char *caption, int32_t cancel_button, WeqModalCallBack job,
                          void *data, char *buffer);
    int32_t (*message)(const char *text);     // 0 once Cancel was pressed
    int32_t (*process_bar)(float position);   // 0 once Cancel was pressed
    int32_t (*enable_windows)(HWND owner, int32_t enable);
};

// The calls in force: the toolkit's dialog, or the ones a test set.
const DialogCalls &Dialog();

// Replaces the calls (nullptr restores the toolkit's). Not for concurrent use.
void SetDialogCallsForTest(const DialogCalls *calls);

}  // namespace kvr
