// Range queries over the route tree through the host exports: paged listings with
// their cursor, counts, and the CSV check of nodes against a limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "hostapi/range_lines.h"
#include "testing/host_library.h"
#include "testing/thread_limit.h"

namespace kvr::test {
namespace {

// From A by time: tenths of a second and metres of the nodes A to G (ids 1 to 7).
constexpr int32_t kTimes[7] = {0, 360, 900, 720, 900, 1080, 1260};
constexpr int32_t kDists[7] = {0, 1000, 500, 2000, 2300, 2600, 2900};

class HostRanges : public HostSmallTreeTest {
protected:
    // The host's settings let a range check run on up to `threads` threads
    // (0: no settings file, the check runs on the calling thread).
    void AllowRangeThreads(int32_t threads) {
        const std::string folder = CompanyLocal() + "/Velmoran";
        std::filesystem::create_directories(folder);
        if (threads == 0) std::filesystem::remove(folder + "/LocalIni.ini");
        else weq::test::WriteText(folder + "/LocalIni.ini", "[SYSTEM]\r\nRANGETHREADS=" + std::to_string(threads) + "\r\n");
    }
    struct Page {
        int32_t count;
        double codes[8], x[8], y[8];
        int32_t times[8], dists[8];
    };
    static Page DSecPage(int32_t n, int32_t lower, int32_t upper, int32_t more) {
        Page p{};
        p.count = HOST(KVR_DIS_GetNodeRangeDSecTime)(n, p.codes, p.x, p.y, p.times, p.dists, lower, upper, more);
        return p;
    }
};

TEST_F(HostRanges, PagesCarryEveryFieldOfTheNodesInTheBand) {
    const Page p = DSecPage(8, 0, 2000, 0);
    ASSERT_EQ(p.count, 7);
    for (int k = 0; k < 7; ++k) {
        int16_t id = 0;
        for (int32_t i = 1; i <= 7; ++i)
            if (p.codes[k] == PairCode(13, i)) id = static_cast<int16_t>(i);
        ASSERT_NE(id, 0) << p.codes[k];
        EXPECT_EQ(p.times[k], kTimes[id - 1]);
        EXPECT_EQ(p.dists[k], kDists[id - 1]);
        EXPECT_DOUBLE_EQ(p.x[k], HOST(KVR_DIS_GetNodeX)(13, id));
        EXPECT_DOUBLE_EQ(p.y[k], HOST(KVR_DIS_GetNodeY)(13, id));
    }
    Page m{};
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRangeTime)(8, m.codes, m.x, m.y, m.times, m.dists, 2, 2, 0), 4);  // C E F G
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRangeDistance)(8, m.codes, m.x, m.y, m.times, m.dists, 0, 1000, 0), 3);
    for (int k = 0; k < 3; ++k) EXPECT_LE(m.times[k], 2);  // minutes
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRangeDisDSec)(8, m.codes, m.x, m.y, m.times, m.dists, 0, 1000, 0), 3);
    EXPECT_EQ(m.times[0] + m.times[1] + m.times[2], 0 + 360 + 900);
}

TEST_F(HostRanges, CountsOfBands) {
    struct Case {
        int32_t (*count)(int32_t, int32_t);
        int32_t lower, upper, expected;
    };
    const Case cases[] = {
        {HOST(KVR_DIS_GetNumNodeRangeDSecTime), 0, 2000, 7},
        {HOST(KVR_DIS_GetNumNodeRangeDSecTime), 360, 900, 4},
        {HOST(KVR_DIS_GetNumNodeRangeDSecTime), 900, 360, 0},
        {HOST(KVR_DIS_GetNumNodeRangeTime), 0, 0, 1},
        {HOST(KVR_DIS_GetNumNodeRangeTime), 1, 1, 2},
        {HOST(KVR_DIS_GetNumNodeRangeDistance), 0, 1000, 3},
        {HOST(KVR_DIS_GetNumNodeRangeDistance), 2001, 2899, 2},
    };
    for (const Case &c : cases) EXPECT_EQ(c.count(c.lower, c.upper), c.expected) << c.lower << ".." << c.upper;
    EXPECT_EQ(DSecPage(8, 900, 360, 0).count, 0);
    HOST(KVR_DIS_UnloadRoadNetworks)();
    EXPECT_EQ(HOST(KVR_DIS_GetNumNodeRangeDSecTime)(0, 2000), 0);
    EXPECT_EQ(DSecPage(8, 0, 2000, 0).count, 0);
}

