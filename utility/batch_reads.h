// Many positioned reads of one file descriptor handed to the kernel together
// through a submission ring (io_uring), one ring per thread made on first use,
// instead of one system call each. Where the kernel offers no ring (too old,
// forbidden by a filter) nothing is read and every read is left undone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace weq {

// One positioned read: `bytes` at `offset` into `to`. `done` is set only when all
// the bytes came in the one transfer; a read left undone (a short read at the end
// of the file, a failure, no ring) is the caller's to read again the usual way,
// so that its outcome is exactly that of a plain read.
struct BatchRead {
    int64_t offset;
    size_t bytes;
    void *to;
    bool done;
};

// Reads all of them; the reads' order of completion is the kernel's.
void ReadBatch(int fd, BatchRead *reads, size_t count);

// For tests: false makes every later ReadBatch leave all reads undone, as where
// the kernel has no ring. Returns the setting before.
bool SetBatchRingsForTest(bool enabled);

}  // namespace weq
