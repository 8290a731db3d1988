/*
 * Runs the road network compile end to end on small hand-made work files and checks the network
 * files it writes, record by record and by exact size. Each test writes node and link store
 * records through the BuilderTest helpers, runs CompileRoadNetworks silently on the fixture's
 * settings, then reads the outputs back as typed records. The failure tests check four things: the
 * compile returns 0, its report reaches the log, the network files it checks are absent, and no
 * message box opens. The last test calls CreateLinkData and CheckDummyLinkNodes directly on
 * in-memory records to compare the report wording of the two methods.
 */
#include "builder/compile.h"

#include <gtest/gtest.h>

#include "testing/builder_test.h"
#include "builder/compile_core.h"
#include "builder/memory_method.h"
#include "formats/network_files.h"
#include "platform/memory.h"

namespace kvr::test {
namespace {

class CompileTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        // Silent mode keeps every report out of dialogs, which the failure tests confirm through
        // the empty message box journal.
        SetSilent(true);
    }
    // No owner window; the result is 1 on success and 0 on failure, as each test asserts.
    int Compile() { return CompileRoadNetworks(nullptr, ini_.c_str()); }
};

// Section 10 runs from point 1 to point 2 with length 1000. The expected times fit length × 360 /
// speed, so 1000 × 360 / 600 = 600 at point 1. Speed 0 toward point 2 gives the 65535 ceiling, and
// the distance is the same both ways.
TEST_F(CompileTest, TwoPointsOneSectionGiveTheDocumentedRecords) {
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(1), 130000001, 35000002, {C(10)}),
                                                        Point(C(2), 130000003, 35000004, {C(10)})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(10), C(1), C(2), 1000, 600, 0)});
    ASSERT_EQ(Compile(), 1) << Log();

    auto calc = ReadRecords<CalcNode>(kMapCalcFile);
    ASSERT_EQ(calc.size(), 2u);
    EXPECT_EQ(calc[0].neighbour[0], 1);
    EXPECT_EQ(calc[0].time[0], 600);
    EXPECT_EQ(calc[0].dist[0], 1000);
    EXPECT_EQ(calc[1].neighbour[0], 0);
    EXPECT_EQ(calc[1].time[0], 65535);
    EXPECT_EQ(calc[1].dist[0], 1000);
    // Unused slots 1 to 7 hold neighbour -1 with zero time and distance.
    for (const CalcNode &c : calc)
        for (int s = 1; s < 8; ++s) EXPECT_TRUE(c.neighbour[s] == -1 && c.time[s] == 0 && c.dist[s] == 0);
    auto node_links = ReadRecords<NodeLinkIndex>(kNodeLinkIndexFile);
    EXPECT_EQ(node_links[0].link[0], 0);
    EXPECT_EQ(node_links[1].link[0], 0);
    EXPECT_EQ(node_links[1].link[1], -1);
    auto link_nodes = ReadRecords<LinkNodeIndex>(kLinkNodeIndexFile);
    ASSERT_EQ(link_nodes.size(), 1u);
    const LinkNodeIndex expected{0, 1, 600, 0, 1000, 0, 0};
    // Compared as raw bytes, so every field of the link-node row must match, not only the ones
    // named.
    EXPECT_EQ(std::memcmp(&link_nodes[0], &expected, sizeof expected), 0);
    auto draw = ReadRecords<DrawMap>(kMapDrawFile);
    EXPECT_EQ(draw[0].xA, 130000001);
    EXPECT_EQ(draw[0].xB, 130000003);
    EXPECT_EQ(draw[0].yA, 35000002);
    EXPECT_EQ(draw[0].yB, 35000004);
    EXPECT_EQ(draw[0].roadClass, 3);
    auto node_index = ReadRecords<NodeIndex>(kNodeIndexFile);
    EXPECT_EQ(node_index[1].city, 13101u);
    auto names = ReadRecords<LinkName>(kLinkNameFile);
    EXPECT_EQ(names[0].roadClass, 3);
    EXPECT_EQ(names[0].linkType, 7);
    // Exact sizes of every file written.
    const std::pair<const char *, uint64_t> sizes[] = {
        {kMapLocFile, 32}, {kNodeNameFile, 64}, {kMapRuleFile, 16}, {kNodeAttributeFile, 2}, {kLinkNameFile, 30},
        {kMapCalcFile, 128}, {kNodeIndexFile, 32}, {kNodeLinkIndexFile, 64}, {kLinkIndexFile, 16},
        {kLinkNodeIndexFile, 16}, {kMapDrawFile, 32}};
    // Sizes scale with the records: mapcalc.dat holds 64 bytes per node (128 for two), and
    // link.idx holds 16 per link, as the next test's 4 × 16 also shows.
    for (const auto &[name, size] : sizes) EXPECT_EQ(Size(name), size) << name;
    // maprule.dat is written as zero bytes only for this network.
    EXPECT_TRUE(weq::test::ReadAll(folder_ + "/" + kMapRuleFile) == std::string(16, '\0'));
}

