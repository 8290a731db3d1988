// The location and table checks: the node lists against Boost.Graph's reach, a
// network where no start reaches half the nodes (the checks must still end), the
// location statuses and the linkage rules, the repair of the location numbers
// and the listing of bad cells with its boxes and log, and the default-object
// twins.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "platform/ui_driver.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/locations.h"
#include "tables/table_checks.h"
#include "testing/fault_sweep.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/network_writer.h"
#include "testing/oracle.h"
#include "testing/roadnet_test.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

// Node n of every test network gets the code kCodeBase + n, so the logs show codes such as
// 13000000000005 for node 5, and the lists read back can be compared with expected values.
constexpr double kCodeBase = 13000000000000.0;

// Counts the occurrences of part in text. The search restarts one past each hit, so overlapping
// hits count: "aaa" holds "aa" twice. The callers use it for log lines that must appear a fixed
// number of times.
size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Reads a node list as 8-byte doubles in file order. A tail shorter than 8 bytes is dropped, and
// memcpy is skipped for an empty file, so an empty vector comes back.
std::vector<double> ReadCodes(const std::string &path) {
    const std::string bytes = weq::test::ReadAll(path);
    std::vector<double> codes(bytes.size() / 8);
    if (!codes.empty()) std::memcpy(codes.data(), bytes.data(), codes.size() * 8);
    return codes;
}

// Nodes in a row along x with codes kCodeBase + n; links given as (a, b, speed
// a to b, speed b to a), 100 m each.
TestNetwork RowNetwork(int32_t nodes, const std::vector<TestLink> &links) {
    TestNetwork net;
    for (int32_t v = 0; v < nodes; ++v) net.nodes.push_back({kCodeBase + v, 139000000 + 1000 * v, 35000000});
    for (TestLink l : links) {
        // Every link's length is overwritten with 100, whatever the caller passed.
        l.length = 100;
        net.links.push_back(l);
    }
    return net;
}

// Open both ways with the same value. The one-way links in the cases below put 0 in the last field
// for the closed direction.
TestLink Both(int32_t a, int32_t b) { return {a, b, 100, 600, 600}; }

// Chains over the nodes first .. last of each part, in a network of `nodes`.
TestNetwork Parts(int32_t nodes, const std::vector<std::pair<int32_t, int32_t>> &parts) {
    std::vector<TestLink> links;
    // Example: the part {0, 39} gives the 39 links 0-1 .. 38-39, a chain of 40 nodes. Nodes
    // outside every part get no link.
    for (const auto &[first, last] : parts)
        for (int32_t v = first; v < last; ++v) links.push_back(Both(v, v + 1));
    return RowNetwork(nodes, links);
}

// Both ends are included: Range(40, 149) holds 110 nodes.
std::vector<int32_t> Range(int32_t first, int32_t last) {
    std::vector<int32_t> nodes;
    for (int32_t v = first; v <= last; ++v) nodes.push_back(v);
    return nodes;
}

class TableChecks : public RoadnetTest {
protected:
    // Each test gets its own network folder and table folder on a fresh object. The location file
    // and intloc.idx are looked for in the table folder.
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = Folder("net");
        tables_ = Folder("tables");
        std::filesystem::create_directories(tables_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, net_.c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables_.c_str()), 1);
    }
    void TearDown() override {
        // Deletes the object made in SetUp, so no loaded network or table outlives the test.
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    std::string LocationFile() const { return tables_ + "/location.iff"; }
    std::string IntLocFile() const { return tables_ + "/intloc.idx"; }

    plat::uitest::ScopedUi ui_;
    std::string net_, tables_;
    LibObject *o_ = nullptr;
};

// --- node checks -----------------------------------------------------------------

