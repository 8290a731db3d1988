// Starting a program and waiting for it.
#include <string>

#include "WEQ40.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "utility/export_guard.h"

namespace {

// A new process group with the default error mode, no inherited handles.
constexpr DWORD kCreationFlags = plat::CREATE_DEFAULT_ERROR_MODE | plat::CREATE_NEW_PROCESS_GROUP;

// Starts the program and waits up to wait_ms for it (INFINITE: no limit). The
// program keeps running when the wait runs out. 1 when it was started, else 0.
int32_t StartAndWait(const char *program, const char *command_line, const char *folder, int show,
                     DWORD wait_ms) {
    plat::STARTUPINFO startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = plat::STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<uint16_t>(show);
    plat::PROCESS_INFORMATION info{};
    if (!plat::CreateProcess(program, command_line, nullptr, nullptr, 0, kCreationFlags, nullptr,
                             folder, &startup, &info))
        return 0;
    plat::WaitForSingleObject(info.hProcess, wait_ms);
    plat::CloseHandle(info.hThread);
    plat::CloseHandle(info.hProcess);
    return 1;
}

}  // namespace

extern "C" {

int32_t WEQ_ExecAndWait(const char *lpszProgram) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszProgram == nullptr || lpszProgram[0] == '\0') return 0;
        // The program's own folder; a path without a folder part is taken whole, which
        // names no folder, so the start fails.
        const std::string program = lpszProgram;
        const size_t separator = plat::FindLastSeparator(program);
        const std::string folder = separator == 0                   ? std::string(1, '/')
                                   : separator == std::string::npos ? program
                                                                    : program.substr(0, separator);
        return StartAndWait(lpszProgram, nullptr, folder.c_str(), plat::SW_HIDE, plat::INFINITE);
    });
}

int32_t WEQ_Execute(const char *lpszProgram, const char *lpszCommandLine,
                    const char *lpszCurrentDir, int32_t nShow, int32_t nWait) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszProgram == nullptr || lpszProgram[0] == '\0') return 0;
        const DWORD wait_ms = nWait < 0 ? plat::INFINITE : static_cast<DWORD>(nWait);
        return StartAndWait(lpszProgram, lpszCommandLine, lpszCurrentDir, nShow, wait_ms);
    });
}

}  // extern "C"
