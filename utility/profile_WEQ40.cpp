/*
 * Marks this deliverable as WEQ40 for the toolkit's per-library behaviour.
 */
#include "utility/profile.h"

namespace weq {
const Profile &CurrentProfile() {
    static const Profile profile{Library::WEQ40, "WEQ40"};
    return profile;
}
}  // namespace weq
