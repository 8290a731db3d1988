/*
 * Marks this deliverable as KVRDIS40 for the toolkit's per-library behaviour.
 */
#include "utility/profile.h"

namespace weq {
const Profile &CurrentProfile() {
    static const Profile profile{Library::KVRDIS40, "KVRDIS40"};
    return profile;
}
}  // namespace weq
