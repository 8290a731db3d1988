// File names, node lookups and accessors, link-name records, geometry, 18-digit
// codes and the stopwatch.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "formats/real_code.h"
#include "geometry/vectors.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "roadnet/code18.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "roadnet/stopwatch.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

TEST(FileNamesTest, JoinedWithOneSeparator) {
    char out[260];
    // A folder given with or without a trailing separator gives the same name, with exactly one
    // separator in it.
    EXPECT_EQ(FNAME_GetMapCalcFileName(out, "/net"), 0);
    EXPECT_STREQ(out, "/net/mapcalc.dat");
    EXPECT_EQ(FNAME_GetMapCalcFileName(out, "/net/"), 0);
    EXPECT_STREQ(out, "/net/mapcalc.dat");
    EXPECT_EQ(FNAME_GetLinkDefFileName(out, "C:\\net\\"), 0);
    EXPECT_STREQ(out, "C:\\net\\linkdef.dat");
    FNAME_GetTimeDijFileName(out, "/t");
    EXPECT_STREQ(out, "/t/timedij.tbl");
    FNAME_GetNodeStrFileName(out, "/w");
    EXPECT_STREQ(out, "/w/nodestr.~wk");
    // A folder too long for the result buffer makes the call return non-zero.
    EXPECT_NE(FNAME_GetMapCalcFileName(out, std::string(255, 'a').c_str()), 0);  // cut
}

TEST(FileNamesTest, SuffixGoesBeforeTheExtension) {
    const struct {
        const char *path, *suffix, *expected;
    } cases[] = {
        {"/t/distdij.tbl", "H", "/t/distdijH.tbl"},
        {"/t/timedij.tbl", "1", "/t/timedij1.tbl"},
        {"/t.d/timedij", "H", "/t.d/timedijH"},
        {"C:\\t.d\\a.b.tbl", "H", "C:\\t.d\\a.bH.tbl"},
        {"\x95\x5C.tbl", "H", "\x95\x5CH.tbl"},  // a trail byte 0x5C is no separator
    };
    for (const auto &c : cases) {
        char path[260];
        std::snprintf(path, sizeof path, "%s", c.path);
        FNAME_InsertSuffix(path, c.suffix);
        EXPECT_STREQ(path, c.expected);
    }
    char path[260];
    // 254 letters plus ".tbl" make 258 characters; with "HH" added, the result is held to 259
    // characters plus the NUL in the 260-byte buffer.
    std::snprintf(path, sizeof path, "%s.tbl", std::string(254, 'a').c_str());
    FNAME_InsertSuffix(path, "HH");
    EXPECT_EQ(std::string(path).size(), 259u);
}

// A library object holding only node arrays, as the lookups see a loaded network.
struct NodeArrays {
    explicit NodeArrays(int32_t n) : locs(n), index(n), attributes(n) {
        for (int32_t i = 0; i < n; ++i) {
            // Codes go up in steps of 3, so a code plus 1 always falls in a gap between nodes.
            const double code = 13000000000000.0 + 3.0 * i;  // ascending, with gaps
            // Index position i points to internal node n - 1 - i, so the lookup has to follow the
            // index and not its own position.
            index[i] = {code, n - 1 - i, 0};
            locs[n - 1 - i] = {code, 135000000 + i, 35000000 - i};
            // Every third index position is marked as a highway node, starting with position 0.
            attributes[i] = static_cast<uint8_t>(i % 3 == 0);
        }
        object.lpNodeLoc = locs.data();
        object.lpNodeIndex = index.data();
        object.lpNodeAttribute = attributes.data();
        object.lnNodeLoc = n;
    }
    LibObject object{};
    std::vector<NodeLoc> locs;
    std::vector<NodeIndex> index;
    std::vector<uint8_t> attributes;
};

