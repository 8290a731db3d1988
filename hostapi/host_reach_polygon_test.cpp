// The reach-polygon exports through the loaded host library: the origin pair and
// the tree's selection reach the makers, the outline comes back as the polygon
// core gives it, the log lines go to the Velmoran log, NULL arguments are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

class HostReachPolygon : public HostSmallTreeTest {
protected:
    // The hull of nodes (ids) as the core's export makes it.
    static std::vector<double> HullOf(const std::vector<int32_t> &ids) {
        std::vector<double> xy;
        for (int32_t id : ids) {
            xy.push_back(HOST(KVR_DIS_GetNodeX)(13, id));
            xy.push_back(HOST(KVR_DIS_GetNodeY)(13, id));
        }
        xy.resize(xy.size() + 2);
        int32_t count = static_cast<int32_t>(ids.size());
        EXPECT_EQ(HOST(PLGN_CalcPolygon)(&count, xy.data()), 1);
        xy.resize(2 * static_cast<size_t>(count));
        return xy;
    }
};

TEST_F(HostReachPolygon, OutlinesOfTheLastTree) {
    // From A by time, 900 tenths of a second reach A, B, C, D and E (ids 1 to 5).
    const std::vector<double> hull = HullOf({1, 2, 3, 4, 5});
    std::vector<double> xy(64, -1.0);
    int32_t count = 32;
    ASSERT_EQ(HOST(KVR_DIS_MakePolygon)(13, 1, 900, 0, 0, 0, &count, xy.data()), 1);
    EXPECT_EQ(std::vector<double>(xy.begin(), xy.begin() + 2 * count), hull);

    std::vector<double> super(64, -1.0);
    int32_t super_count = 32;
    ASSERT_EQ(HOST(KVR_DIS_MakeSuperPolygon)(13, 1, 900, 0, 0, 0, &super_count, super.data(), 10), 1);
    EXPECT_EQ(std::vector<double>(super.begin(), super.begin() + 2 * super_count), hull);
    const std::string log = VelmoranLog();
    EXPECT_NE(log.find("SuperPolygon : lnNumWithinNode=5"), std::string::npos) << log;
    EXPECT_NE(log.find("lnNumPolygon=" + std::to_string(super_count) + ", End=OK"), std::string::npos) << log;

    // By distance (metres of the time tree): 1000 m reach A, B and C.
    count = 32;
    ASSERT_EQ(HOST(KVR_DIS_MakePolygon)(13, 1, 1000, 0, 0, 1, &count, xy.data()), 1);
    EXPECT_EQ(std::vector<double>(xy.begin(), xy.begin() + 2 * count), HullOf({1, 2, 3}));
}

TEST_F(HostReachPolygon, NullArgumentsAreRefused) {
    double xy[16];
    int32_t count = 8;
    EXPECT_EQ(HOST(KVR_DIS_MakePolygon)(13, 1, 900, 0, 0, 0, nullptr, xy), 0);
    EXPECT_EQ(HOST(KVR_DIS_MakePolygon)(13, 1, 900, 0, 0, 0, &count, nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_MakeSuperPolygon)(13, 1, 900, 0, 0, 0, nullptr, xy, 10), 0);
    EXPECT_EQ(count, 8);
    const std::string log = VelmoranLog();
    EXPECT_NE(log.find("KVR_DIS_MakePolygon: NULL argument"), std::string::npos) << log;
    EXPECT_NE(log.find("KVR_DIS_MakeSuperPolygon: NULL argument"), std::string::npos) << log;
}

}  // namespace
}  // namespace kvr::test
