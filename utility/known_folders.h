// The maker's folders under the platform's special folders:
// <special folder>/Quenlor,Inc.[/<sub-folder>], and the default INI files in them.
#pragma once

#include "platform/win_types.h"

namespace weq {

inline constexpr char kCompanyFolder[] = "Quenlor,Inc.";

// Special-folder identifiers the toolkit uses.
inline constexpr int kFolderDocuments = 5;
inline constexpr int kFolderRoamingAppData = 26;
inline constexpr int kFolderLocalAppData = 28;
inline constexpr int kFolderCommonAppData = 35;

// Writes the company path of the special folder (with the sub-folder unless it is
// NULL or blank) to out (260 bytes, may be NULL). 1 when the folder exists; else,
// when creating, the result of making it level by level; else 0. 0 with out
// untouched when the platform does not know the special folder. A path too long for
// 260 bytes is written cut and gives 0 (nothing is created under a cut name).
// Libraries whose profile says so create a missing folder whatever the flag.
int GetKvrSpecialFolder(int folder, const char *sub_folder, char *out, int create);
// The builder's and the polygon library's form: a missing folder is always created.
int GetKvrSpecialFolder(int folder, const char *sub_folder, char *out);

// The host library's LocalIni.ini, fixed to <local application data>/Quenlor,Inc./
// Velmoran; the module handle is not used. 1, or 0 with out untouched.
int GetMyLocalIniFile(HINSTANCE module, char *out);

}  // namespace weq