TEST_F(TableChecks, NodeListsAreTheReachOfTheFirstStartThatReachesHalf) {
    // The network is loaded here only to copy its calculation graph, node codes and IC weight for
    // the oracle. It is then unloaded, because the checks load and free it themselves.
    ASSERT_TRUE(BuildGeneratedNetwork(net_, 1500, 14, 5));
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    Graph g;
    g.count = o_->lnCalcNode;
    g.adjacency.assign(o_->lpCalcNode, o_->lpCalcNode + g.count);
    g.calcAttribute.assign(o_->lpCalcAttribute, o_->lpCalcAttribute + 8 * int64_t{g.count});
    const int32_t n = g.count;
    std::vector<double> codes(n);
    for (int32_t v = 0; v < n; ++v) codes[v] = DDIJ_GetRealNodeCode(o_, v);
    const int32_t ic_weight = o_->lnICWeight;
    DDIJ_UnloadRoadNetworks(o_);

    // The start nodes are tried 0, 100, 200 ...; the first that reaches half wins.
    std::vector<double> reached, isolated;
    // Mirrors the start sequence: starts 0, 100, 200 ... are tried, and the loop stops at the
    // first whose reach is at least n / 2 (750 for 1500 nodes). UINT64_MAX in the oracle's costs
    // marks a node it did not reach.
    for (int32_t s = 0; s < n && reached.empty(); s += 100) {
        const std::vector<uint64_t> best = LexicographicCosts(g, s, true, ic_weight, 0);
        std::vector<double> in, out;
        for (int32_t v = 0; v < n; ++v) (best[v] != UINT64_MAX ? in : out).push_back(codes[v]);
        if (static_cast<int32_t>(in.size()) >= n / 2) {
            reached = in;
            isolated = out;
        }
    }
    ASSERT_FALSE(reached.empty());
    // Without isolated nodes the second list would be empty, and the test could not tell the two
    // lists apart.
    ASSERT_FALSE(isolated.empty()) << "the generated network has parts of its own";

    const std::string available = Folder("available.bin"), cut_off = Folder("isolated.bin");
    // Both lists come out in ascending node order, the order in which the oracle loop collects
    // them.
    EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(o_, nullptr, available.c_str()), 1) << LogText();
    EXPECT_EQ(ReadCodes(available), reached);
    // The result is 0 because some nodes are isolated, and the log names how many.
    EXPECT_EQ(KVR50_ADMN_CheckIsolateNode(o_, nullptr, cut_off.c_str()), 0) << LogText();
    EXPECT_EQ(ReadCodes(cut_off), isolated);
    EXPECT_NE(LogText().find(std::to_string(isolated.size()) + " nodes are isolated from "), std::string::npos);
    // Each check frees the network it loaded before returning.
    EXPECT_EQ(o_->bLoaded, 0);
    // Without a path the lists are not written; the results stay.
    EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(o_, nullptr, nullptr), 1);
    EXPECT_EQ(KVR50_ADMN_CheckIsolateNode(o_, nullptr, nullptr), 0);
}

TEST_F(TableChecks, NodeChecksEndWhenNoStartReachesHalf) {
    // The expected node lists are given by node number; the loop below turns them into codes.
    struct Case {
        const char *name;
        TestNetwork net;
        std::vector<int32_t> available;  // the nodes of the list, ascending
        int32_t isolated_result;
        bool fallback;  // no start reaches half: logged
    };
    // Half the nodes per case: 12 gives 6, 4 gives 2, 1 gives 0 and 250 gives 125. With 0 nothing
    // is searched, so node 0 lands only in the isolated list. In the long case the starts 0, 100
    // and 200 reach 40, 110 and 100 nodes, so the fallback takes 110.
    const Case cases[] = {
        // Parts of 2, 3, 5 and 2 nodes: none reaches 6; the part of 5 reaches the most.
        {"four parts",
         RowNetwork(12, {Both(0, 1), Both(2, 3), Both(3, 4), Both(5, 6), Both(6, 7), Both(7, 8), Both(8, 9),
                         Both(10, 11)}),
         {5, 6, 7, 8, 9}, 0, true},
        // One way out of node 0 only: 0 reaches 1 and 2, which reach nothing.
        {"one-way fan", RowNetwork(4, {{0, 1, 100, 600, 0}, {0, 2, 100, 600, 0}, {3, 2, 100, 600, 0}}), {0, 1, 2}, 0,
         false},
        {"one part", RowNetwork(4, {Both(0, 1), Both(1, 2), Both(2, 3)}), {0, 1, 2, 3}, 1, false},
        // A network needs a link to load: here a loop on its only node. The search
        // from a node with no way out to another reaches nothing, itself included.
        {"one node", RowNetwork(1, {{0, 0, 100, 600, 0}}), {}, 0, false},
        // Past the first hundreds: parts of 40, 110 and 100 of 250 nodes, none
        // reaching 125; the part of 110 reaches the most.
        {"three long parts", Parts(250, {{0, 39}, {40, 149}, {150, 249}}), Range(40, 149), 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's network, so no file of it is read in this case.
        std::filesystem::remove_all(net_);
        WriteNetwork(net_, c.net);
        std::filesystem::remove(LogFile());
        const std::string available = Folder("available.bin"), cut_off = Folder("isolated.bin");
        // Removed first because a check that finds nothing isolated writes no list; the existence
        // test below would otherwise see an older file.
        std::filesystem::remove(cut_off);
        EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(o_, nullptr, available.c_str()), 1) << LogText();
        EXPECT_EQ(KVR50_ADMN_CheckIsolateNode(o_, nullptr, cut_off.c_str()), c.isolated_result) << LogText();
        std::vector<double> want_in, want_out;
        // Builds the expected lists in ascending node order. Nodes named in available go to the
        // first list, all others to the second.
        for (int32_t v = 0; v < static_cast<int32_t>(c.net.nodes.size()); ++v) {
            const bool in = std::find(c.available.begin(), c.available.end(), v) != c.available.end();
            (in ? want_in : want_out).push_back(kCodeBase + v);
        }
        EXPECT_EQ(ReadCodes(available), want_in);
        EXPECT_EQ(ReadCodes(cut_off), want_out);
        EXPECT_EQ(std::filesystem::exists(cut_off), c.isolated_result == 0);
        // Each of the two checks logs the fallback once, so a fallback case shows the line twice.
        EXPECT_EQ(Count(LogText(), "No start node reaches half"), c.fallback ? 2u : 0u) << LogText();
    }
}

