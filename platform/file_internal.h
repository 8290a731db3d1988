// Pieces of the file service that the listing and profile services share.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/file.h"

namespace plat {

// The last error for a failed call on native; ENOENT becomes "path not found"
// when the folder itself is missing.
DWORD ErrorForErrno(int err, const std::string &native);
// Opens an already resolved native path as CreateFile does.
HANDLE OpenNative(const std::string &native, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// Writes count bytes, subject to the write fault hook; false with the last error set.
bool WriteAll(int fd, const void *buffer, size_t count, size_t *done);
// The creation, access and write times of a statx result.
void FileTimesOf(const struct statx &sx, FILETIME *creation, FILETIME *access, FILETIME *write);

}  // namespace plat
