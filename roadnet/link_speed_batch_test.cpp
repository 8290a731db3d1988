// The speed batch: rows of a Link-Speed Ascii File applied under the modal
// progress dialog, in memory or in the network files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/real_code.h"
#include "formats/slot_time.h"
#include "platform/ui_driver.h"
#include "roadnet/link_speeds.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

// Link l has the code 13 * 10^12 + 5 + l (prefecture 13, id 5 + l).
constexpr double kFirstLink = 13000000000005.0;

// A line of `links` + 1 nodes, each link 1000 m at 600 both ways.
TestNetwork Line(int32_t links, int32_t code_length = 14) {
    // Node n has code 100000000000 + n and lies 1000 units east of node n - 1 at the same y. Link
    // l joins nodes l and l + 1.
    TestNetwork net;
    for (int32_t n = 0; n <= links; ++n) net.nodes.push_back({100000000000.0 + n, 135000000 + n * 1000, 35000000});
    for (int32_t l = 0; l < links; ++l) {
        net.links.push_back({l, l + 1, 1000, 600, 600});
        // For 18-digit networks, the code is built by MakeCode rather than stored as the plain
        // decimal value.
        net.links.back().code = code_length == 18 ? MakeCode(13000000000005LL + l, kCodeLength18) : kFirstLink + l;
    }
    return net;
}

// Reads linknode.idx raw. Integer division drops any trailing partial record, and memcpy is
// skipped when there is no whole record.
std::vector<LinkNodeIndex> FileLinks(const std::string &folder) {
    const std::string bytes = weq::test::ReadAll(folder + "/linknode.idx");
    std::vector<LinkNodeIndex> out(bytes.size() / sizeof(LinkNodeIndex));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(LinkNodeIndex));
    return out;
}

// Each test starts from a fresh eight-link line network in its folder, with one shared path for
// the rows file.
class SpeedBatch : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        WriteNetwork(folder_, Line(8));
        rows_ = Folder("speeds.csv");
    }
    void TearDown() override {
        // Objects are deleted in the reverse of their creation order.
        for (auto o = objects_.rbegin(); o != objects_.rend(); ++o) KVR50_ADMN_DeleteLibObject(*o);
        RoadnetTest::TearDown();
    }
    // Mode 0 leaves the network unloaded, so calls work on the files. Any other mode loads the
    // network, and a failed load reports the library log.
    LibObject *Object(uint32_t mode) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        objects_.push_back(o);
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
        if (mode != 0) {
            EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText();
        }
        return o;
    }
    // Each call overwrites the same rows file. ex picks the link-code entry point, and the owner
    // window is null.
    int32_t Batch(LibObject *o, const std::string &rows, uint32_t flags, bool ex = false) {
        weq::test::WriteText(rows_, rows);
        return ex ? KVR50_ADMN_ChangeSpeedBatchEx(o, nullptr, rows_.c_str(), flags)
                  : KVR50_ADMN_ChangeSpeedBatch(o, nullptr, rows_.c_str(), flags);
    }
    // Speeds (A->B, B->A) of every link, from memory or from the file.
    static std::vector<std::pair<int, int>> SpeedsOf(const LinkNodeIndex *records, size_t count) {
        std::vector<std::pair<int, int>> out;
        for (size_t l = 0; l < count; ++l) out.emplace_back(records[l].speedAB, records[l].speedBA);
        return out;
    }
    std::vector<std::pair<int, int>> MemorySpeeds(const LibObject *o) const {
        return SpeedsOf(o->lpLinkNodeIndex, static_cast<size_t>(o->lnLinkNode));
    }
    std::vector<std::pair<int, int>> FileSpeeds() const {
        const std::vector<LinkNodeIndex> links = FileLinks(folder_);
        return SpeedsOf(links.data(), links.size());
    }

    plat::uitest::ScopedUi ui_;
    std::string folder_, rows_;
    std::vector<LibObject *> objects_;
};

using Speeds = std::vector<std::pair<int, int>>;

