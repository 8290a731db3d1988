// The instance handle of the library that carries this copy of the toolkit. Its
// dialog resources, its own INI file and the datum parameter file are found
// through it.
#pragma once

#include "platform/win_types.h"

namespace weq {

inline constexpr DWORD kProcessAttach = 1;  // the entry point's attach reason

// The library's entry point: keeps the handle on process attach; always succeeds.
BOOL WeqProcessAttach(HINSTANCE instance, DWORD reason, void *reserved);

// The handle kept by the entry point (the library is attached when it is loaded).
HINSTANCE GetModuleInstance();

}  // namespace weq
