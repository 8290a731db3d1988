/*
 * Marks this deliverable as KVRLIB40 for the toolkit's per-library behaviour.
 */
#include "utility/profile.h"

namespace weq {
const Profile &CurrentProfile() {
    static const Profile profile{Library::KVRLIB40, "KVRLIB40"};
    return profile;
}
}  // namespace weq
