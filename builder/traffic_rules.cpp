/*
 * Adds turn restrictions to the traffic-rule table of a built network. AddTrafficRules first loads
 * six files of the network folder into memory: the node table, the node and link code indexes, the
 * rule table, the link-end table and the node-link table. It checks the code length, applies the
 * rule-storage records and then the one-way records by setting bits in each node's arrival masks,
 * and writes the rule file back while the old one is kept aside. Both sections map external codes
 * to internal numbers through the indexes and find the node slot that leads to a link's far end. A
 * failed load, a bad code length or Cancel ends the run with 0.
 */
#include "builder/traffic_rules.h"

#include <cstdio>
#include <string>

#include "builder/kept_network.h"
#include "builder/later_steps.h"
#include "builder/network_blocks.h"
#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "formats/slots.h"
#include "formats/work_files.h"
#include "utility/paths.h"

namespace kvr {
namespace {

// Skipped records are logged one by one up to this many per section, then counted.
constexpr int64_t kSkipLines = 100;

// Progress every 10000 records and after the last; false once Cancel was pressed.
bool Progress(const char *format, int64_t set, int64_t read, bool last) {
    // Callers count read before they call. With read at 20000 the text is shown; at 20001 it is
    // shown only when last is set.
    if (read % 10000 != 0 && !last) return true;
    char text[120];
    std::snprintf(text, sizeof text, format, static_cast<long>(set), static_cast<long>(read));
    return SetProgressText(text) != 0;
}

// Holds the loaded files and their entry counts. Each count is the byte size divided by the record
// size. Node and Link return -1 for codes that are not found or whose internal number lies past
// the loaded table, so callers index calc, rule, ends and slots only with numbers that fit.
struct Network {
    int64_t nodes = 0;
    int64_t links = 0;
    int64_t node_codes = 0;  // entries of node.idx
    int64_t link_codes = 0;  // entries of link.idx
    int32_t code_length = kCodeLength14;
    WholeFile calc, node_index, rule, link_index, link_nodes, node_links;
    const CalcNode *Calc() const { return calc.As<CalcNode>(); }
    TrafRule *Rule() const { return rule.As<TrafRule>(); }
    const LinkNodeIndex *Ends() const { return link_nodes.As<LinkNodeIndex>(); }
    const NodeLinkIndex *Slots() const { return node_links.As<NodeLinkIndex>(); }
    int32_t Node(double code) const {
        int32_t n = GetInternalCode(node_index.As<CommonIndex>(), node_codes, code, code_length);
        return n < nodes ? n : -1;
    }
    int32_t Link(double code) const {
        int32_t l = GetInternalCode(link_index.As<CommonIndex>(), link_codes, code, code_length);
        return l < links ? l : -1;
    }
};

// The end of link `l` across from node n, or -1 when the link does not end at n.
int32_t FarEnd(const LinkNodeIndex &ends, int32_t n) {
    // A link from n back to n returns n itself.
    if (ends.nodeA == n) return ends.nodeB;
    if (ends.nodeB == n) return ends.nodeA;
    return -1;
}

class SkipLog {
public:
    explicit SkipLog(const char *section) : section_(section) {}
    // Every skip is counted, but only the first kSkipLines are logged. Close reports the full
    // count, the logged skips included.
    void Skip(int64_t record, const char *why) {
        if (++count_ <= kSkipLines)
            LogFormat(true, "%s record %ld skipped : %s", section_, static_cast<long>(record), why);
    }
    void Close() const {
        if (count_ > 0) LogFormat(true, "%s : %ld records skipped", section_, static_cast<long>(count_));
    }

private:
    const char *section_;
    int64_t count_ = 0;
};

// Only records of kind 2 change anything. Other kinds are read and counted only. A missing file,
// or one shorter than one record, is not an error: nothing is set and the section still logs its
// end. Returns false on Cancel.
bool RuleSection(const Network &net, const std::string &path) {
    int64_t set = 0;
    int64_t read = 0;
    bool ok = true;
    SkipLog skipped("RuleStorage");
    File file;
    if (weq::FileSize(path) >= static_cast<int64_t>(sizeof(RuleStorage)) && file.Open(path, File::kRead)) {
        RecordStream<RuleStorage> stream(file);
        const CalcNode *calc = net.Calc();
        const LinkNodeIndex *ends = net.Ends();
        for (const RuleStorage *r = stream.Next(); r != nullptr; r = stream.Next()) {
            const int64_t at = read++;
            if (r->ruleKind == 2) {
                const int32_t n = net.Node(r->nodeCode);
                const int32_t f = net.Link(r->fromLinkCode);
                const int32_t t = net.Link(r->toLinkCode);
                // Far ends are looked up only when both numbers are valid, so ends is never
                // indexed with -1.
                const int32_t far_f = n < 0 || f < 0 ? -1 : FarEnd(ends[f], n);
                const int32_t far_t = n < 0 || t < 0 ? -1 : FarEnd(ends[t], n);
                if (n < 0 || f < 0 || t < 0) {
                    skipped.Skip(at, "unknown node or link");
                } else if (far_f < 0 || far_t < 0) {
                    skipped.Skip(at, "a link does not end at the node");
                } else {
                    // Arrival and departure slots by neighbour, the first match each,
                    // as the traffic-rule searches read them.
                    const int32_t s = SlotToward(calc[n], far_f);
                    const int32_t k = SlotToward(calc[n], far_t);
                    if (s < 0 || k < 0) {
                        skipped.Skip(at, "no slot toward a link's far end");
                    } else {
                        // In the entry of arrival slot s, the bit of departure slot k is set.
                        // CloseDirection sets bits with the same layout.
                        net.Rule()[n].arrival[s] |= SlotBit(k);
                        ++set;
                    }
                }
            }
            // Progress is checked after every record of any kind, so Cancel also works across
            // skipped records.
            if (!Progress("Checking RuleStorage %ld / %ld", set, read, false)) {
                ok = false;
                break;
            }
        }
    }
    // The final count is shown only when Cancel was not pressed.
    ok = ok && Progress("Checking RuleStorage %ld / %ld", set, read, true);
    skipped.Close();
    LogFormat(true, "End of RuleStore section %s : set count = %d", ok ? "OK" : "ERROR", static_cast<int>(set));
    return ok;
}

// The slot of node `at` that leaves on link l toward `toward`: the slot holding the
// link itself, so that parallel links are told apart; otherwise the neighbour rule.
int32_t OneWaySlot(const Network &net, int32_t at, int32_t toward, int32_t l) {
    const CalcNode &calc = net.Calc()[at];
    const NodeLinkIndex &slots = net.Slots()[at];
    // Filled slots come first, so each loop stops at the first kEmptySlot.
    for (int32_t s = 0; s < kSlotCount && calc.neighbour[s] != kEmptySlot; ++s)
        if (slots.link[s] == l && calc.neighbour[s] == toward) return s;
    int32_t found = -1;
    // This fallback keeps the last slot with that neighbour, while RuleSection takes the first
    // match through SlotToward.
    for (int32_t s = 0; s < kSlotCount && calc.neighbour[s] != kEmptySlot; ++s)
        if (calc.neighbour[s] == toward) found = s;
    return found;
}

// Closes the slot of `at` toward `toward` for every arrival at `at`; bits set.
int64_t CloseDirection(const Network &net, int32_t at, int32_t toward, int32_t l) {
    // When no slot leads toward that node, nothing is set and 0 is counted.
    const int32_t s = OneWaySlot(net, at, toward, l);
    if (s < 0) return 0;
    int64_t set = 0;
    const CalcNode &calc = net.Calc()[at];
    // Every filled arrival slot gets the bit, including the one that arrives from `toward`. A node
    // with 3 filled slots adds 3 to the count.
    for (int32_t j = 0; j < kSlotCount && calc.neighbour[j] != kEmptySlot; ++j) {
        net.Rule()[at].arrival[j] |= SlotBit(s);
        ++set;
    }
    return set;
}

bool OneWaySection(const Network &net, const std::string &path) {
    int64_t set = 0;
    int64_t read = 0;
    bool ok = true;
    SkipLog skipped("OneWayStorage");
    File file;
    if (weq::FileSize(path) >= static_cast<int64_t>(sizeof(OneWayStorage)) && file.Open(path, File::kRead)) {
        RecordStream<OneWayStorage> stream(file);
        const LinkNodeIndex *ends = net.Ends();
        // A zero code means the record leaves that node unnamed.
        auto lookup_node = [&](double code) { return IsZeroCode(code, net.code_length) ? -1 : net.Node(code); };
        for (const OneWayStorage *r = stream.Next(); r != nullptr; r = stream.Next()) {
            const int64_t at = read++;
            // A zero or unknown link code makes l negative, and the record is skipped.
            const int32_t l = IsZeroCode(r->linkCode, net.code_length) ? -1 : net.Link(r->linkCode);
            int32_t a = lookup_node(r->nodeCodeA);
            int32_t b = lookup_node(r->nodeCodeB);
            if (l < 0) {
                skipped.Skip(at, "unknown link");
            } else {
                const int32_t own_a = ends[l].nodeA;
                const int32_t own_b = ends[l].nodeB;
                // The kinds always speak of the link's own A to B and B to A, in
                // whichever order the record names the two nodes.
                const bool named = a >= 0 && b >= 0;
                if (named && !((a == own_a && b == own_b) || (a == own_b && b == own_a))) {
                    skipped.Skip(at, "the nodes are not the link's ends");
                } else {
                    a = own_a;
                    b = own_b;
                    // The link's ends are checked against the node count before they index the
                    // node tables.
                    if (a >= 0 && a < net.nodes && b >= 0 && b < net.nodes) {
                        // kindAB 2 closes travel from A toward B on this link for every arrival at
                        // A. kindBA 2 does the same from B. Other kinds change nothing.
                        if (r->kindAB == 2) set += CloseDirection(net, a, b, l);
                        if (r->kindBA == 2) set += CloseDirection(net, b, a, l);
                    }
                }
            }
            if (!Progress("Checking OneWayStorage %ld / %ld", set, read, false)) {
                ok = false;
                break;
            }
        }
    }
    ok = ok && Progress("Checking OneWayStorage %ld / %ld", set, read, true);
    skipped.Close();
    LogFormat(true, "End of OneWayStore section %s : set count = %d", ok ? "OK" : "ERROR", static_cast<int>(set));
    return ok;
}

}  // namespace

int32_t GetInternalCode(const CommonIndex *index, int64_t count, double code, int32_t code_length) {
    // Returns -1 for a missing or empty index without searching.
    if (index == nullptr || count <= 0) return -1;
    return SearchCommonIndex(code, count, index, code_length);
}

int AddTrafficRules(HWND owner, const char *ini) {
    // A failed progress text counts as Cancel from the very start.
    bool ok = SetProgressText("Initializing...") != 0;
    const std::string folder = GetCalcMapDir(ini);
    if (ok && folder.empty()) {
        ReportError(owner, "No network folder is given !", "Parameter Error", kStyleStop);
        ok = false;
    }
    Network net;
    // The code length is read before the loads but checked only after them, still ahead of any
    // code lookup.
    net.code_length = GetCodeLength(ini);
    if (ok) {
        const std::string calc_path = weq::JoinPath(folder, kMapCalcFile);
        ok = LoadRuleInput(owner, calc_path, 0, &net.calc);
        // The node count comes from the size of the node table. It scales the size argument passed
        // for the rule file and the node-link file; the other files get 0.
        net.nodes = static_cast<int64_t>(net.calc.bytes / sizeof(CalcNode));
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kNodeIndexFile), 0, &net.node_index);
        net.node_codes = static_cast<int64_t>(net.node_index.bytes / sizeof(CommonIndex));
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kMapRuleFile), net.nodes * sizeof(TrafRule), &net.rule);
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kLinkIndexFile), 0, &net.link_index);
        net.link_codes = static_cast<int64_t>(net.link_index.bytes / sizeof(CommonIndex));
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kLinkNodeIndexFile), 0, &net.link_nodes);
        net.links = static_cast<int64_t>(net.link_nodes.bytes / sizeof(LinkNodeIndex));
        // The slots' links tell parallel links apart in the one-way section.
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kNodeLinkIndexFile), net.nodes * sizeof(NodeLinkIndex),
                                 &net.node_links);
    }
    if (ok && !IsValidCodeLength(net.code_length)) {
        char text[80];
        std::snprintf(text, sizeof text, "The CodeLength = %d is invalid !", net.code_length);
        ReportError(owner, text, "File Error", kStyleStop);
        ok = false;
    }
    // Rule records are applied before one-way records. Each section runs only when every step
    // before it succeeded.
    ok = ok && RuleSection(net, weq::JoinPath(folder, kRuleStoreFile));
    ok = ok && OneWaySection(net, weq::JoinPath(folder, kOneWayStoreFile));
    ok = ok && SetProgressText("Writing TrafRule File...") != 0;
    if (ok) {
        // The old file stays aside until the new one is whole.
        KeptNetwork kept(owner, folder, {kMapRuleFile}, kPassSuffix);
        // Succeeded is reached only when Ready holds and the save also succeeded.
        ok = kept.Ready() &&
             SaveRuleOutput(owner, weq::JoinPath(folder, kMapRuleFile), net.rule.block.get(), net.rule.bytes, false);
        if (ok) kept.Succeeded();
    }
    LogFormat(true, "BRN_TRF_AddTrafficRules returns %s", ok ? "OK" : "ERROR");
    return ok ? 1 : 0;
}

}  // namespace kvr
