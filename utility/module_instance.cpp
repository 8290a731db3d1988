#include "utility/module_instance.h"

#include <atomic>

#include "platform/module.h"

namespace weq {
namespace {

std::atomic<HINSTANCE> g_instance{nullptr};

// Runs when the library (or program) that links this copy is loaded, as the
// entry point's process attach would.
__attribute__((constructor)) void AttachOnLoad() {
    static const char marker = 0;
    WeqProcessAttach(plat::ModuleOf(&marker), kProcessAttach, nullptr);
}

}  // namespace

BOOL WeqProcessAttach(HINSTANCE instance, DWORD reason, void * /*reserved*/) {
    if (reason == kProcessAttach) g_instance.store(instance);
    return 1;
}

HINSTANCE GetModuleInstance() {
    HINSTANCE instance = g_instance.load();
    if (instance == nullptr) {
        // The constructor of this unit may not have run yet when another unit's
        // constructor asks: find the module the same way.
        static const char marker = 0;
        instance = plat::ModuleOf(&marker);
    }
    return instance;
}

}  // namespace weq
