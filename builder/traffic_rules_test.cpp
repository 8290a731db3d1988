// Turn rules and one-way closures into maprule.dat, and the one-way pass.
#include "builder/traffic_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/builder_test.h"
#include "builder/compile.h"
#include "builder/jobs.h"
#include "builder/later_steps.h"

namespace kvr::test {
namespace {

// Hub 1 meets 2 (link 11), 3 (link 12, named from 3) and 4 (link 13), and 2 again by
// the parallel link 14. Slots of the hub: 0 → 2 (11), 1 → 3 (12), 2 → 4 (13), 3 → 2 (14);
// of node 2: 0 → 1 (11), 1 → 1 (14).
class TrafficRulesTest : public BuilderTest {
protected:
    // Every test starts from this four-node network compiled into the folder; the compile must
    // return 1 before any rule or pass step is tried.
    void SetUp() override {
        BuilderTest::SetUp();
        SetSilent(true);
        // Each node's link list is in the slot order that the class comment gives, so the hub's
        // 11, 12, 13, 14 become its slots 0 to 3.
        WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(1), 10, 10, {C(11), C(12), C(13), C(14)}),
                                                            Point(C(2), 20, 20, {C(11), C(14)}),
                                                            Point(C(3), 30, 30, {C(12)}), Point(C(4), 40, 40, {C(13)})});
        // The last two values are the speeds A to B and B to A that the pass zeroes; link 12 runs
        // from 3 to the hub, so the hub is its node B, while links 11, 13 and 14 have the hub as
        // node A.
        WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(1), C(2), 100, 360, 360),
                                                            Section(C(12), C(3), C(1), 100, 360, 360),
                                                            Section(C(13), C(1), C(4), 100, 360, 360),
                                                            Section(C(14), C(1), C(2), 200, 360, 360)});
        ASSERT_EQ(CompileRoadNetworks(nullptr, ini_.c_str()), 1) << Log();
    }
    // A rule record naming its node and both links by code; the first test shows that kind 2 sets
    // a bit and kind 1 sets none.
    RuleStorage Rule(int64_t node, int64_t from, int64_t to, uint16_t kind) const {
        RuleStorage r{};
        r.nodeCode = C(node);
        r.fromLinkCode = C(from);
        r.toLinkCode = C(to);
        r.ruleKind = kind;
        return r;
    }
    // A zero argument stores code 0 instead of passing through C, which is how a record with no
    // nodes is built; the first test shows that kind 2 in either direction sets bits.
    OneWayStorage OneWay(int64_t link, int64_t a, int64_t b, uint16_t ab, uint16_t ba) const {
        OneWayStorage r{};
        r.linkCode = link ? C(link) : 0.0;
        r.nodeCodeA = a ? C(a) : 0.0;
        r.nodeCodeB = b ? C(b) : 0.0;
        r.kindAB = ab;
        r.kindBA = ba;
        return r;
    }
    // The file's whole bytes, compared before and after a step to show that it wrote nothing.
    std::string Bytes(const char *name) const { return weq::test::ReadAll(folder_ + "/" + name); }
    int AddRules() { return AddTrafficRules(nullptr, ini_.c_str()); }
    // Mode 0 is the form that never calls the progress bar; mode 1 reports progress and can be
    // cancelled.
    int OneWayPass() { return AddOneWayInfo(nullptr, 0, folder_.c_str()); }
};

