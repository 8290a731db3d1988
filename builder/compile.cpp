/*
 * Runs the compile of Path Two. Three checks of the work files and the dummy links come first,
 * then the choice of memory or file method, then the node, link and network data written through
 * that method. One ok flag runs through every step, and each progress mark can clear it. The wrote
 * flag, which RunMemoryMethod sets just before it writes node data, lets a failure after that
 * point delete the partly written network files.
 */
#include "builder/compile.h"

#include <cstdio>

#include "builder/compile_core.h"
#include "builder/file_method.h"
#include "builder/memory_method.h"
#include "builder/method_choice.h"
#include "builder/path_two_checks.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "platform/file.h"

namespace kvr {
namespace {

// The memory method from the road points on (marks 0.55 to 0.75).
void RunMemoryMethod(HWND owner, const char *ini, bool &ok, bool &wrote) {
    // A mark that returns false clears ok, so the remaining steps are skipped.
    auto mark = [&ok](float f) {
        if (!ProgressMark(f)) ok = false;
    };
    int64_t n = 0;
    PageArray<NodeStore> nodes;
    if (ok) {
        nodes = LoadNodeStore(owner, &n, ini);
        if (!nodes) ok = false;
    }
    mark(0.55f);
    if (ok) ok = EnoughNodesForNetwork(n);
    PageArray<CommonIndex> node_index;
    MemoryNodes node_records(nodes.get(), n);
    if (ok) ok = AllocateNodeIndex(n, &node_index);
    // wrote is set before CreateNodeData, the first step that writes network files, so even a
    // failure inside it leads to their removal.
    if (ok) {
        wrote = true;
        ok = CreateNodeData(owner, node_records, node_index.get(), ini, kMemoryMethod) != 0;
    }
    mark(0.6f);
    int64_t l = 0;
    PageArray<LinkStore> links;
    if (ok) {
        links = LoadLinkStore(owner, &l, ini);
        if (!links) ok = false;
    }
    // Built even when the load failed; no step reads it unless ok still holds.
    MemoryLinks link_records(links.get(), l);
    mark(0.65f);
    if (ok) ok = EnoughLinksForNetwork(l);
    PageArray<CommonIndex> link_index;
    if (ok) ok = AllocateLinkIndex(l, &link_index);
    if (ok) ok = CreateLinkData(owner, link_records, link_index.get(), ini, kMemoryMethod) != 0;
    mark(0.7f);
    // Needs the node index that CreateNodeData sorted, and may rewrite node records that
    // CreateNetworkData reads next.
    if (ok) ok = CheckDummyLinkNodes(owner, node_records, node_index.get(), link_records, ini, kMemoryMethod) != 0;
    mark(0.75f);
    if (ok)
        ok = CreateNetworkData(owner, node_records, node_index.get(), link_records, link_index.get(), ini,
                               kMemoryMethod) != 0;
}

}  // namespace

void RemoveCompiledFiles(const char *ini) {
    for (const char *name : {kMapCalcFile, kNodeIndexFile, kNodeLinkIndexFile, kLinkIndexFile, kLinkNodeIndexFile,
                             kMapDrawFile, kMapLocFile, kNodeNameFile, kMapRuleFile, kNodeAttributeFile, kLinkNameFile,
                             kMapAttributeFile, kRtWeightFile})
        plat::DeleteFile(NetworkFile(ini, name).c_str());
}

int CompileRoadNetworks(HWND owner, const char *ini) {
    bool ok = true;
    auto mark = [&ok](float f) {
        if (!ProgressMark(f)) ok = false;
    };
    mark(0.3f);
    if (ok) ok = CheckNodeLinkDuplication(ini) != 0;
    mark(0.35f);
    if (ok) ok = CheckNodeStoreFromLinkStore(ini) != 0;
    mark(0.4f);
    if (ok) {
        int64_t count = 0;
        PageArray<double> index = MakeDrotenNodeIndex(&count, ini);
        ok = index && CheckLinkStore(count, index.get(), ini) && MakeDummyLinks(count, index.get(), ini);
    }
    mark(0.5f);
    // The method stays kMethodNone when an earlier step failed; the memory branch then runs with
    // ok false and only moves the marks on.
    int32_t method = kMethodNone;
    if (ok) {
        method = CheckMemories(owner, ini);
        // A result below kMethodMemory means neither method can run.
        if (method < kMethodMemory) {
            LogLine("*** memory error ***", false);
            ok = false;
        } else if (method == kMethodMemory) {
            LogLine("*** memory operation ***", false);
        } else {
            LogLine("*** file operation ***", false);
        }
    }
    // Runs its steps only while all went well, but always moves the bar on.
    bool wrote = false;
    if (method == kMethodFile)
        RunFileMethod(owner, ini, ok, wrote);
    else
        RunMemoryMethod(owner, ini, ok, wrote);
    mark(0.8f);
    // Removes files only when node data writing began; a failure before that leaves any existing
    // files untouched.
    if (!ok && wrote) RemoveCompiledFiles(ini);
    return ok ? 1 : 0;
}

}  // namespace kvr