TEST_F(CompileTest, SlotsArePackedAndKilledLinksLeaveEmptySlots) {
    // Node 1 lists sections in slots 0, 2 and 5, and a killed one in slot 6.
    NodeStore hub = Point(C(1), 100, 100, {C(11), 0.0, C(12), 0.0, 0.0, C(13), C(14)});
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{hub, Point(C(2), 200, 201, {C(11)}), Point(C(3), 300, 301, {C(12)}),
                                                        Point(C(4), 400, 401, {C(13)}), Point(C(5), 500, 501, {C(15)})});
    // The fourth section has code 0, so it becomes no link. The hub's code 14 matches no section,
    // so its slot 6 stays empty after packing.
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{
                                     Section(C(11), C(1), C(2), 500, 0, 9999, 3, 0, 1001),
                                     Section(C(12), C(3), C(1), 0, 0, 0),
                                     Section(C(13), C(1), C(4), 65535, 1, 9998),
                                     Section(0.0, C(1), C(4), 10, 10, 10),  // killed earlier
                                     Section(C(15), C(5), C(4), 10, 10, 10),
                                 });
    ASSERT_EQ(Compile(), 1) << Log();
    auto calc = ReadRecords<CalcNode>(kMapCalcFile);
    auto links = ReadRecords<NodeLinkIndex>(kNodeLinkIndexFile);
    // The hub is the first point written, internal node 0; its codes from slots 0, 2 and 5 land in
    // slots 0, 1 and 2.
    const CalcNode &c = calc[0];
    EXPECT_EQ(c.neighbour[0], 1);
    EXPECT_EQ(c.time[0], 65535);  // speed 0
    EXPECT_EQ(c.neighbour[1], 2);
    EXPECT_EQ(c.time[1], 0);  // length 0
    EXPECT_EQ(c.dist[1], 0);
    EXPECT_EQ(c.neighbour[2], 3);
    EXPECT_EQ(c.time[2], 65535);  // held, not wrapped
    EXPECT_EQ(links[0].link[0], 0);
    EXPECT_EQ(links[0].link[1], 1);
    EXPECT_EQ(links[0].link[2], 2);
    for (int s = 3; s < 8; ++s) EXPECT_TRUE(c.neighbour[s] == -1 && links[0].link[s] == -1) << s;
    // Point 2 reaches section 11 from its B end, whose speed 9999 gives time 0.
    EXPECT_EQ(calc[1].time[0], 0);   // speed 9999
    // Point 4 is internal node 3; its slot 0 is section 13 back toward the hub, and the result
    // 2360 shows rounding to nearest rather than truncation.
    EXPECT_EQ(calc[3].time[0], 2360);  // 65535 m at 9998: 2359.7
    EXPECT_EQ(ReadRecords<NodeIndex>(kNodeIndexFile)[0].city, 1001u);  // from the link in slot 0
    EXPECT_EQ(Size(kLinkIndexFile), 4u * 16);  // the killed section is no link
}

TEST_F(CompileTest, EighteenDigitIndexesFollowTheIntegers) {
    WriteLinkDef(18);
    // At about 4.7 × 10^18, doubles are 1024 apart, so big and big - 2 differ by far less than one
    // double step.
    const int64_t big = 4700000000000000001LL / 10 * 10 + 3;  // beyond 2^53
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(big), 1, 2, {C(7)}), Point(C(2), 3, 4, {C(7), C(5)}),
                                                        Point(C(big - 2), 5, 6, {C(5)})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(7), C(big), C(2), 9, 9, 9), Section(C(5), C(2), C(big - 2), 9, 9, 9)});
    ASSERT_EQ(Compile(), 1) << Log();
    // Node index rows come out sorted on the integer codes (2, big - 2, big), and each row carries
    // its internal node: big - 2 is the third point written, so node 2.
    auto nodes = ReadRecords<NodeIndex>(kNodeIndexFile);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(CodeBits(nodes[0].code), 2);
    EXPECT_EQ(CodeBits(nodes[1].code), big - 2);
    EXPECT_EQ(nodes[1].node, 2);
    EXPECT_EQ(CodeBits(nodes[2].code), big);
    // Code 5 sorts before 7, even though its section was written second, so internal link 1.
    auto links = ReadRecords<LinkIndex>(kLinkIndexFile);
    EXPECT_EQ(CodeBits(links[0].code), 5);
    EXPECT_EQ(links[0].link, 1);
}

