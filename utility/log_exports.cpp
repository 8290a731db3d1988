// The exported log functions: daily logs by sub-folder, module logs by handle.
#include "WEQ40.h"
#include "platform/text.h"
#include "utility/export_guard.h"
#include "utility/logs.h"

namespace {

// Sub-folder texts are taken into a 260-byte buffer; NULL becomes the empty text, so
// these exports always address a daily log (the company folder itself for "").
struct SubFolder {
    explicit SubFolder(const char *text) {
        plat::CopyCut(buffer, sizeof buffer, text != nullptr ? text : "");
    }
    char buffer[plat::MAX_PATH] = {};
};

}  // namespace

namespace weq {

// Checks the output pointer before any folder work, so a NULL output returns 0 without creating
// the log folder.
int32_t GetLocalLogFile(const char *lpszSubDir, char *lpszPath) {
    if (lpszPath == nullptr) return 0;
    // The SubFolder temporary lives until the end of the full expression, so its buffer stays
    // valid for the whole GetDailyLogFile call.
    return weq::GetDailyLogFile(weq::kLogLocal, SubFolder(lpszSubDir).buffer, lpszPath);
}

// SubFolder never yields NULL, so this always reaches the daily-log eraser and never the module
// log's.
int32_t EraseLocalLog(const char *lpszSubDir) {
    return weq::WeqEraseLogFiles(nullptr, weq::kLogLocal, SubFolder(lpszSubDir).buffer);
}

}  // namespace weq

extern "C" {

int32_t WEQ_SaveLocalLog(const char *lpszSubDir, const char *lpszText, int32_t bTime) {
    // Each export runs its work as a lambda, capturing the arguments by reference, inside
    // weq::Guarded with the export's own name and 0.
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // bTime is passed on as the time-stamp flag: any nonzero value puts the local date and
        // time before the text.
        return weq::WeqWriteLogLine(nullptr, weq::kLogLocal, SubFolder(lpszSubDir).buffer, lpszText,
                                    bTime);
    });
}

int32_t WEQ_SaveCommonLog(const char *lpszSubDir, const char *lpszText, int32_t bTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // kLogCommon is 0, which GetDailyLogFile turns into the common application data folder
        // instead of the local one.
        return weq::WeqWriteLogLine(nullptr, weq::kLogCommon, SubFolder(lpszSubDir).buffer, lpszText,
                                    bTime);
    });
}

int32_t WEQ_SaveLog(HINSTANCE hInstance, const char *lpszText, int32_t bTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // A NULL sub-folder selects the module log of the handle; on that path WeqWriteLogLine
        // never reads the kind.
        return weq::WeqWriteLogLine(hInstance, weq::kLogLocal, nullptr, lpszText, bTime);
    });
}

int32_t WEQ_GetLocalLogFile(const char *lpszSubDir, char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetLocalLogFile(lpszSubDir, lpszPath);
    });
}

int32_t WEQ_GetCommonLogFile(const char *lpszSubDir, char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The same NULL-output check as weq::GetLocalLogFile, done inline here.
        if (lpszPath == nullptr) return 0;
        return weq::GetDailyLogFile(weq::kLogCommon, SubFolder(lpszSubDir).buffer, lpszPath);
    });
}

int32_t WEQ_GetLogFile(HINSTANCE hInstance, char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The result is passed back unchanged, so it is the module-log status word (-1, a join
        // status or attributes), not a plain 1 or 0.
        return weq::WeqGetModuleLogFile(hInstance, lpszPath);
    });
}

int32_t WEQ_ShowLocalLog(const char *lpszSubDir, const char *lpszProgram) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // With a NULL program the log opens in the text editor; otherwise the program text and
        // path are run as one command.
        return weq::WeqShowLogFile(nullptr, weq::kLogLocal, SubFolder(lpszSubDir).buffer, lpszProgram);
    });
}

int32_t WEQ_ShowCommonLog(const char *lpszSubDir, const char *lpszProgram) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqShowLogFile(nullptr, weq::kLogCommon, SubFolder(lpszSubDir).buffer,
                                   lpszProgram);
    });
}

int32_t WEQ_ShowLog(HINSTANCE hInstance, const char *lpszProgram) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqShowLogFile(hInstance, weq::kLogLocal, nullptr, lpszProgram);
    });
}

int32_t WEQ_EraseLocalLog(const char *lpszSubDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Delegates to the weq form so library code and the export share one path.
        return weq::EraseLocalLog(lpszSubDir);
    });
}

int32_t WEQ_EraseCommonLog(const char *lpszSubDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqEraseLogFiles(nullptr, weq::kLogCommon, SubFolder(lpszSubDir).buffer);
    });
}

int32_t WEQ_EraseLog(HINSTANCE hInstance) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // A NULL sub-folder makes the eraser work on the module log of the handle.
        return weq::WeqEraseLogFiles(hInstance, weq::kLogLocal, nullptr);
    });
}

uint64_t WEQ_MemoryLocalLog(const char *lpszSubDir, const char *lpszText) {
    return weq::Guarded(__func__, 0, [&]() -> uint64_t {
        // The value returned is the available-memory figure from the status text, whether or not
        // the line could be written.
        return weq::WeqWriteMemoryLogLine(nullptr, weq::kLogLocal, SubFolder(lpszSubDir).buffer,
                                          lpszText);
    });
}

uint64_t WEQ_MemoryCommonLog(const char *lpszSubDir, const char *lpszText) {
    return weq::Guarded(__func__, 0, [&]() -> uint64_t {
        return weq::WeqWriteMemoryLogLine(nullptr, weq::kLogCommon, SubFolder(lpszSubDir).buffer,
                                          lpszText);
    });
}

uint64_t WEQ_MemoryLog(HINSTANCE hInstance, const char *lpszText) {
    return weq::Guarded(__func__, 0, [&]() -> uint64_t {
        return weq::WeqWriteMemoryLogLine(hInstance, weq::kLogLocal, nullptr, lpszText);
    });
}

}  // extern "C"
