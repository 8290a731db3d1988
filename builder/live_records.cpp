#include "builder/live_records.h"

namespace kvr {
namespace {

// A text as each method words it: the memory method (M) loads the stores, the
// file method (F) the pointers to their records, each under its own function's
// name.
struct ByMethod {
    const char *memory, *file;
};
// One row a text: the node store's, then the link store's.
struct StoreTexts {
    ByMethod nodes, links;
};

constexpr StoreTexts kStep = {{"Loading Nodes(M)...", "Loading Nodes(F)..."},
                              {"Loading Links(M)...", "Loading Links(F)..."}};
constexpr StoreTexts kAlloc = {
    {"Can't allocate the memory for NodeStore (rec=%ld) !", "Can't allocate the memory for NodeStorePtr (rec=%ld) !"},
    {"Can't allocate the memory for the LinkStore (rec=%ld)!", "Can't allocate the memory for the LinkStorePtr (rec=%ld)!"}};
constexpr StoreTexts kAllocCaption = {{"File Error in BRN_LoadNodeStore", "File Error in BRN450_LoadNodeStorePtr"},
                                      {"Memory Error in BRN_LoadLinkStore", "Memory Error in BRN450_LoadLinkStorePtr"}};
constexpr StoreTexts kFileCaption = {{"File Error in BRN_LoadNodeStore", "File Error in BRN450_LoadNodeStorePtr"},
                                     {"File Error in BRN_LoadLinkStore", "File Error in BRN450_LoadLinkStorePtr"}};
constexpr StoreTexts kLog = {{"lnNumNode=%ld, lnNumRec(NodeStore)=%ld, BRN_LoadNodeStore returns=%d",
                              "lnNumNode=%ld, lnNumRec(NodeStore)=%ld, BRN450_LoadNodeStorePtr returns=%d"},
                             {"lnNumLink=%ld, lnNumRec(LinkStore)=%ld, BRN_LoadLinkStore returns=%d",
                              "lnNumLink=%ld, lnNumRec(LinkStore)=%ld, BRN450_LoadLinkStorePtr returns=%d"}};

constexpr const char *Of(ByMethod text, bool memory) { return memory ? text.memory : text.file; }

// The node store's texts (nodes) or the link store's, by the memory method or the file method.
constexpr LiveRecordTexts Texts(bool nodes, bool memory) {
    auto of = [&](const StoreTexts &row) { return Of(nodes ? row.nodes : row.links, memory); };
    return {of(kStep),
            nodes ? kNodeStoreFile : kLinkStoreFile,
            of(kAlloc),
            nodes ? "Can't open the NODESTORE(%s) !" : "Can't open LINKSTORE(%s) !",
            nodes ? "Can't read the NodeStore(%s) at %ld!" : "Can't read the LINKSTORE(%s) at %ld !",
            of(kAllocCaption),
            of(kFileCaption),
            of(kLog)};
}

// [store: node, link][method: memory, file]
constexpr LiveRecordTexts kTexts[2][2] = {{Texts(true, true), Texts(true, false)},
                                          {Texts(false, true), Texts(false, false)}};

}  // namespace

const LiveRecordTexts &NodeStoreTexts(CompileMethod method) { return kTexts[0][method.letter == 'M' ? 0 : 1]; }

const LiveRecordTexts &LinkStoreTexts(CompileMethod method) { return kTexts[1][method.letter == 'M' ? 0 : 1]; }

}  // namespace kvr
