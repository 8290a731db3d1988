/*
 * Checks CutName against fixed byte counts, then runs GenerateExtras twice on a 2000-point network
 * with 18-digit codes. The two node-name lists must match byte for byte. The names must include
 * cut ones of 20 and 19 bytes. The rules must hold some kind 1 and more kind 2, and some one-way
 * records must name their link's ends B, A.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/netgen.h"

namespace kvr::netgen {
namespace {

TEST(NetgenExtras, NamesAreCutWithoutSplittingACharacter) {
    struct Case {
        std::string name;
        size_t kept;
    };
    const Case cases[] = {
        {"東京大阪名古屋橋川町", 20},    // ten double-byte characters: exactly 20 bytes
        {"R東京大阪名古屋橋川町", 19},   // the tenth character would end at byte 21
        {"表能表能表能表能表能表", 20},  // trail bytes 0x5C are no characters of their own
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 20},
        {"短い", 4},
    };
    for (const Case &c : cases) EXPECT_EQ(CutName(c.name).size(), c.kept) << c.name;
}

TEST(NetgenExtras, EveryFinishingStepGetsInputAndTheSameSeedGivesTheSameFiles) {
    Options options;
    options.points = 2000;
    options.codeLength = kCodeLength18;
    const Network net = Generate(options);
    const Extras a = GenerateExtras(net, options);
    const Extras b = GenerateExtras(net, options);
    ASSERT_EQ(a.nodeNames.size(), b.nodeNames.size());
    EXPECT_EQ(std::memcmp(a.nodeNames.data(), b.nodeNames.data(), a.nodeNames.size() * sizeof(NodeNameStore)), 0);
    size_t twenty = 0, nineteen = 0;
    for (const NodeNameStore &n : a.nodeNames) {
        const size_t len = strnlen(n.name, sizeof n.name);
        EXPECT_LE(len, 20u);
        twenty += len == 20;
        // A 19-byte name that starts with R is a kind 2 name whose last double-byte character was
        // cut off.
        nineteen += len == 19 && n.name[0] == 'R';
    }
    EXPECT_GT(twenty, 0u);
    EXPECT_GT(nineteen, 0u);
    EXPECT_FALSE(a.linkNames.empty());
    size_t kind2 = 0, kind1 = 0, reversed = 0;
    for (const RuleStorage &r : a.rules) (r.ruleKind == 2 ? kind2 : kind1) += 1;
    // Counts one-way records whose first node is their own link's node B, matching codes by their
    // bits against every link.
    for (const OneWayStorage &w : a.oneWays)
        for (const LinkStore &l : net.links)
            if (CodeBits(l.linkCode) == CodeBits(w.linkCode) && CodeBits(w.nodeCodeA) == CodeBits(l.nodeCodeB)) ++reversed;
    EXPECT_GT(kind2, kind1);
    EXPECT_GT(kind1, 0u);
    EXPECT_GT(reversed, 0u);
}

}  // namespace
}  // namespace kvr::netgen
