/*
 * Chooses the build method by trial. A BUILDMETHOD setting of M or F decides outright; otherwise
 * blocks sized from the node and link record counts are allocated as each method's two peaks would
 * need them, then freed. TrialSet owns one trial's blocks, notes whether any allocation failed and
 * frees them all when it goes out of scope. The file method must fit or no method is returned; the
 * memory method is chosen only when both its peaks allocate and the second fits within total
 * physical memory.
 */
#include "builder/method_choice.h"

#include <cstring>
#include <string>
#include <vector>

#include "builder/report.h"
#include "builder/settings.h"
#include "formats/work_files.h"
#include "builder/work_io.h"
#include "platform/memory.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

constexpr double kMb = 1024.0 * 1024.0;

// CheckMemories takes any TrialAllocator; these three wrap weq's allocation for PageAllocator.
void *PageAlloc(uint64_t bytes) { return weq::AllocMem(bytes); }
void PageFree(void *block) { weq::FreeMem(block); }
uint64_t PageSize(void *block) { return weq::MemSize(block); }

// The blocks of one trial set. The first block of a node-data set is not counted
// in the size that the set reports.
class TrialSet {
public:
    explicit TrialSet(const TrialAllocator &allocator) : allocator_(allocator) {}
    ~TrialSet() { FreeFrom(0); }

    // A failed allocation is still pushed as a null block, so positions stay aligned for FreeFrom
    // and the set is only marked incomplete.
    void Take(uint64_t bytes, bool counted = true) {
        // A block of no bytes (an empty work file) stands as taken.
        void *block = allocator_.alloc(bytes > 0 ? bytes : 1);
        if (block == nullptr) complete_ = false;
        blocks_.push_back({block, counted});
    }
    bool Complete() const { return complete_; }
    // Sums the sizes the allocator reports for counted blocks that were obtained, in units of 1024
    // × 1024 bytes.
    double SizeMb() const {
        uint64_t total = 0;
        for (const Block &b : blocks_)
            if (b.counted && b.block) total += allocator_.size(b.block);
        return static_cast<double>(total) / kMb;
    }
    // Frees every block from position `first` on.
    void FreeFrom(size_t first) {
        for (size_t i = first; i < blocks_.size(); ++i)
            if (blocks_[i].block) allocator_.free(blocks_[i].block);
        // With first at or past the end nothing is freed and the list is left as it is.
        if (first < blocks_.size()) blocks_.resize(first);
    }

private:
    struct Block {
        void *block;
        bool counted;
    };
    const TrialAllocator &allocator_;
    std::vector<Block> blocks_;
    bool complete_ = true;
};

void LogCase(char set, int64_t nodes, int64_t links, double mb) {
    LogFormat(false, "CASE %c: NumNode=%ld NumLink=%ld AllocMem=%.1lfMB", set, static_cast<long>(nodes),
              static_cast<long>(links), mb);
}

// The node-data peak: the first block not counted, then the blocks of the method.
void TakeNodeData(TrialSet &set, uint64_t n, uint64_t l, uint64_t first_per_node, bool memory_method) {
    // This block is first_per_node bytes a node (3 in the file trial, 4 in the memory trial) and
    // is left out of the reported size.
    set.Take(n * first_per_node, false);
    // The memory method's blocks take 48 bytes a link and 96 a node against 4 each in the file
    // method; e.g. 1,000 links take 48,096 bytes against 4,008.
    if (memory_method) {
        set.Take((l + 2) * 48);
        set.Take((n + 2) * 96);
    } else {
        set.Take((l + 2) * 4);
        set.Take((n + 2) * 4);
    }
    // Every block is sized for count + 2 entries, as the live-record loader allocates records + 2.
    set.Take((l + 2) * 16);
    set.Take((n + 2) * 16);
    set.Take((n + 2) * 16);
    set.Take((n + 2) * 32);
    set.Take((n + 2) * 8);
    set.Take((n + 2) * 1);
    set.Take((n + 2) * 8);
}

