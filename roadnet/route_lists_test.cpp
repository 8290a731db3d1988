// The paged route lists through the exports: the paging on a written line of
// nodes, the refusals, and random routes of a generated network listed in pages
// of every size against the same route listed in one page.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/route_trace.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/traffic_rule_search.h"
#include "testing/default_entries.h"
#include "testing/generated_network.h"
#include "testing/network_reader.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

using ListFn = int32_t (*)(LibObject *, double, int32_t *, double *, int32_t);

// Node i of the test networks has real code kNodeCode + i.
constexpr double kNodeCode = 300000000000.0;
// The base of link codes; in Line, the link ending at node i has code kLinkCode + i.
constexpr double kLinkCode = 700000000000.0;
// More than the 16384 nodes a page holds, so one call of the node or link list returns the whole
// route.
constexpr int32_t kPageAll = 2 * 16384;

// Node i at x = 135 + i / 1000 degrees, joined to i + 1 by link code kLinkCode + i + 1.
TestNetwork Line(int32_t nodes) {
    TestNetwork net;
    // Coordinates are in millionths of a degree: x 135000000 + 1000 i becomes 135 + i/1000 once
    // divided by 1,000,000, as Entries expects.
    for (int32_t i = 0; i < nodes; ++i) net.nodes.push_back({kNodeCode + i, 135000000 + i * 1000, 35000000});
    for (int32_t i = 0; i + 1 < nodes; ++i) {
        TestLink link{i, i + 1, 100, 600, 600};
        // The link from node i to node i + 1 gets kLinkCode + i + 1, which is how Entries spells
        // the link ending at node i + 1.
        link.code = kLinkCode + i + 1;
        net.links.push_back(link);
    }
    return net;
}

struct Page {
    // The list's return value: 1, 0 or 2.
    int32_t result;
    // The doubles that were written, trimmed to count entries times per_entry; empty after a
    // result of 2.
    std::vector<double> entries;
};

// Calls the list until it stops returning 1 (at most 20,000 calls).
std::vector<Page> Pages(ListFn list, LibObject *o, double destination, int32_t capacity, int32_t per_entry = 1) {
    std::vector<Page> pages;
    // The bound keeps a list that kept returning 1 from looping the test forever.
    for (int call = 0; call < 20000; ++call) {
        // The point lists pass per_entry 2, since their count counts points; every slot starts as
        // -7 before the call.
        std::vector<double> buffer(static_cast<size_t>(capacity * per_entry), -7.0);
        // count is the capacity going in and the number written coming out, so it is reset before
        // each call.
        int32_t count = capacity;
        // The first call starts the listing. Every later call continues it; the destination is
        // still passed but is not read.
        const int32_t result = list(o, destination, &count, buffer.data(), call == 0 ? 0 : 1);
        // Nothing is kept after a 2, since count was set to 0.
        buffer.resize(static_cast<size_t>(result == 2 ? 0 : count * per_entry));
        pages.push_back({result, buffer});
        // 0 ends a complete listing, and 2 ends a refused one.
        if (result != 1) break;
    }
    return pages;
}

class RouteLists : public RoadnetTest {
protected:
    // mode goes to DDIJ_LoadRoadNetworks; the traffic-rule tests load with 0x2000 instead.
    void Open(int32_t nodes, uint32_t mode = 0x1000) {
        const std::string folder = Folder("line");
        WriteNetwork(folder, Line(nodes));
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, mode), 1) << LogText();
    }
    void TearDown() override {
        // The object is deleted only when a test made one.
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    LibObject *o_ = nullptr;
};

// Entries: 'n' node i, 'l' link ending at node i, 'x' the point of node i (two doubles).
std::vector<double> Entries(const std::string &kinds, const std::vector<int32_t> &at) {
    std::vector<double> out;
    for (size_t k = 0; k < at.size(); ++k) {
        // A single kind stands for every entry; otherwise kinds has one letter per entry of at.
        const char kind = kinds.size() == 1 ? kinds[0] : kinds[k];
        if (kind == 'n') out.push_back(kNodeCode + at[k]);
        if (kind == 'l') out.push_back(kLinkCode + at[k]);
        if (kind == 'x') {
            // These are the degrees a list yields from Line's coordinates.
            out.push_back(135.0 + at[k] / 1000.0);
            out.push_back(35.0);
        }
    }
    return out;
}

