// Link speed changes in memory and in the network files, their temporary marks,
// commit, clear and count, and their effect on routes.
#include "roadnet/link_speeds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/real_code.h"
#include "formats/slot_time.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/ui_driver.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/route_buffers.h"
#include "testing/fault_sweep.h"
#include "testing/default_entries.h"
#include "testing/generated_network.h"
#include "testing/network_writer.h"
#include "testing/oracle.h"
#include "testing/roadnet_test.h"
#include "utility/page_alloc.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Node codes are this base plus the node index, so NodeCode(3) is 100000000003. Each node of
// SmallNetwork gets a distinct code that the exports take in place of an index.
constexpr double kNodeBase = 100000000000.0;

// Node and link codes of the small network.
double NodeCode(int32_t n) { return kNodeBase + n; }
// Link codes use their own base, so no link code here equals a node code. LinkCode(4) is
// 500000000004, which the 14-digit listing in CountListsTheTemporaryChanges prints as
// 00500000000004.
double LinkCode(int32_t l) { return 500000000000.0 + l; }

// 0-1 1000 m; 1-2 500 m closed from 2 to 1; 2-3 of length 0; a second, longer
// link 1-2; 3-4 700 m.
TestNetwork SmallNetwork() {
    TestNetwork net;
    // Each node gets its code and a distinct first coordinate; the second coordinate is shared by
    // all five.
    for (int32_t n = 0; n < 5; ++n) net.nodes.push_back({NodeCode(n), 135000000 + n * 1000, 35000000});
    // Each entry reads as node A, node B, length, speed A to B, speed B to A, as the tests below
    // confirm. Link 1 has speed 0 from node 2 to node 1, which GetSpeed reports as 0. Links 1 and
    // 3 both join nodes 1 and 2 but differ in length (500 and 800).
    net.links = {{0, 1, 1000, 600, 600}, {1, 2, 500, 400, 0}, {2, 3, 0, 300, 300}, {1, 2, 800, 200, 200},
                 {3, 4, 700, 500, 500}};
    // Codes are assigned by position, so link l of this list is also index l of lpLinkNodeIndex
    // once loaded. The tests index the arrays with the same numbers they pass to LinkCode.
    for (size_t l = 0; l < net.links.size(); ++l) net.links[l].code = LinkCode(static_cast<int32_t>(l));
    return net;
}

template <class T>
std::vector<T> Records(const std::string &path) {
    const std::string bytes = weq::test::ReadAll(path);
    // The integer division drops a trailing partial record, so a truncated file yields only its
    // whole records.
    std::vector<T> out(bytes.size() / sizeof(T));
    // The copy is skipped for an empty file, because out.data() need not point anywhere then.
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// The comparison is byte for byte, padding included. The snapshots below are copied from the same
// arrays, so their padding matches too.
bool SameBytes(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0; }

// The slot of `node` that belongs to `link` (nodelink.idx of the object).
int SlotOfLink(const LibObject *o, int32_t node, int32_t link) {
    // Without nodelink.idx in memory there is no slot-to-link mapping, and -1 is returned. The
    // tests that need this mapping load with mode 0x1080.
    if (o->lpNodeLinkIndex == nullptr) return -1;
    // The first slot of the node whose link index matches is taken. Callers use the result
    // directly as an index into time[].
    for (int k = 0; k < kSlotCount; ++k)
        if (o->lpNodeLinkIndex[node].link[k] == link) return k;
    return -1;
}

// Each test gets a fresh folder holding SmallNetwork's files. Every object it creates is recorded
// in objects_ so that TearDown can delete it.
class LinkSpeeds : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        // The files are written before any object exists, so every Object() call loads the
        // original speeds.
        WriteNetwork(folder_, SmallNetwork());
    }
    void TearDown() override {
        // Attached and copied objects go before their sources.
        for (auto o = objects_.rbegin(); o != objects_.rend(); ++o) KVR50_ADMN_DeleteLibObject(*o);
        // Faults a test injected are cleared even when an assertion ended it early, so they cannot
        // cut the next test's writes.
        plat::ClearWriteFaults();
        RoadnetTest::TearDown();
    }
    // An object on the folder, loaded in the mode (0: nothing loaded).
    LibObject *Object(uint32_t mode, const std::string &folder = "") {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        // The object is recorded before the checks below. An object whose folder or load fails is
        // then still deleted in TearDown.
        objects_.push_back(o);
        // An empty folder argument means the fixture's own folder.
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, (folder.empty() ? folder_ : folder).c_str()), 1);
        if (mode != 0) {
            // EXPECT rather than ASSERT, so a failed load still returns the object to the caller.
            EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText();
        }
        return o;
    }
    // Both readers go to disk directly, bypassing the library. The tests can then tell what
    // reached the files apart from what is in memory.
    std::vector<LinkNodeIndex> FileLinks() const { return Records<LinkNodeIndex>(folder_ + "/linknode.idx"); }
    std::vector<CalcNode> FileCalcs() const { return Records<CalcNode>(folder_ + "/mapcalc.dat"); }
    // The set of file names in the folder. Comparing it before and after a commit shows that no
    // temporary file was left behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(folder_)) names.insert(e.path().filename().string());
        return names;
    }

    std::string folder_;
    std::vector<LibObject *> objects_;
};

