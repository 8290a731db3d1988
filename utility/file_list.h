// The C++ forms of file_list.cpp's exports for code inside the suite.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

// Free bytes of the disk that holds the path.
double GetDiskFreeSpace(const char *lpszPath);

}  // namespace weq
