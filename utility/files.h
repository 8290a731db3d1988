// File services of the toolkit for code inside the suite: sizes as 64-bit values
// (the exports carry 32-bit ones) and the diagnostic log of the big-file writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace weq {

inline constexpr uint32_t kFileChunk = 0x800000;  // 8 MiB per write or append step
inline constexpr char kToolsLogFolder[] = "TOOLS\\WEQ";

// Writes the buffer at the file's position in chunks of kFileChunk. A chunk that
// gets nothing through is tried once more after a pause; every problem is a line
// of WeqWriteBigFileLog. False on failure.
bool WriteBigFile(HANDLE file, const void *data, uint32_t size);

// A line of WEQ_WriteBigFile into today's common log of TOOLS\WEQ, time-stamped;
// when that log has grown beyond 64 KiB the old logs of the folder are erased first.
void WeqWriteBigFileLog(const char *text);

// The folder that WEQ_GetDiskFreeSpace asks about for a path: the path cut at its
// first ':' and then given ":\" within 3 bytes ("D:\x" -> "D:", "" -> ":\", no ':'
// and 2 or more characters -> unchanged). out holds 260 bytes.
void DiskFreeSpaceFolder(const char *path, char *out);

// 1 when the file can be opened for shared reading.
int32_t IsFileExist(const char *lpszFileName);

// The file's last write time as local time into *lpTime; 1 on success, 0 when the
// file is not found or lpTime is NULL.
int32_t GetLastWriteLocalTime(const char *lpszFileName, SYSTEMTIME *lpTime);

}  // namespace weq
