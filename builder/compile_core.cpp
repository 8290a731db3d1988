/*
 * Holds the compile steps that the memory and file methods share. Each step reads nodes and links
 * through NodeRecords and LinkRecords, and the CompileMethod's letter picks its progress texts,
 * captions and messages. CreateNodeData writes the node files and sorts the node Common Index,
 * whose record field keeps each node's position; CreateLinkData does the same for links.
 * CheckDummyLinkNodes searches the node index and CreateNetworkData searches both indexes, so they
 * must run after those sorts. CreateNetworkData resolves link ends, writes mapcalc.dat through a
 * buffered writer, fills node city codes and saves the index and draw files.
 */
#include "builder/compile_core.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builder/report.h"
#include "builder/settings.h"
#include "builder/work_io.h"

namespace kvr {
namespace {

// "<text>(M)..." or "<text>(F)...".
std::string MethodText(const char *text, CompileMethod method) {
    // For example, "Creating Node Data" with letter 'F' gives "Creating Node Data(F)...".
    return std::string(text) + "(" + method.letter + ")...";
}

// Each step returns 0 at once when this is false.
bool StepOf(const char *text, CompileMethod method) { return StepText(MethodText(text, method).c_str()) != 0; }

// Captions and log lines name each method's own functions: BRN_ for the memory
// method, BRN450_ for the file method.
std::string Named(const char *memory_text, CompileMethod method) {
    std::string text = memory_text;
    size_t at = text.find("BRN_");
    if (method.letter == 'F' && at != std::string::npos) text.replace(at, 4, "BRN450_");
    return text;
}

// The file method shows how far a record loop got every 10000 records (dialog only);
// false once Cancel was pressed there.
bool Counter(const char *text, CompileMethod method, int64_t i) {
    // Record 0 counts too, so the text shows from the first record on (0, 10000, 20000, …); the
    // memory method never touches the dialog here.
    if (method.letter != 'F' || i % 10000 != 0) return true;
    char line[120];
    std::snprintf(line, sizeof line, "%s(F)...\n%ld", text, static_cast<long>(i));
    return SetProgressText(line) != 0;
}

// Statistics lines are logged only when [SYSTEM] LOG is nonzero; it defaults to 0.
bool LogStatistics(const char *ini) { return SettingInt(ini, "SYSTEM", "LOG", 0) != 0; }

// Boxes the bad length under the caller's caption and returns false; every caller then returns 0.
bool CheckCodeLength(int32_t code_length, const char *caption) {
    if (IsValidCodeLength(code_length)) return true;
    char text[80];
    std::snprintf(text, sizeof text, "The CodeLength = %d is invalid !", code_length);
    ReportError(nullptr, text, caption, kStyleStop);
    return false;
}

// Reports a whole-file write that failed: "<format with the path>", boxed and logged.
bool SaveFile(HWND owner, const char *ini, const char *name, const void *data, uint64_t bytes,
              const char *failure, const char *caption) {
    // The failure format takes the full path; for example, "Can't save the NodeLoc : %s".
    std::string path = NetworkFile(ini, name);
    if (WriteWholeFile(path, data, bytes)) return true;
    char text[600];
    std::snprintf(text, sizeof text, failure, path.c_str());
    ReportError(owner, text, caption, kStyleStop);
    return false;
}

// Buffered writer of mapcalc.dat: the same bytes as one record per write.
class CalcNodeWriter {
public:
    explicit CalcNodeWriter(File &file) : file_(file) { buffer_.reserve(kRecords); }
    // Returns true until the buffer holds 4096 records, then writes them all at once and returns
    // whether that write worked.
    bool Put(const CalcNode &record) {
        buffer_.push_back(record);
        return buffer_.size() < kRecords || Flush();
    }
    // An empty buffer counts as written. The buffer is cleared even after a failed write, so those
    // records are dropped.
    bool Flush() {
        bool ok = buffer_.empty() || file_.Write(buffer_.data(), buffer_.size() * sizeof(CalcNode));
        buffer_.clear();
        return ok;
    }

private:
    static constexpr size_t kRecords = 4096;
    File &file_;
    std::vector<CalcNode> buffer_;
};

// Allocates two entries more than count; the message shows count cut to int.
bool AllocateIndex(int64_t count, const char *what, PageArray<CommonIndex> *index) {
    if (index->Allocate(static_cast<uint64_t>(count + 2))) return true;
    char text[120];
    std::snprintf(text, sizeof text, "Can't allocate the memory for %s=%d", what, static_cast<int>(count));
    ReportError(nullptr, text, "Memory Error");
    return false;
}

}  // namespace

namespace {

bool ReportNoNetwork() {
    ReportError(nullptr, "ノードとリンクが不整合であるため計算用道路データが作成できません。", "データエラー");
    return false;
}

}  // namespace

// ReportNoNetwork always returns false, so these return true only with at least 2 nodes or at
// least 1 link, and box the message otherwise.
bool EnoughNodesForNetwork(int64_t nodes) { return nodes >= 2 || ReportNoNetwork(); }

bool EnoughLinksForNetwork(int64_t links) { return links >= 1 || ReportNoNetwork(); }

bool AllocateNodeIndex(int64_t nodes, PageArray<CommonIndex> *index) {
    return AllocateIndex(nodes, "NodeIndex : num node", index);
}

bool AllocateLinkIndex(int64_t links, PageArray<CommonIndex> *index) {
    return AllocateIndex(links, "LinkIndex : num link", index);
}

int CreateNodeData(HWND owner, NodeRecords &nodes, CommonIndex *node_index, const char *ini, CompileMethod method) {
    if (!StepOf("Creating Node Data", method)) return 0;
    const int64_t n = nodes.Count();
    // Every array holds n + 2 records, but only n are saved.
    PageArray<NodeLoc> locs(n + 2);
    PageArray<NodeName> names(n + 2);
    PageArray<TrafRule> rules(n + 2);
    PageArray<NodeAttribute> attributes(n + 2);
    if (!locs || !names || !rules || !attributes) {
        char text[160];
        if (method.letter == 'F')
            std::snprintf(text, sizeof text, "Can't allocate the memory for NodeLoc, NodeName, TrafRule, and NodeAttribute !");
        else
            std::snprintf(text, sizeof text,
                          "Can't allocate the memory for NodeLoc, NodeName, TrafRule, and NodeAttribute : num node=%d",
                          static_cast<int>(n));
        ReportError(nullptr, text, "Memory Error", kStyleStop);
        return 0;
    }
    // Each index entry starts with the node's position as its record and city 0; CreateNetworkData
    // later sets city from the node's first link.
    for (int64_t i = 0; i < n; ++i) {
        if (!Counter("Creating Node Data", method, i)) return 0;
        const NodeStore *point = nodes.Get(i);
        if (point == nullptr) return 0;
        locs[i] = NodeLoc{point->nodeCode, point->x, point->y};
        node_index[i] = CommonIndex{point->nodeCode, static_cast<int32_t>(i), 0};
        names[i].pointType = point->pointType;
    }
    bool ok = StepText(method.letter == 'F' ? "Saving NodeLoc ..." : "Saving NodeLoc...") &&
              SaveFile(owner, ini, kMapLocFile, locs.get(), n * sizeof(NodeLoc), "Can't save the NodeLoc : %s",
                       "File Error");
    // Frees each array right after its save, so later saves and the sort hold less memory. Once a
    // save fails, the later saves and the sort are skipped, though the frees still run.
    locs.Free();
    ok = ok && StepText("Saving NodeName ...") &&
         SaveFile(owner, ini, kNodeNameFile, names.get(), n * sizeof(NodeName), "Can't save the NodeName : %s",
                  "File Error");
    names.Free();
    ok = ok && StepText("Saving TrafRule...") &&
         SaveFile(owner, ini, kMapRuleFile, rules.get(), n * sizeof(TrafRule), "Can't save the TrafRule : %s",
                  "File Error");
    rules.Free();
    ok = ok && StepText("Saving NodeAttribute...") &&
         SaveFile(owner, ini, kNodeAttributeFile, attributes.get(), n * sizeof(NodeAttribute),
                  "Can't save the NodeAttribute : %s", "File Error");
    attributes.Free();
    // Sorting by code moves entries, but record keeps each one's position in nodes for later Get
    // and Put calls.
    ok = ok && SortCommonIndex(n, node_index, GetCodeLength(ini));
    // The log line is written whatever the outcome, with the result as 1 or 0.
    if (LogStatistics(ini))
        LogFormat(true, "lnNumNode=%ld, %s returns=%d", static_cast<long>(n), Named("BRN_CreateNodeData", method).c_str(),
                  ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CreateLinkData(HWND owner, LinkRecords &links, CommonIndex *link_index, const char *ini, CompileMethod method) {
    if (!StepOf("Creating Link Data", method)) return 0;
    // Road flag definitions from the INI; each name's flags are set from its link's flag code.
    RoadFlagDef flags{};
    LoadRoadFlagDef(&flags, ini);
    const int64_t l = links.Count();
    PageArray<LinkName> names(l + 2);
    if (!names) {
        char text[120];
        // The methods word it each their own way.
        std::snprintf(text, sizeof text,
                      method.letter == 'F' ? "Can't allocate the memory for LinkName : num link = %d"
                                           : "Can't allocate the memory for LinkName : num link=%d",
                      static_cast<int>(l));
        ReportError(owner, text, Named("Memory Error in BRN_CreateLinkData", method).c_str(), kStyleStop);
        return 0;
    }
    for (int64_t i = 0; i < l; ++i) {
        if (!Counter("Creating Link Data", method, i)) return 0;
        const LinkStore *link = links.Get(i);
        if (link == nullptr) return 0;
        LinkName &name = names[i];
        name.roadClass = static_cast<int16_t>(link->roadClass);
        name.linkType = link->linkType;
        SetLinkRoadFlag(static_cast<int16_t>(link->roadFlagCode), flags, &name);
        // The link's city code rides in its index entry and is saved with link.idx.
        link_index[i] = CommonIndex{link->linkCode, static_cast<int32_t>(i), static_cast<uint32_t>(link->cityCode)};
    }
    bool ok = StepText("Saving LinkName...") != 0;
    if (ok) {
        std::string path = NetworkFile(ini, kLinkNameFile);
        // Written whole; the failure message carries the path and the record count.
        if (!WriteWholeFile(path, names.get(), l * sizeof(LinkName))) {
            char text[600];
            std::snprintf(text, sizeof text, "Can't write the LinkName (%s) rec=%ld !", path.c_str(),
                          static_cast<long>(l));
            ReportError(owner, text, Named("File Error in BRN_CreateLinkData", method).c_str(), kStyleStop);
            ok = false;
        }
    }
    names.Free();
    // Sorted only if the save succeeded; record keeps each link's position in links.
    ok = ok && SortCommonIndex(l, link_index, GetCodeLength(ini));
    if (LogStatistics(ini))
        LogFormat(true, "lnNumLink=%ld, %s returns=%d", static_cast<long>(l), Named("BRN_CreateLinkData", method).c_str(),
                  ok ? 1 : 0);
    return ok ? 1 : 0;
}

int CheckDummyLinkNodes(HWND owner, NodeRecords &nodes, const CommonIndex *node_index, LinkRecords &links,
                        const char *ini, CompileMethod method) {
    if (!StepOf("Checking the dummy link nodes", method)) return 0;
    const std::string caption_text = Named("Internal Logic Error Found in BRN_CheckDummyLinkNodes", method);
    const char *caption = caption_text.c_str();
    int32_t code_length = GetCodeLength(ini);
    // The code length is checked before any link is read; with no links, the step then succeeds at
    // once.
    if (!CheckCodeLength(code_length, caption)) return 0;
    const int64_t n = nodes.Count();
    const int64_t l = links.Count();
    if (l < 1) return 1;
    for (int64_t i = 0; i < l; ++i) {
        if (!Counter("Checking the dummy link nodes", method, i)) return 0;
        const LinkStore *read = links.Get(i);
        if (read == nullptr) return 0;
        // Only dummy-class links are checked; all others pass unchanged.
        if (read->roadClass != kDummyRoadClass) continue;
        const LinkStore link = *read;
        const double ends[2] = {link.nodeCodeA, link.nodeCodeB};
        for (int e = 0; e < 2; ++e) {
            // Each end must be in the node index; otherwise the step reports the first missing end
            // and stops with 0.
            int32_t node = SearchCommonIndex(ends[e], n, node_index, code_length);
            if (node < 0) {
                char end_code[32], link_code[32], text[200];
                FormatCode(end_code, sizeof end_code, ends[e], code_length);
                FormatCode(link_code, sizeof link_code, link.linkCode, code_length);
                std::snprintf(text, sizeof text, "No edging node %c (%s) in the Dummy Link (%s)!", e == 0 ? 'A' : 'B',
                              end_code, link_code);
                // Node A's report is logged once more, without a time stamp.
                if (e == 0) LogLine(text, false);
                ReportError(owner, text, caption, kStyleStop);
                return 0;
            }
            const NodeStore *stored = nodes.Get(node);
            if (stored == nullptr) return 0;
            NodeStore point = *stored;
            // If a slot already holds the link code, the node stays unchanged. Otherwise the code
            // goes into the first zero slot and the node is written back; for example, slots {L1,
            // L2, 0, …} become {L1, L2, L, …}. When no slot is zero, the node is left as it was.
            bool held = false;
            for (double c : point.linkCode) held = held || CodeEqual(c, link.linkCode, code_length);
            if (held) continue;
            for (double &c : point.linkCode) {
                if (IsZeroCode(c, code_length)) {
                    c = link.linkCode;
                    if (!nodes.Put(node, point)) return 0;
                    break;
                }
            }
        }
    }
    return 1;
}

int CreateNetworkData(HWND owner, NodeRecords &nodes, CommonIndex *node_index, LinkRecords &links,
                      CommonIndex *link_index, const char *ini, CompileMethod method) {
    const std::string logic_text = Named("Internal Logic Error in BRN_CreateNetworkData", method);
    const std::string file_text = Named("File Error in BRN_CreateNetworkData", method);
    const char *logic_caption = logic_text.c_str();
    const char *file_caption = file_text.c_str();
    if (!StepOf("Creating CalcNode", method)) return 0;
    int32_t code_length = GetCodeLength(ini);
    // The code-length check uses a caption of its own for each method.
    if (!CheckCodeLength(code_length, method.letter == 'F' ? "Internal Logic Error Found in BRN450_CreateNetworkData"
                                                           : "Logic Error in BRN_CreateNetworkData"))
        return 0;
    const int64_t n = nodes.Count();
    const int64_t l = links.Count();

    // All three arrays, of n + 2 or l + 2 entries, are allocated before any link is read.
    PageArray<NodeLinkIndex> node_links(n + 2);
    PageArray<LinkNodeIndex> link_nodes(l + 2);
    PageArray<DrawMap> draw(l + 2);
    if (!node_links || !link_nodes || !draw) {
        char text[160];
        if (method.letter == 'F')
            std::snprintf(text, sizeof text,
                          "Can't allocate the momories for NodeLinkIndex, LinkNodeIndex, DrawMapL : num link=%d",
                          static_cast<int>(l));
        else
            std::snprintf(text, sizeof text, "Can't allocate the momories for NodeLinkIndex, LinkNodeIndex, DrawMapL!");
        ReportError(owner, text, Named("Memory Error in BRN_CreateNetworkData", method).c_str(), kStyleStop);
        return 0;
    }

    if (!StepOf("Making LinkNodeIndex", method)) return 0;
    for (int64_t i = 0; i < l; ++i) {
        if (!Counter("Making LinkNodeIndex", method, i)) return 0;
        const LinkStore *read = links.Get(i);
        if (read == nullptr) return 0;
        const LinkStore link = *read;
        // Both ends are looked up in the node index that CreateNodeData sorted, giving node
        // positions. A missing end gives -1, and the message shows both positions.
        int32_t a = SearchCommonIndex(link.nodeCodeA, n, node_index, code_length);
        int32_t b = SearchCommonIndex(link.nodeCodeB, n, node_index, code_length);
        if (a < 0 || b < 0) {
            char lc[32], ac[32], bc[32], text[300];
            FormatCode(lc, sizeof lc, link.linkCode, code_length);
            FormatCode(ac, sizeof ac, link.nodeCodeA, code_length);
            FormatCode(bc, sizeof bc, link.nodeCodeB, code_length);
            std::snprintf(text, sizeof text, "Can't find the edging Nodes : Link=%s(%ld), NodesA/B=%s(%ld)/%s(%ld)", lc,
                          static_cast<long>(i), ac, static_cast<long>(a), bc, static_cast<long>(b));
            LogLine(text, false);
            ReportError(owner, text, logic_caption, kStyleStop);
            return 0;
        }
        // Stores ends, speeds and length per link position; the last two fields start at 0.
        link_nodes[i] = LinkNodeIndex{a, b, link.speedAB, link.speedBA, link.length, 0, 0};
        DrawMap &d = draw[i];
        d.code = link.linkCode;
        d.link = static_cast<int32_t>(i);
        d.roadClass = link.roadClass;
        d.widthClass = link.widthClass;
        // Draw records take their end coordinates from the end nodes' records.
        const NodeStore *pa = nodes.Get(a);
        if (pa == nullptr) return 0;
        d.xA = pa->x;
        d.yA = pa->y;
        const NodeStore *pb = nodes.Get(b);
        if (pb == nullptr) return 0;
        d.xB = pb->x;
        d.yB = pb->y;
    }

    std::string calc_path = NetworkFile(ini, kMapCalcFile);
    File calc_file(calc_path, File::kCreate);
    if (!calc_file.IsOpen()) {
        char text[600];
        std::snprintf(text, sizeof text, "Can't open the CalcNode File (%s) !", calc_path.c_str());
        ReportError(owner, text, file_caption, kStyleStop);
        return 0;
    }
    if (!StepOf("Creating the Road Networks", method)) return 0;
    CalcNodeWriter writer(calc_file);
    bool reported_connection = false;
    // A zero code marks an empty slot and gives -1 without a search; any other code is looked up
    // in the sorted link index.
    auto find_link = [&](double code) -> int32_t {
        if (IsZeroCode(code, code_length)) return -1;
        return SearchCommonIndex(code, l, link_index, code_length);
    };
    // FillSlots gets each link's end node positions through this, by link position.
    auto link_ends = [&](int32_t link) -> const LinkNodeIndex & { return link_nodes[link]; };
    for (int64_t i = 0; i < n; ++i) {
        if (!Counter("Creating the Road Networks", method, i)) return 0;
        const NodeStore *point = nodes.Get(i);
        if (point == nullptr) return 0;
        SlotResult slots;
        // On failure, bad_slots has bit s set for each slot s that failed; for example, 0b101 logs
        // slots 0 and 2. The buffered records are flushed to the file before the step stops with
        // 0.
        if (!FillSlots(static_cast<int32_t>(i), *point, find_link, link_ends, &slots)) {
            for (int s = 0; s < kSlotCount; ++s) {
                if (!(slots.bad_slots & (1u << s))) continue;
                char nc[32], lc[32], text[120];
                FormatCode(nc, sizeof nc, point->nodeCode, code_length);
                FormatCode(lc, sizeof lc, point->linkCode[s], code_length);
                std::snprintf(text, sizeof text, "Error connection : Node=%s => Link=%s", nc, lc);
                LogLine(text, false);
            }
            if (!reported_connection) {
                reported_connection = true;
                ReportError(owner, "Unexpected NodeCode. Network connection error. ", logic_caption, kStyleStop);
            }
            writer.Flush();
            return 0;
        }
        node_links[i] = slots.links;
        // Put fails only when a full buffer of 4096 fails to write; the message names the node
        // whose record filled it.
        if (!writer.Put(slots.calc)) {
            char text[600];
            std::snprintf(text, sizeof text, "Can't write the CalcNode Data(%s) at %ld !", calc_path.c_str(),
                          static_cast<long>(i));
            ReportError(owner, text, file_caption, kStyleStop);
            return 0;
        }
    }
    // Writes the remainder; for example, with 10000 nodes, 4096 records go out at node 4095, 4096
    // at node 8191, and the last 1808 here.
    if (!writer.Flush()) {
        char text[600];
        std::snprintf(text, sizeof text, "Can't write the CalcNode Data(%s) at %ld !", calc_path.c_str(),
                      static_cast<long>(n));
        ReportError(owner, text, file_caption, kStyleStop);
        return 0;
    }
    calc_file.Close();

    if (!StepOf("Setting Node's CityCodes", method)) return 0;
    // Each node takes the city code of the link in its first slot, found through its record
    // position. A node whose first slot is -1 keeps city 0.
    for (int64_t i = 0; i < n; ++i) {
        if (!Counter("Setting Node's CityCodes", method, i)) return 0;
        CommonIndex &entry = node_index[i];
        int32_t first = node_links[entry.record].link[0];
        if (first < 0) continue;
        const LinkStore *link = links.Get(first);
        if (link == nullptr) return 0;
        entry.city = static_cast<uint32_t>(link->cityCode);
    }

    // Saved in this order, so node.idx carries the city codes just set; the first failed save
    // skips the rest and gives 0.
    bool ok = SaveFile(owner, ini, kNodeIndexFile, node_index, n * sizeof(CommonIndex),
                       "Can't write the NodeIndex file(%s)", "File Error") &&
              SaveFile(owner, ini, kNodeLinkIndexFile, node_links.get(), n * sizeof(NodeLinkIndex),
                       "Can't write the NodeLinkIndex file(%s)", "File Error") &&
              SaveFile(owner, ini, kLinkIndexFile, link_index, l * sizeof(CommonIndex),
                       "Can't write the LinkIndex file(%s)", "File Error") &&
              SaveFile(owner, ini, kLinkNodeIndexFile, link_nodes.get(), l * sizeof(LinkNodeIndex),
                       "Can't write the LinkNodeIndex file(%s)", "File Error") &&
              SaveFile(owner, ini, kMapDrawFile, draw.get(), l * sizeof(DrawMap), "Can't write the DrawMap file(%s)",
                       "File Error");
    return ok ? 1 : 0;
}

}  // namespace kvr