// The slot-time rule as SPD_SetCalcNodeSpeed applies it to one slot.
TEST(LinkSpeedSlotTime, Table) {
    // Each row gives a length, a requested speed and the expected slot time. Worked rows: 1000 m
    // at 600 gives 600, and 100 m at 600 gives 60, so time scales with length over speed. Speed 0
    // gives 65535. Speeds 70000 and 65536 are first held at 65535.
    struct Case {
        uint16_t length;
        int32_t speed;
        uint16_t time;
    } const cases[] = {
        {0, 600, 0},         {1000, 0, 65535},    {1000, 9999, 0},     {1000, 9998, 36},
        {1000, 600, 600},    {1000, 5, 65535},    {1000, 70000, 0},    {1000, 65536, 0},
        {65535, 3600, 6554}, {1, 1, 360},         {100, 600, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " m at " << c.speed);
        CalcNode calc{};
        // Only slot 0 has a neighbour, so it is the only slot toward node 7 that can change.
        for (int k = 0; k < kSlotCount; ++k) calc.neighbour[k] = -1;
        calc.neighbour[0] = 7;
        calc.dist[0] = c.length;
        // A time no row expects, so a slot the call left alone would show up.
        calc.time[0] = 12345;
        // Node 3 is node A of this record, so the A-to-B speed applies to its slot.
        const LinkNodeIndex record{3, 7, HeldSpeed(c.speed), 0, c.length, 0, 0};
        // With links null every slot toward node 7 is rewritten; here that is slot 0 only.
        EXPECT_EQ(SPD_SetCalcNodeSpeed(3, &calc, record, 0, nullptr), 1);
        EXPECT_EQ(calc.time[0], c.time);
        // Ties each table row to the shared SlotTime rule, so the table and the rule cannot drift
        // apart.
        EXPECT_EQ(calc.time[0], SlotTime(c.length, HeldSpeed(c.speed)));
    }
    EXPECT_EQ(HeldSpeed(65535), 65535);
    EXPECT_EQ(HeldSpeed(65536), 65535);  // never wraps to a closed road
}

TEST_F(LinkSpeeds, ALengthThatDisagreesIsLoggedAndTheOtherSlotsStillChange) {
    CalcNode calc{};
    for (int k = 0; k < kSlotCount; ++k) calc.neighbour[k] = -1;
    // Two slots point to node 7 with lengths 900 and 1000. Only the second agrees with the
    // record's length of 1000.
    calc.neighbour[0] = 7, calc.dist[0] = 900, calc.time[0] = 1;
    calc.neighbour[1] = 7, calc.dist[1] = 1000, calc.time[1] = 1;
    // Node 3 is node B here, so its slots take the B-to-A speed of 600.
    const LinkNodeIndex record{7, 3, 0, 600, 1000, 0, 0};
    // The result is 0 because one length differed, even though the other slot was rewritten.
    EXPECT_EQ(SPD_SetCalcNodeSpeed(3, &calc, record, 0, nullptr), 0);
    EXPECT_EQ(calc.time[0], 1);
    EXPECT_EQ(calc.time[1], 600);  // B to A: speed B->A
    EXPECT_NE(LogText().find("[Internal Logic Error in SPD_SetCalcNodeSpeed] Data Invalid : CalcNode[3].Dist[0]=900 "
                             "!= LinkNodeIndex.Dist=1000"),
              std::string::npos)
        << LogText();
    // Node 5 is neither end of the record, so nothing is touched and the mismatch is logged.
    EXPECT_EQ(SPD_SetCalcNodeSpeed(5, &calc, record, 0, nullptr), 0);
    EXPECT_NE(LogText().find("Node(5) is not in the LinkNodeIndex(NodeA:7-NodeB:3)!"), std::string::npos);
}

// Each call and flags on a loaded and on an unloaded network: what changes in
// memory (and its temporary mark) and in the files.
TEST_F(LinkSpeeds, FlagsMatrix) {
    enum Call { kOne, kBoth };
    // Columns: the call, its flags, whether the network is loaded, the result, whether memory
    // changes, the expected change mark, and whether the files change. The rows show that
    // ChangeSpeed writes the files only with 0x20 set. ChangeBothSpeed writes them unless 0x10 is
    // set. Flag 0x10 fails without a loaded network, and 0x40 alone acts like 0.
    struct Case {
        Call call;
        uint32_t flags;
        bool loaded;
        int32_t result;
        bool memory;
        uint8_t mark;
        bool files;
    } const cases[] = {
        {kOne, 0x00, true, 1, true, 0, false},   {kOne, 0x10, true, 1, true, 1, false},
        {kOne, 0x20, true, 1, true, 0, true},    {kOne, 0x30, true, 1, true, 1, true},
        {kOne, 0x40, true, 1, true, 0, false},   {kOne, 0x00, false, 1, false, 0, false},
        {kOne, 0x10, false, 0, false, 0, false}, {kOne, 0x20, false, 1, false, 0, true},
        {kOne, 0x30, false, 0, false, 0, false}, {kOne, 0x40, false, 1, false, 0, false},
        {kBoth, 0x00, true, 1, true, 0, true},   {kBoth, 0x10, true, 1, true, 1, false},
        {kBoth, 0x20, true, 1, true, 0, true},   {kBoth, 0x30, true, 1, true, 1, false},
        {kBoth, 0x40, true, 1, true, 0, true},   {kBoth, 0x00, false, 1, false, 0, true},
        {kBoth, 0x10, false, 0, false, 0, false}, {kBoth, 0x20, false, 1, false, 0, true},
        {kBoth, 0x30, false, 0, false, 0, false}, {kBoth, 0x40, false, 1, false, 0, true},
    };
    // The time of each changed slot of link 0, by the shared rule. The unchanged value is 600,
    // since 1000 m at 600 gives 600.
    const uint16_t fast = SlotTime(1000, 900);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.call == kOne ? "ChangeSpeed" : "ChangeBothSpeed") << " flags 0x"
                                        << std::hex << c.flags << (c.loaded ? " loaded" : " not loaded"));
        // Rewriting the files per case keeps one row's file changes from leaking into the next.
        WriteNetwork(folder_, SmallNetwork());
        // Mode 0 loads nothing, so the unloaded rows can only show file effects.
        LibObject *o = Object(c.loaded ? 0x1000 : 0);
        const int32_t result = c.call == kOne ? KVR50_ADMN_ChangeSpeed(o, NodeCode(0), NodeCode(1), 900, c.flags)
                                              : KVR50_ADMN_ChangeBothSpeed(o, LinkCode(0), 900, c.flags);
        EXPECT_EQ(result, c.result);
        if (c.loaded) {
            const LinkNodeIndex &m = o->lpLinkNodeIndex[0];
            EXPECT_EQ(m.speedAB, c.memory ? 900 : 600);
            EXPECT_EQ(m.changedAB, c.mark);
            EXPECT_EQ(m.speedBA, c.memory && c.call == kBoth ? 900 : 600);
            // A one-direction change never marks B to A. ChangeBothSpeed marks both directions
            // alike.
            EXPECT_EQ(m.changedBA, c.call == kBoth ? c.mark : 0);
            EXPECT_EQ(o->lpCalcNode[0].time[0], c.memory ? fast : 600);
            EXPECT_EQ(o->lpReverseCalcNode[1].time[0], c.memory ? fast : 600);  // node 1's slot from node 0
            EXPECT_EQ(o->lpCalcNode[1].time[0], c.memory && c.call == kBoth ? fast : 600);
            // The count is 1 even when ChangeBothSpeed marks both directions. CountTempSpeed
            // counts marked links, not marked directions.
            EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), c.mark);
        }
        const LinkNodeIndex f = FileLinks()[0];
        EXPECT_EQ(f.speedAB, c.files ? 900 : 600);
        EXPECT_EQ(f.speedBA, c.files && c.call == kBoth ? 900 : 600);
        // The files never carry temporary marks, even when memory and files change together.
        EXPECT_EQ(f.changedAB + f.changedBA, 0);
        // The file's slot times follow the file's speeds, so mapcalc.dat is rewritten along with
        // linknode.idx.
        EXPECT_EQ(FileCalcs()[0].time[0], c.files ? fast : 600);
        // Node 1's forward slot toward node 0 uses the B-to-A speed, so only ChangeBothSpeed
        // alters it.
        EXPECT_EQ(FileCalcs()[1].time[0], c.files && c.call == kBoth ? fast : 600);
    }
}

