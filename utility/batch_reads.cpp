#include "utility/batch_reads.h"

#include <errno.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace weq {
namespace {

// Reads in the ring at once.
constexpr unsigned kRingEntries = 256;
// Waits refused for want of resources before the ring is given up.
constexpr int kMostRetries = 1000;
// One transfer of the ring takes at most this much.
constexpr size_t kMostBytes = size_t{1} << 30;

std::atomic<bool> g_enabled{true};
// Set once the kernel refused a ring outright: no thread asks again.
std::atomic<bool> g_refused{false};

// Left to the plain read: what the ring cannot take in one transfer.
bool Fits(const BatchRead &r) { return r.offset >= 0 && r.bytes > 0 && r.bytes <= kMostBytes; }

unsigned Load(const unsigned *p) { return std::atomic_ref<unsigned>(*const_cast<unsigned *>(p)).load(std::memory_order_acquire); }
void Store(unsigned *p, unsigned v) { std::atomic_ref<unsigned>(*p).store(v, std::memory_order_release); }

// The ring of a thread: its descriptor and the three shared mappings.
class Ring {
public:
    ~Ring() { Drop(); }

    // True when the thread has a working ring (made now when missing).
    bool Ready() {
        // A child process shares the parent's mappings: it makes its own ring.
        if (fd_ >= 0 && pid_ != ::getpid()) Drop();
        if (fd_ >= 0) return true;
        if (failed_ || g_refused.load(std::memory_order_relaxed)) return false;
        if (!Make()) {
            Drop();
            failed_ = true;
            return false;
        }
        return true;
    }

