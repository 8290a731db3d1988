// Profile (INI) files with the Windows reading and writing rules: section and
// key names without regard to ASCII case, values trimmed and one pair of
// quotes stripped, the first of several equal names counts, ';' starts a
// comment line. Files are code page 932 bytes. Nothing is cached: each call
// reads the file, and each write replaces it whole (a temporary file renamed
// over it, under a lock), so every reader sees a write at once.
#pragma once

#include "platform/win_types.h"

namespace plat {

// Copies the value (or def, without its trailing blanks) into out, cut to
// size - 1 bytes without splitting a double-byte character, and returns the
// bytes copied; size - 1 when the text was cut (ERROR_MORE_DATA). A NULL
// section lists the section names, a NULL key the keys of the section, each
// NUL-terminated with one more NUL at the end; such a list is cut to size - 2
// when it does not fit.
DWORD GetPrivateProfileString(const char *section, const char *key, const char *def, char *out, DWORD size,
                              const char *file);
// The leading decimal integer of the value, with an optional sign ("12abc" is
// 12, "-3" is 0xFFFFFFFD, "abc" and an empty value are 0); def when the key is
// absent. A "0x" prefix is not honoured ("0x10" is 0).
UINT GetPrivateProfileInt(const char *section, const char *key, int32_t def, const char *file);
// Sets key to value, creating the file and the section as needed. A NULL value
// deletes the key, a NULL key the whole section; all three NULL does nothing.
// Every other line is kept byte for byte; new lines end in CR LF.
BOOL WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file);

}  // namespace plat