TEST_F(CompileTest, DummyLinkEnteredAtTheEndThatLacksIt) {
    // Q names a twin that does not exist, so only P enters the dummy in the work file;
    // the compile enters it at Q in memory.
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(101), 1, 1, {C(11)}, C(201)), Point(C(102), 2, 2, {C(11)}),
                                                        Point(C(201), 1, 1, {C(21)}, C(999)), Point(C(202), 3, 3, {C(21)})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(101), C(102), 50, 60, 60, 1),
                                                        Section(C(21), C(201), C(202), 50, 60, 60, 3)});
    ASSERT_EQ(Compile(), 1) << Log();
    auto work = ReadRecords<NodeStore>(kNodeStoreFile);
    EXPECT_EQ(work[2].linkCode[1], 0.0);  // the work file keeps what the checks wrote
    auto calc = ReadRecords<CalcNode>(kMapCalcFile);
    auto node_links = ReadRecords<NodeLinkIndex>(kNodeLinkIndexFile);
    // Point 101 (node 0) gets the dummy in slot 1, leading to point 201 (node 2).
    EXPECT_EQ(calc[0].neighbour[1], 2);
    // Point 201 gets the dummy back in slot 1, entered in memory by the compile only.
    EXPECT_EQ(calc[2].neighbour[1], 0);
    EXPECT_EQ(node_links[2].link[1], 2);  // the dummy is the last link
    // A dummy link carries zero time and zero distance.
    EXPECT_EQ(calc[2].time[1] + calc[2].dist[1], 0);
    auto draw = ReadRecords<DrawMap>(kMapDrawFile);
    // Draw record 2 is the dummy link, with road and width class 99.
    EXPECT_EQ(draw[2].roadClass, 99);
    EXPECT_EQ(draw[2].widthClass, 99);
    auto names = ReadRecords<LinkName>(kLinkNameFile);
    EXPECT_EQ(names[0].roadFlag, road_flag::kHighway);  // class 1 is a toll class by default
    // The dummy's class is no toll class, so its flag is 0.
    EXPECT_EQ(names[2].roadFlag, 0);
    // The dummy link's index row carries city 99000.
    EXPECT_EQ(ReadRecords<LinkIndex>(kLinkIndexFile)[2].city, 99000u);
}

TEST_F(CompileTest, ConnectionErrorFailsAndLeavesNoNetwork) {
    // Point 3 names section 11, which joins points 1 and 2.
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(1), 1, 1, {C(11)}), Point(C(2), 2, 2, {C(11), C(12)}),
                                                        Point(C(3), 3, 3, {C(12), C(11)})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(1), C(2), 5, 5, 5), Section(C(12), C(2), C(3), 5, 5, 5)});
    // Point 3 names section 11, which does not end at point 3, and that fails the whole compile.
    EXPECT_EQ(Compile(), 0);
    // Both codes are logged zero-padded to 14 digits.
    EXPECT_TRUE(LogHas("\r\nError connection : Node=00000000000003 => Link=00000000000011\r\n"));
    EXPECT_TRUE(LogHas("[Unexpected NodeCode. Network connection error. ][Internal Logic Error in BRN_CreateNetworkData]"));
    // None of the node, link or network files is left behind.
    for (const char *name : {kMapCalcFile, kMapLocFile, kNodeIndexFile, kLinkNameFile}) EXPECT_FALSE(Exists(name)) << name;
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
}

TEST_F(CompileTest, TooFewNodesAndBadWorkFilesFailWithAReport) {
    struct Case {
        const char *name;
        std::vector<NodeStore> nodes;
        std::string link_bytes;
        const char *log;
    };
    LinkStore one = Section(C(11), C(1), C(2), 5, 5, 5);
    std::string one_bytes(reinterpret_cast<const char *>(&one), sizeof one);
    // Each case runs one compile on fresh node records and raw section bytes. In the first case,
    // point 2 at coordinates 0, 0 leaves one live node. The second case writes an empty section
    // file, and the third cuts one section's bytes to 47.
    const Case cases[] = {
        {"one live node", {Point(C(1), 1, 1, {C(11)}), Point(C(2), 0, 0, {C(11)})}, one_bytes,
         "[ノードとリンクが不整合であるため計算用道路データが作成できません。][データエラー]"},
        {"no sections", {Point(C(1), 1, 1, {}), Point(C(2), 2, 2, {})}, "", "Path"},
        {"short section file", {Point(C(1), 1, 1, {C(11)}), Point(C(2), 2, 2, {C(11)})}, one_bytes.substr(0, 47), "Path"},
    };
    for (const Case &c : cases) {
        WriteRecords(kNodeStoreFile, c.nodes);
        weq::test::WriteText(folder_ + "/" + kLinkStoreFile, c.link_bytes);
        EXPECT_EQ(Compile(), 0) << c.name;
        EXPECT_FALSE(Exists(kMapCalcFile)) << c.name;
    }
    // Only the first case's log line is checked; the later cases are checked through the result
    // and the missing mapcalc.dat.
    EXPECT_TRUE(LogHas(cases[0].log));
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
}

