/*
 * Builds small test networks and writes them as binary network files. SlotsOf turns the link list
 * into per-node slot lists, and both WriteNetwork and TurnRules use it. As a result, the slot a
 * turn rule names is the same slot written into the adjacency tables. WriteNetwork fills each
 * record table from the nodes, links and slots, sorts the two code indexes, and writes each table
 * as one file of raw records.
 */
#include "testing/network_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/temp_folders.h"

namespace kvr::test {

TestNetwork GridNetwork(int32_t w, int32_t h) {
    TestNetwork net;
    const int32_t n = w * h;
    for (int32_t i = 0; i < n; ++i)
        net.nodes.push_back({100000000000.0 + (n - i), 135000000 + (i % w) * 1000, 35000000 + (i / w) * 1000});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = y * w + x;
            // Link numbers follow this loop order, with each node's right link before its down
            // link.
            if (x + 1 < w) net.links.push_back({i, i + 1, 100, 600, 600});
            if (y + 1 < h) net.links.push_back({i, i + w, 100, 600, 600});
        }
    return net;
}

std::vector<std::vector<Slot>> SlotsOf(const TestNetwork &net) {
    std::vector<std::vector<Slot>> slots(net.nodes.size());
    for (size_t l = 0; l < net.links.size(); ++l) {
        const TestLink &link = net.links[l];
        const auto id = static_cast<int32_t>(l);
        // Each link adds a slot at both of its ends, in link order, with a time from that
        // direction's speed. A link that loops back to its start adds only one slot.
        slots[link.a].push_back({link.b, id, SlotTime(link.length, link.speedAB), link.length});
        if (link.b != link.a) slots[link.b].push_back({link.a, id, SlotTime(link.length, link.speedBA), link.length});
    }
    return slots;
}

