// Module-relative file names for code that calls them directly.
#pragma once

namespace weq {

// The polygon library's form of WEQ_GetMyIniFile: always the INI file of the
// library that carries this copy of the toolkit, "<library path without
// extension>.ini", into out (260 bytes).
void GetMyIniFile(char *out);

}  // namespace weq
