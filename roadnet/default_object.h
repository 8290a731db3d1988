// The process-wide default library object of the older API (KVR_*), which
// works without an object argument. It is made on the first call that needs it
// and lives until KVR_ADMN_Finalize. That API is used from one thread at a time,
// but its getters may be called from several at once (a host export that spreads
// a long check over workers): taking the object is safe from any thread.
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