TEST_F(TableChecks, NodeChecksFailWithoutANetworkOrMemory) {
    const std::string list = Folder("list.bin");
    // No network is in the work folder yet: both checks fail and create no list.
    EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(o_, nullptr, list.c_str()), 0);
    EXPECT_EQ(KVR50_ADMN_CheckIsolateNode(o_, nullptr, list.c_str()), 0);
    // A null object also gives 0.
    EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(nullptr, nullptr, list.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(list));
    // A network without links does not load.
    WriteNetwork(net_, RowNetwork(1, {}));
    EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(o_, nullptr, list.c_str()), 0);
    EXPECT_EQ(KVR50_ADMN_CheckIsolateNode(o_, nullptr, list.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(list));

    // Parts of 3 and 1 nodes: node 3 is isolated.
    WriteNetwork(net_, RowNetwork(4, {Both(0, 1), Both(1, 2)}));
    for (bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "isolated nodes" : "available nodes");
        std::filesystem::remove(LogFile());
        // SweepFaults runs the call once per injected fault. The counts below prove that at least
        // one write fault and one allocation fault were hit.
        const SweepCounts counts = SweepFaults(
            [&] {
                return isolated ? CBLOC_CheckIsolateNode(nullptr, o_, list.c_str())
                                : CBLOC_CanBeLocationNode(nullptr, o_, list.c_str());
            },
            [&](int32_t result, const std::string &fault) {
                // A list that cannot be written leaves the result as it was.
                const bool write = fault.rfind("write", 0) == 0;
                // For the available nodes a failed write still returns 1. The isolated check
                // returns 0 here under every fault, since node 3 is isolated anyway.
                EXPECT_EQ(result, write && !isolated ? 1 : 0) << fault;
                EXPECT_EQ(o_->bLoaded, 0) << fault;
            });
        EXPECT_GT(counts.writes, 0);
        EXPECT_GT(counts.allocations, 0);
        // An allocation fault leaves this line in the log.
        EXPECT_NE(LogText().find(isolated ? "[Memory Error in CBLOC_CheckIsolateNode] Can't allocate memory for lpNodeCheck!"
                                          : "[Memory Error in CBLOC_CanBeLocationNode] Can't allocate memory for lpNodeCheck!"),
                  std::string::npos);
    }

    // A list that cannot be written: logged, and the available-node check still succeeds.
    const std::string nowhere = Folder("missing/list.bin");
    EXPECT_EQ(KVR50_ADMN_CanBeLocationNode(o_, nullptr, nowhere.c_str()), 1);
    EXPECT_NE(LogText().find("[File Error in CBLOC_CanBeLocationNode] Can't open " + nowhere + " !"),
              std::string::npos);
}

// --- location check ------------------------------------------------------------------

// Nodes 0-1-2-3 in a row, 4 without a link, 5-6 a part of their own, 7 entered
// from 3 by a one-way link and left by nothing open.
TestNetwork LocationNetwork() {
    // From node 0 the reach is nodes 0-3 and 7. Nodes 4, 5 and 6 are not reached, and 7 is reached
    // but has no open way out.
    return RowNetwork(8, {Both(0, 1), Both(1, 2), Both(2, 3), Both(5, 6), {3, 7, 100, 600, 0}});
}