// Replaces any existing file at the path with exactly size bytes.
void WriteBytes(const std::string &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> TurnRules(const TestNetwork &net) {
    const auto slots = SlotsOf(net);
    // Eight zero bytes per node, with no turn prohibited.
    std::vector<uint8_t> rules(8 * net.nodes.size(), 0);
    auto slotToward = [&](int32_t node, int32_t to) {
        // Only the first kSlotCount slots can be named, because only those are written. For
        // parallel links the first match wins.
        for (size_t k = 0; k < slots[node].size() && k < kSlotCount; ++k) {
            if (slots[node][k].neighbour == to) return static_cast<int>(k);
        }
        return -1;
    };
    for (const TestTurn &turn : net.prohibitedTurns) {
        const int s = slotToward(turn.at, turn.from);
        const int k = slotToward(turn.at, turn.to);
        // A single unmatched turn empties the whole table, which WriteNetwork then writes as an
        // empty file.
        if (s < 0 || k < 0) return {};
        // Byte s of the node is the arrival slot, and bit 0x80 >> k is the departure slot. For
        // example, at node 3, arriving by slot 1 and leaving by slot 2 sets 0x20 in byte 25.
        rules[8 * static_cast<size_t>(turn.at) + s] |= static_cast<uint8_t>(0x80 >> k);
    }
    return rules;
}

namespace {

template <class T>
void WriteRecords(const std::string &folder, const char *name, const std::vector<T> &records) {
    WriteBytes(folder + "/" + name, records.data(), records.size() * sizeof(T));
}

// A zero code means no code was set, so link 7 without a code gets 500000000007.
double LinkCode(const TestNetwork &net, size_t l) {
    return net.links[l].code != 0.0 ? net.links[l].code : 500000000000.0 + static_cast<double>(l);
}

}  // namespace

void WriteNetwork(const std::string &folder, const TestNetwork &net) {
    std::filesystem::create_directories(folder);
    const auto slots = SlotsOf(net);
    const size_t n = net.nodes.size();

    std::vector<CalcNode> calc(n);
    std::vector<NodeLinkIndex> node_links(n);
    std::vector<CalcAttribute> attributes(n);
    std::vector<NodeAttribute> node_attributes(n);
    std::vector<NodeLoc> locs(n);
    std::vector<NodeIndex> index(n);
    // Slots past kSlotCount are dropped. The rest are packed from slot 0, and the remaining slots
    // stay kEmptySlot.
    for (size_t v = 0; v < n; ++v) {
        for (int k = 0; k < kSlotCount; ++k) {
            calc[v].neighbour[k] = kEmptySlot;
            node_links[v].link[k] = kEmptySlot;
        }
        for (size_t k = 0; k < slots[v].size() && k < kSlotCount; ++k) {
            const Slot &s = slots[v][k];
            calc[v].neighbour[k] = s.neighbour;
            calc[v].time[k] = s.time;
            calc[v].dist[k] = s.dist;
            node_links[v].link[k] = s.link;
            const TestLink &link = net.links[static_cast<size_t>(s.link)];
            // The calculation attribute copies the road flag only for road classes below 99.
            attributes[v].flag[k] = link.roadClass < 99 ? link.roadFlag : 0;
        }
        locs[v] = {net.nodes[v].code, net.nodes[v].x, net.nodes[v].y};
        // Every node index entry gets city code 13101, as does every link index entry below.
        index[v] = {net.nodes[v].code, static_cast<int32_t>(v), 13101};
    }
    // Sorted by code so the index ascends. In GridNetwork this reverses the node order.
    std::sort(index.begin(), index.end(), [](const NodeIndex &a, const NodeIndex &b) { return a.code < b.code; });

    std::vector<LinkNodeIndex> ends(net.links.size());
    std::vector<LinkIndex> link_index(net.links.size());
    std::vector<DrawMap> draw(net.links.size());
    std::vector<LinkName> names(net.links.size());
    for (size_t l = 0; l < net.links.size(); ++l) {
        const TestLink &link = net.links[l];
        ends[l] = {link.a, link.b, link.speedAB, link.speedBA, link.length, 0, 0};
        link_index[l] = {LinkCode(net, l), static_cast<int32_t>(l), 13101};
        // The draw record's link number equals its position, and its end coordinates come from the
        // two end nodes.
        draw[l] = {LinkCode(net, l), static_cast<int32_t>(l), static_cast<uint16_t>(link.roadClass), 1,
                   net.nodes[link.a].x, net.nodes[link.b].x, net.nodes[link.a].y, net.nodes[link.b].y};
        names[l] = LinkName{};
        std::snprintf(names[l].name, sizeof names[l].name, "L%u", static_cast<unsigned>(l));
        names[l].roadFlag = link.roadFlag;
        names[l].roadClass = link.roadClass;
    }
    std::sort(link_index.begin(), link_index.end(),
              [](const LinkIndex &a, const LinkIndex &b) { return a.code < b.code; });

    WriteRecords(folder, kMapCalcFile, calc);
    WriteRecords(folder, kMapLocFile, locs);
    WriteRecords(folder, kNodeIndexFile, index);
    WriteRecords(folder, kNodeLinkIndexFile, node_links);
    WriteRecords(folder, kNodeAttributeFile, node_attributes);
    // The calculation attribute and weight files are written only when their flags are set.
    // node_attributes is always written as n value-initialised records.
    if (net.withMapAttr) WriteRecords(folder, kMapAttributeFile, attributes);
    const std::vector<uint8_t> rules = TurnRules(net);
    WriteBytes(folder + "/" + kMapRuleFile, rules.data(), rules.size());
    if (net.withRtWeight) WriteRecords(folder, kRtWeightFile, std::vector<RtWeight>(n));
    WriteRecords(folder, kLinkIndexFile, link_index);
    WriteRecords(folder, kLinkNodeIndexFile, ends);
    WriteRecords(folder, kMapDrawFile, draw);
    WriteRecords(folder, kLinkNameFile, names);
    // The link definition file is text with CRLF line ends, holding only the ROADFLAG section and
    // its ICWEIGHT value.
    weq::test::WriteText(folder + "/" + kLinkDefFile,
                         "[ROADFLAG]\r\nICWEIGHT=" + std::to_string(net.icWeight) + "\r\n");
}

}  // namespace kvr::test
