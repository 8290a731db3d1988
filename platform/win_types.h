// Basic types of the platform layer. The C-visible ones come from the public
// kvr_types.h so that exported signatures and internal code agree.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>

#include "kvr_types.h"

#if defined(__FAST_MATH__)
#error "fast-math breaks the code and rounding arithmetic of this suite"
#endif

static_assert(sizeof(BOOL) == 4 && sizeof(DWORD) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(HANDLE) == sizeof(void *) && sizeof(HWND) == sizeof(void *));
static_assert(sizeof(HINSTANCE) == sizeof(void *) && sizeof(HKEY) == sizeof(void *));
static_assert(sizeof(SYSTEMTIME) == 16 && offsetof(SYSTEMTIME, wDay) == 6 &&
              offsetof(SYSTEMTIME, wMilliseconds) == 14);
static_assert(sizeof(RECT) == 16 && offsetof(RECT, bottom) == 12);

// printf conversions that stand for %I64d, %I64u and %IX of the stored formats.
#define KVR_PRId64 PRId64
#define KVR_PRIu64 PRIu64
#define KVR_PRIXPTR PRIXPTR

namespace plat {

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t{-1});
inline constexpr size_t MAX_PATH = 260;

// Error codes the layer reports through SetLastError, with their Windows values.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_FAULT = 29;
inline constexpr DWORD ERROR_READ_FAULT = 30;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD WAIT_TIMEOUT_ERROR = 258;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_TIMEOUT = 1460;

}  // namespace plat
