#include "roadnet/object_registry.h"

#include "utility/live_objects.h"

namespace kvr {
namespace {

// Leaked on purpose: objects may be deleted from static destructors of a host.
weq::LiveObjects &TheRegistry() {
    static weq::LiveObjects *registry = new weq::LiveObjects;
    return *registry;
}

}  // namespace

void RegisterObject(LibObject *object) { TheRegistry().Add(object); }

void UnregisterObject(LibObject *object) { TheRegistry().Remove(object); }

bool IsLiveObject(const LibObject *object) { return TheRegistry().Contains(object); }

uint64_t ObjectRemovals() { return TheRegistry().Removals(); }

}  // namespace kvr