TEST_F(TrafficRulesTest, RulesAndOneWaySectionsSetTheDocumentedBits) {
    // Only the first and last rules match: the third needs link 13 to end at node 2, and unknown
    // codes are dropped, so the log counts 2 set bits.
    WriteRecords(kRuleStoreFile, std::vector<RuleStorage>{
                                     Rule(1, 12, 13, 2),  // arrive from 3, leave to 4: byte 1, bit of slot 2
                                     Rule(1, 11, 13, 1),  // kind 1: nothing
                                     Rule(2, 13, 11, 2),  // link 13 does not end at node 2
                                     Rule(9, 12, 13, 2),  // unknown node
                                     Rule(1, 12, 77, 2),  // unknown link
                                     Rule(1, 14, 12, 2),  // parallel: arrival is the first slot toward 2
                                 });
    // Only the first two records match: link 13 sets the slot-2 bit in the hub's four used arrival
    // bytes, and link 14 sets the slot-1 bit in node 2's two, which are the 6 counted below.
    WriteRecords(kOneWayStoreFile, std::vector<OneWayStorage>{
                                       OneWay(13, 4, 1, 2, 0),  // named B, A: still the link's own 1 → 4
                                       OneWay(14, 0, 0, 0, 2),  // no nodes: own ends; 2 → 1 on link 14 itself
                                       OneWay(77, 1, 2, 2, 2),  // unknown link
                                       OneWay(11, 3, 4, 2, 2),  // nodes that are not the link's ends
                                   });
    ASSERT_EQ(AddRules(), 1) << Log();
    auto rules = ReadRecords<TrafRule>(kMapRuleFile);
    // There is one TrafRule per node, in node order: hub, 2, 3, 4.
    ASSERT_EQ(rules.size(), 4u);
    // Byte 0 gets 0x40 from the parallel rule and 0x20 from the one-way on 13; byte 1 gets 0x20
    // from the first rule and from the one-way, ORed into one bit; bytes 4 to 7 belong to no slot
    // and stay 0.
    const uint8_t hub[8] = {0x40 | 0x20, 0x20 | 0x20, 0x20, 0x20, 0, 0, 0, 0};
    // Both of node 2's used bytes carry 0x40, the bit of slot 1, which is link 14.
    const uint8_t two[8] = {0x40, 0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(rules[0].arrival, hub, 8), 0);
    EXPECT_EQ(std::memcmp(rules[1].arrival, two, 8), 0);
    EXPECT_TRUE(LogHas("End of RuleStore section OK : set count = 2"));
    EXPECT_TRUE(LogHas("End of OneWayStore section OK : set count = 6"));
    EXPECT_TRUE(LogHas("BRN_TRF_AddTrafficRules returns OK"));

    // The pass closes hub slot 2 (every arrival carries its bit) and slot 1 of node 2,
    // which is link 14 and not its parallel link 11.
    auto calc_before = ReadRecords<CalcNode>(kMapCalcFile);
    // The calc file is read before the pass so that every slot left open can be checked as
    // unchanged.
    ASSERT_EQ(OneWayPass(), 1) << Log();
    auto calc = ReadRecords<CalcNode>(kMapCalcFile);
    auto ends = ReadRecords<LinkNodeIndex>(kLinkNodeIndexFile);
    for (int v = 0; v < 4; ++v)
        for (int s = 0; s < kSlotCount; ++s) {
            // Hub slot 2 has 0x20 in all four used bytes, while the hub's 0x40 is in byte 0 only,
            // so slot 1 stays open; nodes 3 and 4 carry no bits.
            const bool closed = (v == 0 && s == 2) || (v == 1 && s == 1);
            EXPECT_EQ(calc[v].time[s], closed ? kNoPassageTime : calc_before[v].time[s]) << v << ' ' << s;
            // Closing touches the time only, never the distance.
            EXPECT_EQ(calc[v].dist[s], calc_before[v].dist[s]);
        }
    // Here entries 0 to 3 are links 11 to 14, so entry 2 is link 13 and entry 3 is link 14.
    EXPECT_EQ(ends[2].speedAB, 0);    // link 13 leaving its node A, the hub
    EXPECT_EQ(ends[2].speedBA, 360);
    EXPECT_EQ(ends[3].speedAB, 360);
    EXPECT_EQ(ends[3].speedBA, 0);    // link 14 leaving its node B
    // Link 11 keeps 360 + 360 even though its parallel link 14 was closed at node 2.
    EXPECT_EQ(ends[0].speedAB + ends[0].speedBA, 720);

    // A second run changes nothing.
    const std::string written = Bytes(kMapCalcFile) + Bytes(kLinkNodeIndexFile) + Bytes(kMapRuleFile);
    ASSERT_EQ(OneWayPass(), 1);
    EXPECT_TRUE(Bytes(kMapCalcFile) + Bytes(kLinkNodeIndexFile) + Bytes(kMapRuleFile) == written);
}

