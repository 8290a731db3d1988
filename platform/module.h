// Module handles. A module handle is an address inside the module; the
// canonical one is the module's load address, so that any two addresses of one
// library give the same handle. NULL stands for the main program.
#pragma once

#include "platform/win_types.h"

namespace plat {

// The canonical handle of the module that holds `address`; NULL when the
// address belongs to no loaded module.
HINSTANCE ModuleOf(const void *address);

// The full path of the module (the main program for NULL) cut to `size` bytes
// with the NUL, as Windows does: returns the characters written without the
// NUL; when cut, returns `size` and sets ERROR_INSUFFICIENT_BUFFER (the buffer
// then holds size - 1 bytes and a NUL). 0 on failure.
DWORD GetModuleFileName(HINSTANCE module, char *buffer, DWORD size);

}  // namespace plat
