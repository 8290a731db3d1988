#include "utility/asc_records.h"

#include <climits>

#include "platform/file.h"
#include "platform/last_error.h"
#include "WEQ40.h"
#include "utility/export_guard.h"

namespace {

constexpr DWORD kCountPiece = 4096;

bool ValidBuffer(HANDLE file, const char *buffer, int32_t size) {
    if (file == nullptr || file == plat::INVALID_HANDLE_VALUE || buffer == nullptr || size <= 0) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Drops every CR and LF of the record in place and ends it with a NUL.
void RemoveLineBreaks(char *record, int64_t length) {
    int64_t kept = 0;
    for (int64_t i = 0; i < length; ++i) {
        if (record[i] != '\r' && record[i] != '\n') record[kept++] = record[i];
    }
    record[kept] = '\0';
}

}  // namespace

namespace weq {

RecordRead ReadAscRecord(HANDLE file, char *buffer, int32_t size) {
    if (!ValidBuffer(file, buffer, size)) return RecordRead::ReadError;
    int64_t start = 0;
    DWORD got = 0;
    if (!plat::SetFilePointerEx(file, 0, &start, plat::FILE_CURRENT) ||
        !plat::ReadFile(file, buffer, static_cast<DWORD>(size), &got))
        return RecordRead::ReadError;
    if (got == 0) return RecordRead::EndOfFile;

    bool quoted = false;
    bool has_breaks = false;
    int64_t end = -1;
    for (DWORD i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            if (c == '\r' || c == '\n') has_breaks = true;
        } else if (c == '\r') {
            end = i;
            break;
        }
    }

    if (end >= 0) {
        // The byte after the CR is taken as its LF without being looked at.
        if (!plat::SetFilePointerEx(file, start + end + 2, nullptr, plat::FILE_BEGIN))
            return RecordRead::ReadError;
    } else if (got < static_cast<DWORD>(size)) {
        // The last record of a file without a line end: the rest of the file. The
        // short read leaves room for the NUL, so the caller's zeroing is not needed.
        end = got;
    } else {
        return RecordRead::TooLong;
    }
    buffer[end] = '\0';
    if (has_breaks) RemoveLineBreaks(buffer, end);
    return RecordRead::Record;
}

RecordRead ReadAscRecordUnix(HANDLE file, char *buffer, int32_t size) {
    if (!ValidBuffer(file, buffer, size)) return RecordRead::ReadError;
    int64_t start = 0;
    DWORD got = 0;
    if (!plat::SetFilePointerEx(file, 0, &start, plat::FILE_CURRENT) ||
        !plat::ReadFile(file, buffer, static_cast<DWORD>(size), &got))
        return RecordRead::ReadError;
    if (got == 0) return RecordRead::EndOfFile;

    for (DWORD i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
            buffer[i] = '\0';
            if (!plat::SetFilePointerEx(file, start + i + 1, nullptr, plat::FILE_BEGIN))
                return RecordRead::ReadError;
            return RecordRead::Record;
        }
    }
    if (got == static_cast<DWORD>(size)) return RecordRead::TooLong;
    buffer[got] = '\0';
    return RecordRead::Record;
}

}  // namespace weq

extern "C" KVR_API int32_t WEQ_ReadAscRecord(HANDLE hFile, char *lpszBuffer, int32_t nSize) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::ReadAscRecord(hFile, lpszBuffer, nSize) == weq::RecordRead::Record ? 1 : 0;
    });
}

extern "C" KVR_API int32_t WEQ_ReadAscRecordUnix(HANDLE hFile, char *lpszBuffer, int32_t nSize) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::ReadAscRecordUnix(hFile, lpszBuffer, nSize) == weq::RecordRead::Record ? 1 : 0;
    });
}

namespace weq {

int32_t CountAscRecord(const char *lpszFileName) {
    if (lpszFileName == nullptr || lpszFileName[0] == '\0') {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return -1;
    }
    // Read and write sharing: a file that another program is still writing can be counted.
    HANDLE file = plat::CreateFile(lpszFileName, plat::GENERIC_READ,
                                   plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE,
                                   plat::OPEN_EXISTING, 0);
    if (file == plat::INVALID_HANDLE_VALUE) return -1;

    char piece[kCountPiece];
    bool quoted = false;
    int64_t count = 0;
    int64_t size = 0;
    int64_t last_end = -1;
    for (;;) {
        DWORD got = 0;
        if (!plat::ReadFile(file, piece, kCountPiece, &got)) {
            plat::CloseHandle(file);
            return -1;
        }
        if (got == 0) break;
        for (DWORD i = 0; i < got; ++i) {
            if (piece[i] == '"') {
                quoted = !quoted;
            } else if (!quoted && piece[i] == '\r') {
                ++count;
                last_end = size + i;
            }
        }
        size += got;
    }
    plat::CloseHandle(file);

    if (count == 0) return size > 0 ? 1 : 0;
    // A last line without a line end is decided on the whole file, not on the bytes
    // of the piece that holds the last CR, so a CR near a piece boundary does not
    // hide it (the reader returns that line as a record).
    if (size > last_end + 2) ++count;
    if (count > INT32_MAX) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return -1;
    }
    return static_cast<int32_t>(count);
}

}  // namespace weq

extern "C" KVR_API int32_t WEQ_CountAscRecord(const char *lpszFileName) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return weq::CountAscRecord(lpszFileName); });
}