TEST_F(TableChecks, LocationStatusesAndTheirListing) {
    WriteNetwork(net_, LocationNetwork());
    struct Case {
        const char *name;
        std::vector<LocationRecord> records;
        std::vector<uint16_t> statuses;
        int32_t result;
        std::vector<std::string> lines;  // in the log
    };
    // Statuses: 0 usable, 1 No Node, 2 Isolated. In the first case record 1 starts because its
    // group is "00". A5 is not reached, NN has no node, L4 has no link and O7 has no open way out.
    // The blank record also gets 1 but is not among the 4 counted. In the second case X has no
    // node, so A6 starts. It reaches A5 but not B2.
    const Case cases[] = {
        {"a start of group 00 wins over an earlier record",
         {MakeLocation("AA", "A5", kCodeBase + 5), MakeLocation("00", "S", kCodeBase + 0),
          MakeLocation("AA", "NN", kCodeBase + 99), BlankLocation(), MakeLocation("AA", "B2", kCodeBase + 2),
          MakeLocation("AA", "L4", kCodeBase + 4), MakeLocation("AA", "O7", kCodeBase + 7)},
         {2, 0, 1, 1, 0, 2, 2},
         0,
         {"These 4 locations have problems.", "( Start from Location 1[00-S] Node[13000000000000] )",
          "*** Isolated *** Location 000[AA-A5] Node[13000000000005]",
          "*** No Node *** Location 002[AA-NN] Node[13000000000099]",
          "*** Isolated *** Location 005[AA-L4] Node[13000000000004]",
          "*** Isolated *** Location 006[AA-O7] Node[13000000000007]", "End of Listing."}},
        {"without group 00 the first usable record starts",
         {MakeLocation("AA", "X", kCodeBase + 99), MakeLocation("AA", "A6", kCodeBase + 6),
          MakeLocation("AA", "A5", kCodeBase + 5), MakeLocation("AA", "B2", kCodeBase + 2)},
         {1, 0, 0, 2},
         0,
         {"These 2 locations have problems.", "( Start from Location 1[AA-A6] Node[13000000000006] )"}},
        {"a start without a link is isolated though reached",
         {MakeLocation("00", "L4", kCodeBase + 4), MakeLocation("00", "L4B", kCodeBase + 4)},
         {2, 2},
         0,
         {"*** Isolated *** Location 000[00-L4] Node[13000000000004]"}},
        {"all usable", {MakeLocation("AA", "B1", kCodeBase + 1), MakeLocation("AA", "B3", kCodeBase + 3), BlankLocation()},
         {0, 0, 1}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(LogFile());
        std::vector<LocationRecord> records = c.records;
        for (LocationRecord &r : records) r.status = 7;  // whatever an earlier pass left
        WriteLocations(LocationFile(), records);
        // The statuses are written back to the location file, which is read again below.
        EXPECT_EQ(KVR50_SDIJ_CheckLocationData(o_, nullptr), c.result) << LogText();
        const std::vector<LocationRecord> after = ReadLocations(LocationFile());
        ASSERT_EQ(after.size(), c.statuses.size());
        for (size_t r = 0; r < after.size(); ++r) {
            EXPECT_EQ(after[r].status, c.statuses[r]) << r;
            // The node code read back stays equal to LocationNodeCode of the record, and the
            // factor is untouched.
            EXPECT_EQ(after[r].nodeCode, LocationNodeCode(after[r])) << r;
            EXPECT_EQ(after[r].factor, records[r].factor) << r;
        }
        const std::string log = LogText();
        for (const std::string &line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        // A check that passes writes no listing header.
        if (c.result == 1) {
            EXPECT_EQ(log.find("These "), std::string::npos);
        }
        // The network loaded by the check is freed again.
        EXPECT_EQ(o_->bLoaded, 0);
    }
}

TEST_F(TableChecks, LocationCheckFailures) {
    // No location file: 0, and the log names the file.
    EXPECT_EQ(KVR50_SDIJ_CheckLocationData(o_, nullptr), 0);  // no location file
    EXPECT_NE(LogText().find("[File Error] Can't open " + LocationFile() + " !"), std::string::npos);
    WriteLocations(LocationFile(), {MakeLocation("AA", "B1", kCodeBase + 1)});
    // A location file but no network: 0.
    EXPECT_EQ(KVR50_SDIJ_CheckLocationData(o_, nullptr), 0);  // no network
    WriteNetwork(net_, LocationNetwork());
    // No usable record to start from.
    WriteLocations(LocationFile(), {MakeLocation("AA", "X", kCodeBase + 99), BlankLocation()});
    // X has no node and the other record is blank, so no record can start the check.
    EXPECT_EQ(KVR50_SDIJ_CheckLocationData(o_, nullptr), 0);
    EXPECT_EQ(o_->bLoaded, 0);

    // A failure anywhere leaves the file whole: as it was, or written anew (a
    // sound file comes out byte for byte the same). A failed write-back fails.
    WriteLocations(LocationFile(), {MakeLocation("AA", "B1", kCodeBase + 1), MakeLocation("AA", "B3", kCodeBase + 3)});
    // A sound run writes the file back. Its bytes are the reference every faulted run must leave.
    ASSERT_EQ(KVR50_SDIJ_CheckLocationData(o_, nullptr), 1);
    const std::string before = weq::test::ReadAll(LocationFile());
    // Under every fault the file must still hold the reference bytes, whether it was left alone or
    // written anew.
    const SweepCounts counts = SweepFaults([&] { return CLOC_CheckLocationData(nullptr, o_); },
                                           [&](int32_t, const std::string &fault) {
                                               EXPECT_EQ(weq::test::ReadAll(LocationFile()), before) << fault;
                                               EXPECT_EQ(o_->bLoaded, 0) << fault;
                                           });
    EXPECT_GT(counts.writes, 0);
    EXPECT_GT(counts.allocations, 0);
    // One of the write faults hit the write-back, which is logged.
    EXPECT_NE(LogText().find("[File Error] Can't write " + LocationFile() + " !"), std::string::npos);
}

TEST_F(TableChecks, LinkageRules) {
    // One hand-written mapcalc.dat node per case; the record sits on that node.
    auto slots = [](std::vector<int32_t> to, std::vector<uint16_t> time, std::vector<uint16_t> dist) {
        CalcNode node{};
        for (int k = 0; k < kSlotCount; ++k) node.neighbour[k] = -1;
        for (size_t k = 0; k < to.size(); ++k) {
            node.neighbour[k] = to[k];
            node.time[k] = time[k];
            node.dist[k] = dist[k];
        }
        return node;
    };
    struct Case {
        const char *name;
        CalcNode node;  // the node is the case's number; -2 below stands for it
        uint16_t status_before = 0;
        bool blank = false;
        uint16_t status_after;
    };
    // Placeholder for "this node", replaced below by the case's own index.
    const int32_t self = -2;
    // Read from the cases, a record is isolated when its first slot is empty (even if a later slot
    // has a neighbour). The same holds when every time is 65535, the uint16_t maximum, or every
    // length is. A loop back to itself that is no dearer in time or in length than the best other
    // way also isolates it. A loop dearer both ways keeps 0. A status already 1 and a blank record
    // are left as they were.
    const std::vector<Case> cases = {
        {"no link", slots({}, {}, {}), 0, false, 2},
        {"an empty first slot", slots({-1, 20}, {10, 10}, {10, 10}), 0, false, 2},
        {"every way out closed", slots({20, 21}, {65535, 65535}, {100, 100}), 0, false, 2},
        {"every length at its limit", slots({20}, {30}, {65535}), 0, false, 2},
        {"a loop as quick as the quickest way", slots({self, 20}, {10, 10}, {500, 100}), 0, false, 2},
        {"a loop as short as the shortest way", slots({20, self}, {10, 30}, {100, 100}), 0, false, 2},
        {"a loop dearer both ways", slots({self, 20}, {30, 10}, {500, 100}), 0, false, 0},
        {"ordinary", slots({20, 21}, {10, 20}, {100, 50}), 0, false, 0},
        {"no node already", slots({}, {}, {}), 1, false, 1},
        {"blank", slots({}, {}, {}), 0, true, 0},
    };
    std::vector<CalcNode> calc;
    std::vector<LocationRecord> records;
    for (size_t k = 0; k < cases.size(); ++k) {
        CalcNode node = cases[k].node;
        for (int32_t &to : node.neighbour)
            if (to == self) to = static_cast<int32_t>(k);
        calc.push_back(node);
        LocationRecord r = cases[k].blank ? BlankLocation() : MakeLocation("AA", "X", kCodeBase + k);
        // intNode picks the mapcalc.dat node the check reads for this record.
        r.intNode = static_cast<int32_t>(k);
        r.status = cases[k].status_before;
        records.push_back(r);
    }
    // A record on a node beyond the network is left alone.
    LocationRecord outside = MakeLocation("AA", "OUT", kCodeBase);
    outside.intNode = static_cast<int32_t>(cases.size());
    records.push_back(outside);
    std::filesystem::create_directories(net_);
    // The CalcNode array is written raw, in node order, as mapcalc.dat.
    WriteBytes(net_ + "/mapcalc.dat", calc.data(), calc.size() * sizeof(CalcNode));
    // No network is loaded, so the node count the check measures intNode against is set by hand.
    // It is reset to 0 at the end.
    o_->lnCalcNode = static_cast<int32_t>(cases.size());

    const int32_t marked = CLOC_CheckLocationLinkage(o_, static_cast<int32_t>(records.size()), records.data());
    int32_t expected = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(records[k].status, cases[k].status_after) << cases[k].name;
        // Only status 2 counts toward the returned number.
        expected += cases[k].status_after == 2;
    }
    EXPECT_EQ(records.back().status, 0);
    EXPECT_EQ(marked, expected);

    std::filesystem::remove(net_ + "/mapcalc.dat");
    // Without mapcalc.dat the check returns -1 and logs the failed open.
    EXPECT_EQ(CLOC_CheckLocationLinkage(o_, static_cast<int32_t>(records.size()), records.data()), -1);
    EXPECT_NE(LogText().find("[File Error in CLOC_CheckLocationLinkage] Can't open "), std::string::npos);
    o_->lnCalcNode = 0;
}

// --- table check -----------------------------------------------------------------------

class TableCheck : public TableChecks {
protected:
    void SetUp() override {
        TableChecks::SetUp();
        // The network is loaded only to get the real codes of internal nodes 0-7, so record v sits
        // on node v.
        WriteNetwork(net_, GridNetwork(4, 3));
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
        // Record i on internal node i: its internal location is i too.
        for (int32_t v = 0; v < 8; ++v)
            locations_.push_back(MakeLocation("AA", ("L" + std::to_string(v)).c_str(), DDIJ_GetRealNodeCode(o_, v)));
        DDIJ_UnloadRoadNetworks(o_);
        WriteLocations(LocationFile(), locations_);
        // Builds the tables for these eight locations; the flags are passed as they stand.
        ASSERT_EQ(KVR50_SDIJ_MakeTablesEx(o_, nullptr, 0x4001, 0, 0), 1) << LogText();
        locations_ = ReadLocations(LocationFile());
        // Table building gave record v the internal location v.
        for (int32_t v = 0; v < 8; ++v) ASSERT_EQ(locations_[v].intLoc, v);
        // The log is removed so each test sees only its own check's log.
        std::filesystem::remove(LogFile());
    }
    // Every box raised by the check must carry the caption "Check Tables".
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const plat::uitest::MessageBoxRecord &box : plat::uitest::MessageBoxJournal()) {
            EXPECT_EQ(box.caption, "Check Tables");
            texts.push_back(box.text);
        }
        return texts;
    }
    // Each write opens and closes the tables, so none stay open when the check runs.
    void SetCell(int32_t i, int32_t j, uint32_t value) {
        ASSERT_EQ(KVR50_SDIJ_OpenTables(o_), 1);
        ASSERT_EQ(KVR50_SDIJ_SetTableTimeInt(o_, i, j, value), 1);
        KVR50_SDIJ_CloseTables(o_);
    }
    std::vector<LocationRecord> locations_;
};