// Node 0 has three used slots to nodes 1 to 3 over links 0 to 2, each with time 500; the cases
// vary slot 1's bit, 0x40, across the three rule bytes.
TEST(OneWaySlots, ASlotClosesOnlyWhenEveryUsedSlotCarriesItsBit) {
    struct Case {
        const char *name;
        uint8_t rules[3];
        uint16_t time1;
        uint16_t speed;  // link 1 leaving node 0
    };
    // In the first case 0x01 is the bit of unused slot 7 and is ignored; in the third, slot 1's
    // own arrival byte lacks the bit, and that alone keeps the slot open.
    const Case cases[] = {
        {"all three", {0x40, 0x40, 0x40 | 0x01}, kNoPassageTime, 0},
        {"two of three", {0x40, 0x40, 0x00}, 500, 360},
        {"own byte missing", {0x40, 0x00, 0x40}, 500, 360},
        {"bits of unused slots do not count", {0x40 | 0x10, 0x40, 0x40}, kNoPassageTime, 0},
    };
    for (const Case &c : cases) {
        CalcNode calc{};
        NodeLinkIndex slots{};
        TrafRule rule{};
        for (int s = 0; s < kSlotCount; ++s) {
            // Slots 3 to 7 are kEmptySlot in both the calc node and the slot index, so only bytes
            // 0 to 2 count.
            calc.neighbour[s] = s < 3 ? s + 1 : kEmptySlot;
            calc.time[s] = s < 3 ? 500 : 0;
            slots.link[s] = s < 3 ? s : kEmptySlot;
        }
        std::memcpy(rule.arrival, c.rules, 3);
        LinkNodeIndex links[3] = {{0, 1, 360, 360, 100, 0, 0}, {2, 0, 360, 360, 100, 0, 0}, {0, 3, 360, 360, 100, 0, 0}};
        CloseOneWaySlots(0, &calc, slots, rule, links, 3);
        EXPECT_EQ(calc.time[1], c.time1) << c.name;
        // Leaving node 0 on link 1 is its B-to-A direction, so only speedBA drops to 0.
        EXPECT_EQ(links[1].speedBA, c.speed) << c.name;  // node 0 is node B of link 1
        EXPECT_EQ(links[1].speedAB, 360) << c.name;
        // Slots 0 and 2 never close, because no case sets 0x80 or 0x20 in all three bytes.
        EXPECT_EQ(calc.time[0], 500) << c.name;
        EXPECT_EQ(calc.time[2], 500) << c.name;
    }
    // Bit k is 1 << (7 - k); a k past 7 gives no bit at all rather than a shifted value.
    EXPECT_EQ(SlotBit(0), 0x80);
    EXPECT_EQ(SlotBit(7), 0x01);
    EXPECT_EQ(SlotBit(8), 0);
}

TEST_F(TrafficRulesTest, WithoutWorkFilesTheRulesStayAndNothingCloses) {
    // The compiled files are saved first, to show that neither step rewrites them.
    const std::string rules = Bytes(kMapRuleFile);
    const std::string calc = Bytes(kMapCalcFile) + Bytes(kLinkNodeIndexFile);
    // 31 bytes hold no whole RuleStorage record, so the step reads zero rules and still returns 1.
    weq::test::WriteText(folder_ + "/" + kRuleStoreFile, std::string(31, '\x02'));  // shorter than a record
    ASSERT_EQ(AddRules(), 1) << Log();
    // With no bits set, no slot has its bit in every arrival byte, and the pass leaves both files
    // byte for byte.
    ASSERT_EQ(OneWayPass(), 1);
    EXPECT_TRUE(Bytes(kMapRuleFile) == rules);
    EXPECT_TRUE(Bytes(kMapCalcFile) + Bytes(kLinkNodeIndexFile) == calc);
    EXPECT_TRUE(LogHas("End of RuleStore section OK : set count = 0"));
}

TEST_F(TrafficRulesTest, DamagedNetworkFilesFailWithAReportAndWriteNothing) {
    const std::string calc = Bytes(kMapCalcFile);
    const std::string links = Bytes(kLinkNodeIndexFile);
    // Eight bytes make one TrafRule for a four-node network, so the rule step must refuse the
    // file.
    weq::test::WriteText(folder_ + "/" + kMapRuleFile, std::string(8, '\xFF'));  // 1 of 4 nodes
    WriteRecords(kRuleStoreFile, std::vector<RuleStorage>{Rule(1, 12, 13, 2)});
    EXPECT_EQ(AddRules(), 0);
    EXPECT_TRUE(LogHas("[Can't read " + folder_ + "/maprule.dat !][File Error]"));
    EXPECT_TRUE(LogHas("BRN_TRF_AddTrafficRules returns ERROR"));
    // The pass reads the same short file and fails too, leaving the calc and link files as they
    // were.
    EXPECT_EQ(OneWayPass(), 0);
    EXPECT_TRUE(Bytes(kMapCalcFile) == calc);
    EXPECT_TRUE(Bytes(kLinkNodeIndexFile) == links);

    // A null or empty folder fails before any file is opened.
    EXPECT_EQ(AddOneWayInfo(nullptr, 0, nullptr), 0);
    EXPECT_EQ(AddOneWayInfo(nullptr, 0, ""), 0);
    EXPECT_TRUE(LogHas("[No network folder is given !][Parameter Error]"));

    // maprule.dat is restored to four zero records, so this failure comes only from the missing
    // linknode.idx.
    WriteRecords(kMapRuleFile, std::vector<TrafRule>(4, TrafRule{}));
    std::filesystem::remove(folder_ + "/" + kLinkNodeIndexFile);
    EXPECT_EQ(OneWayPass(), 0);
    EXPECT_TRUE(LogHas("[Can't open " + folder_ + "/linknode.idx !][File Error]"));
    EXPECT_TRUE(Bytes(kMapCalcFile) == calc);
}