TEST_F(CompileTest, NoLiveSectionLeftIsADataErrorInBothMethods) {
    // The only section was killed before the compile; its ends keep both road
    // points alive, so the node count passes but no link would be written.
    for (const char *method : {"M", "F"}) {
        // The method comes from BUILDMETHOD in [SYSTEM], rewritten for each pass.
        WriteSettings(std::string("[SYSTEM]\r\nSILENTMODE=1\r\nBUILDMETHOD=") + method + "\r\n");
        WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(1), 1, 1, {C(11)}), Point(C(2), 2, 2, {C(11)})});
        WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(0.0, C(1), C(2), 5, 5, 5)});
        // Both road points stay alive, so the node count check passes; the failure must come from
        // the link count.
        EXPECT_EQ(Compile(), 0) << method;
        EXPECT_TRUE(LogHas("[ノードとリンクが不整合であるため計算用道路データが作成できません。][データエラー]")) << method;
        for (const char *name : {kMapCalcFile, kMapLocFile, kLinkNodeIndexFile, kLinkIndexFile})
            EXPECT_FALSE(Exists(name)) << method << " " << name;
    }
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
}

}  // namespace
}  // namespace kvr::test

namespace kvr::test {
namespace {

// The link data and dummy-link steps' reports, in each method's words.
TEST_F(CompileTest, LinkNameMemoryAndMissingDummyEndReports) {
    std::vector<LinkStore> links = {Section(C(10), C(1), C(2), 100, 60, 60)};
    MemoryLinks link_records(links.data(), 1);
    // Room for the one link and two more, as AllocateLinkIndex provides.
    PageArray<CommonIndex> link_index(3);
    ASSERT_TRUE(link_index);
    const struct {
        CompileMethod method;
        const char *line;
    } words[] = {
        {{'M'}, "[Can't allocate the memory for LinkName : num link=1][Memory Error in BRN_CreateLinkData]"},
        {{'F'}, "[Can't allocate the memory for LinkName : num link = 1][Memory Error in BRN450_CreateLinkData]"},
    };
    for (const auto &w : words) {
        // With the next allocation set to fail, CreateLinkData returns 0 with the method's memory
        // report. The count is reset to 0 before the log check so that later allocations proceed.
        plat::FailNextAllocationsForTest(1);
        EXPECT_EQ(CreateLinkData(nullptr, link_records, link_index.get(), ini_.c_str(), w.method), 0);
        plat::FailNextAllocationsForTest(0);
        EXPECT_TRUE(LogHas(w.line)) << w.line << "\n" << Log();
    }

    // A dummy link whose end A, then whose end B, is no node: only node A's line is
    // logged once more, without a time stamp.
    std::vector<NodeStore> nodes = {Point(C(1), 1, 1, {}), Point(C(2), 2, 2, {})};
    MemoryNodes node_records(nodes.data(), 2);
    // Index entries for codes 1 and 2, given in code order.
    const CommonIndex node_index[2] = {{C(1), 0, 0}, {C(2), 1, 0}};
    for (const char end : {'A', 'B'}) {
        const double dummy = C(99000000000001);
        // Code 7 belongs to no node, so the missing end is A in one pass and B in the other.
        std::vector<LinkStore> dummies = {end == 'A' ? Section(dummy, C(7), C(2), 0, 0, 0, kDummyRoadClass)
                                                     : Section(dummy, C(1), C(7), 0, 0, 0, kDummyRoadClass)};
        MemoryLinks dummy_records(dummies.data(), 1);
        // The method letter only changes the report wording; both nodes exist, so only the missing
        // end fails.
        EXPECT_EQ(CheckDummyLinkNodes(nullptr, node_records, node_index, dummy_records, ini_.c_str(), {'M'}), 0);
        const std::string text = std::string("No edging node ") + end + " (00000000000007) in the Dummy Link (99000000000001)!";
        EXPECT_EQ(LogCount(text), end == 'A' ? 2u : 1u) << Log();
        EXPECT_TRUE(LogHas("[" + text + "][Internal Logic Error Found in BRN_CheckDummyLinkNodes]"));
    }
}

}  // namespace
}  // namespace kvr::test