    // Runs the reads; false when the ring broke (it is then dropped), the reads
    // not done being left undone.
    bool Run(int fd, BatchRead *reads, size_t count) {
        size_t next = 0;
        unsigned in_flight = 0;
        int busy = 0;
        while (next < count || in_flight > 0) {
            unsigned tail = *sq_tail_;
            const unsigned head = Load(sq_head_);
            while (next < count && in_flight < kRingEntries && tail - head < sq_entries_) {
                if (!Fits(reads[next])) {
                    ++next;
                    continue;
                }
                const unsigned slot = tail & sq_mask_;
                io_uring_sqe &sqe = sqes_[slot];
                std::memset(&sqe, 0, sizeof sqe);
                sqe.opcode = IORING_OP_READ;
                sqe.fd = fd;
                sqe.off = static_cast<uint64_t>(reads[next].offset);
                sqe.addr = reinterpret_cast<uint64_t>(reads[next].to);
                sqe.len = static_cast<uint32_t>(reads[next].bytes);
                sqe.user_data = next;
                sq_array_[slot] = slot;
                ++tail;
                ++next;
                ++in_flight;
            }
            Store(sq_tail_, tail);
            const unsigned to_submit = tail - Load(sq_head_);
            const long entered = ::syscall(__NR_io_uring_enter, fd_, to_submit, in_flight, IORING_ENTER_GETEVENTS,
                                           nullptr, 0);
            if (entered < 0) {
                // An interrupted wait is taken up again; the kernel short of
                // resources a limited number of times.
                const bool again = errno == EINTR || ((errno == EAGAIN || errno == EBUSY) && ++busy < kMostRetries);
                if (!again) {
                    Drop();
                    return false;
                }
            }
            unsigned cq_head = *cq_head_;
            const unsigned cq_tail = Load(cq_tail_);
            for (; cq_head != cq_tail; ++cq_head) {
                const io_uring_cqe &cqe = cqes_[cq_head & cq_mask_];
                if (cqe.user_data < count)
                    reads[cqe.user_data].done = cqe.res >= 0 && static_cast<size_t>(cqe.res) == reads[cqe.user_data].bytes;
                --in_flight;
            }
            Store(cq_head_, cq_head);
        }
        return true;
    }

private:
    bool Make() {
        io_uring_params params{};
        const long fd = ::syscall(__NR_io_uring_setup, kRingEntries, &params);
        if (fd < 0) {
            if (errno == ENOSYS || errno == EPERM || errno == EACCES) g_refused.store(true, std::memory_order_relaxed);
            return false;
        }
        fd_ = static_cast<int>(fd);
        pid_ = ::getpid();
        sq_bytes_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        cq_bytes_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        const bool single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
        if (single) sq_bytes_ = cq_bytes_ = sq_bytes_ > cq_bytes_ ? sq_bytes_ : cq_bytes_;
        sq_ = ::mmap(nullptr, sq_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQ_RING);
        if (sq_ == MAP_FAILED) return false;
        if (single) {
            cq_ = sq_;
        } else {
            cq_ = ::mmap(nullptr, cq_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_CQ_RING);
            if (cq_ == MAP_FAILED) return false;
        }
        sqes_bytes_ = params.sq_entries * sizeof(io_uring_sqe);
        void *sqes = ::mmap(nullptr, sqes_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQES);
        if (sqes == MAP_FAILED) return false;
        sqes_ = static_cast<io_uring_sqe *>(sqes);
        auto *sq = static_cast<char *>(sq_);
        auto *cq = static_cast<char *>(cq_);
        sq_head_ = reinterpret_cast<unsigned *>(sq + params.sq_off.head);
        sq_tail_ = reinterpret_cast<unsigned *>(sq + params.sq_off.tail);
        sq_mask_ = *reinterpret_cast<unsigned *>(sq + params.sq_off.ring_mask);
        sq_entries_ = params.sq_entries;
        sq_array_ = reinterpret_cast<unsigned *>(sq + params.sq_off.array);
        cq_head_ = reinterpret_cast<unsigned *>(cq + params.cq_off.head);
        cq_tail_ = reinterpret_cast<unsigned *>(cq + params.cq_off.tail);
        cq_mask_ = *reinterpret_cast<unsigned *>(cq + params.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe *>(cq + params.cq_off.cqes);
        // Every read in flight must find room for its completion.
        return params.cq_entries >= kRingEntries;
    }

    // The child of a fork unmaps and closes only its own copies: the parent's
    // ring is untouched.
    void Drop() {
        if (sqes_ != nullptr) ::munmap(sqes_, sqes_bytes_);
        if (cq_ != nullptr && cq_ != MAP_FAILED && cq_ != sq_) ::munmap(cq_, cq_bytes_);
        if (sq_ != nullptr && sq_ != MAP_FAILED) ::munmap(sq_, sq_bytes_);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        sq_ = cq_ = nullptr;
        sqes_ = nullptr;
    }

    int fd_ = -1;
    pid_t pid_ = 0;
    bool failed_ = false;
    void *sq_ = nullptr;
    void *cq_ = nullptr;
    size_t sq_bytes_ = 0, cq_bytes_ = 0, sqes_bytes_ = 0;
    io_uring_sqe *sqes_ = nullptr;
    unsigned *sq_head_ = nullptr, *sq_tail_ = nullptr, *sq_array_ = nullptr;
    unsigned sq_mask_ = 0, sq_entries_ = 0;
    unsigned *cq_head_ = nullptr, *cq_tail_ = nullptr;
    unsigned cq_mask_ = 0;
    io_uring_cqe *cqes_ = nullptr;
};

}  // namespace

void ReadBatch(int fd, BatchRead *reads, size_t count) {
    for (size_t i = 0; i < count; ++i) reads[i].done = false;
    if (fd < 0 || count == 0 || !g_enabled.load(std::memory_order_relaxed)) return;
    thread_local Ring ring;
    if (!ring.Ready()) return;
    if (!ring.Run(fd, reads, count)) {
        // Reads the broken ring may not have finished are read again the plain way.
        for (size_t i = 0; i < count; ++i) reads[i].done = false;
    }
}

bool SetBatchRingsForTest(bool enabled) { return g_enabled.exchange(enabled); }

}  // namespace weq
