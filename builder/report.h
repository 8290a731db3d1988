// The builder's log, error reports and progress: the services every step uses.
// A build is either silent (no dialog, no boxes, on the caller's thread) or runs
// under the progress dialog; the silent flag is process-wide for this library.
#pragma once

#include "roadnet/error_report.h"

namespace kvr {

// The dialog's text. Silent: 1 at once. Otherwise 0 once Cancel was pressed.
int SetProgressText(const char *text);

// A step's progress text, also written to the log; 0 when cancelled.
int StepText(const char *text);

// The bar. Silent: nothing, true. Otherwise false once Cancel was pressed.
bool ProgressMark(float position);

}  // namespace kvr
