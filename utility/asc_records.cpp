#include "utility/asc_records.h"

#include <climits>
#include <string_view>

#include "platform/file.h"
#include "platform/last_error.h"
#include "WEQ40.h"
#include "utility/export_guard.h"
#include "utility/quoted_records.h"

namespace {

constexpr DWORD kCountPiece = 4096;

bool ValidBuffer(HANDLE file, const char *buffer, int32_t size) {
    if (file == nullptr || file == plat::INVALID_HANDLE_VALUE || buffer == nullptr || size <= 0) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// Reads up to size bytes from the file's position into buffer: Record when
// bytes were read (*got of them, from *start), else what the read came to.
weq::RecordRead ReadFromHere(HANDLE file, char *buffer, int32_t size, int64_t *start, DWORD *got) {
    if (!ValidBuffer(file, buffer, size)) return weq::RecordRead::ReadError;
    if (!plat::SetFilePointerEx(file, 0, start, plat::FILE_CURRENT) ||
        !plat::ReadFile(file, buffer, static_cast<DWORD>(size), got))
        return weq::RecordRead::ReadError;
    return *got == 0 ? weq::RecordRead::EndOfFile : weq::RecordRead::Record;
}

}  // namespace

namespace weq {

RecordRead ReadAscRecord(HANDLE file, char *buffer, int32_t size) {
    int64_t start = 0;
    DWORD got = 0;
    if (const RecordRead read = ReadFromHere(file, buffer, size, &start, &got); read != RecordRead::Record) return read;

    const std::string_view text(buffer, got);
    bool has_breaks = false;
    size_t end = QuoteScan().FindLineEnd(text, 0, &has_breaks);
    if (end < text.size()) {
        if (!plat::SetFilePointerEx(file, start + static_cast<int64_t>(end + LineEndBytes(AfterCr::kAnyByte, text, end)),
                                    nullptr, plat::FILE_BEGIN))
            return RecordRead::ReadError;
    } else if (got == static_cast<DWORD>(size)) {
        return RecordRead::TooLong;
    }
    // Else the last record of a file without a line end: the rest of the file. The
    // short read leaves room for the NUL, so the caller's zeroing is not needed.
    if (has_breaks) end = DropRecordBreaks(buffer, end, DropBreaks::kAllOnceQuoted);
    buffer[end] = '\0';
    return RecordRead::Record;
}

RecordRead ReadAscRecordUnix(HANDLE file, char *buffer, int32_t size) {
    int64_t start = 0;
    DWORD got = 0;
    if (const RecordRead read = ReadFromHere(file, buffer, size, &start, &got); read != RecordRead::Record) return read;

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
    QuoteScan scan;  // carried over the pieces: a quoted stretch may span two
    bool dropped = false;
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
        const std::string_view text(piece, got);
        for (size_t cr = scan.FindLineEnd(text, 0, &dropped); cr < text.size();
             cr = scan.FindLineEnd(text, cr + LineEndBytes(AfterCr::kNothing, text, cr), &dropped)) {
            ++count;
            last_end = size + static_cast<int64_t>(cr);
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
