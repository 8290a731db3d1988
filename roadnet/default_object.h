// The process-wide default library object of the older API (KVR_*), which
// works without an object argument. It is made on the first call that needs it
// and lives until KVR_ADMN_Finalize. A plain global: that API is used from one
// thread at a time.
#pragma once

struct LibObject;

namespace kvr {

// The default object, made now when there is none; null when it cannot be made
// (the next call tries again).
LibObject *TakeDefaultObject();

// The default object when there is one; never makes it.
LibObject *DefaultObject();

// Deletes the default object, if any; the next call that needs one makes a new one.
void ReleaseDefaultObject();

}  // namespace kvr
