#include "roadnet/object_registry.h"

#include <mutex>
#include <unordered_set>

namespace kvr {
namespace {

// Leaked on purpose: objects may be deleted from static destructors of a host.
struct Registry {
    std::mutex mutex;
    std::unordered_set<const LibObject *> objects;
};

Registry &TheRegistry() {
    static Registry *registry = new Registry;
    return *registry;
}

}  // namespace

void RegisterObject(LibObject *object) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.insert(object);
}

void UnregisterObject(LibObject *object) {
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.erase(object);
}

bool IsLiveObject(const LibObject *object) {
    if (object == nullptr) return false;
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.objects.count(object) != 0;
}

}  // namespace kvr
