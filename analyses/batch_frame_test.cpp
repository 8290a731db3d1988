// The batch frame and the region object, apart from any analysis: what the
// worker receives, what a failure leaves in the log and the error box, the
// cursors, the erasing of old logs; column switches; regions read back by GDAL.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analyses/batch_frame.h"
#include "analyses/region_writer.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "testing/temp_folders.h"

namespace kvr::analyses {
namespace {

namespace ui = plat::uitest;
using weq::test::WriteText;

// Parameter block of the tests. The fields around szMessage let the worker check that the frame
// zero-filled the block, and let a full message prove the read stays inside its 512 bytes.
struct Block {
    int32_t kind;
    int32_t seen_kind;   // what the worker found in the block
    int32_t untouched;   // never filled: must arrive zero
    int32_t fail;
    char szMessage[kBatchMessageBytes];
    int32_t after;       // a field after the message
};

// Worker handed to the modal dialog. data is null because RunBatch passes none, and buffer is the
// block. With fail 0 it succeeds. With 2 it fills the message with no NUL and sets the following
// field to non-zero bytes. Any other value formats a real message. The last two cases return 0.
int32_t Worker(HWND, void *data, char *buffer) {
    EXPECT_EQ(data, nullptr);
    Block &block = *reinterpret_cast<Block *>(buffer);
    block.seen_kind = block.kind;
    EXPECT_EQ(block.untouched, 0);
    if (block.fail == 0) return 1;
    if (block.fail == 2) {
        std::memset(block.szMessage, 'x', sizeof block.szMessage);  // no room left for a NUL
        block.after = 0x41414141;
        return 0;
    }
    SetBatchMessage(block.szMessage, "Can't read the input mid : at rec=%d", 7);
    return 0;
}

class BatchFrameTest : public weq::test::TempFoldersTest {
protected:
    ui::ScopedUi scoped_;
    // Reads the log file named for the date the tests expect. An absent file reads as an empty
    // text, so the find checks fail instead of throwing.
    std::string Log() const {
        const std::string path = CompanyLocal() + "/Velmoran/20171124.log";
        return std::filesystem::exists(path) ? weq::test::ReadAll(path) : std::string();
    }
    // Runs the whole frame with a fill that first checks the zeroed block. The worker seeing kind
    // 1000 proves the fill ran before the dialog.
    int32_t Run(int32_t fail, const char *ok_line = nullptr) {
        return RunBatchAnalysis<Block>(
            nullptr, "複数到達圏一括計算", Worker, &Block::szMessage,
            [&](Block &block) {
                EXPECT_EQ(block.kind, 0);
                block.kind = 1000;
                block.fail = fail;
            },
            ok_line);
    }
};

TEST_F(BatchFrameTest, SuccessLogsOnlyTheOkLineAndShowsNoBox) {
    // Plants a log dated well back, which BeginBatch must erase before the run.
    std::filesystem::create_directories(CompanyLocal() + "/Velmoran");
    WriteText(CompanyLocal() + "/Velmoran/20170901.log", "old\r\n");
    EXPECT_EQ(Run(0, "KVR_DIS_CalcOptPnt end OK"), 1);
    EXPECT_FALSE(std::filesystem::exists(CompanyLocal() + "/Velmoran/20170901.log"));
    EXPECT_NE(Log().find("KVR_DIS_CalcOptPnt end OK\r\n"), std::string::npos) << Log();
    EXPECT_TRUE(ui::MessageBoxJournal().empty());
    // The first cursor must be the wait cursor from BeginBatch and the last the arrow from
    // RunBatch; other cursor changes may lie between them.
    const std::vector<uintptr_t> cursors = ui::CursorLog();
    ASSERT_GE(cursors.size(), 2u);
    EXPECT_EQ(cursors.front(), plat::IDC_WAIT);
    EXPECT_EQ(cursors.back(), plat::IDC_ARROW);
}

TEST_F(BatchFrameTest, FailureGoesToTheLogAndTheCaptionedBox) {
    // fail 1 makes the worker format a message and return 0, so the given ok_line must not reach
    // the log.
    EXPECT_EQ(Run(1, "never"), 0);
    EXPECT_NE(Log().find("Can't read the input mid : at rec=7\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("never"), std::string::npos);
    const auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't read the input mid : at rec=7");
    EXPECT_EQ(boxes[0].caption, "複数到達圏一括計算エラー");
    // 0xF0 masks the icon bits of the style, leaving MB_OK out of the comparison.
    EXPECT_EQ(boxes[0].style & 0xF0u, plat::MB_ICONHAND);
    EXPECT_EQ(ui::CursorLog().back(), plat::IDC_ARROW);
}

TEST_F(BatchFrameTest, AFullMessageIsReadWithinItsRoom) {
    // The worker fills all 512 bytes with no terminator and writes non-zero bytes right after
    // them. The box text must be exactly the 512 bytes, which shows the read stopped at the room.
    EXPECT_EQ(Run(2), 0);
    const auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(kBatchMessageBytes, 'x'));
}

TEST(ColumnSwitch, OnlyTheExactNoneTextIsOff) {
    struct Case {
        const char *value;
        bool on;
    };
    // Only the exact text is off: an empty value, a space on either side or a missing bracket all
    // read as on.
    const Case cases[] = {{"[なし]", false}, {"重量", true}, {"", true}, {"[なし] ", true}, {" [なし]", true}, {"[なし", true}};
    for (const Case &c : cases) EXPECT_EQ(ColumnSwitchOn(c.value), c.on) << c.value;
    // Off columns take 0 and use up no number, so the numbers stay consecutive across the on
    // columns.
    EXPECT_EQ(ColumnFields(2, {true, false, true, true}), (std::vector<int32_t>{2, 0, 3, 4}));
    EXPECT_EQ(ColumnFields(3, {false, false}), (std::vector<int32_t>{0, 0}));
}

TEST(RegionObject, TextOfTheObject) {
    const double xy[] = {139.5, 35.25, 139.75, 35.5, 139.5, 35.75};
    // Counts 0 and 1 both write the empty object instead of a region.
    EXPECT_EQ(RegionObject(xy, 0, RampPenBrush(255)), "none\r\n");
    EXPECT_EQ(RegionObject(xy, 1, RampPenBrush(255)), "none\r\n");
    // Three points make one region with the ring written as given. The ramp colour lands in the
    // pen, and the brush fields shown do not follow it.
    EXPECT_EQ(RegionObject(xy, 3, RampPenBrush(16711680)),
              "Region  1\r\n  3\r\n139.500000 35.250000\r\n139.750000 35.500000\r\n139.500000 35.750000\r\n"
              "    Pen (4,2,16711680)\r\n    Brush (1,0,16777215)\r\n");
}

// Regions of every small count in one file: GDAL reads a feature per row.
class RegionFileTest : public weq::test::TempFolderTest {};

TEST_F(RegionFileTest, EveryCountOpensInGdal) {
    // Skips where the GDAL command-line reader is absent, since the check runs it as a separate
    // process.
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    const double xy[] = {139.0, 35.0, 139.1, 35.0, 139.1, 35.1, 139.0, 35.1, 139.0, 35.0};
    // A minimal MIF header with one character column. Each object appended below pairs with one
    // quoted line of the MID file, in order.
    std::string mif =
        "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 97\r\n"
        "Columns 1\r\n  センターＩＤ Char(15)\r\nData\r\n\r\n";
    std::string mid;
    // Counts 0 to 5 cover both the empty objects and real regions. The five-point ring repeats its
    // first point, so count 5 is closed.
    for (int32_t count = 0; count <= 5; ++count) {
        mif += RegionObject(xy, count, RampPenBrush(count * 1000));
        mid += "\"c" + std::to_string(count) + "\"\r\n";
    }
    const std::string path = Path("regions.mif");
    WriteText(path, mif);
    WriteText(Path("regions.mid"), mid);
    std::string info;
    // Collects ogrinfo's output including its errors. If popen fails the text stays empty, and the
    // feature-count check then fails.
    if (FILE *p = popen(("ogrinfo -ro -al '" + path + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) info.append(buf, n);
        pclose(p);
    }
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    // Six rows, one per count, so even the empty objects must be read as features.
    EXPECT_NE(info.find("Feature Count: 6"), std::string::npos) << info;
    EXPECT_NE(info.find("= c5"), std::string::npos) << info;
}

}  // namespace
}  // namespace kvr::analyses
