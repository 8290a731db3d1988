// Opening a log in the text editor or in a program the caller names.
#include <cstring>
#include <string>

#include "WEQ40.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "utility/logs.h"
#include "utility/shell.h"

namespace weq {

int WeqShowLogFile(HINSTANCE module, int kind, const char *sub_folder, const char *program) {
    char path[plat::MAX_PATH] = {};
    if (sub_folder == nullptr)
        WeqGetModuleLogFile(module, path);
    else if (!GetDailyLogFile(kind, sub_folder, path))
        return 0;
    if (program == nullptr) return WEQ_ShowByTextEditor(path);

    // The program text is used as given: a caller that wants a blank before the
    // path ends the program text with one.
    char command[520] = {};
    plat::CopyCut(command, 520, program);
    const size_t used = std::strlen(command);
    plat::CopyCut(command + used, sizeof command - used, path);
    if (!LaunchCommand(command)) {
        plat::MessageBeep(0x10);
        return 0;
    }
    return 1;
}

}  // namespace weq
