// Starting programs and opening files in their associated programs.
//
// No thread waits for a child. A process handle is waitable and is signalled
// when the process has ended: the waits on it and GetExitCodeProcess reap the
// child without blocking. A child whose handles are all closed before it ends is
// reaped at the next start of a program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace plat {

inline constexpr DWORD ERROR_BAD_FORMAT = 11;
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_NOASSOC = 31;

// The start-up fields the suite sets; the show mode has no effect here.
struct STARTUPINFO {
    DWORD cb;
    DWORD dwFlags;
    uint16_t wShowWindow;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;  // a second waitable handle of the same process; close both
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Starts a program. The command line is split as Windows splits it (see
// SplitCommandLine) into the new program's arguments; the program is
// `application` when given, else the first argument, searched in PATH when it
// holds no '/' or '\'. '\' in the program and folder paths become '/'.
// `environment` is NULL (inherit) or a block of "name=value" strings ending in an
// empty one. Security, handle inheritance and start-up fields are accepted and
// ignored (descriptors are close-on-exec throughout the layer); only
// CREATE_NEW_PROCESS_GROUP of the flags has an effect. FALSE with the last
// error set when the program cannot be started.
BOOL CreateProcess(const char *application, const char *command_line, const void *process_security,
                   const void *thread_security, BOOL inherit_handles, DWORD creation_flags,
                   const void *environment, const char *current_directory,
                   const STARTUPINFO *startup, PROCESS_INFORMATION *info);

// STILL_ACTIVE while the process runs, then its exit status (128 + the signal
// number for a process that a signal ended).
BOOL GetExitCodeProcess(HANDLE process, DWORD *exit_code);

// Starts a command line and does not wait. Above 31 when started; otherwise 0,
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
UINT WinExec(const char *command_line, UINT show);

// Opens a file in the program associated with it, through the opener in place.
// One pair of double quotes around the file name is dropped and '\' becomes '/'.
// Returns a value above 32 when the opener took the request, SE_ERR_NOASSOC
// when it refused it, SE_ERR_FNF for a NULL or empty file.
HINSTANCE ShellExecute(HWND owner, const char *verb, const char *file, const char *parameters,
                       const char *directory, int show);

// The program that opens files: gets the verb (NULL = default), the file, the
// parameters and the folder (either may be NULL) and the show mode; returns
// whether it opened the file. The default runs xdg-open on the file when
// xdg-open is found in PATH and the file exists.
using ShellOpener = std::function<bool(const char *verb, const char *file, const char *parameters,
                                       const char *directory, int show)>;
// Installs an opener for the whole process (tests install a recording stub);
// an empty function restores the default.
void SetShellOpener(ShellOpener opener);

// Splits a command line as Windows does: the first argument ends at the first
// blank or tab outside double quotes, with its quotes dropped; in the others,
// 2n backslashes before a quote give n and the quote delimits, 2n+1 give n and
// a literal quote, "" inside quotes gives a quote, other backslashes are kept.
// The trail byte of a double-byte character is never a backslash.
std::vector<std::string> SplitCommandLine(const char *command_line);

}  // namespace plat
