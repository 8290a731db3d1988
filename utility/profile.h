// The per-library differences of the utility toolkit. Every deliverable links its
// own static copy of the toolkit and defines CurrentProfile() once, so each library
// keeps its own behaviour and state even when a host loads several of them.
#pragma once

#include "platform/win_types.h"

namespace weq {

enum class Library { WEQ40, KVRLIB40, KVRDIS40, KVRCMP40, Isogon32 };

struct Profile {
    Library library;
    const char *name;  // "WEQ40", "KVRLIB40", ...
};

// Defined by the deliverable (profile_<NAME>.cpp) or, in tests, by testing/test_profile.cpp.
const Profile &CurrentProfile();

}  // namespace weq