TEST_F(LinkSpeeds, NegativeClosedZeroLengthHeldAndParallelLinks) {
    LibObject *o = Object(0x1080);  // nodelink.idx in memory for SlotOfLink
    // A snapshot of the five forward records, so the negative-speed calls can be shown to leave
    // every byte.
    const std::vector<CalcNode> before(o->lpCalcNode, o->lpCalcNode + 5);
    // Negative speeds change nothing and succeed.
    EXPECT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(0), NodeCode(1), -1, 0x30), 1);
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeed(o, LinkCode(0), -5, 0x20), 1);
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeedEx(o, LinkCode(0), -1, -1, 0x20), 1);
    EXPECT_TRUE(SameBytes(before.data(), o->lpCalcNode, sizeof(CalcNode) * 5));
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 0);
    // One negative speed of the Ex form leaves that direction.
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeedEx(o, LinkCode(0), -1, 300, 0x10), 1);
    EXPECT_EQ(o->lpLinkNodeIndex[0].speedAB, 600);
    EXPECT_EQ(o->lpLinkNodeIndex[0].changedAB, 0);
    EXPECT_EQ(o->lpLinkNodeIndex[0].speedBA, 300);
    EXPECT_EQ(o->lpLinkNodeIndex[0].changedBA, 1);
    EXPECT_EQ(o->lpCalcNode[1].time[0], SlotTime(1000, 300));

    // A link of length 0 takes speed 0 whatever is asked; its slot time stays 0.
    EXPECT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(2), NodeCode(3), 500, 0x10), 1);
    // Link 2 has length 0, so the stored speed is 0 even though 500 was asked.
    EXPECT_EQ(o->lpLinkNodeIndex[2].speedAB, 0);
    // A one-direction change leaves the other direction's speed (300) as loaded.
    EXPECT_EQ(o->lpLinkNodeIndex[2].speedBA, 300);
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeed(o, LinkCode(2), 500, 0x10), 1);
    EXPECT_EQ(o->lpLinkNodeIndex[2].speedBA, 0);
    // SlotOfLink works here because mode 0x1080 loaded nodelink.idx.
    EXPECT_EQ(o->lpCalcNode[2].time[SlotOfLink(o, 2, 2)], 0);

    // Keep-closed: the closed direction of link 1 (2 -> 1) stays closed and unmarked.
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeed(o, LinkCode(1), 700, 0x50), 1);
    EXPECT_EQ(o->lpLinkNodeIndex[1].speedAB, 700);
    EXPECT_EQ(o->lpLinkNodeIndex[1].changedAB, 1);
    EXPECT_EQ(o->lpLinkNodeIndex[1].speedBA, 0);
    EXPECT_EQ(o->lpLinkNodeIndex[1].changedBA, 0);
    // Node 2's slot toward node 1 keeps the time the rule gives for speed 0.
    EXPECT_EQ(o->lpCalcNode[2].time[SlotOfLink(o, 2, 1)], kNoPassageTime);
    // Without it the closed direction opens.
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeedEx(o, LinkCode(1), -1, 250, 0x10), 1);
    EXPECT_EQ(o->lpCalcNode[2].time[SlotOfLink(o, 2, 1)], SlotTime(500, 250));

    // A speed beyond 16 bits is held at 65535 (no passage time 0), never 0.
    EXPECT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(3), NodeCode(4), 65536, 0x10), 1);
    EXPECT_EQ(o->lpLinkNodeIndex[4].speedAB, 65535);
    // A held speed of 65535 gives slot time 0, as in the table row for 65536.
    EXPECT_EQ(o->lpCalcNode[3].time[SlotOfLink(o, 3, 4)], 0);

    // Parallel links 1 and 3 join nodes 1 and 2: a change of link 3 rewrites its
    // own slots only, and nothing is logged as a length that disagrees.
    const int own1 = SlotOfLink(o, 1, 3), other1 = SlotOfLink(o, 1, 1);
    // Saved to show that link 1's slot keeps its time while link 3 changes.
    const uint16_t other_time = o->lpCalcNode[1].time[other1];
    // 0x20 writes the files too, so the file's slot for link 3 is checked on the next lines.
    EXPECT_EQ(KVR50_ADMN_ChangeBothSpeed(o, LinkCode(3), 800, 0x20), 1);
    EXPECT_EQ(o->lpCalcNode[1].time[own1], SlotTime(800, 800));
    EXPECT_EQ(o->lpCalcNode[1].time[other1], other_time);
    EXPECT_EQ(FileCalcs()[1].time[own1], SlotTime(800, 800));
    // The two parallel links have lengths 500 and 800. Rewriting link 1's slot with link 3's
    // record would have logged a length mismatch.
    EXPECT_EQ(LogText().find("Data Invalid"), std::string::npos) << LogText();
    // The reverse array is its rebuild after all of this.
    const std::vector<CalcNode> reverse(o->lpReverseCalcNode, o->lpReverseCalcNode + 5);
    // Rebuilding the reverse array from scratch and comparing shows that the per-change reverse
    // updates equal a full rebuild.
    ASSERT_EQ(DijRefreshReversePointer(o), 1);
    EXPECT_TRUE(SameBytes(reverse.data(), o->lpReverseCalcNode, sizeof(CalcNode) * 5));
}