TEST(NodeLookupTest, FindsEveryCodeAndNothingElse) {
    for (int32_t n : {1, 100, 513, 100000}) {
        NodeArrays a(n);
        // For the largest network only every 37th code is looked up, to keep the test short.
        for (int32_t i = 0; i < n; i += (n > 1000 ? 37 : 1)) {
            int32_t position = -2;
            ASSERT_EQ(DDIJ_GetInternalNodeCode(&a.object, a.index[i].code, &position), n - 1 - i);
            EXPECT_EQ(position, i);
        }
        // A missing code returns -1 and also sets the position to -1: codes below the first, in a
        // gap, past the last, and a negative code.
        for (double missing : {0.0, 13000000000001.0, 13000000000000.0 + 3.0 * n, -1.0}) {
            int32_t position = 9;
            EXPECT_EQ(DDIJ_GetInternalNodeCode(&a.object, missing, &position), -1);
            EXPECT_EQ(position, -1);
        }
    }
    LibObject empty{};
    // An object with no node arrays gives -1, and a null position pointer is accepted.
    EXPECT_EQ(DDIJ_GetInternalNodeCode(&empty, 1.0, nullptr), -1);
}

TEST(NodeLookupTest, AccessorsAndTheirFailureValues) {
    NodeArrays a(10);
    const LibObject *o = &a.object;
    EXPECT_EQ(DDIJ_GetNodeLocCount(o), 10);
    // Internal node 9 is index position 0, so it holds the first location and the first code.
    EXPECT_EQ(DDIJ_GetNodeX(o, 9), 135000000);
    EXPECT_EQ(DDIJ_GetNodeY(o, 9), 35000000);
    EXPECT_EQ(DDIJ_GetRealNodeCode(o, 9), 13000000000000.0);
    EXPECT_EQ(DDIJ_IsHighwayNode(o, 0), 1);
    EXPECT_EQ(DDIJ_IsHighwayNode(o, 1), 0);
    for (int32_t bad : {-1, 10, INT32_MIN}) {
        EXPECT_EQ(DDIJ_IsValidNode(o, bad), 0);
        // Each accessor has its own failure value for an index out of range: 0x7FFFFFFF for X, -1
        // for Y, -1.0 for the code and 0 for the highway flag.
        EXPECT_EQ(DDIJ_GetNodeX(o, bad), 0x7FFFFFFF);
        EXPECT_EQ(DDIJ_GetNodeY(o, bad), -1);
        EXPECT_EQ(DDIJ_GetRealNodeCode(o, bad), -1.0);
        EXPECT_EQ(DDIJ_IsHighwayNode(o, bad), 0);
    }
    LibObject unloaded{};
    // An object with nothing loaded gives the same failure value as a bad index.
    EXPECT_EQ(DDIJ_GetNodeX(&unloaded, 0), 0x7FFFFFFF);
}

class LinkNameTest : public RoadnetTest {};

