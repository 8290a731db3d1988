// A process-wide object of the platform that is never destroyed, held in the
// library's own static storage instead of a heap block: threads still running
// while the process exits may use it, and an unload of the library leaves no
// block behind that nothing points to any more.
#pragma once

#include <new>

namespace plat {

// Declared as a function-local static: made on first use, never destroyed (its
// own destructor is trivial, so none is registered).
template <class T>
class Lasting {
public:
    Lasting() { ::new (static_cast<void *>(storage_)) T(); }
    Lasting(const Lasting &) = delete;
    Lasting &operator=(const Lasting &) = delete;
    T &operator*() { return *std::launder(reinterpret_cast<T *>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace plat