// The classic layout is prefecture, id, speed A->B, speed B->A, and the code is prefecture * 10^12
// + id; for example, 13 and 5 give 13000000000005. The Ex layout puts the full code first. A
// missing field leaves -1, while an empty unquoted field parses to 0.
TEST(SpeedRows, FieldsOfBothLayouts) {
    struct Case {
        const char *row;
        bool ex;
        bool ok;
        double code;
        int32_t ab, ba;
    } const cases[] = {
        {"13,5,400,400", false, true, 13000000000005.0, 400, 400},
        {"13\t5\t400\t300", false, true, 13000000000005.0, 400, 300},
        {"\"13\",5,\"400\",\"300\"", false, true, 13000000000005.0, 400, 300},
        {"13,5,400", false, true, 13000000000005.0, 400, -1},
        {"13,5,,250", false, true, 13000000000005.0, 0, 250},
        {"13,5,400,300,extra,fields", false, true, 13000000000005.0, 400, 300},
        {"13000000000005,400,300", true, true, 13000000000005.0, 400, 300},
        {"13000000000005,\"400\"", true, true, 13000000000005.0, 400, -1},
        {"13000000000005", true, true, 13000000000005.0, -1, -1},
        {"", true, true, -1.0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        double code = 0;
        int32_t ab = 0, ba = 0;
        EXPECT_EQ(SPD_ParseLinkSpeedRow(c.row, c.ex, &code, &ab, &ba), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ab, c.ab);
        EXPECT_EQ(ba, c.ba);
    }
    // A field of more than 511 bytes makes the row unreadable.
    double code = 0;
    int32_t ab = 0, ba = 0;
    // 511 bytes is exactly kFieldMax and is accepted; 512 bytes is one over the limit.
    EXPECT_TRUE(SPD_ParseLinkSpeedRow(("13,5," + std::string(511, '4')).c_str(), false, &code, &ab, &ba));
    EXPECT_FALSE(SPD_ParseLinkSpeedRow(("13,5," + std::string(512, '4')).c_str(), false, &code, &ab, &ba));
    // A field after the layout's last one is checked for length even though it is not read.
    EXPECT_FALSE(SPD_ParseLinkSpeedRow(("13,5,1,1," + std::string(512, 'x')).c_str(), false, &code, &ab, &ba));
}

TEST_F(SpeedBatch, RowsChangeMemoryOrFiles) {
    const std::string rows =
        "13,5,400,400\r\n"        // link 0 both ways
        "\"13\",6,\"250\",\"\"\r\n"  // link 1: an empty quoted speed is 0
        "13,7,300\r\n"            // link 2 A->B only
        "99,1,100,100\r\n"        // no such link
        "13,9,-1,700\r\n";        // link 4 B->A only
    // Link 3 keeps 600 both ways because no row names it. The row for prefecture 99 finds no link
    // and is skipped without failing the batch.
    const Speeds changed = {{400, 400}, {250, 0}, {300, 600}, {600, 600}, {600, 700},
                            {600, 600}, {600, 600}, {600, 600}};
    const Speeds original(8, {600, 600});
    {
        LibObject *o = Object(0x1000);
        // Flag 0x10 changes memory only. The files stay as written, and the four changed links (0,
        // 1, 2, 4) carry temporary flags.
        EXPECT_EQ(Batch(o, rows, 0x10), 1) << LogText();
        EXPECT_EQ(MemorySpeeds(o), changed);
        EXPECT_EQ(FileSpeeds(), original);
        EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 4);
        EXPECT_EQ(o->lpLinkIndex, nullptr);  // the index it loaded is released
    }
    {
        LibObject *o = Object(0x1000);
        // Flag 0x20 writes memory and files together and leaves no temporary flags.
        EXPECT_EQ(Batch(o, rows, 0x20), 1) << LogText();
        EXPECT_EQ(MemorySpeeds(o), changed);
        EXPECT_EQ(FileSpeeds(), changed);
        EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 0);
    }
    // The network is written again to reset the files for the next case.
    WriteNetwork(folder_, Line(8));
    {
        // Not loaded: the files change; memory-only is refused.
        LibObject *o = Object(0);
        // A memory-only batch is refused when nothing is loaded. 0x40 then changes the files, and
        // a later load sees the change.
        EXPECT_EQ(Batch(o, rows, 0x10), 0);
        EXPECT_EQ(Batch(o, rows, 0x40), 1) << LogText();
        EXPECT_EQ(FileSpeeds(), changed);
        LibObject *loaded = Object(0x1000);
        EXPECT_EQ(MemorySpeeds(loaded), changed);
        EXPECT_EQ(loaded->lpCalcNode[1].time[1], SlotTime(1000, 250));  // node 1 toward node 2
    }
    // Link-code rows.
    WriteNetwork(folder_, Line(8));
    LibObject *o = Object(0x1000);
    // Code ...05 is link 0 and ...07 is link 2 (A->B only). Code 5 matches no link and is skipped.
    EXPECT_EQ(Batch(o, "13000000000005,400,400\r\n13000000000007,300\r\n5,1,1\r\n", 0x10, true), 1);
    EXPECT_EQ(MemorySpeeds(o), (Speeds{{400, 400}, {600, 600}, {300, 600}, {600, 600}, {600, 600}, {600, 600},
                                       {600, 600}, {600, 600}}));
}

