// The builder's log, error reports and progress: the services every step uses.
// A build is either silent (no dialog, no boxes, on the caller's thread) or runs
// under the progress dialog; the silent flag is process-wide for this library.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace kvr {

inline constexpr char kBuilderLogFolder[] = "KvrLib";
inline constexpr uint32_t kStyleStop = 0x10;            // stop icon
inline constexpr uint32_t kStyleTaskModalStop = 0x2010;  // task-modal, stop icon
inline constexpr uint32_t kStyleTaskModal = 0x2000;

bool IsSilent();
void SetSilent(bool silent);

// One line into today's local log of KvrLib, time-stamped unless asked otherwise.
void LogLine(const char *text, bool time_stamp = true);
void LogFormat(bool time_stamp, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Logs "[text][caption]"; unless silent shows a box (task-modal when the owner is
// missing or not a window) and returns its answer. Silent: 1.
int ReportError(HWND owner, const char *text, const char *caption, uint32_t style = kStyleTaskModalStop);

// The dialog's text. Silent: 1 at once. Otherwise 0 once Cancel was pressed.
int SetProgressText(const char *text);

// A step's progress text, also written to the log; 0 when cancelled.
int StepText(const char *text);

// The bar. Silent: nothing, true. Otherwise false once Cancel was pressed.
bool ProgressMark(float position);

}  // namespace kvr
