/*
 * Marks this deliverable as Isogon32 for the toolkit's per-library behaviour.
 */
#include "utility/profile.h"

namespace weq {
const Profile &CurrentProfile() {
    static const Profile profile{Library::Isogon32, "Isogon32"};
    return profile;
}
}  // namespace weq
