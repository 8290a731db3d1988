/*
 * Sends the builder's error text to the daily local log in the KvrLib folder and, unless the
 * process-wide silent flag is set, also to a message box. LogFormat formats into a fixed 2048-byte
 * buffer and hands the line to LogLine. ReportError always logs first, so a silent process still
 * keeps the record.
 */
#include "roadnet/error_report.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/logs.h"
#include "utility/module_instance.h"

namespace kvr {
namespace {

// Process-wide for this copy of the component: each library that carries it
// keeps its own.
bool g_silent = false;

}  // namespace

bool IsSilent() { return g_silent; }
void SetSilent(bool silent) { g_silent = silent; }

void LogLine(const char *text, bool time_stamp) {
    // A null text is written as an empty line.
    weq::WeqWriteLogLine(weq::GetModuleInstance(), weq::kLogLocal, kBuilderLogFolder, text ? text : "",
                         time_stamp ? 1 : 0);
}

void LogFormat(bool time_stamp, const char *format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    // Output longer than 2047 characters is cut off by vsnprintf, which keeps the buffer
    // NUL-terminated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogLine(line, time_stamp);
}

int ReportError(HWND owner, const char *text, const char *caption, uint32_t style) {
    LogFormat(true, "[%s][%s]", text ? text : "", caption ? caption : "");
    if (g_silent) return 1;
    if (owner == nullptr || !plat::IsWindow(owner)) style |= kStyleTaskModal;
    return plat::MessageBox(owner, text, caption, style);
}

}  // namespace kvr
