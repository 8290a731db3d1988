/*
 * Loads the node and link work files whole for the memory method, keeping only their live records
 * in file order through the shared live-record loader, worded with the memory method's texts.
 */
#include "builder/memory_method.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "builder/live_records.h"
#include "builder/report.h"
#include "builder/settings.h"

namespace kvr {
namespace {

// The live records of a work file, whole and in order.
template <class T>
PageArray<T> LoadLive(HWND owner, int64_t *count, const char *ini, const LiveRecordTexts &texts) {
    // The bound keeps the loader's records + 2 from overflowing int64; each live record is kept
    // unchanged.
    return LoadLiveRecords<T, T>(owner, count, ini, texts, std::numeric_limits<int64_t>::max() - 2,
                                 [](int64_t, const T &record) { return record; });
}

}  // namespace

PageArray<NodeStore> LoadNodeStore(HWND owner, int64_t *count, const char *ini) {
    return LoadLive<NodeStore>(owner, count, ini, NodeStoreTexts(kMemoryMethod));
}

PageArray<LinkStore> LoadLinkStore(HWND owner, int64_t *count, const char *ini) {
    return LoadLive<LinkStore>(owner, count, ini, LinkStoreTexts(kMemoryMethod));
}

}  // namespace kvr