TEST_F(LinkSpeeds, QueriesAndTheConnectingLink) {
    // File queries must answer alike with nothing loaded and in both load modes, since 0x20 reads
    // the files.
    for (uint32_t mode : {0u, 0x1000u, 0x1800u}) {
        SCOPED_TRACE(mode);
        WriteNetwork(folder_, SmallNetwork());
        LibObject *o = Object(mode);
        EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(1), NodeCode(2), 0x20), 400);
        // A closed direction reads as speed 0, not as -1.
        EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(2), NodeCode(1), 0x20), 0);
        // Nodes 0 and 2 are both in the network but no link joins them, so the answer is -1.
        EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(0), NodeCode(2), 0x30), -1);  // not adjacent
        EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(0), 42.0, 0x30), -1);
        // Flags 0 choose neither memory nor file, so the query fails.
        EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(0), NodeCode(1), 0), -1);
        EXPECT_EQ(KVR50_ADMN_GetSpeedEx(o, LinkCode(1), 0x20), 400);
        EXPECT_EQ(KVR50_ADMN_GetSpeedEx(o, LinkCode(3), 0x20), (200 << 16) | 200);
        EXPECT_EQ(KVR50_ADMN_GetSpeedEx(o, 77.0, 0x20), -1);
        EXPECT_EQ(KVR50_ADMN_GetConnectingLink(o, NodeCode(3), NodeCode(4)), LinkCode(4));
        // The connecting link is found in either node order.
        EXPECT_EQ(KVR50_ADMN_GetConnectingLink(o, NodeCode(4), NodeCode(3)), LinkCode(4));
        EXPECT_EQ(KVR50_ADMN_GetConnectingLink(o, NodeCode(0), NodeCode(4)), -1.0);
        EXPECT_EQ(KVR50_ADMN_GetConnectingLink(o, NodeCode(0), 42.0), -1.0);
        // A change between non-adjacent nodes fails with 0, whatever the load mode.
        EXPECT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(0), NodeCode(4), 100, 0x20), 0);
        EXPECT_EQ(KVR50_ADMN_ChangeBothSpeed(o, 77.0, 100, 0x20), 0);
        if (mode != 0) {
            // Memory answers what memory holds; the file keeps its own.
            ASSERT_EQ(KVR50_ADMN_ChangeBothSpeedEx(o, LinkCode(1), 450, 50, 0x10), 1);
            EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(2), NodeCode(1), 0x10), 50);
            EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(2), NodeCode(1), 0x20), 0);
            EXPECT_EQ(KVR50_ADMN_GetSpeedEx(o, LinkCode(1), 0x10), (50 << 16) | 450);
        } else {
            // Without a loaded network, memory queries give -1, the count gives -1, and clear and
            // commit give 0.
            EXPECT_EQ(KVR50_ADMN_GetSpeed(o, NodeCode(1), NodeCode(2), 0x10), -1);
            EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), -1);
            EXPECT_EQ(KVR50_ADMN_ClearTempSpeed(o), 0);
            EXPECT_EQ(KVR50_ADMN_CommitTempSpeed(o), 0);
        }
    }
    // A null object gives each export its failure value.
    EXPECT_EQ(KVR50_ADMN_GetSpeed(nullptr, NodeCode(1), NodeCode(2), 0x20), -1);
    EXPECT_EQ(KVR50_ADMN_GetConnectingLink(nullptr, NodeCode(1), NodeCode(2)), -1.0);
}

TEST_F(LinkSpeeds, GetSpeedBatchOnlySaysItIsNotAvailable) {
    // ScopedUi records message boxes instead of showing them, so the journal can be read.
    plat::uitest::ScopedUi ui;
    LibObject *o = Object(0x1000);
    EXPECT_EQ(KVR50_ADMN_GetSpeedBatch(o, nullptr, "x.csv", 0x10), 0);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Sorry, this function is not available so far.");
    EXPECT_EQ(boxes[0].caption, "Sorry 20021108");
    // The icon bits of the MessageBox style, where 0x40 is MB_ICONINFORMATION.
    EXPECT_EQ(boxes[0].style & 0xF0u, 0x40u);
}

// The TempSpeedFile of the links changed in memory only, with 14- and 18-digit codes.
TEST_F(LinkSpeeds, CountListsTheTemporaryChanges) {
    // The listing prints codes at the length linkdef.dat declares, so both lengths are exercised.
    for (int32_t length : {14, 18}) {
        SCOPED_TRACE(length);
        TestNetwork net = SmallNetwork();
        const int64_t base18 = 123456789012345000LL;
        if (length == 18)
            for (size_t l = 0; l < net.links.size(); ++l)
                net.links[l].code = MakeCode(base18 + static_cast<int64_t>(l), kCodeLength18);
        WriteNetwork(folder_, net);
        // The code length comes from this file, not from the codes themselves.
        weq::test::WriteText(folder_ + "/linkdef.dat", "[SYSTEM]\r\nCODELENGTH=" + std::to_string(length) + "\r\n");
        LibObject *o = Object(0x1000);
        ASSERT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(0), NodeCode(1), 900, 0x10), 1);
        // Node 4 to node 3 is the B-to-A direction of link 4 (3-4), so its row lists -1 under
        // SPEEDA and 250 under SPEEDB.
        ASSERT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(4), NodeCode(3), 250, 0x10), 1);
        // Flags 0 change memory without a mark, so link 1 is not listed and the count stays 2.
        ASSERT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(1), NodeCode(2), 450, 0), 1);  // not temporary
        const std::string out = Folder("temp.csv");
        EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, out.c_str()), 2);
        EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 2);
        // One row per marked link in link order. A direction without a mark shows -1, and 14-digit
        // codes are zero-padded.
        const std::string expected = length == 14 ? "\"LINKCODE\",\"SPEEDA\",\"SPEEDB\"\r\n"
                                                    "00500000000000,900,-1\r\n"
                                                    "00500000000004,-1,250\r\n"
                                                  : "\"LINKCODE\",\"SPEEDA\",\"SPEEDB\"\r\n"
                                                    "123456789012345000,900,-1\r\n"
                                                    "123456789012345004,-1,250\r\n";
        EXPECT_EQ(weq::test::ReadAll(out), expected);
        // After a commit nothing is temporary; the listing is the header alone.
        ASSERT_EQ(KVR50_ADMN_CommitTempSpeed(o), 1);
        // Commit writes the changed speeds and clears the marks, so only the header line remains.
        EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, out.c_str()), 0);
        EXPECT_EQ(weq::test::ReadAll(out), "\"LINKCODE\",\"SPEEDA\",\"SPEEDB\"\r\n");
    }
    // A listing that cannot be written is -1 and leaves no file.
    LibObject *o = Object(0x1000);
    ASSERT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(0), NodeCode(1), 900, 0x10), 1);
    const std::string out = Folder("cut.csv");
    // A single short write makes the listing fail.
    plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kShort);
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, out.c_str()), -1);
    plat::ClearWriteFaults();
    // A failed listing leaves no partial file behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(LogText().find("[File Error in KVR50_ADMN_CountTempSpeed] Can't write the TempSpeedFile (" + out + ")!"),
              std::string::npos)
        << LogText();
    // The directory does not exist, so opening fails before any write.
    const std::string nowhere = Folder("none/out.csv");
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nowhere.c_str()), -1);
    EXPECT_NE(LogText().find("Can't open the ouput TempSpeedFile (" + nowhere + ")!"), std::string::npos);
}

