// The slot rule of a calculation node (included by compile_core.h).
#pragma once

namespace kvr {

template <class FindLink, class LinkEnds>
bool FillSlots(int32_t node, const NodeStore &point, FindLink find_link, LinkEnds link_ends, SlotResult *out) {
    CalcNode &calc = out->calc;
    NodeLinkIndex &links = out->links;
    out->bad_slots = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        calc.neighbour[s] = kEmptySlot;
        calc.time[s] = 0;
        calc.dist[s] = 0;
        links.link[s] = kEmptySlot;
        int32_t l = find_link(point.linkCode[s]);
        if (l < 0) continue;  // no code, or a killed or unknown link
        const LinkNodeIndex &ends = link_ends(l);
        uint16_t speed;
        if (ends.nodeA == node) {
            calc.neighbour[s] = ends.nodeB;
            speed = ends.speedAB;
        } else if (ends.nodeB == node) {
            calc.neighbour[s] = ends.nodeA;
            speed = ends.speedBA;
        } else {
            out->bad_slots |= static_cast<uint8_t>(1u << s);
            continue;
        }
        calc.time[s] = SlotTime(ends.length, speed);
        calc.dist[s] = ends.length;
        links.link[s] = l;
    }
    // Pack the used slots from slot 0, keeping their order.
    int to = 0;
    for (int s = 0; s < kSlotCount; ++s) {
        if (calc.neighbour[s] == kEmptySlot) continue;
        if (to != s) {
            calc.neighbour[to] = calc.neighbour[s];
            calc.time[to] = calc.time[s];
            calc.dist[to] = calc.dist[s];
            links.link[to] = links.link[s];
            calc.neighbour[s] = kEmptySlot;
            calc.time[s] = 0;
            calc.dist[s] = 0;
            links.link[s] = kEmptySlot;
        }
        ++to;
    }
    return out->bad_slots == 0;
}

}  // namespace kvr
