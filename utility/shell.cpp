// Programs that the file associations of the class registry name for an extension,
// and opening files with them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "WEQ40.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "utility/export_guard.h"
#include "utility/logs.h"
#include "utility/paths.h"
#include "utility/shell.h"

namespace {

constexpr char kLaunchFailed[] = "Can't launch the executable file.";
constexpr char kLaunchLogFolder[] = "TOOLS\\WEQ";
constexpr char kSystemRoot[] = "%SystemRoot%";
constexpr size_t kSystemRootLength = sizeof kSystemRoot - 1;  // 12

HKEY OpenClassKey(const char *key_name) {
    HKEY key = nullptr;
    if (plat::RegOpenKeyEx(plat::HKEY_CLASSES_ROOT, key_name, 0, plat::KEY_READ, &key) !=
        plat::ERROR_SUCCESS)
        return nullptr;
    return key;
}

// The key's default value into out (260 bytes, ended), then closes the key.
bool ReadDefaultValue(HKEY key, char *out) {
    char value[plat::MAX_PATH + 1] = {};
    DWORD size = plat::MAX_PATH - 1;
    const bool ok = plat::RegQueryValueEx(key, nullptr, nullptr, nullptr,
                                          reinterpret_cast<uint8_t *>(value), &size) ==
                    plat::ERROR_SUCCESS;
    plat::RegCloseKey(key);
    if (ok) std::memcpy(out, value, plat::MAX_PATH);
    return ok;
}

// The command up to its first blank outside double quotes (quotes kept).
std::string ProgramPart(const char *command) {
    bool quoted = false;
    size_t i = 0;
    for (; command[i] != '\0'; ++i) {
        if (command[i] == '"') quoted = !quoted;
        else if (command[i] == ' ' && !quoted) break;
    }
    return std::string(command, i);
}

// The folder that stands for the system root: $WEQ_WINDOWS_DIR, else "/".
void WindowsFolder(char (&out)[plat::MAX_PATH]) {
    const char *folder = std::getenv("WEQ_WINDOWS_DIR");
    plat::CopyCut(out, sizeof out, folder != nullptr && folder[0] != '\0' ? folder : "/");
}

// "%SystemRoot%<rest>" becomes the platform's Windows folder joined with the rest.
std::string ResolveSystemRoot(const std::string &program) {
    if (program.size() < kSystemRootLength ||
        strncasecmp(program.c_str(), kSystemRoot, kSystemRootLength) != 0)
        return program;
    char windows[plat::MAX_PATH] = {};
    WindowsFolder(windows);
    char joined[plat::MAX_PATH] = {};
    weq::CombinePathFile(joined, windows, program.c_str() + kSystemRootLength);
    return joined;
}

// The extension of a file name: from its last '.', which may not be the first byte.
std::string ExtensionOf(const char *file_name) {
    for (size_t i = std::strlen(file_name); i-- > 1;)
        if (file_name[i] == '.') return file_name + i;
    return {};
}

std::string Quoted(const char *file_name) { return std::string("\"") + file_name + "\""; }

bool Launch(const std::string &command) { return weq::LaunchCommand(command.c_str()); }

void LogLaunchFailure() {
    weq::WeqWriteLogLine(nullptr, weq::kLogLocal, kLaunchLogFolder, kLaunchFailed, 1);
}

// Opens the file through the shell with the default verb, shown without activation.
int32_t ShellOpen(const char *file_name) {
    const std::string file = Quoted(file_name);
    const intptr_t result = reinterpret_cast<intptr_t>(plat::ShellExecute(
        nullptr, nullptr, file.c_str(), nullptr, nullptr, plat::SW_SHOWNOACTIVATE));
    return result > 32 ? 1 : 0;
}

// Opens the file with the program of the extension's association, or through the
// shell when there is none. The Windows folder form of the program is resolved only
// when asked; a failed launch is logged only when asked.
int32_t ShowWithAssociation(const char *file_name, const char *extension, bool resolve_root,
                            bool log_failure) {
    char command[plat::MAX_PATH] = {};
    if (!WEQ_GetExecutableFileName(extension, command)) return ShellOpen(file_name);
    std::string program = ProgramPart(command);
    if (resolve_root) program = ResolveSystemRoot(program);
    if (Launch(program + " " + Quoted(file_name))) return 1;
    if (log_failure) LogLaunchFailure();
    return 0;
}

}  // namespace

namespace weq {

bool LaunchCommand(const char *command_line) {
    return plat::WinExec(command_line, plat::SW_SHOWNORMAL) >= 32;
}

}  // namespace weq

extern "C" {

int32_t WEQ_GetExecutableFileName(const char *lpszExt, char *lpszExecutable) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszExt == nullptr || lpszExecutable == nullptr) return 0;
        char key_name[plat::MAX_PATH] = {};
        std::snprintf(key_name, sizeof key_name, "%s%s", lpszExt[0] == '.' ? "" : ".", lpszExt);

        // An unregistered extension leaves the class empty, which names no command key.
        char class_name[plat::MAX_PATH] = {};
        HKEY key = OpenClassKey(key_name);
        if (key != nullptr && !ReadDefaultValue(key, class_name)) return 0;
        if (class_name[0] == '\0') return 0;

        char command_key[2 * plat::MAX_PATH] = {};
        std::snprintf(command_key, sizeof command_key, "%s\\shell\\Open\\command", class_name);
        key = OpenClassKey(command_key);
        if (key == nullptr) {
            std::snprintf(command_key, sizeof command_key, "%s\\shell\\Read\\command", class_name);
            key = OpenClassKey(command_key);
        }
        if (key == nullptr) return 0;
        char command[plat::MAX_PATH] = {};
        if (!ReadDefaultValue(key, command)) return 0;
        std::memcpy(lpszExecutable, command, sizeof command);
        return 1;
    });
}

int32_t WEQ_GetTextEditor(char *lpszEditor) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszEditor == nullptr) return 0;
        std::memset(lpszEditor, 0, 4);
        char command[plat::MAX_PATH] = {};
        if (!WEQ_GetExecutableFileName(".TXT", command)) return 0;
        const std::string program = ResolveSystemRoot(ProgramPart(command));
        std::snprintf(lpszEditor, plat::MAX_PATH, "%s", program.c_str());
        return 1;
    });
}

int32_t WEQ_ShowByTextEditor(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszFileName == nullptr) return 0;
        char editor[plat::MAX_PATH] = {};
        if (!WEQ_GetTextEditor(editor)) std::strcpy(editor, "notepad.exe");
        if (Launch(std::string(editor) + " " + Quoted(lpszFileName))) return 1;
        LogLaunchFailure();
        return 0;
    });
}

int32_t WEQ_ShowFile(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszFileName == nullptr) return 0;
        return ShowWithAssociation(lpszFileName, ExtensionOf(lpszFileName).c_str(), true, true);
    });
}

int32_t WEQ_ShowPdf(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszFileName == nullptr) return 0;
        return ShowWithAssociation(lpszFileName, ".PDF", false, false);
    });
}

}  // extern "C"
