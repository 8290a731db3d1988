// Whole-file reads and writes of network files for the rule steps, with their reports.
#pragma once

#include <cstdint>
#include <string>

#include "builder/work_io.h"

namespace kvr {

// Reads a network file whole (its size + 64 bytes of room) for the rule steps and
// reports "Can't open %s !", "Can't allocate memory for %s !" or "Can't read %s !"
// ("Memory Error" or "File Error"); a file shorter than `min_bytes` counts as not read.
bool LoadRuleInput(HWND owner, const std::string &path, uint64_t min_bytes, WholeFile *out);

// Creates the file anew and writes the bytes, with the rule steps' reports.
// `written_note`: the mapcalc.dat form of the write failure, with the sizes.
bool SaveRuleOutput(HWND owner, const std::string &path, const void *data, uint64_t bytes, bool written_note);

}  // namespace kvr