TEST_F(RouteLists, PagesOverlapByOneEntry) {
    struct Case {
        const char *name;
        ListFn list;
        int32_t nodes, destination, capacity;
        std::string kinds;  // one kind for all entries, or one per entry
        std::vector<std::pair<int32_t, std::vector<int32_t>>> pages;
    };
    // Links on 10 nodes at capacity 4 give links 1 to 4, then 4 to 7 with link 4 repeated, then 7
    // to 9 ending with 0. Interleaved at 5 gives n0 l1 n1, then n1 l2 n2, then n2 l3 n3, then n3
    // alone.
    const std::vector<Case> cases = {
        {"points", KVR50_DDIJ_GetCalcRouteXY, 10, 9, 4, "x", {{1, {0, 1, 2, 3}}, {1, {3, 4, 5, 6}}, {0, {6, 7, 8, 9}}}},
        {"nodes", KVR50_DDIJ_GetCalcRouteNode, 10, 9, 4, "n", {{1, {0, 1, 2, 3}}, {1, {3, 4, 5, 6}}, {0, {6, 7, 8, 9}}}},
        {"links", KVR50_DDIJ_GetCalcRouteLink, 10, 9, 4, "l", {{1, {1, 2, 3, 4}}, {1, {4, 5, 6, 7}}, {0, {7, 8, 9}}}},
        {"links of 5 nodes", KVR50_DDIJ_GetCalcRouteLink, 5, 4, 4, "l", {{1, {1, 2, 3, 4}}, {0, {4}}}},
        {"nodes at capacity 2", KVR50_DDIJ_GetCalcRouteNode, 3, 2, 2, "n", {{1, {0, 1}}, {0, {1, 2}}}},
        {"interleaved at 5", KVR50_DDIJ_GetCalcRouteNodeLink, 4, 3, 5, "nln",
         {{1, {0, 1, 1}}, {1, {1, 2, 2}}, {1, {2, 3, 3}}, {0, {3}}}},
        {"interleaved at 6", KVR50_DDIJ_GetCalcRouteNodeLink, 4, 3, 6, "nlnln",
         {{1, {0, 1, 1, 2, 2}}, {0, {2, 3, 3}}}},
        {"points, origin is destination", KVR50_DDIJ_GetCalcRouteXY, 3, 0, 4, "x", {{0, {0}}}},
        {"nodes, origin is destination", KVR50_DDIJ_GetCalcRouteNode, 3, 0, 4, "n", {{0, {0}}}},
        {"links, origin is destination", KVR50_DDIJ_GetCalcRouteLink, 3, 0, 4, "l", {{0, {}}}},
        {"interleaved, origin is destination", KVR50_DDIJ_GetCalcRouteNodeLink, 3, 0, 4, "n", {{0, {0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        // Each case deletes the last case's object and opens a line of its own length, so no page
        // is left over from before.
        Open(c.nodes);
        // The route runs from node 0, so listing to node d gives nodes 0 to d.
        ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
        // Only points take two doubles per entry.
        const int32_t per = c.kinds == "x" ? 2 : 1;
        const std::vector<Page> pages = Pages(c.list, o_, kNodeCode + c.destination, c.capacity, per);
        ASSERT_EQ(pages.size(), c.pages.size());
        for (size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].result, c.pages[p].first) << "page " << p;
            EXPECT_EQ(pages[p].entries, Entries(c.kinds, c.pages[p].second)) << "page " << p;
        }
        // A listing that ended gives its page back.
        EXPECT_EQ(o_->lpRoutePage, nullptr);
    }
}

// Dropping the last link leaves node 3 unreached; its route is then just itself: one node, no
// links, and a count of 1.
TEST_F(RouteLists, AnUnreachedDestinationListsAsItself) {
    TestNetwork net = Line(4);
    net.links.pop_back();  // node 3 is cut off
    const std::string folder = Folder("cut");
    WriteNetwork(folder, net);
    o_ = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder.c_str()), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
    const std::vector<Page> nodes = Pages(KVR50_DDIJ_GetCalcRouteNode, o_, kNodeCode + 3, 8);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].result, 0);
    EXPECT_EQ(nodes[0].entries, std::vector<double>{kNodeCode + 3});
    // The links list writes nothing for a one-entry route.
    EXPECT_EQ(Pages(KVR50_DDIJ_GetCalcRouteLink, o_, kNodeCode + 3, 8)[0].entries.size(), 0u);
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, kNodeCode + 3, 0), 1);
}

