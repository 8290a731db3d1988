/*
 * Reads each file of a built network folder as raw records and checks them in stages. It stops
 * after any stage that found problems. The stages check that the files are readable, that the
 * per-node and per-link files have matching counts, and that the node and link indexes ascend and
 * point at records of their code. The last stage checks that the adjacency slots agree with the
 * link ends. When all stages pass, each link becomes an ExpectedLink carrying both directed slot
 * times, and the list is sorted.
 */
#include "testing/network_reader.h"

#include <algorithm>
#include <cstdio>

#include "formats/network_files.h"

namespace kvr::netgen {
namespace {

// Formats up to two integer arguments into a 200-byte buffer. snprintf cuts longer text, and
// arguments the format does not use are ignored.
std::string Problem(const char *format, long long a = 0, long long b = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

DecodedNetwork DecodeNetwork(const std::string &folder, int32_t cl) {
    DecodedNetwork out;
    std::vector<CalcNode> calc;
    std::vector<NodeLoc> locs;
    std::vector<NodeIndex> node_index;
    std::vector<NodeLinkIndex> node_links;
    std::vector<NodeName> node_names;
    std::vector<NodeAttribute> node_attributes;
    std::vector<TrafRule> rules;
    std::vector<LinkIndex> link_index;
    std::vector<LinkNodeIndex> link_nodes;
    std::vector<DrawMap> draw;
    std::vector<LinkName> link_names;
    // A failed read is noted by file name and reading goes on, so one run lists every missing or
    // misshapen file.
    auto read = [&](const char *name, auto *records) {
        if (!ReadRecords(folder + "/" + name, records)) out.problems.push_back(std::string("cannot read ") + name);
    };
    read(kMapCalcFile, &calc);
    read(kMapLocFile, &locs);
    read(kNodeIndexFile, &node_index);
    read(kNodeLinkIndexFile, &node_links);
    read(kNodeNameFile, &node_names);
    read(kNodeAttributeFile, &node_attributes);
    read(kMapRuleFile, &rules);
    read(kLinkIndexFile, &link_index);
    read(kLinkNodeIndexFile, &link_nodes);
    read(kMapDrawFile, &draw);
    read(kLinkNameFile, &link_names);
    if (!out.problems.empty()) return out;

    // The node count comes from the location records and the link count from the draw records.
    // Every other file is measured against these two.
    const int64_t n = static_cast<int64_t>(locs.size());
    const int64_t l = static_cast<int64_t>(draw.size());
    out.nodes = n;
    out.links = l;
    for (int64_t count : {static_cast<int64_t>(calc.size()), static_cast<int64_t>(node_index.size()),
                          static_cast<int64_t>(node_links.size()), static_cast<int64_t>(node_names.size()),
                          static_cast<int64_t>(node_attributes.size()), static_cast<int64_t>(rules.size())})
        if (count != n) out.problems.push_back(Problem("a per-node file holds %lld records, not %lld", count, n));
    for (int64_t count : {static_cast<int64_t>(link_index.size()), static_cast<int64_t>(link_nodes.size()),
                          static_cast<int64_t>(link_names.size())})
        if (count != l) out.problems.push_back(Problem("a per-link file holds %lld records, not %lld", count, l));
    if (!out.problems.empty()) return out;

    // Indexes: ascending, unique, pointing at records of the same code.
    for (int64_t i = 0; i < n; ++i) {
        const NodeIndex &e = node_index[i];
        // CodeLess must hold strictly, so a repeated code also counts as not ascending.
        if (i > 0 && !CodeLess(node_index[i - 1].code, e.code, cl)) out.problems.push_back(Problem("node.idx not ascending at %lld", i));
        if (e.node < 0 || e.node >= n || !CodeEqual(locs[e.node].code, e.code, cl))
            out.problems.push_back(Problem("node.idx entry %lld names the wrong node", i));
    }
    for (int64_t i = 0; i < l; ++i) {
        const LinkIndex &e = link_index[i];
        if (i > 0 && !CodeLess(link_index[i - 1].code, e.code, cl)) out.problems.push_back(Problem("link.idx not ascending at %lld", i));
        // The draw record must also carry the link number of its own position.
        if (e.link < 0 || e.link >= l || !CodeEqual(draw[e.link].code, e.code, cl) || draw[e.link].link != e.link)
            out.problems.push_back(Problem("link.idx entry %lld names the wrong link", i));
    }
    if (!out.problems.empty()) return out;
    // City codes from the indexes are stored by record number for the slot check below.
    std::vector<uint32_t> link_city(l);
    for (const LinkIndex &e : link_index) link_city[e.link] = e.city;
    std::vector<uint32_t> node_city(n);
    for (const NodeIndex &e : node_index) node_city[e.node] = e.city;

    // Slots: packed, -1 in both tables at once, consistent with the link's ends.
    for (int64_t v = 0; v < n; ++v) {
        // Once an empty slot has been seen, any later filled slot means the slots are not packed.
        // For example, a node with slots (7, -1, 9) fails at slot 2.
        bool empty_seen = false;
        for (int s = 0; s < kSlotCount; ++s) {
            int32_t to = calc[v].neighbour[s];
            int32_t link = node_links[v].link[s];
            // A slot is empty when it is negative, and the two tables must agree on which slots
            // are empty.
            if ((to < 0) != (link < 0)) out.problems.push_back(Problem("node %lld slot %lld: tables disagree", v, s));
            if (to < 0) {
                empty_seen = true;
                if (calc[v].time[s] != 0 || calc[v].dist[s] != 0)
                    out.problems.push_back(Problem("node %lld slot %lld: empty slot not zero", v, s));
                continue;
            }
            if (empty_seen) out.problems.push_back(Problem("node %lld slot %lld: slots not packed", v, s));
            if (link >= l) {
                out.problems.push_back(Problem("node %lld slot %lld: link out of range", v, s));
                continue;
            }
            const LinkNodeIndex &ends = link_nodes[link];
            // other is -1 when v is neither end of the link, so it cannot match a valid neighbour.
            int32_t other = ends.nodeA == v ? ends.nodeB : ends.nodeB == v ? ends.nodeA : -1;
            if (other != to || calc[v].dist[s] != ends.length)
                out.problems.push_back(Problem("node %lld slot %lld: neighbour or length disagree", v, s));
        }
        // A node's city code must equal the city of the link in its first slot, or 0 when the node
        // has no links.
        uint32_t city = node_links[v].link[0] >= 0 ? link_city[node_links[v].link[0]] : 0;
        if (node_city[v] != city) out.problems.push_back(Problem("node %lld: city code %lld", v, node_city[v]));
    }

    // Finds the time of the slot at from that uses this link toward to, or kNotSlotted when no
    // slot does.
    auto slot_time = [&](int32_t from, int32_t to, int64_t link) -> int32_t {
        for (int s = 0; s < kSlotCount; ++s)
            if (node_links[from].link[s] == link && calc[from].neighbour[s] == to) return calc[from].time[s];
        return kNotSlotted;
    };
    out.graph.reserve(l);
    for (int64_t k = 0; k < l; ++k) {
        const LinkNodeIndex &e = link_nodes[k];
        if (e.nodeA < 0 || e.nodeA >= n || e.nodeB < 0 || e.nodeB >= n) {
            out.problems.push_back(Problem("link %lld: ends out of range", k));
            continue;
        }
        // Both directions are looked up, so a link with a slot on only one side shows kNotSlotted
        // for the other direction.
        ExpectedLink x{CodeValue(draw[k].code, cl), CodeValue(locs[e.nodeA].code, cl), CodeValue(locs[e.nodeB].code, cl),
                       e.length, link_names[k].roadFlag, slot_time(e.nodeA, e.nodeB, k), slot_time(e.nodeB, e.nodeA, k)};
        out.graph.push_back(x);
    }
    // Uses ExpectedLink's own ordering, so the result does not depend on the order of the draw
    // records.
    std::sort(out.graph.begin(), out.graph.end());
    return out;
}

}  // namespace kvr::netgen
