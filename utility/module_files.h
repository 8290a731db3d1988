// Module-relative file names for code that calls them directly.
#pragma once

#include "platform/win_types.h"

namespace weq {

// The polygon library's form of WEQ_GetMyIniFile: always the INI file of the
// library that carries this copy of the toolkit, "<library path without
// extension>.ini", into out (260 bytes).
void GetMyIniFile(char *out);

// The path of the module's INI file (of the given name, or the module's own) into out.
void GetMyIniFile(HINSTANCE module, char *out, const char *name);

}  // namespace weq