void TakeNetworkData(TrialSet &set, uint64_t n, uint64_t l) {
    set.Take((n + 2) * 32);
    set.Take((l + 2) * 16);
    set.Take((l + 2) * 32);
}

// FreeFrom(kKeptBlocks) keeps the uncounted first block, the two method blocks and the two
// 16-byte-per-entry blocks, and frees the rest before the network-data peak.
constexpr size_t kKeptBlocks = 5;

}  // namespace

const TrialAllocator &PageAllocator() {
    // A function-local static built once, so the returned reference stays valid for every caller.
    static const TrialAllocator kPages = {PageAlloc, PageFree, PageSize};
    return kPages;
}

int32_t CheckMemories(HWND owner, const char *ini, const TrialAllocator &allocator) {
    // A false StepText ends the check with no method.
    if (!StepText("Checking Memories...")) return kMethodNone;
    // Any value other than M or F falls through to the trial allocations.
    std::string method = SettingText(ini, "SYSTEM", "BUILDMETHOD", "", 64);
    if (method == "M") return kMethodMemory;
    if (method == "F") return kMethodFile;

    plat::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // Only the total physical figure enters the decision; the other three are only logged.
    plat::GlobalMemoryStatusEx(&status);
    LogFormat(false,
              "Total Physycal=%.1lfMB, Available Physycal=%.1lfMB\r\nTotal Paging=%.1lfMB, Available Paging=%.1lfMB",
              status.ullTotalPhys / kMb, status.ullAvailPhys / kMb, status.ullTotalPageFile / kMb,
              status.ullAvailPageFile / kMb);

    const int64_t nodes = FileRecordCount(NetworkFile(ini, kNodeStoreFile), sizeof(NodeStore));
    const int64_t links = FileRecordCount(NetworkFile(ini, kLinkStoreFile), sizeof(LinkStore));
    const uint64_t n = static_cast<uint64_t>(nodes);
    const uint64_t l = static_cast<uint64_t>(links);

    // The file method's two peaks must fit, or neither method can run.
    {
        // The scope ends before the memory trial, so this set's blocks are freed and do not count
        // against it.
        TrialSet set(allocator);
        TakeNodeData(set, n, l, 3, false);
        LogCase('A', nodes, links, set.SizeMb());
        // Case B is tried only when case A allocated fully.
        bool ok = set.Complete();
        if (ok) {
            set.FreeFrom(kKeptBlocks);
            TakeNetworkData(set, n, l);
            LogCase('B', nodes, links, set.SizeMb());
            ok = set.Complete();
        }
        if (!ok) {
            ReportError(owner, "Not enough memory for the operation!", "Memory Error in Building Road Networks",
                        kStyleStop);
            return kMethodNone;
        }
    }

    // The memory method's two peaks, the second also within physical memory.
    TrialSet set(allocator);
    TakeNodeData(set, n, l, 4, true);
    LogCase('C', nodes, links, set.SizeMb());
    // Failing either memory peak falls back to the file method, which has already fit.
    if (!set.Complete()) return kMethodFile;
    set.FreeFrom(kKeptBlocks);
    TakeNetworkData(set, n, l);
    // The case D size: the kept counted blocks plus the network data, the uncounted first block
    // excluded.
    double need = set.SizeMb();
    LogCase('D', nodes, links, need);
    if (!set.Complete()) return kMethodFile;
    double physical = status.ullTotalPhys / kMb;
    // E.g. need 3000.0 MB against 2048.0 MB physical logs the recommendation and returns the file
    // method although every block was allocated.
    if (need > physical) {
        LogFormat(false, "File Operation is recommended ( Need %.1lfMB > Physical %.1lfMB )", need, physical);
        return kMethodFile;
    }
    return kMethodMemory;
}

}  // namespace kvr
