// The memory method: every live record of the node and link work files held in
// memory while the network is written.
#pragma once

#include <cstdint>

#include "builder/compile_core.h"
#include "builder/work_io.h"

namespace kvr {

// The live road points of nodestr.~wk in file order (room for two more); an empty
// block and a count of 0 on failure.
PageArray<NodeStore> LoadNodeStore(HWND owner, int64_t *count, const char *ini);

// The live road sections of linkstr.~wk in file order, dummy links last.
PageArray<LinkStore> LoadLinkStore(HWND owner, int64_t *count, const char *ini);

class MemoryNodes : public NodeRecords {
public:
    MemoryNodes(NodeStore *records, int64_t count) : records_(records), count_(count) {}
    int64_t Count() const override { return count_; }
    const NodeStore *Get(int64_t i) override { return &records_[i]; }
    bool Put(int64_t i, const NodeStore &record) override {
        records_[i] = record;
        return true;
    }

private:
    NodeStore *records_;
    int64_t count_;
};

class MemoryLinks : public LinkRecords {
public:
    MemoryLinks(const LinkStore *records, int64_t count) : records_(records), count_(count) {}
    int64_t Count() const override { return count_; }
    const LinkStore *Get(int64_t i) override { return &records_[i]; }

private:
    const LinkStore *records_;
    int64_t count_;
};

}  // namespace kvr
