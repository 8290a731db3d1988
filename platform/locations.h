// Special folders and the temporary folder. Every location comes from the
// environment, read anew on every call, so that tests and hosts can move all
// of them:
//   local application data (CSIDL_LOCAL_APPDATA)  $XDG_DATA_HOME, else $HOME/.local/share
//   roaming application data (CSIDL_APPDATA)      $XDG_CONFIG_HOME, else $HOME/.config
//   all users' application data (CSIDL_COMMON_APPDATA)  $WEQ_COMMON_APPDATA, else /var/lib/weq
//   documents (CSIDL_PERSONAL)                    $HOME/Documents
//   temporary folder                              $TMPDIR, else /tmp
// An empty variable counts as unset.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace plat {

typedef int32_t HRESULT;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder (no trailing '/') into path, which holds MAX_PATH bytes.
// The folder need not exist; with CSIDL_FLAG_CREATE it is created with its
// parents. E_INVALIDARG for an unknown folder or a NULL path, E_FAIL when the
// path does not fit or the folder cannot be created.
HRESULT SHGetFolderPath(HWND owner, int csidl, HANDLE token, DWORD flags, char *path);

// The temporary folder with a trailing '/'. Returns its length without the NUL,
// or, when the buffer is too small (nothing written then), the size needed with
// the NUL; 0 on failure.
DWORD GetTempPath(DWORD buffer_size, char *buffer);

// The same as strings, for the other parts of the layer.
std::string GetTempPathString();                  // with a trailing '/'
bool GetSpecialFolder(int csidl, std::string *out);  // false for an unknown folder

// Creates a folder and its missing parents; true when it exists afterwards.
bool MakeFolders(const std::string &path);

}  // namespace plat
