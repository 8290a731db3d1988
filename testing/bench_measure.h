// What the benchmarks measure besides Google Benchmark's time: a monotonic
// clock, the process's CPU time, its resident memory and its peak, and the reference read of
// the file-loading benchmarks.
#pragma once

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "utility/page_alloc.h"

namespace kvr::test {

// Seconds on the monotonic clock (<chrono> does not build with the code page
// 932 execution character set).
inline double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of CPU time of the whole process, all its threads (a measure less
// swayed than the clock by other processes taking turns on the cores).
inline double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A field of /proc/self/status given in kB ("VmRSS:", "VmHWM:"), in MB; 0 when absent.
inline double StatusMb(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) / 1024.0;
    return 0.0;
}

// Peak resident memory since Start, above what was resident at Start; the
// largest over all Start/Stop pairs.
struct PeakMeter {
    double base = 0;
    double added = 0;
    void Start() {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
        base = StatusMb("VmRSS:");
    }
    void Stop() { added = std::max(added, StatusMb("VmHWM:") - base); }
};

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
