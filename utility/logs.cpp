// Daily and module log files: their paths and the line writer.
#include "utility/logs.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "WEQ40.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "platform/module.h"
#include "platform/text.h"
#include "utility/file_io.h"
#include "utility/log_mutex.h"
#include "utility/known_folders.h"
#include "utility/paths.h"

namespace weq {
namespace {

constexpr size_t kStampSize = 128;

void FormatStamp(char (&stamp)[kStampSize]) {
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d:%02d:%02d.%03d ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

// The module's file name with ".log" in place of the extension of its file part
// (appended when the file part has none, so the log never lands in a parent folder).
void ModuleLogPath(HINSTANCE module, char *out) {
    char name[plat::MAX_PATH] = {};
    if (plat::GetModuleFileName(module, name, sizeof name) == 0) name[0] = '\0';
    name[plat::MAX_PATH - 1] = '\0';
    std::string path = name;
    const size_t separator = plat::FindLastSeparator(path);
    const size_t file_start = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= file_start && !path.empty()) path.resize(dot);
    if (path.empty()) {
        out[0] = '\0';
        return;
    }
    path += ".log";
    plat::CopyCut(out, plat::MAX_PATH, path);
}

}  // namespace

int GetDailyLogFile(int kind, const char *sub_folder, char *out) {
    char folder[plat::MAX_PATH] = {};
    const int special = kind != 0 ? kFolderLocalAppData : kFolderCommonAppData;
    if (!GetKvrSpecialFolder(special, sub_folder, folder, 1)) return 0;
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    char path[plat::MAX_PATH] = {};
    if (weq::CombinePathFile(path, folder, name) != 0) return 0;
    if (out != nullptr) std::memcpy(out, path, sizeof path);
    return 1;
}

int32_t WeqGetModuleLogFile(HINSTANCE module, char *out) {
    if (out == nullptr) return -1;
    char path[plat::MAX_PATH] = {};
    ModuleLogPath(module, path);
    std::memcpy(out, path, sizeof path);
    if (path[0] == '\0') return -1;

    std::string tested = path;  // the log, or its folder when the log is missing
    DWORD attributes = plat::GetFileAttributes(path);
    if (attributes == plat::INVALID_FILE_ATTRIBUTES) {
        const size_t separator = plat::FindLastSeparator(path);
        tested.resize(separator == std::string::npos ? 0 : separator);
        attributes = tested.empty() ? plat::INVALID_FILE_ATTRIBUTES
                                    : plat::GetFileAttributes(tested.c_str());
        if (attributes == plat::INVALID_FILE_ATTRIBUTES) return -1;
    }
    // Folders carry no read-only attribute here, so a place the process may not
    // write to (a library installed for all users) counts as read-only as well.
    std::string native;
    const bool read_only = (attributes & plat::FILE_ATTRIBUTE_READONLY) != 0 ||
                           !plat::ResolvePath(tested.c_str(), &native) ||
                           access(native.c_str(), W_OK) != 0;
    if (!read_only) return static_cast<int32_t>(attributes);

    // A read-only place: the log goes to the temporary folder under the same name.
    const size_t separator = plat::FindLastSeparator(path);
    const char *file_part = separator == std::string::npos ? path : path + separator + 1;
    char temp[plat::MAX_PATH] = {};
    plat::GetTempPath(sizeof temp, temp);
    return weq::CombinePathFile(out, temp, file_part);
}

int WeqWriteLogLine(HINSTANCE module, int kind, const char *sub_folder, const char *text,
                    int time_stamp) {
    LogMutexHold hold;
    char path[plat::MAX_PATH] = {};
    if (sub_folder != nullptr) {
        if (!GetDailyLogFile(kind, sub_folder, path)) return 0;
    } else {
        WeqGetModuleLogFile(module, path);
    }
    const HANDLE file = plat::CreateFile(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0,
                                         plat::OPEN_ALWAYS, plat::FILE_ATTRIBUTE_NORMAL);
    if (file == plat::INVALID_HANDLE_VALUE) return 0;
    int written = 0;
    // Without the move to the end the line would overwrite the log's first bytes.
    if (plat::SetFilePointerEx(file, 0, nullptr, plat::FILE_END)) {
        written = 1;
        if (time_stamp) {
            char stamp[kStampSize];
            FormatStamp(stamp);
            if (!WriteAll(file, stamp, std::strlen(stamp))) written = 0;
        }
        if (text == nullptr) text = "";
        if (!WriteAll(file, text, std::strlen(text))) written = 0;
        if (!WriteAll(file, "\r\n", 2)) written = 0;
    }
    plat::CloseHandle(file);
    return written;
}

int WeqWriteLogLine(HINSTANCE module, int kind, const char *sub_folder, const char *text) {
    return WeqWriteLogLine(module, kind, sub_folder, text, 1);
}

uint64_t WeqWriteMemoryLogLine(HINSTANCE module, int kind, const char *sub_folder,
                               const char *text) {
    char status[128] = {};
    const uint64_t available = WEQ_CreateMemoryStatusString(status, sizeof status);
    std::string joined;
    if (text != nullptr && text[0] != '\0') joined = std::string(text) + " ";
    joined += status;
    char line[2048];
    plat::CopyCut(line, sizeof line, joined);
    WeqWriteLogLine(module, kind, sub_folder, line, 1);
    return available;
}

int SaveLocalLog(const char *sub_folder, const char *text, int time_stamp) {
    return WEQ_SaveLocalLog(sub_folder, text, time_stamp);
}

int SaveLocalLog(const char *sub_folder, const char *text) {
    return WEQ_SaveLocalLog(sub_folder, text, 1);
}

}  // namespace weq
