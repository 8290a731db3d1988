#include "utility/spare_blocks.h"

#include <pthread.h>

#include <cstring>
#include <mutex>

#include "platform/thread_exit.h"
#include "utility/page_alloc.h"

namespace weq {
namespace {

// The blocks one thread keeps: one per size, a few sizes. Threads that keep
// blocks are chained, so that the library's unload frees what live threads kept.
struct Spares {
    struct Spare {
        uint64_t size = 0;
        void *block = nullptr;
    };
    Spare spares[4];
    Spares *prev = nullptr, *next = nullptr;

    void FreeAll() {
        for (Spare &s : spares)
            if (s.block != nullptr) FreeMem(s.block);
        for (Spare &s : spares) s = {};
    }
    void *Take(uint64_t size) {
        for (Spare &s : spares) {
            if (s.block == nullptr || s.size != size) continue;
            void *block = s.block;
            s.block = nullptr;
            return block;
        }
        return nullptr;
    }
    bool Keep(void *block, uint64_t size) {
        for (Spare &s : spares)
            if (s.block != nullptr && s.size == size) return false;
        for (Spare &s : spares) {
            if (s.block != nullptr) continue;
            s = {size, block};
            return true;
        }
        return false;
    }
};

// Every thread's spares, under the chain's lock; after the unload none are kept.
struct Chain {
    std::mutex mutex;
    Spares *first = nullptr;
    bool closed = false;

    ~Chain() {  // the library unloads (or the process ends)
        std::lock_guard lock(mutex);
        closed = true;
        while (first != nullptr) {
            Spares *s = first;
            first = s->next;
            s->FreeAll();
            delete s;
        }
    }
    void Unlink(Spares *s) {
        (s->prev != nullptr ? s->prev->next : first) = s->next;
        if (s->next != nullptr) s->next->prev = s->prev;
    }
};
Chain g_chain;

// A child forked while another thread held the chain's lock would wait for it
// forever: the lock is taken around the fork and let go on both sides. The
// handlers go with the library (dlclose removes them).
const int g_fork_handlers = ::pthread_atfork([] { g_chain.mutex.lock(); }, [] { g_chain.mutex.unlock(); },
                                             [] { g_chain.mutex.unlock(); });

// A thread's end frees its spares.
void DropSpares(uintptr_t value) {
    auto *s = reinterpret_cast<Spares *>(value);
    {
        std::lock_guard lock(g_chain.mutex);
        if (g_chain.closed) return;  // freed by the unload
        g_chain.Unlink(s);
    }
    s->FreeAll();
    delete s;
}
plat::ThreadExitKey<DropSpares> g_thread_spares;

// The calling thread's spares (made when `make`), under the chain's lock; null
// when it has none or after the unload.
Spares *ThreadSpares(bool make) {
    auto *s = reinterpret_cast<Spares *>(g_thread_spares.Value());
    if (s != nullptr || !make || g_chain.closed) return s;
    s = new (std::nothrow) Spares;
    if (s == nullptr) return nullptr;
    if (!g_thread_spares.Arm(reinterpret_cast<uintptr_t>(s))) {
        delete s;
        return nullptr;
    }
    s->next = g_chain.first;
    if (s->next != nullptr) s->next->prev = s;
    g_chain.first = s;
    return s;
}

}  // namespace

void *TakeBlock(uint64_t size) {
    void *kept = nullptr;
    {
        std::lock_guard lock(g_chain.mutex);
        if (Spares *s = ThreadSpares(false)) kept = s->Take(size);
    }
    if (kept == nullptr) return AllocMem(size);
    std::memset(kept, 0, static_cast<size_t>(size));
    return kept;
}

void GiveBackBlock(void *block, uint64_t size) {
    if (block == nullptr) return;
    bool kept = false;
    {
        std::lock_guard lock(g_chain.mutex);
        if (Spares *s = ThreadSpares(true)) kept = s->Keep(block, size);
    }
    if (!kept) FreeMem(block);
}

}  // namespace weq