TEST_F(SpeedBatch, RefusalsAndTheirLogLines) {
    LibObject *o = Object(0x1000);
    const Speeds original(8, {600, 600});
    // With flags 0, the batch returns 0 before the rows file is looked at.
    EXPECT_EQ(Batch(o, "13,5,400,400\r\n", 0), 0);  // flags 0: nothing read
    // A file without records returns 0 and writes no log line.
    EXPECT_EQ(Batch(o, "", 0x10), 0);               // empty: no message
    EXPECT_EQ(LogText().find("Link-Speed"), std::string::npos) << LogText();
    const std::string missing = Folder("none.csv");
    EXPECT_EQ(KVR50_ADMN_ChangeSpeedBatch(o, nullptr, missing.c_str(), 0x10), 0);
    EXPECT_NE(LogText().find("[File Error in SPD_ChangeSpeedBatchCallBack] The Link-Speed Ascii File (" + missing +
                             ") is not found!"),
              std::string::npos)
        << LogText();
    // A row too long for the record is unreadable: the rows before it stay changed.
    EXPECT_EQ(Batch(o, "13,5,400,400\r\n13,6," + std::string(1100, '1') + "\r\n13,7,1,1\r\n", 0x10), 0);
    EXPECT_NE(LogText().find("Can't read the Link-Speed Ascii File (" + rows_ + ") at 2/3 !"), std::string::npos)
        << LogText();
    // Row 1 was applied before row 2 failed, and row 3 never ran. The link index that the batch
    // loaded is released on this exit too.
    EXPECT_EQ(o->lpLinkNodeIndex[0].speedAB, 400);
    EXPECT_EQ(o->lpLinkNodeIndex[2].speedAB, 600);
    EXPECT_EQ(o->lpLinkIndex, nullptr);
    // A failed change stops the batch with its own line.
    LibObject *files = Object(0);
    // Without mapcalc.dat, the file slot update fails, so the change reports failure and the batch
    // stops at row 1.
    std::filesystem::remove(folder_ + "/mapcalc.dat");
    EXPECT_EQ(Batch(files, "13,5,400,400\r\n", 0x20), 0);
    EXPECT_NE(LogText().find("[Internal Error in SPD_ChangeSpeedBatchCallBack] Error occured at 1/1 in "
                             "SPD_ChangeBothSpeedMainProc"),
              std::string::npos)
        << LogText();
}

