/*
 * Formats one line per call and hands it to the shared local-log writer under the library's source
 * name. ADMN_SaveLogF formats the text into its own buffer first and passes it through
 * ADMN_SaveLog, so both length cuts apply to it.
 */
#include "roadnet/lib_log.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "utility/logs.h"

namespace kvr {

int32_t ADMN_SaveLog(const LibObject *object, const char *text, const char *caption, uint32_t /*style*/) {
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    char line[1024];
    // The object address goes out in hex; a null caption or text prints as empty instead of being
    // dereferenced.
    std::snprintf(line, sizeof line, "%" PRIXPTR " %04d%02d%02d %02d:%02d:%02d [%s] %s",
                  reinterpret_cast<uintptr_t>(object), now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond, caption ? caption : "", text ? text : "");
    weq::SaveLocalLog(kLogSource, line, 0);
    return 0;
}

int32_t ADMN_SaveLogF(const LibObject *object, const char *caption, const char *format, ...) {
    char text[511];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return ADMN_SaveLog(object, text, caption);
}

}  // namespace kvr
