// What the fuzz targets share: a private folder tree for everything the code
// under test writes (special folders and logs included), a fresh empty folder per
// input, the split of one input into several named files, and the check that
// stops the run when a property fails.
//
// The same target source builds two ways: under libFuzzer (clang, coverage), and
// by the normal compiler behind replay_main.cpp, which feeds it the committed
// corpus as a CTest test.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_folder.h"

// A property that must hold for every input; a failure aborts, which both
// libFuzzer and the replay report as a crash of this input.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace kvr::fuzz {

namespace fs = std::filesystem;

// The folder tree of this process, made on first use and removed at exit. The
// special folders and the temporary folder point into it, so logs and profiles
// of the code under test stay inside.
inline const std::string &Root() {
    static const weq::test::TempFolder folder("kvr_fuzz");
    static weq::test::ScopedEnv environment;
    static const std::string root = [] {
        if (folder.empty()) std::abort();
        const std::pair<const char *, const char *> folders[] = {{"XDG_DATA_HOME", "/local"},
                                                                 {"WEQ_COMMON_APPDATA", "/common"},
                                                                 {"XDG_CONFIG_HOME", "/roaming"},
                                                                 {"HOME", "/home"},
                                                                 {"TMPDIR", "/temp"}};
        for (const auto &[variable, sub] : folders) {
            fs::create_directories(folder.path() + sub);
            environment.Set(variable, folder.path() + sub);
        }
        return folder.path();
    }();
    return root;
}

// An empty folder for one input (the same path each time, emptied first).
inline std::string FreshFolder(const char *name = "run") {
    const std::string folder = Root() + "/" + name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder;
}

inline void WriteFile(const std::string &path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One input as several files: a sequence of chunks, each a byte that picks the
// file (modulo the number of names), a 3-byte little-endian length, then that
// many bytes (fewer when the input ends). Chunks for the same file append.
inline std::vector<std::string> SplitInput(const uint8_t *data, size_t size, size_t files) {
    std::vector<std::string> parts(files);
    size_t at = 0;
    while (at + 4 <= size) {
        const size_t which = data[at] % files;
        size_t length = data[at + 1] | (size_t{data[at + 2]} << 8) | (size_t{data[at + 3]} << 16);
        at += 4;
        length = std::min(length, size - at);
        parts[which].append(reinterpret_cast<const char *>(data + at), length);
        at += length;
    }
    return parts;
}

// The inverse of SplitInput, for writing seeds: every part as one or more chunks.
inline std::string JoinInput(const std::vector<std::string> &parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t at = 0, n = 0; at < parts[i].size(); at += n) {
            n = std::min<size_t>(0xFFFFFF, parts[i].size() - at);
            out.push_back(static_cast<char>(i));
            out.push_back(static_cast<char>(n & 0xFF));
            out.push_back(static_cast<char>((n >> 8) & 0xFF));
            out.push_back(static_cast<char>((n >> 16) & 0xFF));
            out.append(parts[i], at, n);
        }
    }
    return out;
}

}  // namespace kvr::fuzz
