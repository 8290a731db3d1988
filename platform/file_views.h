// Positioned reads of an open regular file served from a read-only shared
// mapping of it (its "view"), without a system call per read.
//
// A descriptor's view is made on its first read here and kept until CloseHandle
// closes the descriptor. Every call asks the kernel for the file's present
// identity and size first: a view of another file (the descriptor number reused)
// is replaced, a view shorter than a grown file is made anew, and a read that
// does not lie wholly within the present size is left to the caller, whose plain
// read then meets the file's end as it would have anyway. So results are those
// of plain reads of the file as it is at the call.
//
// A file cut short between that size check and the copy would make the copy
// touch a page that is gone, which the kernel reports with SIGBUS: such a copy
// is caught (a SIGBUS handler is installed with the first view; a SIGBUS that
// is not a view's goes on to the handler before it or ends the process as it
// would have), the view is dropped and every read of the call is left undone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// One positioned read: `bytes` at `offset` into `to`; `done` when it came from
// the view.
struct ViewRead {
    int64_t offset;
    size_t bytes;
    void *to;
    bool done;
};

// Copies each read lying wholly within the file from the descriptor's view.
// False, every read left undone, when the file has no view: not a regular file,
// not open for reading, empty, the mapping refused, views turned off, or a copy
// that met a page cut away meanwhile.
bool ReadThroughView(int fd, ViewRead *reads, size_t count);

// Forgets the descriptor's view (its mapping goes once no read uses it). Called
// by CloseHandle before the descriptor is closed.
void DropFileView(int fd);

// For tests: false makes ReadThroughView refuse every file. Returns the setting
// before.
bool SetFileViewsForTest(bool enabled);

// For tests: the file size ReadThroughView believes instead of the kernel's
// (-1: the kernel's), to reach pages cut away after the check.
void SetFileViewSizeForTest(int64_t size);

}  // namespace plat
