// The host's file, folder and current-directory exports: thin shells over the
// toolkit's choosers owned by the foreground window. Caller buffers hold 260
// bytes; a copy into them is cut to 259 bytes and a NUL.
#include <cstring>
#include <string>

#include "KVRDIS40.h"
#include "hostapi/host_state.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/export_guard.h"
#include "utility/file_dialogs.h"
#include "utility/folders.h"
#include "utility/opening_dialog.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace kvr::host {
namespace {

constexpr size_t kBuffer = 260;
constexpr size_t kDirBuffer = 256;
constexpr int32_t kDriveC = 3;

// All files, workspaces, MapInfo tables, CSV files, text files; ';' separates.
constexpr char kFileFilter[] =
    "全てのﾌｧｲﾙ(*.*);*.*;ﾜｰｸｽﾍﾟｰｽ(*.wor);*.wor;MapInfoﾃｰﾌﾞﾙ(*.tab);*.tab;CSVﾌｧｲﾙ(*.csv);*.csv;"
    "ﾃｷｽﾄﾌｧｲﾙ(*.txt);*.txt;";

// A missing argument is refused with a line in the Velmoran log: 0.
int32_t Refuse(const char *export_name, const char *what) {
    LogLine(std::string(export_name) + ": no " + what + " was given");
    return 0;
}

}  // namespace
}  // namespace kvr::host

using kvr::host::Refuse;

extern "C" {

int32_t QOB_SetDirectoryEx(const char *lpszTitle, char *lpszFolder, char *lpszResult) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszFolder == nullptr) return Refuse("QOB_SetDirectoryEx", "folder");
        if (lpszResult == nullptr) return Refuse("QOB_SetDirectoryEx", "result buffer");
        if (!weq::WeqSelectDirDialog(plat::GetForegroundWindow(), lpszTitle, lpszFolder)) {
            lpszResult[0] = '\0';
            return 0;
        }
        weq::CopyCut(lpszResult, kvr::host::kBuffer, lpszFolder);
        return 1;
    });
}

int32_t QOB_FileDlg(const char *lpszTitle, const char *lpszFolder, const char *lpszFileName,
                    const char *lpszDefPattern, char *lpszResult) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszResult == nullptr) return Refuse("QOB_FileDlg", "result buffer");
        // An empty folder starts at the bare file name, never at the root.
        char path[kvr::host::kBuffer] = {};
        weq::CombinePathFile(path, lpszFolder != nullptr ? lpszFolder : "", lpszFileName != nullptr ? lpszFileName : "");
        if (!weq::SelectFileName(plat::GetForegroundWindow(), lpszTitle, path, kvr::host::kFileFilter, lpszDefPattern,
                                 "&OK")) {
            lpszResult[0] = '\0';
            return 0;
        }
        weq::CopyCut(lpszResult, kvr::host::kBuffer, path);
        return 1;
    });
}

int32_t QOB_SelectFileName(const char *lpszTitle, char *lpszPath, const char *lpszFilterList,
                           const char *lpszDefPattern, const char *lpszOkCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszPath == nullptr) return Refuse("QOB_SelectFileName", "path");
        char path[kvr::host::kBuffer] = {};
        weq::CopyCut(path, sizeof path, lpszPath);
        if (!weq::SelectFileName(plat::GetForegroundWindow(), lpszTitle, path, lpszFilterList, lpszDefPattern,
                                 lpszOkCaption))
            return 0;
        weq::CopyCut(lpszPath, kvr::host::kBuffer, path);
        return 1;
    });
}

int32_t QOB_DirectoryExists(const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszPath == nullptr) return Refuse("QOB_DirectoryExists", "path");
        return weq::IsDirExist(lpszPath) ? 1 : 0;
    });
}

int32_t QOB_ChDir(const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszPath == nullptr) return Refuse("QOB_ChDir", "path");
        return plat::SetCurrentDirectory(lpszPath) ? 1 : 0;
    });
}

// Only drive C: stands for the process's current folder; no other drive can be
// made current, and the buffer is then left as it was.
int32_t QOB_GetDir(int32_t nDrive, char *lpszBuffer) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszBuffer == nullptr) return Refuse("QOB_GetDir", "buffer");
        if (nDrive != kvr::host::kDriveC) return 1;
        char folder[plat::MAX_PATH + 1] = {};
        const DWORD n = plat::GetCurrentDirectory(sizeof folder, folder);
        if (n > 0 && n < kvr::host::kDirBuffer) std::memcpy(lpszBuffer, folder, n + 1);
        return 1;
    });
}

int32_t QOB_WaitTime(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        plat::MessageBeep(plat::MB_ICONHAND);
        plat::MessageBox(plat::GetForegroundWindow(), "QOB_WaitTimeは現在サポートされていません！", "残念ですなぁ",
                         plat::MB_ICONHAND);
        return 0;
    });
}

// This library carries no opening window: the toolkit's call returns at once.
int32_t QOB_KVROpeningDlg(const char *lpszProduct, const char *lpszVersion, const char *, const char *,
                          const char *, const char *lpszBitmapFile, int32_t nTime) {
    return weq::Guarded(__func__, 1, [&]() -> int32_t {
        weq::OpeningDialog(lpszProduct, lpszVersion, lpszBitmapFile, nTime);
        return 1;
    });
}

}  // extern "C"