TEST_F(TableCheck, SoundTablesPass) {
    EXPECT_EQ(KVR50_SDIJ_CheckTables(o_, nullptr), 1) << LogText();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(LogText().find("Start log of CheckTables..."), std::string::npos);
    // The check frees what it loaded.
    EXPECT_EQ(o_->Sds.lpTimeTable, nullptr);
    EXPECT_EQ(o_->Sds.lpLocation, nullptr);
}

TEST_F(TableCheck, LocationNumbersAreRepairedFromIntLoc) {
    // Two records get wrong numbers: record 2 carries 5 and record 6 carries -1. Both are restored
    // to their index from intloc.idx, and a single information box reports the 2 repairs.
    std::vector<LocationRecord> records = locations_;
    records[2].intLoc = 5;
    records[6].intLoc = -1;
    WriteLocations(LocationFile(), records);
    EXPECT_EQ(KVR50_SDIJ_CheckTables(o_, nullptr), 1) << LogText();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"2 個のロケーションのデータを修復しました。\r\n"
                                                   "ダイクストラテーブルを再度作成することをお勧めします"});
    ASSERT_EQ(plat::uitest::MessageBoxJournal().size(), 1u);
    EXPECT_EQ(plat::uitest::MessageBoxJournal()[0].style & plat::MB_ICONMASK, plat::MB_ICONINFORMATION);
    const std::vector<LocationRecord> after = ReadLocations(LocationFile());
    for (int32_t v = 0; v < 8; ++v) EXPECT_EQ(after[v].intLoc, v);
    EXPECT_NE(LogText().find("Problems in 2 locations are successfully resumed."), std::string::npos);

    // A repair cut by a failure leaves the file as it was, never half written.
    const std::string repaired = weq::test::ReadAll(LocationFile());
    WriteLocations(LocationFile(), records);
    const std::string broken = weq::test::ReadAll(LocationFile());
    // Each run first rewrites the broken file, so every fault starts from the same bytes. A result
    // of 1 must leave the repaired bytes; any other result must leave the broken ones.
    const SweepCounts counts = SweepFaults(
        [&] {
            WriteLocations(LocationFile(), records);
            return CTBL_CheckInternalLocationNumber(o_, nullptr);
        },
        [&](int32_t result, const std::string &fault) {
            EXPECT_EQ(weq::test::ReadAll(LocationFile()), result == 1 ? repaired : broken) << fault;
        });
    EXPECT_GT(counts.writes, 0);
    EXPECT_NE(LogText().find("[File Error in CTBL_CheckInternalLocationNumber] Can't write the location file : " +
                             LocationFile() + "!"),
              std::string::npos);
}