// Commit writes memory as the files; whatever write fails or is cut, both old
// files stay byte for byte and load, no temporary file is left, and the
// temporary marks in memory stay.
TEST_F(LinkSpeeds, CommitIsAllOrNothing) {
    LibObject *o = Object(0x1000);
    // Both directions of link 0 are marked, and link 4's A to B is closed on the next line, so the
    // commit has two links to write.
    ASSERT_EQ(KVR50_ADMN_ChangeBothSpeedEx(o, LinkCode(0), 900, 100, 0x10), 1);
    ASSERT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(3), NodeCode(4), 0, 0x10), 1);
    const std::string calc_before = weq::test::ReadAll(folder_ + "/mapcalc.dat");
    const std::string link_before = weq::test::ReadAll(folder_ + "/linknode.idx");
    const std::set<std::string> names = Names();
    // The marks must survive every failed commit, so a later retry still knows what to write.
    const std::vector<LinkNodeIndex> marks(o->lpLinkNodeIndex, o->lpLinkNodeIndex + o->lnLinkNode);
    const auto unchanged = [&](int32_t result, const std::string &fault) {
        EXPECT_EQ(result, 0) << fault;
        EXPECT_EQ(weq::test::ReadAll(folder_ + "/mapcalc.dat"), calc_before) << fault;
        EXPECT_EQ(weq::test::ReadAll(folder_ + "/linknode.idx"), link_before) << fault;
        EXPECT_EQ(Names(), names) << fault;
        EXPECT_TRUE(SameBytes(marks.data(), o->lpLinkNodeIndex, marks.size() * sizeof(LinkNodeIndex))) << fault;
    };
    // The combined size of both files. Every budget below it cuts the commit somewhere in one of
    // the writes.
    const int64_t total = static_cast<int64_t>(calc_before.size() + link_before.size());
    // A 16-byte step keeps the sweep short while still cutting inside each file.
    for (int64_t budget = 0; budget < total; budget += 16) {
        plat::FailWritesAfterBytes(budget);
        const int32_t result = KVR50_ADMN_CommitTempSpeed(o);
        // Cleared at once, so the reads in unchanged and the reload below are not hit by the
        // fault.
        plat::ClearWriteFaults();
        unchanged(result, "budget " + std::to_string(budget));
    }
    LibObject *reloaded = Object(0x1000);
    // The reload reads the untouched file, so link 0 is back at 600.
    EXPECT_EQ(reloaded->lpLinkNodeIndex[0].speedAB, 600);

    // The sweep's last run, with no fault left to reach, commits.
    const SweepCounts counts = SweepFaults([&] { return KVR50_ADMN_CommitTempSpeed(o); }, unchanged);
    // At least one write per file was reached by the sweep.
    EXPECT_GE(counts.writes, 2);
    EXPECT_NE(LogText().find("[File Error in KVR50_ADMN_CommitTempSpeed] Can't write the CalcNode File (" + folder_ +
                             "/mapcalc.dat)!"),
              std::string::npos)
        << LogText();
    EXPECT_NE(LogText().find("[File Error in KVR50_ADMN_CommitTempSpeed] Can't write the LinkNodeIndexFile (" + folder_ +
                             "/linknode.idx)!"),
              std::string::npos);
    // The successful commit cleared every mark.
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 0);
    // The successful commit also leaves no extra file in the folder.
    EXPECT_EQ(Names(), names);
    LibObject *committed = Object(0x1000);
    // A fresh load of the committed files equals memory byte for byte.
    EXPECT_TRUE(SameBytes(committed->lpCalcNode, o->lpCalcNode, sizeof(CalcNode) * 5));
    EXPECT_TRUE(SameBytes(committed->lpLinkNodeIndex, o->lpLinkNodeIndex, sizeof(LinkNodeIndex) * 5));
    // The B-to-A speed of 100 set at the start reached the file.
    EXPECT_EQ(committed->lpLinkNodeIndex[0].speedBA, 100);
}

