// The range check with the host library's components in this process: the boxes
// of its file faults, and a check spread over workers against the one on a single
// thread (how it spreads is set through the check's own test hook).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KVRDIS40.h"
#include "hostapi/range_lines.h"
#include "platform/ui_dialogs.h"
#include "testing/host_in_process.h"
#include "testing/small_host_network.h"

namespace kvr::test {
namespace {

// The small network written into the folder "net", and the check's own pieces
// around each test.
class HostRanges : public HostInProcessTest {
protected:
    void SetUp() override {
        HostInProcessTest::SetUp();
        RangePieces(0, 0, -1);
        WriteNetwork(Path("net"), SmallHostNetwork());
    }
    void TearDown() override {
        RangePieces(0, 0, -1);
        HostInProcessTest::TearDown();
    }
    // Default answers, no boxes shown, no write faults, the check's own pieces.
    static void ResetUi() {
        HostInProcessTest::ResetUi();
        RangePieces(0, 0, -1);
    }
    // The check's pieces: one per piece_bytes of input, at most most_pieces,
    // `starts` workers at most (negative: no limit); (0, 0, -1) the defaults.
    static void RangePieces(uint32_t piece_bytes, int32_t most_pieces, int32_t starts) {
        host::SetPiecesForTest(piece_bytes, most_pieces, starts);
    }
    // The host's settings let a range check run on up to `threads` threads.
    void AllowRangeThreads(int32_t threads) {
        const std::string folder = CompanyLocal() + "/Velmoran";
        std::filesystem::create_directories(folder);
        weq::test::WriteText(folder + "/LocalIni.ini", "[SYSTEM]\r\nRANGETHREADS=" + std::to_string(threads) + "\r\n");
    }
};

// The boxes of the check: an input that cannot be read, an output that cannot be
// made, and a write that fails.
TEST_F(HostRanges, FileFaultsOfTheCheckShowTheirBoxes) {
    ASSERT_EQ(KVR_DIS_SetWorkDir(Path("net").c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    ASSERT_EQ(KVR_DIS_CalcFullRoute(13, 1, 0), 1);
    const std::string in = Path("in.csv"), out = Path("out.csv"), nowhere = Path("no/such/folder/out.csv");
    weq::test::WriteText(in, "13,1\r\n13,4\r\n13,7\r\n");
    const std::string caption = "File Error in KVR_DIS_IsInTheRange (KVRDIS40)";
    struct Case {
        const char *name;
        std::string in, out;
        bool write_fault;
        std::string text;
    };
    const Case cases[] = {
        {"no input", Path("missing.csv"), out, false, "Can't open the input csv file (" + Path("missing.csv") + ") !"},
        {"no output folder", in, nowhere, false, "Can't open the output csv file (" + nowhere + ") !"},
        {"a write fails", in, out, true, "Can't write the output file (" + out + ")!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetUi();
        weq::test::WriteText(out, std::string(5000, 'o'));  // a longer output of an earlier check
        if (c.write_fault) InjectWriteFaults(0, 1);
        EXPECT_EQ(KVR_DIS_IsInTheRange(c.in.c_str(), c.out.c_str(), 900, 0, 1), -1);
        const std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].style, plat::MB_ICONSTOP);
        // A failed write leaves the output cut where the writing ended, with none
        // of the earlier bytes after it; a check that never opened it leaves it.
        EXPECT_EQ(weq::test::ReadAll(out), c.write_fault ? "" : std::string(5000, 'o'));
    }
    // Sound files: no box.
    ResetUi();
    EXPECT_EQ(KVR_DIS_IsInTheRange(in.c_str(), out.c_str(), 900, 0, 1), 2);
    EXPECT_TRUE(Boxes().empty());
}

// A large check spread over workers (pieces of a few hundred bytes here) against
// the same check on one thread: the same bytes
// and count in every mode, by time and by distance, after a full search and after
// one toward a near node (nodes beyond it unreached); inputs of node lines, lines
// of other codes, quoted line ends and lines that are no nodes at all, so that
// pieces start anywhere among them. A worker that cannot start leaves its piece
// to the others; a failed write shows the same box.
TEST_F(HostRanges, SpreadChecksGiveTheBytesOfTheOneThreadCheck) {
    AllowRangeThreads(6);
    ASSERT_EQ(KVR_DIS_SetWorkDir(Path("net").c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const std::string in = Path("large.csv"), out = Path("large_out.csv");
    std::mt19937_64 rng(42);
    const char *const shapes[] = {"\"13\",%d\r\n", "13,%d\r\n", "13,%d,extra\r\n", "13\t%d\r\n", "\"1\r\n3\",%d\r\n",
                                  "\"13\",%d.5\r\n", "-13,%d\r\n", "x,%d\r\n", "\r\n", "%d\n", "\"13,%d\r\n\"\r\n"};
    auto input = [&](int lines, bool only_nodes) {
        std::string text;
        for (int k = 0; k < lines; ++k) {
            char line[64];
            std::snprintf(line, sizeof line, shapes[only_nodes ? rng() % 3 : rng() % std::size(shapes)],
                          static_cast<int>(rng() % 10));
            text += line;
        }
        if (rng() % 2 == 0) text += "\"13\",4";  // a last line without its end
        return text;
    };
    std::string old_output;  // what the output holds before each check; empty: no file
    auto check = [&](int32_t limit, int32_t by_distance, int32_t mode, std::string *bytes) {
        std::filesystem::remove(out);
        if (!old_output.empty()) weq::test::WriteText(out, old_output);
        const int32_t result = KVR_DIS_IsInTheRange(in.c_str(), out.c_str(), limit, by_distance, mode);
        *bytes = std::filesystem::exists(out) ? weq::test::ReadAll(out) : "(none)";
        return result;
    };
    struct Spread {
        const char *name;
        int32_t most_pieces, starts;
    };
    const Spread spreads[] = {{"4 workers", 4, -1}, {"7 workers", 7, -1}, {"one worker starts", 4, 1},
                              {"no worker starts", 3, 0}};
    for (const bool near_search : {false, true}) {
        ASSERT_EQ(near_search ? KVR_DIS_CalcRoute(13, 1, 13, 3, 0) : KVR_DIS_CalcFullRoute(13, 1, 0), 1);
        for (int round = 0; round < 4; ++round) {
            weq::test::WriteText(in, input(1500 + static_cast<int>(rng() % 1500), round % 2 == 0));
            const int32_t mode = round % 4 == 3 ? 0 : 1 + round % 3, by_distance = round / 2 % 2;
            const int32_t limit = static_cast<int32_t>(rng() % 2500);
            old_output = round == 1 ? std::string(200000, 'z') : round == 2 ? "z" : "";
            RangePieces(0, 1, -1);
            std::string one_thread;
            const int32_t expected = check(limit, by_distance, mode, &one_thread);
            ASSERT_GT(expected, 0);
            for (const Spread &spread : spreads) {
                SCOPED_TRACE(testing::Message() << spread.name << " near " << near_search << " round " << round
                                                << " mode " << mode << " distance " << by_distance);
                RangePieces(256, spread.most_pieces, spread.starts);
                std::string spread_bytes;
                EXPECT_EQ(check(limit, by_distance, mode, &spread_bytes), expected);
                EXPECT_EQ(spread_bytes, one_thread);
            }
        }
    }
    // The input checked by one thread and spread over `workers`: the same count and bytes.
    auto expect_spread_as_one_thread = [&](int32_t workers) {
        RangePieces(0, 1, -1);
        std::string one_thread, spread_bytes;
        const int32_t expected = check(1000, 0, 1, &one_thread);
        ASSERT_GT(expected, 0);
        RangePieces(0, workers, -1);
        EXPECT_EQ(check(1000, 0, 1, &spread_bytes), expected);
        EXPECT_EQ(spread_bytes, one_thread);
    };
    // Short lines, more in each piece than one order holds.
    {
        std::string text;
        for (int k = 0; k < 600000; ++k) {
            const uint64_t r = rng();
            if (r % 8 == 0) text += {'1', '3', ',', static_cast<char>('0' + (r >> 8) % 10)};
            text += "\r\n";
        }
        weq::test::WriteText(in, text);
        expect_spread_as_one_thread(2);
    }

    // An input of more than one segment (4 MB), each spread in turn over a team
    // whose workers from the segment before may still be leaving.
    {
        std::string text;
        for (int k = 0; text.size() < (size_t{9} << 19); ++k) {
            char line[96];  // long lines: fewer lookups for the bytes
            std::snprintf(line, sizeof line,
                          k % 3 == 0 ? "\"13\",%d\r\n" : "13,%d,..........................................................\r\n",
                          static_cast<int>(rng() % 10));
            text += line;
        }
        weq::test::WriteText(in, text);
        expect_spread_as_one_thread(4);
    }

    // A failed write of the spread rows: the box of the one-thread check.
    ResetUi();
    RangePieces(256, 4, -1);
    InjectWriteFaults(0, 1);
    EXPECT_EQ(KVR_DIS_IsInTheRange(in.c_str(), out.c_str(), 900, 0, 1), -1);
    const std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "File Error in KVR_DIS_IsInTheRange (KVRDIS40)");
    EXPECT_EQ(boxes[0].text, "Can't write the output file (" + out + ")!");
    EXPECT_EQ(weq::test::ReadAll(out), "");  // cut where the writing ended: none of the last check's rows

    // A check whose output cannot be made after its workers were called: its box,
    // and the workers serve the next checks, also two at once on two threads
    // (one of them has the workers, the other its own).
    ResetUi();
    const std::string nowhere = Path("no/such/folder/out.csv");
    EXPECT_EQ(KVR_DIS_IsInTheRange(in.c_str(), nowhere.c_str(), 900, 0, 1), -1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Can't open the output csv file (" + nowhere + ") !");
    RangePieces(0, 1, -1);
    old_output.clear();
    std::string one_thread;
    const int32_t expected = check(900, 0, 1, &one_thread);
    ASSERT_GT(expected, 0);
    RangePieces(256, 4, -1);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "two at once, round " << round);
        const std::string outs[2] = {Path("twin_a.csv"), Path("twin_b.csv")};
        int32_t results[2] = {0, 0};
        std::thread other([&] { results[1] = KVR_DIS_IsInTheRange(in.c_str(), outs[1].c_str(), 900, 0, 1); });
        results[0] = KVR_DIS_IsInTheRange(in.c_str(), outs[0].c_str(), 900, 0, 1);
        other.join();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(results[k], expected) << k;
            EXPECT_EQ(weq::test::ReadAll(outs[k]), one_thread) << k;
        }
    }
}

}  // namespace
}  // namespace kvr::test