TEST_F(TableCheck, ALocationFileThatDoesNotGoWithTheTablesIsRefused) {
    // intloc.idx one number short: nothing changes, two error boxes.
    const std::vector<uint32_t> numbers = {0, 1, 2, 3, 4, 5, 6};
    WriteBytes(IntLocFile(), numbers.data(), numbers.size() * 4);
    const std::string before = weq::test::ReadAll(LocationFile());
    EXPECT_EQ(KVR50_SDIJ_CheckTables(o_, nullptr), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"The Location File does NOT go with the Tables!",
                                                    "ダイクストラテーブルを作成しなおして下さい"}));
    for (const plat::uitest::MessageBoxRecord &box : plat::uitest::MessageBoxJournal())
        EXPECT_EQ(box.style & plat::MB_ICONMASK, plat::MB_ICONERROR);
    EXPECT_EQ(weq::test::ReadAll(LocationFile()), before);
    // The mismatch is logged with the location count.
    EXPECT_NE(LogText().find("Size of location (8) is invalid!"), std::string::npos);

    std::filesystem::remove(IntLocFile());
    // Without intloc.idx the check also fails, and the failed open is logged.
    EXPECT_EQ(KVR50_SDIJ_CheckTables(o_, nullptr), 0);
    EXPECT_NE(LogText().find("[File Error in CTBL_CheckInternalLocationNumber] Can't open " + IntLocFile() +
                             " (INTLOC.IDX)!"),
              std::string::npos);
}

