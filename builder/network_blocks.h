// Whole-file reads of network and work files into page blocks, for the steps that
// change a network file in memory and write it back whole.
#pragma once

#include <cstdint>
#include <string>

#include "builder/work_io.h"

namespace kvr {

// Size of a file in bytes; 0 when it is missing or cannot be measured.
uint64_t FileBytes(const std::string &path);

enum class ReadResult { kOk, kOpenFailed, kShort };

// Reads the first `bytes` bytes of the file into `out`; kShort when the file holds fewer.
ReadResult ReadFileStart(const std::string &path, void *out, uint64_t bytes);

// A file read whole into a zero-filled page block of its size plus `extra` bytes.
struct WholeFile {
    PageArray<uint8_t> block;
    uint64_t bytes = 0;  // the size read
    template <class T>
    T *As() const { return reinterpret_cast<T *>(block.get()); }
};

enum class WholeResult { kOk, kOpenFailed, kAllocFailed, kReadFailed };
WholeResult ReadWholeFile(const std::string &path, uint64_t extra, WholeFile *out);

// A file of a network folder (joined as the toolkit joins paths).
std::string FolderFile(const std::string &folder, const char *name);

// Reads a network file whole (its size + 64 bytes of room) for the rule steps and
// reports "Can't open %s !", "Can't allocate memory for %s !" or "Can't read %s !"
// ("Memory Error" or "File Error"); a file shorter than `min_bytes` counts as not read.
bool LoadRuleInput(HWND owner, const std::string &path, uint64_t min_bytes, WholeFile *out);

// Creates the file anew and writes the bytes, with the rule steps' reports.
// `written_note`: the mapcalc.dat form of the write failure, with the sizes.
bool SaveRuleOutput(HWND owner, const std::string &path, const void *data, uint64_t bytes, bool written_note);

}  // namespace kvr