TEST_F(RouteLists, RefusalsClearTheListing) {
    Open(10);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
    const double to = kNodeCode + 9;
    // buffer is both the output of the listing begun in started cases and the bytes passed as an
    // object that is not alive.
    double buffer[64];
    // Each case starts a listing of nodes at capacity 4 (when `started`), then makes the call.
    struct Case {
        const char *name;
        bool started;
        std::function<int32_t(LibObject *, int32_t *, double *)> call;
        int32_t capacity;
        bool null_count = false;
        bool null_array = false;
    };
    // The cases cover capacities below the floors (0 on a first call, 2 interleaved, 1 on a
    // further call), null pointers, destinations outside the network, a traffic-rule list after a
    // search without labels, and an object that is not alive.
    const std::vector<Case> cases = {
        {"first call, capacity 0", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteNode(o, to, n, b, 0); }, 0},
        {"first interleaved call, capacity 2", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteNodeLink(o, to, n, b, 0); }, 2},
        {"null count", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteXY(o, to, n, b, 0); }, 4, true},
        {"null array", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteLink(o, to, n, b, 0); }, 4, false,
         true},
        {"further call at capacity 1", true,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteNode(o, to, n, b, 1); }, 1},
        {"further link call at capacity 1", true,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteLink(o, to, n, b, 1); }, 1},
        {"internal destination at the node count", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteIntXY(o, 10, n, b, 0); }, 4},
        {"negative internal destination", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteIntXY(o, -1, n, b, 0); }, 4},
        {"unknown destination", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteNode(o, 1.0, n, b, 0); }, 4},
        {"traffic-rule list without labels", false,
         [&](LibObject *o, int32_t *n, double *b) { return KVR50_DDIJ_GetCalcRouteNodeTrf(o, to, n, b, 0); }, 4},
        {"stale object", false,
         [&](LibObject *, int32_t *n, double *b) {
             // A local array never made by KVR50_ADMN_CreateLibObject, so the liveness check
             // refuses it.
             return KVR50_DDIJ_GetCalcRouteNode(reinterpret_cast<LibObject *>(buffer), to, n, b, 0);
         },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Started cases first begin a nodes listing that returns 1, so the refusal must also end a
        // listing under way.
        if (c.started) {
            int32_t count = 4;
            ASSERT_EQ(KVR50_DDIJ_GetCalcRouteNode(o_, to, &count, buffer, 0), 1);
        }
        int32_t count = c.capacity;
        double out[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        // Every refusal gives 2.
        EXPECT_EQ(c.call(o_, c.null_count ? nullptr : &count, c.null_array ? nullptr : out), 2);
        if (!c.null_count) {
            // On refusal, count is zeroed whenever a count pointer is given.
            EXPECT_EQ(count, 0);
        }
        // Nothing is written into the output.
        EXPECT_EQ(out[0], -7.0);
        // For the object that is not alive, o_ is not touched, and its page stays cleared from the
        // case before.
        EXPECT_EQ(o_->lpRoutePage, nullptr);
    }
    // Counting with labels gives 0 in the same way when no traffic-rule search has run.
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, to, 0x100), 0);
}

