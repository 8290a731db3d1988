// Log writers that every library's code calls directly, over its own static copy of
// the toolkit. Daily logs live in <application data>/Quenlor,Inc./<sub-folder>/
// YYYYMMDD.log; the module log sits beside the module (".log" for its extension).
// Every writer in every process serialises on the named mutex WeqLogRightMutexName,
// waiting at most one second for it and then writing all the same.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace weq {

inline constexpr char kLogMutexName[] = "WeqLogRightMutexName";
inline constexpr DWORD kLogMutexWaitMs = 1000;
inline constexpr char kSignatureLine[] = "### WEQ_SIGNATURE ###\r\n";
inline constexpr int kLogLocal = 1;   // any nonzero kind is the local log
inline constexpr int kLogCommon = 0;

// Appends [stamp] text CR LF to today's daily log of the kind and sub-folder, or with
// a NULL sub-folder to the module log of the handle. 1 when the line was written
// whole, else 0 (folder not to be had, file held by another writer, write failed).
int WeqWriteLogLine(HINSTANCE module, int kind, const char *sub_folder, const char *text,
                    int time_stamp);
// The form of the host and polygon libraries: always time-stamped.
int WeqWriteLogLine(HINSTANCE module, int kind, const char *sub_folder, const char *text);

// Deletes the daily logs of the kind and sub-folder dated more than 31 days back and
// writes a summary line; with a NULL sub-folder deletes the module log and starts a
// new one. Daily logs: 0 when the log folder cannot be had, else 1. Module log: 1.
int WeqEraseLogFiles(HINSTANCE module, int kind, const char *sub_folder);

// Module log path of the handle (0 = host program) into out (260 bytes). -1 when
// neither the log nor its folder exists; the join status when the path was moved to
// the temporary folder (read-only place); else the attribute word of the log or of
// its folder.
int32_t WeqGetModuleLogFile(HINSTANCE module, char *out);

// Opens the log in the text editor, or with program text runs "<program><path>".
int WeqShowLogFile(HINSTANCE module, int kind, const char *sub_folder, const char *program);

// Writes "<text> <memory status>" time-stamped; returns the available virtual bytes
// that the status reports.
uint64_t WeqWriteMemoryLogLine(HINSTANCE module, int kind, const char *sub_folder,
                               const char *text);

// Today's daily log path of the kind (creating its folder) into out (260 bytes);
// 1, or 0 with out untouched when the folder cannot be had.
int GetDailyLogFile(int kind, const char *sub_folder, char *out);

// Library-specific forms of the exported writers.
int SaveLocalLog(const char *sub_folder, const char *text, int time_stamp);
int SaveLocalLog(const char *sub_folder, const char *text);  // always time-stamped
int EraseLocalLog(const char *sub_folder);
int EraseLocalLog();  // the host library's: its own sub-folder Velmoran

// Today's local log path of the sub-folder into out (260 bytes); 1, or 0.
int32_t GetLocalLogFile(const char *lpszSubDir, char *lpszPath);

}  // namespace weq
