/*
 * Checks that Generate is deterministic for a seed and that its output has the expected shape. The
 * same options must give byte-identical node and link records and the same expected graph, while
 * another seed must give different nodes. Every node needs a unique code, coordinates inside fixed
 * bounds and at most six links, and some nodes must have twins. Every link must join two known
 * nodes that differ in both x and y.
 */
#include "testing/netgen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace kvr::netgen {
namespace {

TEST(NetGen, SameSeedSameNetworkAndItsShape) {
    Options options;
    options.points = 2000;
    options.seed = 3;
    Network a = Generate(options);
    Network b = Generate(options);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    // memcmp compares whole records, padding bytes included, not field by field.
    EXPECT_EQ(std::memcmp(a.nodes.data(), b.nodes.data(), a.nodes.size() * sizeof(NodeStore)), 0);
    EXPECT_EQ(std::memcmp(a.links.data(), b.links.data(), a.links.size() * sizeof(LinkStore)), 0);
    EXPECT_EQ(a.expected, b.expected);
    options.seed = 4;
    Network c = Generate(options);
    // Only the seed changed, so either the node count or at least one byte of the nodes must
    // differ.
    EXPECT_FALSE(c.nodes.size() == a.nodes.size() &&
                 std::memcmp(a.nodes.data(), c.nodes.data(), a.nodes.size() * sizeof(NodeStore)) == 0);

    std::map<int64_t, const NodeStore *> by_code;
    std::set<int64_t> codes;
    int twins = 0;
    for (const NodeStore &p : a.nodes) {
        int64_t code = CodeValue(p.nodeCode, options.codeLength);
        EXPECT_TRUE(codes.insert(code).second) << code;
        EXPECT_LT(code, 48000000000000LL);  // never in the dummy range
        EXPECT_GE(p.x, 122000000);
        EXPECT_LE(p.x, 154000000);
        EXPECT_GE(p.y, 20000000);
        EXPECT_LE(p.y, 46000000);
        int degree = 0;
        // Degree counts the nonzero entries of linkCode, since a zero entry is an unused slot.
        for (double l : p.linkCode) degree += l != 0.0;
        EXPECT_LE(degree, 6);
        twins += p.twinCode != 0.0;
        by_code[code] = &p;
    }
    EXPECT_GT(twins, 0);
    std::map<int, int> flags;
    for (const LinkStore &l : a.links) {
        // by_code's operator[] inserts a null pointer for an unknown code, and the assertion below
        // catches it.
        const NodeStore *p = by_code[CodeValue(l.nodeCodeA, options.codeLength)];
        const NodeStore *q = by_code[CodeValue(l.nodeCodeB, options.codeLength)];
        ASSERT_TRUE(p && q);
        EXPECT_TRUE(p->x != q->x && p->y != q->y) << "axis-aligned link";
        EXPECT_GE(l.length, 1);
        ++flags[l.roadFlagCode];
    }
    for (uint16_t code : {kHighwayCode, kPayRoadCode, kFerryCode, kTollGateCode}) EXPECT_GT(flags[code], 0) << code;
}

}  // namespace
}  // namespace kvr::netgen
