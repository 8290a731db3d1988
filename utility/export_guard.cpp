#include "utility/export_guard.h"

#include <cstdio>

#include "utility/logs.h"
#include "utility/module_instance.h"

namespace weq {

void LogEscapedException(const char *export_name, const char *what) noexcept {
    try {
        char line[512];
        std::snprintf(line, sizeof line, "Exception in %s: %s", export_name ? export_name : "?", what ? what : "");
        WeqWriteLogLine(GetModuleInstance(), kLogLocal, nullptr, line, 1);
    } catch (...) {
        // The log is the last resort: nothing more can be said.
    }
}

}  // namespace weq