TEST_F(HostRanges, TheCursorCarriesAPagedListing) {
    // 3, 3, 1 and then 0, whatever runs between the pages.
    EXPECT_EQ(DSecPage(3, 0, 2000, 0).count, 3);
    EXPECT_EQ(HOST(KVR_DIS_GetNumNodeRangeDSecTime)(0, 2000), 7);
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 3);
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 1);
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 0);
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 0);
    // Continue 0 starts again; no room writes nothing and keeps the cursor.
    EXPECT_EQ(DSecPage(3, 0, 2000, 0).count, 3);
    Page sentinel{};
    sentinel.codes[0] = -7;
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRangeDSecTime)(0, sentinel.codes, sentinel.x, sentinel.y, sentinel.times,
                                                 sentinel.dists, 0, 2000, 1),
              0);
    EXPECT_EQ(sentinel.codes[0], -7);
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 3);
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRangeDSecTime)(3, nullptr, sentinel.x, sentinel.y, sentinel.times, sentinel.dists,
                                                 0, 2000, 0),
              0);
    // No room with continue 0 still starts the listing anew: the next page is the first.
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 1);
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRangeDSecTime)(0, sentinel.codes, sentinel.x, sentinel.y, sentinel.times,
                                                 sentinel.dists, 0, 2000, 0),
              0);
    EXPECT_EQ(sentinel.codes[0], -7);
    EXPECT_EQ(DSecPage(3, 0, 2000, 1).count, 3);
}

// The code getters a spread check calls on its workers, each from a thread that
// never looked a code up before (the road-network library makes a thread's
// lookup state on its first lookup, in a thread-local block of a library loaded
// late): every code gives its value, in threads started anew for each code.
TEST_F(HostRanges, CodeLookupsFromFreshThreadsGiveTheNodesValues) {
    // Enough lookups on this thread for the library to make its code index.
    for (int round = 0; round < 4; ++round)
        for (int32_t id = 1; id <= 7; ++id) HOST(KVR_DDIJ_GetCalcDSecTime)(PairCode(13, id));
    for (int32_t id = 1; id <= 8; ++id) {  // 8: no such node
        SCOPED_TRACE(testing::Message() << "id " << id);
        const double code = PairCode(13, id);
        const int32_t time = HOST(KVR_DDIJ_GetCalcDSecTime)(code), dist = HOST(KVR_DDIJ_GetCalcDistance)(code);
        if (id <= 7) {
            EXPECT_EQ(time, kTimes[id - 1]);
            EXPECT_EQ(dist, kDists[id - 1]);
        }
        int32_t fresh_time = -2, fresh_dist = -2;
        std::thread([&] { fresh_time = HOST(KVR_DDIJ_GetCalcDSecTime)(code); }).join();
        std::thread([&] { fresh_dist = HOST(KVR_DDIJ_GetCalcDistance)(code); }).join();
        EXPECT_EQ(fresh_time, time);
        EXPECT_EQ(fresh_dist, dist);
    }
}

TEST_F(HostRanges, NodesOfACsvFileAgainstALimit) {
    const std::string in = Path("in.csv"), out = Path("out.csv");
    weq::test::WriteText(in, "\"13\",3\r\n13,5,extra\r\n\"13\",99\r\n\"13\",2," + std::string(300, 'x') + "\r\n");
    struct Case {
        int32_t limit, by_distance, mode, result;
        const char *bytes;  // nullptr: no file
    };
    const Case cases[] = {
        {900, 0, 1, 3, "\"13\",3,1\r\n\"13\",5,1\r\n\"13\",99,0\r\n\"13\",2,1\r\n"},
        {899, 0, 1, 1, "\"13\",3,0\r\n\"13\",5,0\r\n\"13\",99,0\r\n\"13\",2,1\r\n"},
        {900, 0, 2, 3, "\"13\",3\r\n\"13\",5\r\n\"13\",2\r\n"},
        {899, 0, 2, 1, "\"13\",2\r\n"},
        {900, 0, 3, 3, "1\r\n1\r\n0\r\n1\r\n"},
        {500, 1, 3, 1, "1\r\n0\r\n0\r\n0\r\n"},
        {900, 0, 4, 3, ""},
        {900, 0, 0, 3, nullptr},
    };
    // The output is written over where it exists: whatever it held before, longer
    // or shorter, it ends with the rows alone; mode 0 leaves it as it was.
    const char *const olds[] = {nullptr, "", "x", "\"13\",3,1\r\n", "\"13\",3,1\r\n\"13\",5,1\r\n\"13\",99,0\r\n\"13\",2,1\r\n",
                                "previous rows\r\n"};
    const std::string long_old(20000, 'y');
    for (const Case &c : cases) {
        for (int o = 0; o <= static_cast<int>(std::size(olds)); ++o) {
            const char *const old = o < static_cast<int>(std::size(olds)) ? olds[o] : long_old.c_str();
            SCOPED_TRACE(testing::Message() << "limit " << c.limit << " mode " << c.mode << " old "
                                            << (old == nullptr ? "(none)" : std::string(old).substr(0, 40)));
            std::filesystem::remove(out);
            if (old != nullptr) weq::test::WriteText(out, old);
            EXPECT_EQ(HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), c.limit, c.by_distance, c.mode), c.result);
            if (c.bytes != nullptr) {
                EXPECT_EQ(weq::test::ReadAll(out), c.bytes);
            } else if (old == nullptr) {
                EXPECT_FALSE(std::filesystem::exists(out));
            } else {
                EXPECT_EQ(weq::test::ReadAll(out), old);
            }
        }
    }
    EXPECT_EQ(HOST(KVR_DIS_IsInTheRange)(Path("missing.csv").c_str(), out.c_str(), 900, 0, 1), -1);
    EXPECT_EQ(HOST(KVR_DIS_IsInTheRange)(in.c_str(), Path("no/such/folder/out.csv").c_str(), 900, 0, 1), -1);
    EXPECT_EQ(HOST(KVR_DIS_IsInTheRange)(nullptr, out.c_str(), 900, 0, 1), -1);
}

