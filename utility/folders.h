// The C++ forms of folders.cpp's exports for code inside the suite.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

// 1 when the path names an existing folder.
int32_t IsDirExist(const char *lpszPath);

}  // namespace weq
