// The builder's steps' names for the file layer, and the clamp of numbers into a
// record field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kvr_types.h"
#include "utility/file_io.h"

namespace kvr {

// The builder's steps work through the suite's file layer.
using weq::File;
using weq::FileRecordCount;
using weq::PageArray;
using weq::ReadWholeFile;
using weq::WholeFile;
using weq::WholeResult;
using weq::WriteWholeFile;

// A number stored into a record field of `max` at most (and 0 at least): held at
// the bounds instead of wrapping, with a warning naming the file, the row and the
// field when it had to be held.
uint32_t ClampToField(int64_t value, uint32_t max, const char *file, int64_t row, const char *field);
inline uint16_t ClampToUint16(int64_t value, const char *file, int64_t row, const char *field) {
    return static_cast<uint16_t>(ClampToField(value, 0xFFFF, file, row, field));
}

}  // namespace kvr