TEST_F(RouteLists, AFurtherCallNeedsAListingUnderWay) {
    Open(10);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
    double buffer[8];
    int32_t count = 4;
    // No listing has begun on this object, so a further call is refused, and the log holds the
    // export's name and the no-data message.
    EXPECT_EQ(KVR50_DDIJ_GetCalcRouteXY(o_, 0.0, &count, buffer, 1), 2);
    EXPECT_NE(LogText().find("Error in KVR50_DDIJ_GetCalcRouteXY"), std::string::npos);
    EXPECT_NE(LogText().find("No residential data! ( May be Flag Error )"), std::string::npos);
    // A listing that returned 0 is over.
    count = 16;
    // The route to node 3 has four nodes, which fit in 16, so the listing ends with 0 and its page
    // is given back.
    ASSERT_EQ(KVR50_DDIJ_GetCalcRouteNode(o_, kNodeCode + 3, &count, buffer, 0), 0);
    count = 4;
    // The listing that ended cannot be continued.
    EXPECT_EQ(KVR50_DDIJ_GetCalcRouteNode(o_, 0.0, &count, buffer, 1), 2);
}

TEST_F(RouteLists, AnotherListsFirstCallEndsAListing) {
    Open(10);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
    double points[8];
    int32_t count = 4;
    // Points 0 to 3 of the route to node 9, leaving position 4.
    ASSERT_EQ(KVR50_DDIJ_GetCalcRouteXY(o_, kNodeCode + 9, &count, points, 0), 1);
    double nodes[4];
    count = 4;
    // This first call replaces the page with the route to node 5, nodes 0 to 5, writes nodes 0 to
    // 3, and leaves position 4 again.
    ASSERT_EQ(KVR50_DDIJ_GetCalcRouteNode(o_, kNodeCode + 5, &count, nodes, 0), 1);
    // The points listing goes on over the route to node 5: entries 3 to 5.
    count = 4;
    // Starting one entry back from position 4, three points reach the end of the new page, so the
    // listing gives 0 with count 3.
    EXPECT_EQ(KVR50_DDIJ_GetCalcRouteXY(o_, 0.0, &count, points, 1), 0);
    EXPECT_EQ(std::vector<double>(points, points + 2 * count), Entries("x", {3, 4, 5}));
}

TEST_F(RouteLists, CountsTheRoutesNodes) {
    Open(10);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
    // From node 0 to itself, the route is one node.
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, kNodeCode, 0), 1);
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, kNodeCode + 9, 0), 10);
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, kNodeCode + 9, 0x800), 0);  // no shape files
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, 1.0, 0), 0);
    // Counting traces into a block of its own, so no route page is made.
    EXPECT_EQ(o_->lpRoutePage, nullptr);
    int32_t count = 4;
    double points[8];
    // The object loaded no shape files, so the detail is refused with 2.
    EXPECT_EQ(KVR50_DDIJ_GetCalcRouteDetail(o_, kNodeCode + 9, &count, points, 0), 2);  // no shape state
}

