/*
 * Marks this deliverable as KVRCMP40 for the toolkit's per-library behaviour.
 */
#include "utility/profile.h"

namespace weq {
const Profile &CurrentProfile() {
    static const Profile profile{Library::KVRCMP40, "KVRCMP40"};
    return profile;
}
}  // namespace weq
