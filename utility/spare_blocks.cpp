#include "utility/spare_blocks.h"

#include <cstring>

#include "utility/page_alloc.h"

namespace weq {
namespace {

// The blocks one thread keeps: one per size, a few sizes.
class Spares {
public:
    ~Spares() {
        for (Spare &s : spares_)
            if (s.block != nullptr) FreeMem(s.block);
    }
    void *Take(uint64_t size) {
        for (Spare &s : spares_) {
            if (s.block == nullptr || s.size != size) continue;
            void *block = s.block;
            s.block = nullptr;
            std::memset(block, 0, static_cast<size_t>(size));
            return block;
        }
        return nullptr;
    }
    bool Keep(void *block, uint64_t size) {
        for (Spare &s : spares_)
            if (s.block != nullptr && s.size == size) return false;
        for (Spare &s : spares_) {
            if (s.block != nullptr) continue;
            s = {size, block};
            return true;
        }
        return false;
    }

private:
    struct Spare {
        uint64_t size = 0;
        void *block = nullptr;
    };
    Spare spares_[4];
};

Spares &ThreadSpares() {
    thread_local Spares spares;
    return spares;
}

}  // namespace

void *TakeBlock(uint64_t size) {
    if (void *kept = ThreadSpares().Take(size)) return kept;
    return AllocMem(size);
}

void GiveBackBlock(void *block, uint64_t size) {
    if (block == nullptr) return;
    if (!ThreadSpares().Keep(block, size)) FreeMem(block);
}

}  // namespace weq