TEST_F(TrafficRulesTest, ResumedPassMovesTheBarAndStopsOnCancel) {
    SetSilent(false);
    // These are statics because Bar::Record is a plain function pointer and cannot capture; bars
    // is cleared so a previous run leaves nothing in it.
    static std::vector<float> bars;
    static bool cancel = false;
    bars.clear();
    struct Bar {
        static int32_t Record(float f) {
            bars.push_back(f);
            // A return of 0 asks the pass to stop.
            return cancel ? 0 : 1;
        }
    };
    static const DialogCalls dialog = {QuietModal, QuietMessage, Bar::Record, QuietEnable};
    SetDialogCallsForTest(&dialog);
    // Every bit is set in every byte, so every used slot of every node qualifies for closing.
    WriteRecords(kMapRuleFile, std::vector<TrafRule>(4, TrafRule{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
    const std::string calc = Bytes(kMapCalcFile);
    cancel = true;
    // Cancelling at the first report, 0.0, comes before any node is written, so the calc file
    // keeps its bytes.
    EXPECT_EQ(AddOneWayInfo(nullptr, 1, folder_.c_str()), 0);
    EXPECT_TRUE(Bytes(kMapCalcFile) == calc);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0], 0.0f);

    cancel = false;
    bars.clear();
    EXPECT_EQ(AddOneWayInfo(nullptr, 1, folder_.c_str()), 1);
    ASSERT_EQ(bars.size(), 2u);  // the start, then node 4 of 4
    // 0.75 is 3 of 4: the last node's index over the node count.
    EXPECT_EQ(bars[1], 0.75f);
    for (const CalcNode &c : ReadRecords<CalcNode>(kMapCalcFile))
        for (int s = 0; s < kSlotCount; ++s) EXPECT_EQ(c.time[s], c.neighbour[s] >= 0 ? kNoPassageTime : 0);
    // The build's own form does not touch the bar.
    bars.clear();
    // Mode 0 runs over the same bits with no bar calls at all.
    EXPECT_EQ(AddOneWayInfo(nullptr, 0, folder_.c_str()), 1);
    EXPECT_TRUE(bars.empty());
}

TEST_F(TrafficRulesTest, PathTwoAddsRulesAndSkipsThePassWhenAsked) {
    WriteRecords(kOneWayStoreFile, std::vector<OneWayStorage>{OneWay(13, 1, 4, 2, 0)});
    // The skip round runs first, so its unchanged 100 cannot come from a slot that an earlier
    // round of this test closed.
    for (int skip : {1, 0}) {
        WriteSettings("[SYSTEM]\r\nSILENTMODE=1\r\nBUILDMETHOD=M\r\n[TUKOUJ]\r\nNOTADDONEWAY=" + std::to_string(skip) +
                      "\r\n");
        ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 1) << Log();
        auto rules = ReadRecords<TrafRule>(kMapRuleFile);
        // The one-way bit is written in both rounds; NOTADDONEWAY decides only whether the pass
        // runs.
        EXPECT_EQ(rules[0].arrival[0], 0x20) << skip;
        EXPECT_EQ(ReadRecords<CalcNode>(kMapCalcFile)[0].time[2], skip ? 100 : kNoPassageTime) << skip;
        EXPECT_EQ(ReadRecords<LinkNodeIndex>(kLinkNodeIndexFile)[2].speedAB, skip ? 360 : 0) << skip;
    }
}

TEST_F(TrafficRulesTest, AFailedRuleStepLeavesTheFolderAsItWas) {
    // Cancel at the rule step's first text, in a Path Two under the dialog.
    struct Cancel {
        // This answers 1 only to "Initializing...", so the first other text the build shows
        // cancels it.
        static int32_t Message(const char *text) { return std::string(text) != "Initializing..."; }
    };
    static const DialogCalls dialog = {QuietModal, Cancel::Message, QuietBar, QuietEnable};
    SetDialogCallsForTest(&dialog);
    SetSilent(false);
    WriteSettings("[SYSTEM]\r\nBUILDMETHOD=M\r\n");
    // What the set-up compiled is there before; the failed build neither leaves
    // its own files nor loses these.
    auto network = [this] {
        std::map<std::string, std::string> files;
        for (const char *name : {kMapCalcFile, kMapRuleFile, kNodeIndexFile, kMapAttributeFile, kNodeNameFile})
            files[name] = Exists(name) ? weq::test::ReadAll(folder_ + "/" + name) : "<none>";
        return files;
    };
    const auto before = network();
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(network() == before);
    EXPECT_TRUE(Exists(kNodeStoreFile));
    EXPECT_TRUE(Exists(kLinkStoreFile));
}

}  // namespace
}  // namespace kvr::test
