// The error reports of the network builder and of the right-turn test on a
// library object: a line in the daily log of KvrLib and, unless the process is
// silent, a message box. The silent flag is process-wide for each library that
// carries this component.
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

}  // namespace kvr
