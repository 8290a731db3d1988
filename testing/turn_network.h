// Test support for the right-turn test and weights: small networks of star-shaped
// nodes whose links have straight shapes, written as shape files through the KVR
// shape text creator, and as the in-memory arrays the test reads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "formats/network_files.h"
#include "roadnet/shape_files.h"

namespace kvr::test {

// One link of a node: the direction from the node to its neighbour (millionths of
// a degree per shape step), how many shape points, and whether the shape was
// digitised toward the node instead of away from it.
struct Arm {
    int32_t dx, dy;
    bool towardNode = false;
    int32_t points = 2;
};

struct TestShape {
    double code;
    std::vector<ShapePoint> points;
};

class TurnNetwork {
public:
    // A node with one used slot per arm; each arm gets a new link and a new
    // neighbour node (without slots of its own). Returns the node's number.
    int32_t AddNode(ShapePoint at, const std::vector<Arm> &arms) {
        const auto node = static_cast<int32_t>(nodes.size());
        nodes.push_back(EmptyNode());
        slots.push_back(EmptySlots());
        for (size_t s = 0; s < arms.size(); ++s) {
            const Arm &arm = arms[s];
            const auto neighbour = static_cast<int32_t>(nodes.size());
            nodes.push_back(EmptyNode());
            slots.push_back(EmptySlots());
            const auto link = static_cast<int32_t>(codes.size());
            codes.push_back(13101000000001.0 + link);
            TestShape shape{codes.back(), {}};
            for (int32_t k = 0; k < arm.points; ++k) shape.points.push_back({at.x + k * arm.dx, at.y + k * arm.dy});
            if (arm.towardNode) std::reverse(shape.points.begin(), shape.points.end());
            shapes.push_back(shape);
            nodes[node].neighbour[s] = neighbour;
            slots[node].link[s] = link;
        }
        return node;
    }
    // A slot toward the same neighbour as an earlier slot, over its own new link.
    void AddParallel(int32_t node, int from_slot, ShapePoint at, Arm arm) {
        int s = 0;
        while (nodes[node].neighbour[s] != -1) ++s;
        const auto link = static_cast<int32_t>(codes.size());
        codes.push_back(13101000000001.0 + link);
        TestShape shape{codes.back(), {}};
        for (int32_t k = 0; k < arm.points; ++k) shape.points.push_back({at.x + k * arm.dx, at.y + k * arm.dy});
        shapes.push_back(shape);
        nodes[node].neighbour[s] = nodes[node].neighbour[from_slot];
        slots[node].link[s] = link;
    }
    int32_t Neighbour(int32_t node, int slot) const { return nodes[node].neighbour[slot]; }
    TestShape &ShapeOf(int32_t node, int slot) { return shapes[slots[node].link[slot]]; }

    std::vector<DrawMap> DrawMaps() const {
        std::vector<DrawMap> out(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            std::memset(&out[i], 0, sizeof out[i]);
            out[i].code = codes[i];
            out[i].link = static_cast<int32_t>(i);
        }
        return out;
    }

    std::vector<CalcNode> nodes;
    std::vector<NodeLinkIndex> slots;
    std::vector<double> codes;
    std::vector<TestShape> shapes;

private:
    static CalcNode EmptyNode() {
        CalcNode n{};
        for (int32_t &v : n.neighbour) v = -1;
        return n;
    }
    static NodeLinkIndex EmptySlots() {
        NodeLinkIndex l{};
        for (int32_t &v : l.link) v = -1;
        return l;
    }
};

inline std::string DegreesText(int32_t millionths) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%06d", millionths / 1000000, millionths % 1000000);
    return text;
}

// Writes shapedat.dat, shapedbl.idx and shapedat.inf of the folder. Shapes with no
// points are left out (their links have no shape).
inline bool WriteShapeFiles(const std::string &folder, const std::vector<TestShape> &shapes) {
    std::string text;
    char line[64];
    for (const TestShape &s : shapes) {
        if (s.points.empty()) continue;
        std::snprintf(line, sizeof line, "%.0f,%zu\r\n", s.code, s.points.size());
        text += line;
        for (const ShapePoint &p : s.points) text += DegreesText(p.x) + "," + DegreesText(p.y) + "\r\n";
    }
    const std::string source = folder + "/shapes.txt";
    std::ofstream(source, std::ios::binary) << text;
    char list[kShapePathSize] = {}, out[kShapePathSize] = {};
    std::snprintf(list, sizeof list, "%s", source.c_str());
    std::snprintf(out, sizeof out, "%s", folder.c_str());
    ShapeCreateParams cs{};
    cs.codeLength = 14;
    cs.fileCount = 1;
    cs.fileList = list;
    cs.outputFolder = out;
    return SHAPE_CreateShapeFileFromKvrText(&cs) == 1 && SHAPE_FinishShapeIndex(&cs) == 1;
}

}  // namespace kvr::test
