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
    return LoadLiveRecords<T, T>(owner, count, ini, texts, std::numeric_limits<int64_t>::max() - 2,
                                 [](int64_t, const T &record) { return record; });
}

}  // namespace

PageArray<NodeStore> LoadNodeStore(HWND owner, int64_t *count, const char *ini) {
    static const LiveRecordTexts kTexts = {"Loading Nodes(M)...",
                                           kNodeStoreFile,
                                           "Can't allocate the memory for NodeStore (rec=%ld) !",
                                           "Can't open the NODESTORE(%s) !",
                                           "Can't read the NodeStore(%s) at %ld!",
                                           "File Error in BRN_LoadNodeStore",
                                           "File Error in BRN_LoadNodeStore",
                                           "lnNumNode=%ld, lnNumRec(NodeStore)=%ld, BRN_LoadNodeStore returns=%d"};
    return LoadLive<NodeStore>(owner, count, ini, kTexts);
}

PageArray<LinkStore> LoadLinkStore(HWND owner, int64_t *count, const char *ini) {
    static const LiveRecordTexts kTexts = {"Loading Links(M)...",
                                           kLinkStoreFile,
                                           "Can't allocate the memory for the LinkStore (rec=%ld)!",
                                           "Can't open LINKSTORE(%s) !",
                                           "Can't read the LINKSTORE(%s) at %ld !",
                                           "Memory Error in BRN_LoadLinkStore",
                                           "File Error in BRN_LoadLinkStore",
                                           "lnNumLink=%ld, lnNumRec(LinkStore)=%ld, BRN_LoadLinkStore returns=%d"};
    return LoadLive<LinkStore>(owner, count, ini, kTexts);
}

}  // namespace kvr
