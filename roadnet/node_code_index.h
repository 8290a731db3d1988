// A hash index over a loaded network's node index (`node.idx` in memory), from a
// node code to its position and node, for callers that look many codes up one by
// one (a host checking a file of nodes, route lists, fare walks).
//
// It gives the answers of the windowed search over the sorted index: a code has
// at most one position in a strictly ascending index, and both find it. It is
// built only over a strictly ascending array (a loaded network's index is checked
// so at load); elsewhere the windowed search answers.
//
// A network's lookups (NodeCodeLookups) make the index once the array has been
// asked as many times as it has entries (at most 4096 times). They are a member
// of the network's derived blocks (roadnet/derived_blocks.h), shared by every
// object reading the array (attached objects read their source's) and freed with
// the array.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "formats/network_files.h"
#include "utility/page_alloc.h"

namespace kvr {

class NodeCodeIndex {
public:
    // The index of count entries; null when they are not strictly ascending by
    // code (then only the windowed search answers) or memory runs out.
    static std::unique_ptr<NodeCodeIndex> Build(const NodeIndex *index, int32_t count);

    // The position of the code among the entries the index was built over, or -1;
    // *node gets the entry's internal node number. Reads only the index's own
    // slots, one cache line for most codes.
    int32_t Find(double code, int32_t *node) const;

    // Bytes of its slots.
    uint64_t Bytes() const { return slots_.size() * sizeof(Slot); }

private:
    // An entry's code, node and position + 1 (0: the slot is empty), so that a
    // lookup need not read the node index itself.
    struct Slot {
        double code;
        int32_t node;
        int32_t position;
    };
    static_assert(sizeof(Slot) == 16);
    static uint64_t Hash(double code);

    uint64_t mask_ = 0;
    int shift_ = 0;
    weq::PageArray<Slot> slots_;  // huge pages: the lookups land anywhere in it
};

inline constexpr int32_t kNoIndexAnswer = -2;

// The lookups of one node-index array: its hash index, made on enough asks, and
// where the last lookups found their codes, so that codes asked in ascending
// order (a caller that sorted them) are found by looking past the last one found.
// Any number of threads may look up at once: the index is made under a lock and
// published once; each thread's last position sits in one of a few slots chosen
// by the thread (a position is only a hint: every answer is checked).
class NodeCodeLookups {
public:
    // The position of the code in the array of count entries through the hash
    // index: -1 when the array does not hold the code, kNoIndexAnswer when there
    // is no index for the array (yet): the caller searches itself. *node gets the
    // entry's internal node number. The array and count are the same on every call.
    int32_t Position(const NodeIndex *array, int32_t count, double code, int32_t *node);

    // Bytes held by the index (0 before it is made).
    uint64_t Bytes() const;

private:
    const NodeCodeIndex *Index(const NodeIndex *array, int32_t count);

    static constexpr int kHints = 16;
    // Position + 1 of the last code found (low 32 bits, 0 none), and bit 32 when
    // it lay just after the one found before it.
    struct alignas(64) Hint {
        std::atomic<uint64_t> at{0};
    };

    std::atomic<const NodeCodeIndex *> index_{nullptr};
    std::atomic<int64_t> asks_{0};
    std::mutex mutex_;  // making the index
    std::unique_ptr<NodeCodeIndex> owned_;
    int32_t count_ = 0;
    bool refused_ = false;  // not strictly ascending, or no memory at the last try
    Hint hints_[kHints];
};

}  // namespace kvr