// The check reads a run of lines, looks their nodes up in order of code and writes
// their rows in the order of the lines: the bytes and the count of reading,
// looking up and writing line by line, on random files of known and unknown
// nodes, quoted line ends, extra fields and lines that are no nodes at all, in
// every mode, by time and by distance, one after another (the buffers it keeps).
TEST_F(HostRanges, RandomFilesGiveTheBytesOfTheLineByLineCheck) {
    const std::string in = Path("random.csv"), out = Path("random_out.csv");
    std::mt19937_64 rng(24);
    const char *const shapes[] = {"\"13\",%d\r\n", "13,%d,extra\r\n", "13\t%d\r\n", "\"1\r\n3\",%d\r\n",
                                  "\"13\",%d.5\r\n", "-13,%d\r\n", "x,%d\r\n", "\r\n", "%d\n"};
    for (int round = 0; round < 24; ++round) {
        std::string text;
        const int lines = static_cast<int>(rng() % 400);
        for (int k = 0; k < lines; ++k) {
            char line[64];
            std::snprintf(line, sizeof line, shapes[rng() % std::size(shapes)], static_cast<int>(rng() % 10));
            text += line;
        }
        if (rng() % 2 == 0) text += "\"13\",4";  // a last line without its end
        weq::test::WriteText(in, text);
        const int32_t mode = static_cast<int32_t>(rng() % 5), by_distance = static_cast<int32_t>(rng() % 2);
        const int32_t limit = static_cast<int32_t>(rng() % 2500);
        SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode << " distance " << by_distance);

        std::string expected;
        int32_t within_count = 0;
        kvr::host::literal::ForEachRecord(text, [&](const std::string &record) {
            const double code = kvr::host::literal::LineCode(record);
            const int32_t value = by_distance != 0 ? HOST(KVR_DDIJ_GetCalcDistance)(code)
                                                   : HOST(KVR_DDIJ_GetCalcDSecTime)(code);
            const bool within = value < 0x40000000 && value <= limit;
            within_count += within ? 1 : 0;
            const auto whole = static_cast<int64_t>(code);
            const auto pref = static_cast<int32_t>(whole / 1000000000000LL);
            const auto id = static_cast<int32_t>(whole - static_cast<int64_t>(pref) * 1000000000000LL);
            char row[kvr::host::kRowRoom];
            expected.append(row, kvr::host::literal::FormatRow(row, mode, pref, id, within));
            return true;
        });
        std::filesystem::remove(out);
        EXPECT_EQ(HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), limit, by_distance, mode), within_count);
        if (mode >= 1) {
            EXPECT_EQ(weq::test::ReadAll(out), expected);
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
}

// A large check allowed more threads where none can start (a host under a
// thread limit, in a forked child): the bytes and count of the check on the
// calling thread, and the child lives on to check again without the setting.
TEST_F(HostRanges, ALargeCheckWhoseThreadsCannotStartRunsOnTheCallingThread) {
    const std::string in = Path("large.csv"), out = Path("large_out.csv");
    std::string text;
    for (int k = 0; text.size() < (size_t{3} << 17); ++k) text += "13," + std::to_string(k % 9) + "\r\n";
    weq::test::WriteText(in, text);
    AllowRangeThreads(0);
    const int32_t expected = HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), 900, 0, 1);
    ASSERT_GT(expected, 0);
    const std::string one_thread = weq::test::ReadAll(out);
    AllowRangeThreads(6);
    ASSERT_EQ(HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), 900, 0, 1), expected);
    ASSERT_EQ(weq::test::ReadAll(out), one_thread);
    std::filesystem::remove(out);
    const int fault = RunWithoutThreads(root_, [&] {
        if (HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), 900, 0, 1) != expected) return 10;
        if (weq::test::ReadAll(out) != one_thread) return 11;
        AllowRangeThreads(0);
        std::filesystem::remove(out);
        if (HOST(KVR_DIS_IsInTheRange)(in.c_str(), out.c_str(), 900, 0, 1) != expected) return 12;
        return weq::test::ReadAll(out) == one_thread ? 0 : 13;
    });
    EXPECT_EQ(fault, 0);
}

}  // namespace
}  // namespace kvr::test
