// File and memory plumbing of the builder's steps: whole-record reads and writes,
// page blocks, record counts, and the clamp of numbers into a record field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kvr_types.h"

namespace kvr {

// An open file, closed when it goes.
class File {
public:
    enum Mode { kRead, kReadWrite, kCreate };
    File() = default;
    File(const std::string &path, Mode mode) { Open(path, mode); }
    ~File() { Close(); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    bool Open(const std::string &path, Mode mode);
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    HANDLE Handle() const { return handle_; }

    // Bytes read (a short count at the end of the file).
    size_t Read(void *buffer, size_t bytes);
    bool ReadRecord(void *record, size_t size) { return Read(record, size) == size; }
    bool Write(const void *data, size_t bytes);
    bool Seek(int64_t offset);
    bool SeekEnd();
    // Rewrites `size` bytes at record number `at` of records of `size` bytes.
    bool WriteAt(int64_t at, const void *record, size_t size);

private:
    HANDLE handle_ = nullptr;
};

// Record count of a file (size / record size, partial record ignored); 0 when it
// cannot be opened.
int64_t FileRecordCount(const std::string &path, size_t record_size);

// Creates the file anew and writes the bytes in one transfer. False on any failure.
bool WriteWholeFile(const std::string &path, const void *data, uint64_t bytes);

// A zero-filled block of whole pages from the toolkit's allocator.
template <class T>
class PageArray {
public:
    PageArray() = default;
    explicit PageArray(uint64_t count) { Allocate(count); }
    ~PageArray() { Free(); }
    PageArray(const PageArray &) = delete;
    PageArray &operator=(const PageArray &) = delete;
    PageArray(PageArray &&other) noexcept : data_(other.data_), count_(other.count_) {
        other.data_ = nullptr;
        other.count_ = 0;
    }
    PageArray &operator=(PageArray &&other) noexcept {
        if (this != &other) {
            Free();
            data_ = other.data_;
            count_ = other.count_;
            other.data_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }

    bool Allocate(uint64_t count) {
        Free();
        data_ = static_cast<T *>(AllocPages(count * sizeof(T)));
        count_ = data_ ? count : 0;
        return data_ != nullptr;
    }
    // Grows to `count` keeping the contents; false (and unchanged) on failure.
    bool Grow(uint64_t count) {
        T *grown = static_cast<T *>(ReAllocPages(data_, count * sizeof(T)));
        if (grown == nullptr) return false;
        data_ = grown;
        count_ = count;
        return true;
    }
    void Free() {
        FreePages(data_);
        data_ = nullptr;
        count_ = 0;
    }
    T *get() const { return data_; }
    T &operator[](int64_t i) const { return data_[i]; }
    uint64_t size() const { return count_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    static void *AllocPages(uint64_t bytes);
    static void *ReAllocPages(void *block, uint64_t bytes);
    static void FreePages(void *block);
    T *data_ = nullptr;
    uint64_t count_ = 0;
};

void *AllocPageBlock(uint64_t bytes);
void *ReAllocPageBlock(void *block, uint64_t bytes);
void FreePageBlock(void *block);
template <class T>
void *PageArray<T>::AllocPages(uint64_t bytes) { return AllocPageBlock(bytes); }
template <class T>
void *PageArray<T>::ReAllocPages(void *block, uint64_t bytes) { return ReAllocPageBlock(block, bytes); }
template <class T>
void PageArray<T>::FreePages(void *block) { FreePageBlock(block); }

// A number stored into a record field of `max` at most (and 0 at least): held at
// the bounds instead of wrapping, with a warning naming the file, the row and the
// field when it had to be held.
uint32_t ClampToField(int64_t value, uint32_t max, const char *file, int64_t row, const char *field);
inline uint16_t ClampToUint16(int64_t value, const char *file, int64_t row, const char *field) {
    return static_cast<uint16_t>(ClampToField(value, 0xFFFF, file, row, field));
}

}  // namespace kvr
