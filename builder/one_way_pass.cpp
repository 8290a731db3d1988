// The one-way pass: run by Path Two after the traffic rules, and again by the
// road-network library on a network folder (the show-bar form, under its dialog).
#include <cstdio>
#include <string>

#include "builder/kept_network.h"
#include "builder/later_steps.h"
#include "builder/network_blocks.h"
#include "builder/report.h"
#include "builder/traffic_rules.h"
#include "utility/paths.h"

namespace kvr {

// Closes slot s of a node when every used slot's arrival mask has SlotBit(s) set. This sets to 0
// the link's speed in the direction that leaves this node and marks the slot's time as no passage.
// It returns the number of slots closed. For example, with slots 0 and 1 used and SlotBit(1) set
// in both arrival[0] and arrival[1], slot 1 is closed.
int32_t CloseOneWaySlots(int32_t node, CalcNode *calc, const NodeLinkIndex &slots, const TrafRule &rule,
                         LinkNodeIndex *links, int64_t link_count) {
    auto used = [&](int32_t j) { return calc->neighbour[j] != kEmptySlot && slots.link[j] != kEmptySlot; };
    int32_t closed = 0;
    // Slots are scanned from 0 and the scan stops at the first unused slot, so a used slot after a
    // gap is never looked at. The inner loop stops the same way.
    for (int32_t s = 0; s < kSlotCount && used(s); ++s) {
        const uint8_t bit = SlotBit(s);
        bool every = true;
        for (int32_t j = 0; j < kSlotCount && used(j) && every; ++j) every = (rule.arrival[j] & bit) != 0;
        if (!every) continue;
        const int32_t l = slots.link[s];
        if (l < 0 || l >= link_count) continue;
        LinkNodeIndex &ends = links[l];
        // Node A leaving gives the AB direction, node B leaving gives BA.
        if (ends.nodeA == node)
            ends.speedAB = 0;
        else if (ends.nodeB == node)
            ends.speedBA = 0;
        else
            continue;  // a link that does not meet the node is left alone
        calc->time[s] = kNoPassageTime;
        ++closed;
    }
    return closed;
}

int AddOneWayInfo(HWND owner, int show_bar, const char *network_folder) {
    if (network_folder == nullptr || *network_folder == '\0') {
        ReportError(owner, "No network folder is given !", "Parameter Error", kStyleStop);
        return 0;
    }
    const std::string folder = network_folder;
    // Returns false when the text update reports 0, which stops the pass. A negative bar, or
    // show_bar being 0, skips the progress mark.
    auto text = [show_bar](const char *line, float bar) {
        if (SetProgressText(line) == 0) return false;
        return !show_bar || bar < 0.0f || ProgressMark(bar);
    };
    bool ok = text("Initializing...", 0.0f);
    WholeFile calc, node_links, rule, link_nodes;
    int64_t n = 0;
    int64_t l = 0;
    const std::string calc_path = weq::JoinPath(folder, kMapCalcFile);
    const std::string link_nodes_path = weq::JoinPath(folder, kLinkNodeIndexFile);
    if (ok) {
        ok = LoadRuleInput(owner, calc_path, 0, &calc);
        // n comes from mapcalc.dat. The node link and rule files must hold n records each, or they
        // count as not read.
        n = static_cast<int64_t>(calc.bytes / sizeof(CalcNode));
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kNodeLinkIndexFile), n * sizeof(NodeLinkIndex), &node_links);
        ok = ok && LoadRuleInput(owner, weq::JoinPath(folder, kMapRuleFile), n * sizeof(TrafRule), &rule);
        ok = ok && LoadRuleInput(owner, link_nodes_path, 0, &link_nodes);
        // l bounds the link numbers CloseOneWaySlots may touch.
        l = static_cast<int64_t>(link_nodes.bytes / sizeof(LinkNodeIndex));
    }
    // Only the loaded copies of mapcalc.dat and the link node index are changed here. Nothing
    // reaches disk before both are saved below.
    for (int64_t i = 0; ok && i < n; ++i) {
        CloseOneWaySlots(static_cast<int32_t>(i), &calc.As<CalcNode>()[i], node_links.As<NodeLinkIndex>()[i],
                                   rule.As<TrafRule>()[i], link_nodes.As<LinkNodeIndex>(), l);
        // Reports every 10000 nodes and at the last one; for n = 25000, at 10000, 20000 and 25000.
        // A refused report ends the loop.
        if ((i + 1) % 10000 == 0 || i + 1 == n) {
            char line[80];
            std::snprintf(line, sizeof line, "Checking One Way Link %ld", static_cast<long>(i + 1));
            ok = text(line, static_cast<float>(i) / static_cast<float>(n));
        }
    }
    ok = ok && text("Writing Tables...", -1.0f);
    if (ok) {
        // Both tables or neither: the old ones stay aside until both are written.
        KeptNetwork kept(owner, folder, {kLinkNodeIndexFile, kMapCalcFile}, kPassSuffix);
        // The link node index is written first, then mapcalc.dat with the sized form of the write
        // failure.
        ok = kept.Ready() && SaveRuleOutput(owner, link_nodes_path, link_nodes.block.get(), link_nodes.bytes, false) &&
             SaveRuleOutput(owner, calc_path, calc.block.get(), calc.bytes, true);
        if (ok) kept.Succeeded();
    }
    return ok ? 1 : 0;
}

}  // namespace kvr
