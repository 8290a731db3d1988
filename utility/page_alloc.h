// The page allocator for code inside the suite: every large array is a region of
// whole, zero-filled pages of its own, sized, grown and released by its address
// alone. The WEQ_*Mem exports are shells over these functions.
#pragma once

#include <cstdint>

namespace weq {

// A new zero-filled block of at least `size` bytes; null for 0 or a size the
// address space cannot hold.
void *AllocMem(uint64_t size);
// Releases the block (null is fine and gives 0); 1 when it was released.
int32_t FreeMem(void *block);
// Bytes the block holds (whole pages), 0 for null or an unknown address.
uint64_t MemSize(void *block);
// The block grown to `size` bytes, its contents kept: the same block when it is
// large enough already, null (the old block untouched) when it cannot grow.
void *ReAlloc(void *block, uint64_t size);
// How many of `count` one-page regions could be had at once (all given back).
int32_t CheckMemoryObject(int32_t count);

// A block for a large array that is filled by one read: huge pages are asked for
// when it is big, since touching it page by page costs far more in faults than
// the read itself.
void *AllocLargeBlock(uint64_t size);

// A zero-filled array of whole pages, released when it goes.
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

    bool Allocate(uint64_t count) { return Take(AllocMem(count * sizeof(T)), count); }
    // As Allocate, with huge pages for a big block (see AllocLargeBlock).
    bool AllocateLarge(uint64_t count) { return Take(AllocLargeBlock(count * sizeof(T)), count); }
    // Grows to `count` keeping the contents; false (and unchanged) on failure.
    bool Grow(uint64_t count) {
        void *grown = data_ == nullptr ? AllocMem(count * sizeof(T)) : ReAlloc(data_, count * sizeof(T));
        if (grown == nullptr) return false;
        data_ = static_cast<T *>(grown);
        count_ = count;
        return true;
    }
    void Free() {
        FreeMem(data_);
        data_ = nullptr;
        count_ = 0;
    }
    // Hands the block over to the caller, who frees it with FreeMem.
    T *Release() {
        T *block = data_;
        data_ = nullptr;
        count_ = 0;
        return block;
    }
    T *get() const { return data_; }
    T &operator[](int64_t i) const { return data_[i]; }
    uint64_t size() const { return count_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    bool Take(void *block, uint64_t count) {
        Free();
        data_ = static_cast<T *>(block);
        count_ = data_ ? count : 0;
        return data_ != nullptr;
    }
    T *data_ = nullptr;
    uint64_t count_ = 0;
};

}  // namespace weq