// Reports at rows 0, 250, 500, ...; Cancel at a report stops there, the rows
// before it (and its own) changed.
TEST_F(SpeedBatch, ProgressEvery250RowsAndCancel) {
    // With 600 rows, the test expects progress text at rows 0, 250 and 500.
    WriteNetwork(folder_, Line(600));
    std::string rows;
    // Row l sets link l to 100 + l A->B and 50 B->A, so row 250 sets 350.
    for (int l = 0; l < 600; ++l) rows += "13," + std::to_string(5 + l) + "," + std::to_string(100 + l) + ",50\r\n";
    std::vector<std::string> texts;
    // Only text reports are collected; progress-bar reports are ignored.
    plat::uitest::SetReportHook([&](HWND control, bool progress, int) {
        if (!progress) texts.push_back(plat::uitest::Text(control));
    });
    LibObject *o = Object(0x1000);
    ASSERT_EQ(Batch(o, rows, 0x10), 1) << LogText();
    plat::uitest::SetReportHook(nullptr);
    // The code prints as 14 zero-padded digits, and the counter is the row's zero-based index over
    // the total.
    EXPECT_EQ(texts, (std::vector<std::string>{"Initializing...", "Link=13000000000005\r\nSpeed(100,50)\r\n0/600",
                                               "Link=13000000000255\r\nSpeed(350,50)\r\n250/600",
                                               "Link=13000000000505\r\nSpeed(600,50)\r\n500/600"}));
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 600);

    // Clearing restores the file speeds and flags, so the second run counts from zero.
    ASSERT_EQ(KVR50_ADMN_ClearTempSpeed(o), 1);
    // Text reports: "Initializing...", then rows 0, 250, 500.
    plat::uitest::PressAtReport(3, weq::kProgressCancelId, plat::uitest::Reports::kText);
    EXPECT_EQ(Batch(o, rows, 0x10), 0);
    // 251 is rows 0 through 250, so link 251 keeps its original 600.
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 251);
    EXPECT_EQ(o->lpLinkNodeIndex[250].speedAB, 350);
    EXPECT_EQ(o->lpLinkNodeIndex[251].speedAB, 600);
    EXPECT_EQ(o->lpLinkIndex, nullptr);
}

// A link index the load put in memory is the load's: the batch leaves it there.
TEST_F(SpeedBatch, KeepsTheLinkIndexOfALoadInMemory) {
    // Mode 0x1800 also puts the link index in memory during the load.
    LibObject *o = Object(0x1800);
    LinkIndex *const index = o->lpLinkIndex;
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(Batch(o, "13,5,400,400\r\n", 0x10), 1);
    EXPECT_EQ(o->lpLinkIndex, index);
    // GetSpeedEx packs B->A in the high 16 bits and A->B in the low 16 bits: 400 << 16 | 400 =
    // 26214800.
    EXPECT_EQ(KVR50_ADMN_GetSpeedEx(o, kFirstLink, 0x10), (400 << 16) | 400);
    // A row that names no link is skipped, and the batch still succeeds.
    EXPECT_EQ(Batch(o, "99,5,400,400\r\n", 0x10), 1);  // unknown: skipped
    EXPECT_EQ(o->lpLinkIndex, index);
}

// In a network of 18-digit codes a row's decimal code matches no link.
TEST_F(SpeedBatch, EighteenDigitCodesAreSkipped) {
    // CODELENGTH=18 in linkdef.dat marks the network's codes as 18-digit.
    WriteNetwork(folder_, Line(8, 18));
    weq::test::WriteText(folder_ + "/linkdef.dat", "[SYSTEM]\r\nCODELENGTH=18\r\n");
    LibObject *o = Object(0x1000);
    // Both layouts build a plain decimal code, which finds no link here. Both batches succeed but
    // change nothing, in the files or in the flags.
    EXPECT_EQ(Batch(o, "13000000000005,400,400\r\n", 0x20, true), 1);
    EXPECT_EQ(Batch(o, "13,5,400,400\r\n", 0x20), 1);
    EXPECT_EQ(FileSpeeds(), Speeds(8, {600, 600}));
    EXPECT_EQ(KVR50_ADMN_CountTempSpeed(o, nullptr), 0);
}

}  // namespace
}  // namespace kvr::test