// A file whose size disagrees with memory is found before anything is written.
TEST_F(LinkSpeeds, CommitAndClearRefuseFilesOfAnotherSize) {
    LibObject *o = Object(0x1000);
    ASSERT_EQ(KVR50_ADMN_ChangeSpeed(o, NodeCode(0), NodeCode(1), 900, 0x10), 1);
    const std::string calc_before = weq::test::ReadAll(folder_ + "/mapcalc.dat");
    const std::string link_before = weq::test::ReadAll(folder_ + "/linknode.idx");
    const std::string link_path = folder_ + "/linknode.idx";
    const std::string calc_path = folder_ + "/mapcalc.dat";
    // Drops one 16-byte record. The 80-byte file of five records becomes 64 bytes with four, as
    // the logged sizes confirm.
    WriteBytes(link_path, link_before.data(), link_before.size() - 16);
    EXPECT_EQ(KVR50_ADMN_CommitTempSpeed(o), 0);
    // The size check runs before any write, so mapcalc.dat is still the original.
    EXPECT_EQ(weq::test::ReadAll(calc_path), calc_before);  // not rewritten before the check
    const std::string log = LogText();
    EXPECT_NE(log.find("[Error in KVR50_ADMN_CommitTempSpeed] Current LinkNodeIndex is different from what on disk (" +
                       link_path + ")!"),
              std::string::npos)
        << log;
    // The log gives the memory block's size and record count next to the disk's size and count.
    const std::string sizes = "[Error Information] Memory : Size=" + std::to_string(weq::MemSize(o->lpLinkNodeIndex)) +
                              ", Rec=5\r\nDisk   : Size=64, Rec=4";
    EXPECT_NE(log.find(sizes), std::string::npos) << log;
    const std::vector<LinkNodeIndex> links(o->lpLinkNodeIndex, o->lpLinkNodeIndex + 5);
    const std::vector<CalcNode> calcs(o->lpCalcNode, o->lpCalcNode + 5);
    // Clear makes the same size check and refuses for the same reason.
    EXPECT_EQ(KVR50_ADMN_ClearTempSpeed(o), 0);
    EXPECT_NE(LogText().find("[Error in KVR50_ADMN_ClearTempSpeed] Current LinkNodeIndex is different"),
              std::string::npos);
    WriteBytes(link_path, link_before.data(), link_before.size());
    // The link file is restored and mapcalc.dat is cut to 64 bytes, so only the CalcNode check can
    // fail now.
    WriteBytes(calc_path, calc_before.data(), 64);
    EXPECT_EQ(KVR50_ADMN_CommitTempSpeed(o), 0);
    EXPECT_NE(LogText().find("[Error in KVR50_ADMN_CommitTempSpeed] Current CalcNode is different from what on disk (" +
                             calc_path + ")!"),
              std::string::npos);
    EXPECT_EQ(KVR50_ADMN_ClearTempSpeed(o), 0);
    EXPECT_NE(LogText().find("[Error in KVR50_ADMN_ClearTempSpeed] Current CalcNode is different"), std::string::npos);
    EXPECT_EQ(weq::test::ReadAll(link_path), link_before);
    // A refused clear leaves memory as it was.
    EXPECT_TRUE(SameBytes(links.data(), o->lpLinkNodeIndex, sizeof(LinkNodeIndex) * 5));
    EXPECT_TRUE(SameBytes(calcs.data(), o->lpCalcNode, sizeof(CalcNode) * 5));
    // A missing file is refused just like a short one, and memory is left as it was.
    fs::remove(calc_path);
    EXPECT_EQ(KVR50_ADMN_ClearTempSpeed(o), 0);
    EXPECT_TRUE(SameBytes(calcs.data(), o->lpCalcNode, sizeof(CalcNode) * 5));
}

// A change on a copy leaves its source's arrays and routes; an attached object
// changes (and clears) its source's arrays in place.
TEST_F(LinkSpeeds, CopiesKeepTheirOwnArraysAndAttachedObjectsShareThem) {
    LibObject *source = Object(0x1000);
    // Least costs from node 0 on the untouched network, to compare against later.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(source, NodeCode(0), 0), 1);
    std::vector<int32_t> costs;
    for (int32_t v = 0; v < 5; ++v) costs.push_back(KVR50_DDIJ_GetCalcDSecTimeInt(source, v));
    const std::vector<CalcNode> calcs(source->lpCalcNode, source->lpCalcNode + 5);
    const std::vector<CalcNode> reverse(source->lpReverseCalcNode, source->lpReverseCalcNode + 5);
    const std::vector<LinkNodeIndex> links(source->lpLinkNodeIndex, source->lpLinkNodeIndex + 5);
    const auto source_unchanged = [&] {
        EXPECT_TRUE(SameBytes(calcs.data(), source->lpCalcNode, sizeof(CalcNode) * 5));
        EXPECT_TRUE(SameBytes(reverse.data(), source->lpReverseCalcNode, sizeof(CalcNode) * 5));
        EXPECT_TRUE(SameBytes(links.data(), source->lpLinkNodeIndex, sizeof(LinkNodeIndex) * 5));
    };

    LibObject *copy = Object(0);
    // The copy gets its own arrays, so changes to it must not reach the source.
    ASSERT_EQ(KVR50_ADMN_CopyRoadNetwork(copy, source), 1);
    // Link 0 is node 0's only link, so slowing it to 50 raises the copy's cost to node 1.
    ASSERT_EQ(KVR50_ADMN_ChangeBothSpeed(copy, LinkCode(0), 50, 0x10), 1);
    ASSERT_EQ(KVR50_ADMN_ChangeSpeed(copy, NodeCode(1), NodeCode(2), 0, 0x10), 1);
    EXPECT_EQ(copy->lpLinkNodeIndex[0].speedAB, 50);
    source_unchanged();
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(copy, NodeCode(0), 0), 1);
    EXPECT_GT(KVR50_DDIJ_GetCalcDSecTimeInt(copy, 1), costs[1]);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(source, NodeCode(0), 0), 1);
    // The source's routes are recomputed from its own arrays and match the first costs.
    for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(source, v), costs[v]) << v;
    // Clear reloads from the files, which were never written, so the copy matches the source's
    // snapshot again.
    ASSERT_EQ(KVR50_ADMN_ClearTempSpeed(copy), 1);
    EXPECT_TRUE(SameBytes(calcs.data(), copy->lpCalcNode, sizeof(CalcNode) * 5));
    source_unchanged();

    LibObject *attached = Object(0);
    // Attaching shares the source's arrays, so the next change writes into them.
    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, source), 1);
    // Saved to show that Clear refills the shared reverse array without moving it.
    CalcNode *const shared_reverse = source->lpReverseCalcNode;
    ASSERT_EQ(KVR50_ADMN_ChangeBothSpeed(attached, LinkCode(0), 50, 0x10), 1);
    EXPECT_EQ(source->lpLinkNodeIndex[0].speedAB, 50);
    // The mark made through the attached object is counted on the source.
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(source, nullptr), 1);
    // Clear through the attached object refills the shared arrays where they are.
    ASSERT_EQ(KVR50_ADMN_ClearTempSpeed(attached), 1);
    EXPECT_EQ(source->lpReverseCalcNode, shared_reverse);
    EXPECT_EQ(attached->lpReverseCalcNode, shared_reverse);
    source_unchanged();
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(attached, NodeCode(0), 0), 1);
    // Both objects can still route over the refilled shared arrays.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(source, NodeCode(0), 0x1000), 1);
}