// The whole route for the fare walk and the route-name report, however long: the
// trace's room grows until the route fits, by either kind of search.
TEST_F(RouteLists, WholeRoutesOfAnyLength) {
    // 5000 nodes put destinations on both sides of 4096, and loading with 0x2000 lets both kinds
    // of search run on the one object.
    Open(5000, 0x2000);
    for (const bool trf : {false, true}) {
        SCOPED_TRACE(trf);
        ASSERT_EQ(trf ? KVR50_DDIJ_CalcRouteTrf(o_, kNodeCode, -1.0, 0) : KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
        for (const int32_t to : {0, 1, 4095, 4096, 4097, 4999}) {
            std::vector<int32_t> nodes;
            // The trace starts at internal node 0, whose real code the loop below checks as
            // kNodeCode, and the destination is looked up by its real code.
            ASSERT_TRUE(TraceWholeRoute(o_, 0, DDIJ_GetInternalNodeCode(o_, kNodeCode + to, nullptr), trf, &nodes)) << to;
            // One node more than the destination's index, as both ends are included.
            ASSERT_EQ(nodes.size(), static_cast<size_t>(to) + 1);
            for (int32_t k = 0; k <= to; ++k) ASSERT_EQ(DDIJ_GetRealNodeCode(o_, nodes[static_cast<size_t>(k)]), kNodeCode + k);
        }
    }
}

TEST_F(RouteLists, RouteNameFileNameIsCopied) {
    o_ = KVR50_ADMN_CreateLibObject();
    // The name is prefilled so the test sees the copy replace it.
    char name[260] = "x";
    // A fresh object with no work directory still copies its field and gives 0.
    EXPECT_EQ(KVR50_DDIJ_GetRouteNameFileName(o_, name), 0);
    EXPECT_STREQ(name, o_->szRouteNameFile);
    // A null buffer gives the same 0.
    EXPECT_EQ(KVR50_DDIJ_GetRouteNameFileName(o_, nullptr), 0);
}

// The default object's lists are the object's lists; without a default object
// each gives its failure value.
TEST_F(RouteLists, DefaultObjectTwins) {
    const std::string folder = Folder("line");
    WriteNetwork(folder, Line(10));
    // The twins act on the object taken here until it is released.
    LibObject *o = TakeDefaultObject();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, kNodeCode, 0), 1);
    double out[32];
    int32_t count = 16;
    // Three nodes fit in 16, so one call completes the listing and gives 0.
    EXPECT_EQ(KVR_DDIJ_GetCalcRouteNode(kNodeCode + 2, &count, out, 0), 0);
    EXPECT_EQ(std::vector<double>(out, out + count), Entries("n", {0, 1, 2}));
    count = 16;
    // Internal number 2 lists the same route as kNodeCode + 2 here, so the points are those of
    // nodes 0 to 2.
    EXPECT_EQ(KVR_DDIJ_GetCalcRouteIntXY(2, &count, out, 0), 0);
    EXPECT_EQ(std::vector<double>(out, out + 2 * count), Entries("x", {0, 1, 2}));
    count = 16;
    EXPECT_EQ(KVR_DDIJ_GetCalcRouteLink(kNodeCode + 2, &count, out, 0), 0);
    // Two links join the three nodes.
    EXPECT_EQ(std::vector<double>(out, out + count), Entries("l", {1, 2}));
    EXPECT_EQ(KVR_DDIJ_CountCalcRoutePoint(kNodeCode + 2, 0), 3);
    EXPECT_EQ(KVR_DDIJ_CountCalcRoutePoint(kNodeCode + 2, 1), 0);  // flag 1: shape points, none here
    // From here on there is no default object.
    ReleaseDefaultObject();

    char name[260];
    // The twins made from the table give 2, while IntXY, Count, Detail and RouteNameFileName are
    // written by hand and give 0.
    const std::vector<DefaultEntryFailure> rows = {
        {"XY", [&] { return KVR_DDIJ_GetCalcRouteXY(kNodeCode, &count, out, 0); }, 2},
        {"IntXY", [&] { return KVR_DDIJ_GetCalcRouteIntXY(0, &count, out, 0); }, 0},
        {"XYTrf", [&] { return KVR_DDIJ_GetCalcRouteXYTrf(kNodeCode, &count, out, 0); }, 2},
        {"Node", [&] { return KVR_DDIJ_GetCalcRouteNode(kNodeCode, &count, out, 0); }, 2},
        {"NodeTrf", [&] { return KVR_DDIJ_GetCalcRouteNodeTrf(kNodeCode, &count, out, 0); }, 2},
        {"Link", [&] { return KVR_DDIJ_GetCalcRouteLink(kNodeCode, &count, out, 0); }, 2},
        {"LinkTrf", [&] { return KVR_DDIJ_GetCalcRouteLinkTrf(kNodeCode, &count, out, 0); }, 2},
        {"Count", [&] { return KVR_DDIJ_CountCalcRoutePoint(kNodeCode, 0); }, 0},
        {"Detail", [&] { return KVR_DDIJ_GetCalcRouteDetail(kNodeCode, &count, out, 0); }, 0},
        {"RouteNameFileName", [&] { return KVR_DDIJ_GetRouteNameFileName(name); }, 0},
    };
    // The second lambda sets count back to 4, the capacity that the rows' calls read.
    ExpectDefaultEntryFailures(rows, [&] { count = 4; });
}

