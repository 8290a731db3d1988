// Text records of the suite's input files. A record ends at the first CR outside
// double quotes (the byte after the CR, the LF of a CR LF pair, goes with it);
// CR and LF inside quotes are dropped from the record. The exported readers
// answer 0 both at the end of the file and for a record longer than the buffer;
// importers read through weq::ReadAscRecord so that an over-long line is not
// mistaken for the end of their input.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace weq {

enum class RecordRead {
    Record,     // a NUL-terminated record is in the buffer
    EndOfFile,  // nothing was left to read
    TooLong,    // the buffer filled up before the record ended; the file
                // position is after the bytes read
    ReadError,  // bad arguments, or the handle could not be read or positioned
};

RecordRead ReadAscRecord(HANDLE file, char *buffer, int32_t size);
// Records ended by LF alone, without quote handling; a CR before the LF stays.
RecordRead ReadAscRecordUnix(HANDLE file, char *buffer, int32_t size);

// Records of the file as ReadAscRecord reads them (a last line without its CR
// counts); -1 when it cannot be read.
int32_t CountAscRecord(const char *lpszFileName);

}  // namespace weq
