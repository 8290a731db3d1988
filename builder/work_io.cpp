#include "builder/work_io.h"

#include <algorithm>
#include <cinttypes>

#include "WEQ40.h"
#include "builder/report.h"
#include "platform/file.h"
#include "utility/files.h"

namespace kvr {

bool File::Open(const std::string &path, Mode mode) {
    Close();
    HANDLE h = plat::INVALID_HANDLE_VALUE;
    switch (mode) {
    case kRead:
        h = plat::CreateFile(path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                             plat::FILE_FLAG_SEQUENTIAL_SCAN);
        break;
    case kReadWrite:
        h = plat::CreateFile(path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_EXISTING, 0);
        break;
    case kCreate:
        h = plat::CreateFile(path.c_str(), plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
        break;
    }
    handle_ = h == plat::INVALID_HANDLE_VALUE ? nullptr : h;
    return handle_ != nullptr;
}

void File::Close() {
    if (handle_) plat::CloseHandle(handle_);
    handle_ = nullptr;
}

size_t File::Read(void *buffer, size_t bytes) {
    size_t got = 0;
    auto *out = static_cast<char *>(buffer);
    while (got < bytes) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes - got, 1u << 30));
        DWORD done = 0;
        if (!plat::ReadFile(handle_, out + got, chunk, &done) || done == 0) break;
        got += done;
    }
    return got;
}

bool File::Write(const void *data, size_t bytes) {
    const auto *in = static_cast<const char *>(data);
    while (bytes > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes, 1u << 30));
        DWORD done = 0;
        if (!plat::WriteFile(handle_, in, chunk, &done) || done != chunk) return false;
        in += chunk;
        bytes -= chunk;
    }
    return true;
}

bool File::Seek(int64_t offset) { return plat::SetFilePointerEx(handle_, offset, nullptr, plat::FILE_BEGIN); }

bool File::SeekEnd() { return plat::SetFilePointerEx(handle_, 0, nullptr, plat::FILE_END); }

bool File::WriteAt(int64_t at, const void *record, size_t size) {
    int64_t back = 0;
    if (!plat::SetFilePointerEx(handle_, 0, &back, plat::FILE_CURRENT)) return false;
    bool ok = Seek(at * static_cast<int64_t>(size)) && Write(record, size);
    return ok && Seek(back);
}

int64_t FileRecordCount(const std::string &path, size_t record_size) {
    uint64_t size = 0;
    if (!weq::GetFileSize64(path.c_str(), &size)) return 0;
    return static_cast<int64_t>(size / record_size);
}

bool WriteWholeFile(const std::string &path, const void *data, uint64_t bytes) {
    File file(path, File::kCreate);
    if (!file.IsOpen()) return false;
    const auto *in = static_cast<const char *>(data);
    // The toolkit's writer takes 32-bit sizes; files past that go in slices.
    constexpr uint64_t kSlice = 1u << 30;
    while (bytes > 0) {
        uint32_t n = static_cast<uint32_t>(std::min(bytes, kSlice));
        if (!WEQ_WriteBigFile(file.Handle(), in, n)) return false;
        in += n;
        bytes -= n;
    }
    return true;
}

void *AllocPageBlock(uint64_t bytes) { return bytes == 0 ? nullptr : WEQ_AllocMem(bytes); }
void *ReAllocPageBlock(void *block, uint64_t bytes) {
    return block == nullptr ? AllocPageBlock(bytes) : WEQ_ReAlloc(block, bytes);
}
void FreePageBlock(void *block) {
    if (block) WEQ_FreeMem(block);
}

uint32_t ClampToField(int64_t value, uint32_t max, const char *file, int64_t row, const char *field) {
    if (value >= 0 && value <= static_cast<int64_t>(max)) return static_cast<uint32_t>(value);
    uint32_t held = value < 0 ? 0 : max;
    LogFormat(true, "Warning: %s of %s row %" PRId64 " is %" PRId64 ", out of range; stored as %u",
              field ? field : "value", file ? file : "", row, value, held);
    return held;
}

}  // namespace kvr
