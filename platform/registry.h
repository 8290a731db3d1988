// A registry kept in text files, one per hive:
//   HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT  <all users' data>/weq-registry/<hive>.reg
//   HKEY_CURRENT_USER                      <local application data>/weq-registry/<hive>.reg
// (the folders of locations.h, so the environment moves them). A hive file is
// read on every call, so a value written is seen at once by every library and
// process. Changes are made under an exclusive flock of "<hive>.lock" and
// written whole to a temporary file that replaces the hive by rename, so two
// processes never lose each other's updates and a reader never sees half a file.
//
// File format (CP932 bytes; bytes below 0x20, 0x7F, '%', '"' and every 0x5C
// inside a name or text are written as %XX):
//   [Software\Quenlor,Inc.\App]
//   @=sz:"text"                    default value; sz/expand_sz text ends in one NUL
//   "Version"=dword:00001393
//   "Data"=hex(3):01,02,ff
// Key paths and value names compare without regard to ASCII case. Keys are
// always lasting; the volatile option is accepted and has no effect.
#pragma once

#include "platform/win_types.h"

namespace plat {

typedef int32_t LSTATUS;

inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr DWORD ERROR_BADKEY = 1010;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// All return ERROR_SUCCESS or a Windows error code (the last error is not set).
// A subkey is a path of names separated by '\' (never '/'); NULL or "" means the
// key itself. Keys opened without KEY_SET_VALUE or KEY_CREATE_SUB_KEY refuse
// those changes with ERROR_ACCESS_DENIED.
LSTATUS RegOpenKeyEx(HKEY key, const char *subkey, DWORD options, DWORD access, HKEY *result);
LSTATUS RegCreateKeyEx(HKEY key, const char *subkey, DWORD reserved, char *class_name,
                       DWORD options, DWORD access, const void *security, HKEY *result,
                       DWORD *disposition);
LSTATUS RegCloseKey(HKEY key);
// Reads a value (NULL or "" names the default value). With data NULL only the
// type and the size are reported; when *size is too small, *size becomes the
// size needed and the result is ERROR_MORE_DATA with nothing copied.
LSTATUS RegQueryValueEx(HKEY key, const char *name, DWORD *reserved, DWORD *type, uint8_t *data,
                        DWORD *size);
LSTATUS RegSetValueEx(HKEY key, const char *name, DWORD reserved, DWORD type, const uint8_t *data,
                      DWORD size);
LSTATUS RegDeleteValue(HKEY key, const char *name);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise).
LSTATUS RegDeleteKey(HKEY key, const char *subkey);

}  // namespace plat