TEST_F(TableCheck, BadCellsAreListedFourToARow) {
    // Row 0 gets errors at columns 1 to 7, alternating the two values; row 3 gets one at column 5.
    // Only four lines of a row are listed, then one omission line, and the listing goes on with
    // the next row.
    for (int32_t j = 1; j < 8; ++j) SetCell(0, j, j % 2 ? 0x40000000u : 0x80000000u);  // 7 in row 0
    SetCell(3, 5, 0xFFFFFFFFu);                                                         // 1 in row 3
    EXPECT_EQ(KVR50_SDIJ_CheckTables(o_, nullptr), 0);
    const std::string log = LogText();
    EXPECT_EQ(Count(log, "Start log of CheckTables..."), 1u);
    EXPECT_EQ(Count(log, "Error! From 0("), 4u) << log;
    EXPECT_EQ(Count(log, "...log is omitted..."), 1u);
    EXPECT_EQ(Count(log, "Error! From 3("), 1u);
    EXPECT_EQ(Count(log, "End of Listing."), 1u);
    char line[160];
    // Cell (0, 2) holds 0x80000000, which the log prints as a signed 32-bit number, -2147483648.
    std::snprintf(line, sizeof line, "Error! From 0(%.0lf) To 2(%.0lf) : -2147483648[1/10sec]",
                  LocationNodeCode(locations_[0]), LocationNodeCode(locations_[2]));
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The omission line falls between row 0's lines and row 3's line.
    EXPECT_LT(log.find("Error! From 0("), log.find("...log is omitted..."));
    EXPECT_LT(log.find("...log is omitted..."), log.find("Error! From 3("));
    // Bad cells go only to the log; no box is raised.
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(TableCheck, CancelAtAnErrorEndsTheListing) {
    SetCell(1, 2, 0x40000000u);
    SetCell(4, 2, 0x40000000u);
    // Reports before the first error: the first message and the bar, the
    // location line, its location number and bar per row ... cancel at the
    // error's own text, which is the first report that mentions an error. The
    // click is sent, not posted, so it is handled before the report returns and
    // the check cannot run on to the next error first.
    plat::uitest::SetReportHook([](HWND control, bool progress, int) {
        // Only text reports are looked at. The first one starting with row 1's error triggers the
        // click.
        if (!progress && plat::uitest::Text(control).rfind("Error! From 1(", 0) == 0) {
            HWND dialog = plat::GetParent(control);
            HWND cancel = plat::GetDlgItem(dialog, weq::kProgressCancelId);
            plat::SendMessage(dialog, plat::WM_COMMAND, plat::MAKEWPARAM(weq::kProgressCancelId, plat::BN_CLICKED),
                              reinterpret_cast<LPARAM>(cancel));
        }
    });
    // A Cancel at an error gives 0. Row 4's error is never listed, but the listing is still closed
    // with its end line.
    EXPECT_EQ(KVR50_SDIJ_CheckTables(o_, nullptr), 0);
    plat::uitest::SetReportHook(nullptr);
    const std::string log = LogText();
    EXPECT_EQ(Count(log, "Error! From 1("), 1u);
    EXPECT_EQ(Count(log, "Error! From 4("), 0u);
    EXPECT_EQ(Count(log, "End of Listing."), 1u);
}

// --- twins ---------------------------------------------------------------------------------

TEST_F(TableChecks, DefaultObjectTwins) {
    WriteNetwork(net_, LocationNetwork());
    WriteLocations(LocationFile(), {MakeLocation("AA", "B1", kCodeBase + 1), MakeLocation("AA", "A5", kCodeBase + 5)});
    // Initialize makes the default object that the KVR_ twins use. d is that object, pointed at
    // the same folders as the fixture's object.
    ASSERT_EQ(KVR_ADMN_Initialize(), 1);
    LibObject *d = KVR_DDIJ_GetDijHandle();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(d, net_.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(d, tables_.c_str()), 1);
    const std::string list = Folder("list.bin");
    struct Twin {
        const char *name;
        std::function<int32_t()> twin, object;
    };
    const std::vector<Twin> twins = {
        {"CanBeLocationNode", [&] { return KVR_ADMN_CanBeLocationNode(nullptr, list.c_str()); },
         [&] { return KVR50_ADMN_CanBeLocationNode(d, nullptr, list.c_str()); }},
        {"CheckIsolateNode", [&] { return KVR_ADMN_CheckIsolateNode(nullptr, list.c_str()); },
         [&] { return KVR50_ADMN_CheckIsolateNode(d, nullptr, list.c_str()); }},
        {"CheckLocationData", [] { return KVR_SDIJ_CheckLocationData(nullptr); },
         [&] { return KVR50_SDIJ_CheckLocationData(d, nullptr); }},
        {"CheckTables", [] { return KVR_SDIJ_CheckTables(nullptr); }, [&] { return KVR50_SDIJ_CheckTables(d, nullptr); }},
    };
    // CanBeLocationNode gives 1. CheckIsolateNode gives 0 because nodes 4 to 6 are not reached.
    // CheckLocationData gives 0 because A5 on node 5 is isolated from B1. CheckTables gives 0
    // because no tables were built in the table folder.
    const std::vector<int32_t> results = {1, 0, 0, 0};
    for (size_t k = 0; k < twins.size(); ++k) {
        // Called in turn on the same object, the twin and the explicit call must agree.
        EXPECT_EQ(twins[k].twin(), results[k]) << twins[k].name;
        EXPECT_EQ(twins[k].object(), results[k]) << twins[k].name;
    }
    KVR_ADMN_Finalize();
    for (const Twin &t : twins) {
        // With the next 1000 allocations made to fail, each twin must return 0. The count is set
        // back to 0 after each call, so the next twin starts clean.
        plat::FailNextAllocationsForTest(1000);
        EXPECT_EQ(t.twin(), 0) << t.name;
        plat::FailNextAllocationsForTest(0);
    }
    KVR_ADMN_Finalize();
}

}  // namespace
}  // namespace kvr::test