// What must hold after any sequence of changes: each forward slot time is the
// slot time of its link's length and speed, the reverse array is its rebuild,
// the files reload to memory, and the searches give Boost.Graph's least costs.
class LinkSpeedSequences : public LinkSpeeds {};

void ExpectSlotsFollowSpeeds(const LibObject *o) {
    // Every forward slot that has both a neighbour and a link index must hold SlotTime of that
    // link's length and its direction's speed.
    for (int32_t v = 0; v < o->lnCalcNode; ++v)
        for (int k = 0; k < kSlotCount; ++k) {
            const int32_t link = o->lpNodeLinkIndex[v].link[k];
            if (o->lpCalcNode[v].neighbour[k] < 0 || link < 0) continue;
            const LinkNodeIndex &r = o->lpLinkNodeIndex[link];
            // The A-to-B speed applies when the node is the link's node A, and B to A otherwise.
            const uint16_t speed = r.nodeA == v ? r.speedAB : r.speedBA;
            ASSERT_EQ(o->lpCalcNode[v].time[k], SlotTime(r.length, speed)) << "node " << v << " slot " << k;
        }
}

void ExpectReverseIsItsRebuild(LibObject *o) {
    // The current reverse array is saved before the rebuild overwrites it.
    const std::vector<CalcNode> reverse(o->lpReverseCalcNode, o->lpReverseCalcNode + o->lnCalcNode);
    ASSERT_EQ(DijRefreshReversePointer(o), 1);
    EXPECT_TRUE(SameBytes(reverse.data(), o->lpReverseCalcNode, reverse.size() * sizeof(CalcNode)));
}

void ExpectOracleCosts(LibObject *o, std::mt19937 &rng) {
    Graph g;
    g.count = o->lnCalcNode;
    // The oracle graph copies the forward array and eight attribute entries per node, the data the
    // search reads.
    g.adjacency.assign(o->lpCalcNode, o->lpCalcNode + g.count);
    g.calcAttribute.assign(o->lpCalcAttribute, o->lpCalcAttribute + 8 * static_cast<size_t>(g.count));
    for (int i = 0; i < 3; ++i) {
        // Three random start nodes per check.
        const int32_t from = static_cast<int32_t>(rng() % static_cast<uint32_t>(g.count));
        const std::vector<uint64_t> best = LexicographicCosts(g, from, true, o->lnICWeight, 0);
        ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, DDIJ_GetRealNodeCode(o, from), 0), 1);
        for (int32_t v = 0; v < g.count; ++v) {
            // The oracle packs the time in the high 32 bits of its cost. UINT64_MAX means
            // unreached, which the library reports as kUnreachedCost.
            const int32_t time = best[v] == UINT64_MAX ? kUnreachedCost : static_cast<int32_t>(best[v] >> 32);
            ASSERT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o, v), time) << from << " -> " << v;
        }
    }
}

TEST_F(LinkSpeedSequences, RandomChangesKeepEveryInvariant) {
    const std::string folder = Folder("gen");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 400)) << LogText();
    // Mode 0x1080 loads nodelink.idx, which ExpectSlotsFollowSpeeds needs.
    LibObject *o = Object(0x1080, folder);
    ASSERT_NE(o->lpNodeLinkIndex, nullptr);
    ExpectSlotsFollowSpeeds(o);
    std::mt19937 rng(11);
    const int32_t links = o->lnLinkNode;
    const auto random_speed = [&]() -> int32_t {
        // One draw in eight gives 0, one gives -1 (leave the direction), and one gives 9999 to
        // 79998. That top value is beyond 16 bits and is held. The rest give 1 to 1500.
        switch (rng() % 8) {
            case 0: return 0;
            case 1: return -1;
            case 2: return 9999 + static_cast<int32_t>(rng() % 70000);
            default: return 1 + static_cast<int32_t>(rng() % 1500);
        }
    };
    // Round 0 changes memory and files together (the files reload to memory);
    // round 1 changes memory only and commits.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int step = 0; step < 300; ++step) {
            const int32_t link = static_cast<int32_t>(rng() % static_cast<uint32_t>(links));
            const LinkNodeIndex r = o->lpLinkNodeIndex[link];
            const double code = LNK_GetRealLinkCode(o, link);
            // A quarter of the changes also keep closed directions closed.
            const uint32_t keep = (rng() % 4 == 0) ? 0x40u : 0u;
            switch (rng() % 3) {
                case 0: {
                    const bool forward = rng() % 2 == 0;
                    const int32_t a = forward ? r.nodeA : r.nodeB, b = forward ? r.nodeB : r.nodeA;
                    // Parallel links: the change goes to the first link between the nodes.
                    ASSERT_GE(KVR50_ADMN_ChangeSpeed(o, DDIJ_GetRealNodeCode(o, a), DDIJ_GetRealNodeCode(o, b),
                                                     random_speed(), (round == 0 ? 0x20u : 0x10u) | keep),
                              0);
                    break;
                }
                case 1:
                    // By FlagsMatrix, flags 0 also write ChangeBothSpeed's change to the files, so
                    // round 0 keeps the files in step.
                    ASSERT_EQ(KVR50_ADMN_ChangeBothSpeed(o, code, random_speed(), (round == 0 ? 0u : 0x10u) | keep),
                              1);
                    break;
                default:
                    // 0x30 keeps ChangeBothSpeedEx in memory with marks, as FlagsMatrix shows for
                    // ChangeBothSpeed.
                    ASSERT_EQ(KVR50_ADMN_ChangeBothSpeedEx(o, code, random_speed(), random_speed(),
                                                           (round == 0 ? 0x20u : 0x30u) | keep),
                              1);
            }
            // Every fiftieth step checks the slot times, the reverse rebuild and the least costs.
            if (step % 50 == 49) {
                ExpectSlotsFollowSpeeds(o);
                ExpectReverseIsItsRebuild(o);
                ExpectOracleCosts(o, rng);
            }
        }
        if (round == 1) {
            // Round 1's memory-only changes left marks, so there is something to commit.
            EXPECT_GT(KVR50_ADMN_CountTempSpeed(o, nullptr), 0);
            ASSERT_EQ(KVR50_ADMN_CommitTempSpeed(o), 1);
        }
        LibObject *reloaded = Object(0x1080, folder);
        // Reloading the files must give exactly the memory arrays, both forward and reverse.
        EXPECT_TRUE(SameBytes(reloaded->lpCalcNode, o->lpCalcNode, sizeof(CalcNode) * o->lnCalcNode));
        EXPECT_TRUE(SameBytes(reloaded->lpReverseCalcNode, o->lpReverseCalcNode, sizeof(CalcNode) * o->lnCalcNode));
        EXPECT_TRUE(SameBytes(reloaded->lpLinkNodeIndex, o->lpLinkNodeIndex, sizeof(LinkNodeIndex) * links));
    }
    // Memory-only changes, then Clear: memory is the files again.
    for (int step = 0; step < 100; ++step) {
        const double code = LNK_GetRealLinkCode(o, static_cast<int32_t>(rng() % static_cast<uint32_t>(links)));
        ASSERT_EQ(KVR50_ADMN_ChangeBothSpeed(o, code, 1 + static_cast<int32_t>(rng() % 900), 0x10), 1);
    }
    // Clear drops all hundred memory-only changes.
    ASSERT_EQ(KVR50_ADMN_ClearTempSpeed(o), 1);
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 0);
    LibObject *reloaded = Object(0x1080, folder);
    EXPECT_TRUE(SameBytes(reloaded->lpCalcNode, o->lpCalcNode, sizeof(CalcNode) * o->lnCalcNode));
    EXPECT_TRUE(SameBytes(reloaded->lpReverseCalcNode, o->lpReverseCalcNode, sizeof(CalcNode) * o->lnCalcNode));
    EXPECT_TRUE(SameBytes(reloaded->lpLinkNodeIndex, o->lpLinkNodeIndex, sizeof(LinkNodeIndex) * links));
    // After Clear the routes again match the oracle on the reloaded speeds.
    ExpectOracleCosts(o, rng);
}

