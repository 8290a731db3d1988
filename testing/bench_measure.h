// The reference read of the file-loading benchmarks: a whole file read with one
// read into a page block of its size, taken the way the library takes its blocks.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "utility/page_alloc.h"

namespace kvr::test {

// The block holding the whole file (free it with weq::FreeMem), or null when it
// could not be taken, opened or read. *size receives the file's size.
inline void *ReadWholeIntoBlock(const std::string &path, uint64_t *size) {
    std::error_code error;
    *size = std::filesystem::file_size(path, error);
    if (error) return nullptr;
    void *block = weq::AllocLargeBlock(*size);
    const int fd = ::open(path.c_str(), O_RDONLY);
    const bool read = block != nullptr && fd >= 0 && ::read(fd, block, *size) == static_cast<ssize_t>(*size);
    if (fd >= 0) ::close(fd);
    if (read) return block;
    weq::FreeMem(block);
    return nullptr;
}

}  // namespace kvr::test