// Hub H with three arms: A (the first node, 100 m), B (100 m) and a dead-end
// spur S of length 0. Arriving at H from B, turning to A is prohibited.
//
// From A, S is reached at the same cost arrived at H from A and from S (going
// out to S and back costs nothing), and the tie of S's labels points back at
// the arrival from S: the labels lead H <- S <- H <- S ... and never to A.
// From B the prohibition makes the route to A pass H twice (B H S H A), which
// is a route, not a loop.
class ZeroTimeLoop : public RouteLists {
protected:
    // Codes of A, B, S and H, written as nodes 0 to 3 in that order.
    static constexpr double kA = kNodeCode, kB = kNodeCode + 1, kS = kNodeCode + 2, kH = kNodeCode + 3;

    void SetUp() override {
        RouteLists::SetUp();
        TestNetwork net;
        for (int32_t i = 0; i < 4; ++i) net.nodes.push_back({kNodeCode + i, 135000000 + i * 1000, 35000000});
        // The links are B–H, the spur S–H of 0, and A–H, with codes kLinkCode plus their index 0,
        // 1 and 2.
        net.links = {{1, 3, 100, 600, 600}, {2, 3, 0, 600, 600}, {0, 3, 100, 600, 600}};
        for (size_t l = 0; l < net.links.size(); ++l) net.links[l].code = kLinkCode + static_cast<double>(l);
        // This is the turn from B through H to A that the comment above forbids.
        net.prohibitedTurns = {{1, 3, 0}};
        const std::string folder = Folder("spur");
        WriteNetwork(folder, net);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder.c_str()), 1);
        // Loading with 0x2000 lets the traffic-rule labels be searched.
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x2000), 1) << LogText();
    }
};

TEST_F(ZeroTimeLoop, ListsRefuseARouteThatCircles) {
    // Labels from A, where the tie at S makes the label chain circle.
    ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, kA, -1.0, 0), 1);
    const ListFn lists[] = {KVR50_DDIJ_GetCalcRouteNodeTrf, KVR50_DDIJ_GetCalcRouteLinkTrf,
                            KVR50_DDIJ_GetCalcRouteXYTrf, KVR50_DDIJ_GetCalcRouteNodeLinkTrf};
    for (const double to : {kS, kH, kB}) {
        SCOPED_TRACE(to);
        // The node is labelled all the same.
        EXPECT_LT(KVR50_DDIJ_GetCalcDSecTimeTrf(o_, to), 0x40000000);
        for (const ListFn list : lists) {
            // Capacity 8 with two doubles per entry leaves room for the points list.
            const std::vector<Page> pages = Pages(list, o_, to, 8, 2);
            ASSERT_EQ(pages.size(), 1u);
            // The trace meets the loop on the first call, so the list gives 2 and drops the page.
            EXPECT_EQ(pages[0].result, 2);
            EXPECT_EQ(o_->lpRoutePage, nullptr);
        }
        // Counting with labels meets the same loop and gives 0.
        EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, to, 0x100), 0);
        // The distance and the time-distance give 0x40000000 for these nodes, while the time
        // checked above stays below it.
        EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, to), 0x40000000);
        EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeDistTrf(o_, to), 0x40000000);
    }
    int32_t count = 8;
    int32_t nodes[8];
    // The trace, called directly to internal node 2 (S), reports the loop and writes no nodes.
    EXPECT_EQ(DijTraceTrfRoute(o_->lpCalcNode, o_->lpTrfLabel, o_->lnFromNode, 2, &count, nodes, 0), kTrfRouteLoop);
    EXPECT_EQ(count, 0);
    // Both the lists and the count have logged under their own export names.
    EXPECT_NE(LogText().find("Error in KVR50_DDIJ_GetCalcRouteNodeTrf"), std::string::npos);
    EXPECT_NE(LogText().find("The route to node 3 goes round a loop!"), std::string::npos);
    EXPECT_NE(LogText().find("Error in KVR50_DDIJ_CountCalcRoutePoint"), std::string::npos);
    // The origin itself is still its own route.
    EXPECT_EQ(Pages(KVR50_DDIJ_GetCalcRouteNodeTrf, o_, kA, 8)[0].entries, std::vector<double>{kA});
}