// The default-object forms act on the default object; without one each gives
// its failure value.
TEST_F(LinkSpeeds, DefaultObjectTwins) {
    LibObject *o = TakeDefaultObject();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
    // The default twins act on this object, so it is loaded from the fixture's files first.
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
    EXPECT_EQ(KVR_ADMN_ChangeSpeed(NodeCode(0), NodeCode(1), 900, 0x10), 1);
    EXPECT_EQ(KVR_ADMN_ChangeBothSpeed(LinkCode(4), 800, 0x10), 1);
    EXPECT_EQ(KVR_ADMN_ChangeBothSpeedEx(LinkCode(3), 100, 200, 0x10), 1);
    EXPECT_EQ(KVR_ADMN_GetSpeed(NodeCode(0), NodeCode(1), 0x10), 900);
    EXPECT_EQ(KVR_ADMN_GetSpeedEx(LinkCode(3), 0x10), (200 << 16) | 100);
    EXPECT_EQ(KVR_ADMN_GetConnectingLink(NodeCode(1), NodeCode(0)), LinkCode(0));
    // Three different links were marked, so the count is 3.
    EXPECT_EQ(KVR_ADMN_CountTempSpeed(nullptr), 3);
    EXPECT_EQ(KVR_ADMN_ClearTempSpeed(), 1);
    EXPECT_EQ(KVR_ADMN_CountTempSpeed(nullptr), 0);
    EXPECT_EQ(KVR_ADMN_ChangeSpeed(NodeCode(0), NodeCode(1), 900, 0x10), 1);
    // Commit writes link 0's A-to-B speed of 900, which FileLinks reads back from disk.
    EXPECT_EQ(KVR_ADMN_CommitTempSpeed(), 1);
    EXPECT_EQ(FileLinks()[0].speedAB, 900);
    // After release there is no default object, so the rows below test each twin's failure value.
    ReleaseDefaultObject();

    // Each row names a twin, calls it without a default object, and gives the value it must
    // return. CountTempSpeed gives 0 here, where the object form on an unloaded network gives -1.
    const std::vector<DefaultEntryFailure> rows = {
        {"ChangeSpeed", [] { return KVR_ADMN_ChangeSpeed(NodeCode(0), NodeCode(1), 900, 0); }, 0},
        {"ChangeBothSpeed", [] { return KVR_ADMN_ChangeBothSpeed(LinkCode(0), 900, 0); }, 0},
        {"ChangeBothSpeedEx", [] { return KVR_ADMN_ChangeBothSpeedEx(LinkCode(0), 1, 2, 0); }, 0},
        {"ChangeSpeedBatch", [] { return KVR_ADMN_ChangeSpeedBatch(nullptr, "x", 0x20); }, 0},
        {"ChangeSpeedBatchEx", [] { return KVR_ADMN_ChangeSpeedBatchEx(nullptr, "x", 0x20); }, 0},
        {"GetSpeed", [] { return KVR_ADMN_GetSpeed(NodeCode(0), NodeCode(1), 0x20); }, -1},
        {"GetSpeedEx", [] { return KVR_ADMN_GetSpeedEx(LinkCode(0), 0x20); }, -1},
        {"GetSpeedBatch", [] { return KVR_ADMN_GetSpeedBatch(nullptr, "x", 0); }, 0},
        {"ClearTempSpeed", [] { return KVR_ADMN_ClearTempSpeed(); }, 0},
        {"CommitTempSpeed", [] { return KVR_ADMN_CommitTempSpeed(); }, 0},
        {"CountTempSpeed", [] { return KVR_ADMN_CountTempSpeed(nullptr); }, 0},
        {"GetConnectingLink", [] { return KVR_ADMN_GetConnectingLink(NodeCode(0), NodeCode(1)); }, -1.0},
    };
    ExpectDefaultEntryFailures(rows);
}

}  // namespace
}  // namespace kvr::test