TEST_F(LinkNameTest, RecordsAreReadAtTheirPlace) {
    TestNetwork net = GridNetwork(3, 2);
    // Link 4 is given a class and flags of its own, so the test can tell its record from its
    // neighbours'.
    net.links[4].roadClass = 2;
    net.links[4].roadFlag = 0x21;
    WriteNetwork(Folder("net"), net);
    LibObject o{};
    std::snprintf(o.szWorkDir, sizeof o.szWorkDir, "%s", Folder("net").c_str());
    LinkName record{};
    // The record is read from the files under szWorkDir, at the position of the link's number.
    ASSERT_EQ(DDIJ_GetLinkNameRecord(&o, 4, &record), 1);
    EXPECT_STREQ(record.name, "L4");
    EXPECT_EQ(record.roadClass, 2);
    EXPECT_EQ(record.roadFlag, 0x21);
    const auto links = static_cast<int32_t>(net.links.size());
    EXPECT_EQ(DDIJ_GetLinkNameRecord(&o, links, &record), 0);
    EXPECT_EQ(DDIJ_GetLinkNameRecord(&o, -1, &record), 0);

    HANDLE file = plat::CreateFile((Folder("net") + "/linkname.dat").c_str(), plat::GENERIC_READ,
                                   plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    ASSERT_NE(file, plat::INVALID_HANDLE_VALUE);
    // With an open handle, the last link still reads, and one past it or a negative number gives
    // 0.
    EXPECT_EQ(DDIJ_ReadLinkNameRecord(file, links - 1, &record), 1);
    EXPECT_EQ(DDIJ_ReadLinkNameRecord(file, links, &record), 0);  // short read at the end
    EXPECT_EQ(DDIJ_ReadLinkNameRecord(file, -1, &record), 0);
    plat::CloseHandle(file);
}

TEST(GeometryTest, Formulas) {
    EXPECT_DOUBLE_EQ(GEO_CosBetweenVectors(1, 0, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(GEO_CosBetweenVectors(1, 0, -1, 0), -1.0);
    EXPECT_DOUBLE_EQ(GEO_CosBetweenVectors(2, 2, 1, 1), 1.0);
    // A zero-length vector on either side gives -1.0 rather than a division by zero.
    EXPECT_EQ(GEO_CosBetweenVectors(0, 0, 1, 1), -1.0);
    EXPECT_EQ(GEO_CosBetweenVectors(1, 1, 0, 0), -1.0);
    // 0.001 degrees north comes to 111.319 metres.
    EXPECT_NEAR(GEO_DistanceMetres(135.0, 35.0, 135.0, 35.001), 111.319, 1e-6);
    // The cosine is the first position's.
    EXPECT_DOUBLE_EQ(GEO_DistanceMetres(135.0, 35.0, 135.001, 35.0),
                     std::abs((135.0 - 135.001) * std::cos(35.0 * kPi / 180.0) * 111319.0));
    // The east-west term uses the first position's latitude, so swapping the two positions changes
    // the distance.
    EXPECT_NE(GEO_DistanceMetres(135.0, 35.0, 135.001, 36.0), GEO_DistanceMetres(135.001, 36.0, 135.0, 35.0));
    double fx = 9, fy = 9;
    // Projecting (1, 5) onto the vector (2, 0) gives the fraction 0.5 and the foot point (1, 0).
    EXPECT_DOUBLE_EQ(GEO_ProjectOnVector(2, 0, 1, 5, &fx, &fy), 0.5);
    EXPECT_DOUBLE_EQ(fx, 1.0);
    EXPECT_DOUBLE_EQ(fy, 0.0);
    EXPECT_EQ(GEO_ProjectOnVector(0, 0, 1, 5, &fx, &fy), 0.0);  // no length: no division by zero
    EXPECT_EQ(fx, 0.0);
}

TEST(Code18Test, TextToCodeBits) {
    const struct {
        const char *text;
        int64_t value;
    } cases[] = {
        {"123456789012345678", 123456789012345678LL},
        {"  -42xyz", -42},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(Code18DToInt64(Code18DTextToDouble(c.text)), c.value) << c.text;
    // An 18-digit value above 2^53, which a double holding the number itself could not keep
    // exactly, comes back whole.
    EXPECT_EQ(Code18DToInt64(Int64ToCode18D(990000000000000001LL)), 990000000000000001LL);
}

class StopwatchTest : public RoadnetTest {};

TEST_F(StopwatchTest, LapsAcrossA32BitWrap) {
    // The tick count starts 256 below 2^32, so advancing it by 1500 crosses the 32-bit wrap.
    plat::ManualClock clock(weq::test::MakeTime(2017, 1, 1), 0xFFFFFF00ull);
    plat::SetClockForTest(&clock);
    TIMER_Start();
    clock.Advance(1500);
    EXPECT_EQ(TIMER_Lap(), 1500u);
    EXPECT_EQ(TIMER_GetLastLap(), 1500u);
    clock.Advance(250);
    // The elapsed time counts from TIMER_Start, and reading it leaves the last lap unchanged.
    EXPECT_EQ(TIMER_GetElapsed(), 1750u);
    EXPECT_EQ(TIMER_GetLastLap(), 1500u);
    // The real clock is put back so that later tests do not use the manual one.
    plat::SetClockForTest(nullptr);
}

}  // namespace
}  // namespace kvr::test
