// Building parameter blocks from the text parameter files and writing them in
// the binary form that the conversion object loads.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win_types.h"
#include "utility/datum_records.h"

namespace weq {

inline constexpr int32_t kBlock1HeaderLines = 2;
inline constexpr int32_t kBlock2HeaderLines = 16;
inline constexpr int32_t kParamLineBytes = 512;  // a text record and its NUL
inline constexpr size_t kLongestOutputName = 519;

// Field item (0-based) of a text record: fields are split at runs of spaces, so a
// record that starts with a space has an empty first field; one leading and one
// trailing double quote of the field are dropped. False when there is no such field.
bool WeqGetBlankField(const char *record, int32_t item, std::string_view *field);

// The coarse inverse table of sorted fine records into coarse (room for count
// records): every fine record's cell corner is moved by its shift, the negated
// shift is filed under the code that the moved corner falls in, and the records
// of one second-level cell are averaged into one, keyed by the second-level code.
// Returns the number of coarse records.
int32_t WeqBuildInverseTable(const WeqParamRecord *fine, int32_t count, WeqParamRecord *coarse);

// Loads a text parameter file (header_lines to skip, then "code dB dL" records)
// into a new block. False, with a log line naming the caller (who) and the
// record, when the file cannot be read, holds no records, or any record is bad.
bool WeqLoadParamText(const char *path, int32_t header_lines, int32_t version, const char *who,
                      WeqParamBlock *block);

// Header, fine records, coarse records, 20 bytes a record. False on a failed write.
bool WeqWriteParamBlock(HANDLE file, const WeqParamBlock &block);

}  // namespace weq