// From B, the forbidden turn sends the route out to S and back.
TEST_F(ZeroTimeLoop, ARouteMayPassANodeTwice) {
    ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, kB, -1.0, 0), 1);
    const std::vector<Page> pages = Pages(KVR50_DDIJ_GetCalcRouteNodeTrf, o_, kA, 8);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].result, 0);
    // H appears twice; this is a route, not a loop.
    EXPECT_EQ(pages[0].entries, (std::vector<double>{kB, kH, kS, kH, kA}));
    EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o_, kA, 0x100), 5);
    // 100 + 0 + 0 + 100 along B–H, H–S, S–H and H–A.
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, kA), 200);
}

// Random routes of a generated network in pages of 2 to 40 entries, by the
// predecessors of forward and reverse searches and by the traffic-rule labels.
class GeneratedRouteLists : public RoadnetTest {};

TEST_F(GeneratedRouteLists, PagesJoinIntoTheRoute) {
    const std::string folder = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 2000, 14, 11));
    const netgen::DecodedNetwork decoded = netgen::DecodeNetwork(folder, 14);
    ASSERT_TRUE(decoded.problems.empty());
    // Each link code maps to its two end codes, to check that every listed link joins consecutive
    // nodes.
    std::map<int64_t, std::pair<int64_t, int64_t>> ends;
    for (const netgen::ExpectedLink &l : decoded.graph) ends[l.code] = {l.codeA, l.codeB};

    struct Kind {
        const char *name;
        uint32_t mode, flags;
        bool trf;
        ListFn nodes, links, points, interleaved;
    };
    // The reverse kind runs the full-route search with flag 0x1000; the traffic-rule kind loads
    // with 0x2000 and searches labels.
    const Kind kinds[] = {
        {"forward", 0x1000, 0, false, KVR50_DDIJ_GetCalcRouteNode, KVR50_DDIJ_GetCalcRouteLink,
         KVR50_DDIJ_GetCalcRouteXY, KVR50_DDIJ_GetCalcRouteNodeLink},
        {"reverse", 0x1000, 0x1000, false, KVR50_DDIJ_GetCalcRouteNode, KVR50_DDIJ_GetCalcRouteLink,
         KVR50_DDIJ_GetCalcRouteXY, KVR50_DDIJ_GetCalcRouteNodeLink},
        {"traffic rules", 0x2000, 0, true, KVR50_DDIJ_GetCalcRouteNodeTrf, KVR50_DDIJ_GetCalcRouteLinkTrf,
         KVR50_DDIJ_GetCalcRouteXYTrf, KVR50_DDIJ_GetCalcRouteNodeLinkTrf},
    };
    // A fixed seed keeps the random routes the same on every run.
    std::mt19937 rng(17);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, kind.mode), 1) << LogText();
        const int32_t n = o->lnCalcNode;
        int long_routes = 0;
        for (int trial = 0; trial < 12; ++trial) {
            // Both ends are drawn from the internal numbers and turned into real codes.
            const double from = DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % n));
            const double to = DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % n));
            ASSERT_EQ(kind.trf ? KVR50_DDIJ_CalcRouteTrf(o, from, -1.0, 0) : KVR50_DDIJ_CalcFullRoute(o, from, kind.flags),
                      1);
            // The whole route in one page.
            const std::vector<double> route = Pages(kind.nodes, o, to, kPageAll)[0].entries;
            const std::vector<double> links = Pages(kind.links, o, to, kPageAll)[0].entries;
            ASSERT_GE(route.size(), 1u);
            if (route.size() > 5) ++long_routes;
            // Only reached destinations are checked further, since an unreached one lists as
            // itself alone.
            const bool reached = kind.trf ? KVR50_DDIJ_GetCalcDSecTimeTrf(o, to) < 0x40000000
                                          : KVR50_DDIJ_GetCalcDSecTime(o, to) < 0x40000000;
            if (!reached) continue;
            // There is one link fewer than nodes.
            ASSERT_EQ(links.size() + 1, route.size());
            EXPECT_EQ(KVR50_DDIJ_CountCalcRoutePoint(o, to, kind.trf ? 0x100 : 0), static_cast<int32_t>(route.size()));
            uint32_t time = 0;
            for (size_t i = 0; i + 1 < route.size(); ++i) {
                const auto a = static_cast<int64_t>(route[i]), b = static_cast<int64_t>(route[i + 1]);
                const auto joined = ends.at(static_cast<int64_t>(links[i]));
                // A link may be used in either direction, so its ends may match in either order.
                EXPECT_TRUE(joined == std::make_pair(a, b) || joined == std::make_pair(b, a)) << i;
                time += LinkCostBetween(o->lpCalcNode, DDIJ_GetInternalNodeCode(o, route[i], nullptr),
                                        DDIJ_GetInternalNodeCode(o, route[i + 1], nullptr), false);
            }
            // The links' costs add up to the time the search gave the destination.
            EXPECT_EQ(static_cast<int32_t>(time),
                      kind.trf ? KVR50_DDIJ_GetCalcDSecTimeTrf(o, to) : KVR50_DDIJ_GetCalcDSecTime(o, to));
            std::vector<double> interleaved;
            // Built as node, link, node, ..., node to compare with the interleaved list.
            for (size_t i = 0; i < route.size(); ++i) {
                if (i > 0) interleaved.push_back(links[i - 1]);
                interleaved.push_back(route[i]);
            }
            // Capacities run from 2, the least a further call accepts, up to 40.
            for (int32_t capacity : {2, 3, 5, 8, 13, 40}) {
                SCOPED_TRACE(capacity);
                // Pages less their first entry after the first page make the whole list.
                auto joined = [&](ListFn list, int32_t per_entry, bool linkwise) {
                    std::vector<double> all;
                    const std::vector<Page> pages = Pages(list, o, to, capacity, per_entry);
                    for (size_t p = 0; p < pages.size(); ++p) {
                        EXPECT_NE(pages[p].result, 2);
                        // Each later page starts with the entry that ended the page before: one
                        // point of two doubles for points, one node for nodes and interleaved, and
                        // one link for links.
                        const size_t skip = p == 0 ? 0 : static_cast<size_t>(linkwise ? 1 : per_entry);
                        // min keeps a page shorter than the skip from running past its end.
                        all.insert(all.end(), pages[p].entries.begin() + std::min(skip, pages[p].entries.size()),
                                   pages[p].entries.end());
                    }
                    return all;
                };
                EXPECT_EQ(joined(kind.nodes, 1, false), route);
                EXPECT_EQ(joined(kind.links, 1, true), links);
                const std::vector<double> points = joined(kind.points, 2, false);
                ASSERT_EQ(points.size(), 2 * route.size());
                for (size_t i = 0; i < route.size(); ++i) {
                    const int32_t node = DDIJ_GetInternalNodeCode(o, route[i], nullptr);
                    EXPECT_EQ(points[2 * i], DDIJ_GetNodeX(o, node) / 1000000.0);
                }
                // The interleaved lists refuse capacities under 3.
                if (capacity >= 3) {
                    EXPECT_EQ(joined(kind.interleaved, 1, false), interleaved);
                }
            }
        }
        // At least one route of more than five nodes makes sure the small capacities spread a
        // route over several pages.
        EXPECT_GT(long_routes, 0);
        KVR50_ADMN_DeleteLibObject(o);
    }
}

}  // namespace
}  // namespace kvr::test
