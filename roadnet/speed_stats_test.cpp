// The speed statistics model on small hand-made files: definitions, gathering
// (every read block size and the in-memory records give the same figures), the
// texts of cells and clipboard, and the layout arithmetic.
#include "roadnet/speed_stats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formats/network_files.h"
#include "platform/memory.h"
#include "roadnet/lib_object.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

using weq::test::WriteText;

// Exercises the table model behind the dialog without any window, on files written by hand. SetUp
// writes linkdef.dat, pairs one drawing record and one link-node record per row of kRows, and
// points a bare LibObject at the folder. Table reads the definition counts, allocates the table
// and reads the definitions into it. Gathered then runs GatherSpeeds with a given block size and
// expected result. The tests check cell figures, cell and clipboard texts and the layout
// arithmetic, and they compare whole figure arrays byte for byte to show that block size and
// in-memory records change nothing.
constexpr char kLinkDef[] =
    "[ATTRIBUTE]\r\nNUMDEF=4\r\nDEF01=1,高速\r\nDEF02=3,一般国道\r\nDEF03=3,重複\r\nDEF04=-1,負号\r\n"
    "[WIDTH]\r\nNUMDEF=2\r\nDEF01=1,広い\r\nDEF02=2,狭い\r\n";

// road and width go to mapdraw.dat; ab and ba go to linknode.idx, where record k pairs with
// drawing record k.
struct Row {
    uint16_t road, width, ab, ba;
};
// Type 3 is defined twice (the first counts); a class of 0xFFFF is the code -1.
const Row kRows[] = {
    {1, 1, 600, 0},   {1, 1, 0, 0},        {3, 2, 9999, 0}, {3, 2, 9998, 10},
    {3, 1, 2, 0},     {7, 1, 500, 500},    {1, 9, 500, 500}, {0xFFFF, 2, 300, 0},
};

class SpeedStats : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        std::filesystem::create_directories(folder_);
        WriteText(folder_ + "/linkdef.dat", kLinkDef);
        WriteRows(kRows, std::size(kRows));
        object_ = std::make_unique<LibObject>();
        std::snprintf(object_->szWorkDir, sizeof object_->szWorkDir, "%s", folder_.c_str());
    }
    void WriteRows(const Row *rows, size_t n) {
        // Assigning fresh vectors means a shorter row list leaves no records from an earlier call.
        draws_.assign(n, DrawMap{});
        nodes_.assign(n, LinkNodeIndex{});
        for (size_t k = 0; k < n; ++k) {
            // Drawing record k names link k, which is the link-node record at the same position.
            draws_[k].link = static_cast<int32_t>(k);
            draws_[k].roadClass = rows[k].road;
            draws_[k].widthClass = rows[k].width;
            nodes_[k].speedAB = rows[k].ab;
            nodes_[k].speedBA = rows[k].ba;
        }
        WriteBytes(folder_ + "/mapdraw.dat", draws_.data(), n * sizeof(DrawMap));
        WriteBytes(folder_ + "/linknode.idx", nodes_.data(), n * sizeof(LinkNodeIndex));
    }
    std::unique_ptr<SpeedTable> Table() {
        int32_t types = 0, widths = 0;
        ReadSpeedDefinitionCounts(object_.get(), &types, &widths);
        auto table = std::make_unique<SpeedTable>();
        table->object = object_.get();
        EXPECT_TRUE(table->Allocate(types, widths));
        EXPECT_EQ(ALLSPD_SetRoadDefinitions(table.get()), 1);
        return table;
    }
    std::unique_ptr<SpeedTable> Gathered(int32_t block = kGatherBlockRecords, int32_t expect = 1) {
        auto table = Table();
        EXPECT_EQ(GatherSpeeds(*table, nullptr, block), expect) << block;
        return table;
    }
    static void ExpectSameFigures(const SpeedTable &a, const SpeedTable &b) {
        // Cell(types, widths) is the last index, so this spans every cell, totals included.
        const size_t cells = static_cast<size_t>(a.Cell(a.types, a.widths) + 1);
        EXPECT_EQ(std::memcmp(a.speeds.get(), b.speeds.get(), cells * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(a.valid.get(), b.valid.get(), cells * sizeof(int32_t)), 0);
        EXPECT_EQ(std::memcmp(a.links.get(), b.links.get(), cells * sizeof(int32_t)), 0);
    }
    std::string folder_;
    std::unique_ptr<LibObject> object_;
    std::vector<DrawMap> draws_;
    std::vector<LinkNodeIndex> nodes_;
};

TEST_F(SpeedStats, DefinitionsAreCodeCommaName) {
    auto t = Table();
    ASSERT_EQ(t->types, 4);
    ASSERT_EQ(t->widths, 2);
    EXPECT_EQ(t->type_codes[1], 1);
    // The fourth type entry's code -1 is kept signed.
    EXPECT_EQ(t->type_codes[4], -1);
    EXPECT_STREQ(t->TypeName(2), "一般国道");
    EXPECT_STREQ(t->WidthName(2), "狭い");
    // Index 0 is the totals row and has no definition name.
    EXPECT_STREQ(t->TypeName(0), "");

    // A missing comma: a type entry ends its section and the widths are still read;
    // a width entry ends at once. Both log the line and give 0; a name is cut at 63
    // bytes without splitting a double-byte character.
    std::string long_dbcs, long_mixed = "x";
    for (int i = 0; i < 40; ++i) long_dbcs += "あ";
    long_mixed += long_dbcs;
    struct Case {
        std::string linkdef;
        int32_t result;
        int32_t type2_code, width1_code;
        std::string type1_name;
    } cases[] = {
        {"[ATTRIBUTE]\nNUMDEF=2\nDEF01=5,a\nDEF02=6,b\n[WIDTH]\nNUMDEF=1\nDEF01=7,c\n", 1, 6, 7, "a"},
        {"[ATTRIBUTE]\nNUMDEF=2\nDEF01=5 no comma\nDEF02=6,b\n[WIDTH]\nNUMDEF=1\nDEF01=7,c\n", 0, 0, 7, ""},
        {"[ATTRIBUTE]\nNUMDEF=2\nDEF01=5,a\nDEF02=6,b\n[WIDTH]\nNUMDEF=1\nDEF01=7\n", 0, 6, 0, "a"},
        {"[ATTRIBUTE]\nNUMDEF=2\nDEF01=5,a,b\n[WIDTH]\nNUMDEF=1\nDEF01=x7,c\n", 0, 0, 0, "a,b"},
        {"[ATTRIBUTE]\nNUMDEF=2\nDEF01=1," + long_dbcs + "\nDEF02=2,b\n[WIDTH]\nNUMDEF=1\nDEF01=7,c\n", 1, 2, 7,
         long_dbcs.substr(0, 62)},
        {"[ATTRIBUTE]\nNUMDEF=2\nDEF01=1," + long_mixed + "\nDEF02=2,b\n[WIDTH]\nNUMDEF=1\nDEF01=7,c\n", 1, 2, 7,
         long_mixed.substr(0, 63)},
    };
    // Case 4 splits at the first comma only, giving the name "a,b". Case 5's 40 double-byte
    // characters make 80 bytes, and a 63-byte cut would split the 32nd character, so 62 bytes
    // remain. In case 6 the leading "x" makes the 63rd byte the end of a whole character.
    for (const Case &c : cases) {
        WriteText(folder_ + "/linkdef.dat", c.linkdef);
        SpeedTable table;
        table.object = object_.get();
        // Two types and one width, enough for every case since each reads at most two type entries
        // and one width entry.
        ASSERT_TRUE(table.Allocate(2, 1));
        // Reading definitions also clears the figures, so a stale count cannot survive into a new
        // gathering.
        table.links[3] = 99;  // cleared by the read
        EXPECT_EQ(ALLSPD_SetRoadDefinitions(&table), c.result) << c.linkdef;
        EXPECT_EQ(table.type_codes[2], c.type2_code) << c.linkdef;
        EXPECT_EQ(table.width_codes[1], c.width1_code) << c.linkdef;
        EXPECT_EQ(table.TypeName(1), c.type1_name) << c.linkdef;
        EXPECT_EQ(table.links[3], 0);
    }
    EXPECT_NE(LogText().find("[Internal Logic Error in ALLSPD_SetRoadDefinitions] Can't find the comma in the string!"),
              std::string::npos);
}

TEST_F(SpeedStats, FiguresCountTheLargerSpeedOfDefinedLinks) {
    // Speeds are stored in tenths: 600 is 60.0 km/h. Code 3 rows go to type 2, the first
    // definition, and 0xFFFF goes to type 4. The rows with road 7 and width 9 count nowhere. Total
    // for all types and widths: (60 + 0.2 + 999.8 + 30) / 4 = 272.5 over 4 valid links out of 6.
    auto t = Gathered();
    struct Cell {
        int32_t i, j, links, valid;
        double average;
    } cells[] = {
        {1, 1, 2, 1, 60.0},  // 600 one way, 0 the other; and a link without speed
        {1, 2, 0, 0, 0.0},   {2, 1, 1, 1, 0.2},  {2, 2, 2, 1, 999.8},  // 9999 is not a usable speed
        {3, 1, 0, 0, 0.0},   {4, 2, 1, 1, 30.0},  // the signed class -1
        {1, 0, 2, 1, 60.0},  {2, 0, 3, 2, 500.0}, {4, 0, 1, 1, 30.0},
        {0, 1, 3, 2, 30.1},  {0, 2, 3, 2, 514.9}, {0, 0, 6, 4, 272.5},  // undefined type or width: nowhere
    };
    for (const Cell &c : cells) {
        const int64_t k = t->Cell(c.i, c.j);
        EXPECT_EQ(t->links[k], c.links) << c.i << "," << c.j;
        EXPECT_EQ(t->valid[k], c.valid) << c.i << "," << c.j;
        EXPECT_NEAR(t->speeds[k], c.average, 1e-9) << c.i << "," << c.j;
    }

    // Cell texts by figure.
    struct Text {
        int32_t figure, i, j;
        const char *text;
        CellAlign align;
    } texts[] = {
        {kFigureAverage, 1, 1, "60.0 km/h", CellAlign::kRight}, {kFigureAverage, 1, 2, "-", CellAlign::kCentre},
        {kFigureAverage, 0, 0, "272.5 km/h", CellAlign::kRight}, {kFigureLinks, 0, 0, "  6 ", CellAlign::kRight},
        {kFigureZero, 2, 0, "  1 ", CellAlign::kRight},          {kFigureZero, 1, 2, "  0 ", CellAlign::kRight},
    };
    for (const Text &c : texts) {
        CellText cell = SpeedCellText(*t, c.figure, c.i, c.j);
        EXPECT_EQ(cell.text, c.text) << c.figure << ":" << c.i << "," << c.j;
        EXPECT_EQ(cell.align, c.align) << c.figure << ":" << c.i << "," << c.j;
    }
    // Type 3 had no links, so after this edit its cell has links but no valid speed.
    t->links[t->Cell(3, 1)] = 1234567;  // counts take thousands commas; links without speed show 0.0
    EXPECT_EQ(SpeedCellText(*t, kFigureLinks, 3, 1).text, "1,234,567 ");
    EXPECT_EQ(SpeedCellText(*t, kFigureZero, 3, 1).text, "1,234,567 ");
    EXPECT_EQ(SpeedCellText(*t, kFigureAverage, 3, 1).text, "0.0 km/h");
    EXPECT_STREQ(SpeedFigureTitle(kFigureZero), "ゼロ区間");
    // A figure number outside the known ones gets a placeholder title.
    EXPECT_STREQ(SpeedFigureTitle(7), "???");
}

TEST_F(SpeedStats, EveryBlockSizeAndTheRecordsInMemoryGiveTheSameFigures) {
    auto whole = Gathered();
    // Block sizes below, not dividing, one under and equal to the 8 records must give the figures
    // of a single read.
    for (int32_t block : {1, 2, 3, 7, 8}) ExpectSameFigures(*whole, *Gathered(block));
    object_->lpLinkNodeIndex = nodes_.data();
    object_->lnLinkNode = static_cast<int32_t>(nodes_.size());
    // With the file removed, equal figures prove that the in-memory records were used.
    std::filesystem::remove(folder_ + "/linknode.idx");  // not read when in memory
    ExpectSameFigures(*whole, *Gathered(3));
    object_->lpLinkNodeIndex = nullptr;
}

TEST_F(SpeedStats, ShortLinkNodeRecordsFailTheGathering) {
    // linknode.idx ends inside the seventh record: the links past it count with
    // speed 0, one line is logged and the result is 0, at any block size.
    std::vector<char> cut(6 * sizeof(LinkNodeIndex) + 5);
    std::memcpy(cut.data(), nodes_.data(), cut.size());
    WriteBytes(folder_ + "/linknode.idx", cut.data(), cut.size());
    auto one = Gathered(1, 0);
    for (int32_t block : {2, 4, 8192}) ExpectSameFigures(*one, *Gathered(block, 0));
    // The last row (type 4, width 2) lies past the cut, so it is counted with no valid speed; the
    // row with width 9 still counts nowhere.
    EXPECT_EQ(one->links[one->Cell(4, 2)], 1);
    EXPECT_EQ(one->valid[one->Cell(4, 2)], 0);
    EXPECT_NE(LogText().find("[File Error in ALLSPD_GetSpeedMainProc] Can't read the LinkNodeIndex File (" + folder_ +
                             "/linknode.idx) at 6 rec!"),
              std::string::npos);

    // In memory, more drawing records than link-node records stop the gathering
    // there instead of reading past the array.
    WriteBytes(folder_ + "/linknode.idx", nodes_.data(), nodes_.size() * sizeof(LinkNodeIndex));
    std::vector<LinkNodeIndex> five(nodes_.begin(), nodes_.begin() + 5);
    object_->lpLinkNodeIndex = five.data();
    object_->lnLinkNode = 5;
    auto stopped = Gathered(8192, 0);
    object_->lpLinkNodeIndex = nullptr;
    // Rows 0 to 4 all have defined types and widths, so exactly the five read links are counted
    // before the stop.
    EXPECT_EQ(stopped->links[stopped->Cell(0, 0)], 5);
    EXPECT_NE(LogText().find("at 5 rec!"), std::string::npos);

    std::filesystem::remove(folder_ + "/linknode.idx");
    Gathered(8192, 0);
    EXPECT_NE(LogText().find("Can't open the LinkNodeIndex File (" + folder_ + "/linknode.idx) !"), std::string::npos);
    std::filesystem::remove(folder_ + "/mapdraw.dat");
    Gathered(8192, 0);
    EXPECT_NE(LogText().find("Can't open the DrwaMapL file (" + folder_ + "/mapdraw.dat) !"), std::string::npos);
}

TEST_F(SpeedStats, PieFollowsEvery10001Records) {
    // 20003 records give progress after 10001 and 20002 records, then 1.0 at the end.
    std::vector<Row> rows(20003, Row{1, 1, 600, 600});
    WriteRows(rows.data(), rows.size());
    std::vector<LinkIndex> index(rows.size());
    WriteBytes(folder_ + "/link.idx", index.data(), index.size() * sizeof(LinkIndex));
    std::vector<double> fractions;
    auto t = Table();
    EXPECT_EQ(GatherSpeeds(*t, [&](double f) { fractions.push_back(f); }), 1);
    EXPECT_EQ(fractions, (std::vector<double>{10001.0 / 20003, 20002.0 / 20003, 1.0}));
    // Index 0 is the cell for all types and all widths.
    EXPECT_EQ(t->links[0], 20003);
}

TEST_F(SpeedStats, ClipboardTextIsTabSeparated) {
    auto t = Gathered();
    // Clipboard values have no unit and no padding, and a cell without a usable speed is empty,
    // like the duplicate type's row.
    EXPECT_EQ(SpeedClipboardText(*t, kViewSummary, kFigureAverage),
              "区間種別／幅員区分\t平均速度\r\n高速\t60.0\r\n一般国道\t500.0\r\n重複\t\r\n負号\t30.0\r\n"
              "（全種別）\t272.5\r\n");
    EXPECT_EQ(SpeedClipboardText(*t, kViewSummary, kFigureZero),
              "区間種別／幅員区分\tゼロ区間\r\n高速\t1\r\n一般国道\t1\r\n重複\t0\r\n負号\t0\r\n（全種別）\t2\r\n");
    EXPECT_EQ(SpeedClipboardText(*t, kViewDetail, kFigureLinks),
              "区間種別／幅員区分\t広い\t狭い\r\n高速\t2\t0\r\n一般国道\t1\t2\r\n重複\t0\t0\r\n負号\t0\t1\r\n"
              "（全種別）\t3\t3\r\n");
    EXPECT_EQ(SpeedClipboardText(*t, kViewDetail, kFigureAverage),
              "区間種別／幅員区分\t広い\t狭い\r\n高速\t60.0\t\r\n一般国道\t0.2\t999.8\r\n重複\t\t\r\n"
              "負号\t\t30.0\r\n（全種別）\t30.1\t514.9\r\n");
}

TEST_F(SpeedStats, ClipboardTextSkipsPiecesThatDoNotFit) {
    // 100 types of 60-byte names, no links: header 19 + title 10 bytes, then 63
    // bytes a row. After 64 rows (4061 bytes) a name no longer fits, but the row
    // ends still do while the text, the piece and its NUL stay below 4096.
    std::string linkdef = "[ATTRIBUTE]\nNUMDEF=100\n";
    for (int k = 1; k <= 100; ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "DEF%02d=%d,%03d%s\n", k, k, k, std::string(57, 'n').c_str());
        linkdef += line;
    }
    linkdef += "[WIDTH]\nNUMDEF=1\nDEF01=1,w\n";
    WriteText(folder_ + "/linkdef.dat", linkdef);
    // Zero rows leave both record files empty, so every figure is 0 and every average is empty.
    WriteRows(kRows, 0);
    auto t = Gathered();
    const std::string text = SpeedClipboardText(*t, kViewSummary, kFigureAverage);
    // 4061 + 16 × 2 = 4093; a 17th line end would make the text and its NUL 4096 bytes, which is
    // not below 4096, so it and everything after it are dropped.
    ASSERT_EQ(text.size(), 4093u);
    const std::string row64 = std::string(t->TypeName(64)) + "\t\r\n";
    // Rows start at byte 29 and take 63 bytes each, so row 64 starts at 29 + 63 × 63.
    EXPECT_EQ(text.substr(29 + 63 * 63, 63), row64);
    std::string ends;
    for (int i = 0; i < 16; ++i) ends += "\r\n";
    EXPECT_EQ(text.substr(29 + 63 * 64), ends);
}

TEST_F(SpeedStats, LayoutFollowsTheMeasuredTexts) {
    auto t = Gathered();
    // A font of 14-pixel cells: single bytes 7 wide, double bytes 14.
    TextExtent extent = [](const char *text) {
        int32_t w = 0;
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
            // These are the Shift_JIS lead-byte ranges; a lead byte followed by another byte is
            // measured as one 14-wide character.
            const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
            w += lead && p[1] ? 14 : 7;
            if (lead && p[1]) ++p;
        }
        return plat::SIZE{w, 15};
    };
    const SpeedTableLayout l = MeasureSpeedTable(*t, extent);
    EXPECT_EQ(l.row_height, 22);          // trunc(1.5 x 15)
    EXPECT_EQ(l.type_width, 61);          // trunc(1.1 x 56), 一般国道
    // The widest value text is the average title, padded to six double-byte widths.
    EXPECT_EQ(l.value_width, 6 * 14);     // ●平均速度●
    // The widest width name is 2 double-byte characters, 28 pixels wide.
    EXPECT_EQ(l.column_width, 3 + 16);    // 3 + trunc(0.6 x 28)
    EXPECT_EQ(SpeedTableExtent(*t, l, kViewSummary).cx, 61 + 84);
    // Six rows: the header, four types and the all-types row; the detail view adds one more
    // because its header takes two rows.
    EXPECT_EQ(SpeedTableExtent(*t, l, kViewSummary).cy, 22 * 6);
    EXPECT_EQ(SpeedTableExtent(*t, l, kViewDetail).cx, 61 + 2 * 19);
    EXPECT_EQ(SpeedTableExtent(*t, l, kViewDetail).cy, 22 * 7);

    // 11 is the margin where the table starts, added to every cell rectangle.
    auto summary = SpeedTableCells(*t, l, kViewSummary, kFigureLinks, 11, extent);
    ASSERT_EQ(summary.size(), 2u + 2u * 5u);
    EXPECT_EQ(summary[1].text, "区間数");
    EXPECT_EQ(summary.back().text, "  6 ");  // the all-types row last
    EXPECT_EQ(summary[10].text, "（全種別）");
    // The all-types label is centred while type names are left-aligned.
    EXPECT_EQ(summary[10].align, CellAlign::kCentre);
    EXPECT_EQ(summary[2].align, CellAlign::kLeft);
    EXPECT_EQ(summary.back().rect.left, 11 + 61);
    EXPECT_EQ(summary.back().rect.top, 11 + 5 * 22);
    EXPECT_EQ(summary.back().rect.bottom - 11, SpeedTableExtent(*t, l, kViewSummary).cy);

    auto detail = SpeedTableCells(*t, l, kViewDetail, kFigureAverage, 11, extent);
    ASSERT_EQ(detail.size(), 3u + 3u * 5u);
    EXPECT_EQ(detail[0].rect.bottom, 11 + 44);  // the header is two rows high
    // A width name 28 wide does not fit the 17 pixels inside a 19-wide column, so it wraps;
    // measured as 4 wide below, it is centred.
    EXPECT_EQ(detail[1].align, CellAlign::kWrap);  // 28 wide in 19 - 2
    EXPECT_EQ(detail[3].rect.top, 11 + 44);
    // Cells after the three headers run row by row, so 4 and 5 are type 1 at widths 1 and 2.
    EXPECT_EQ(detail[4].text, "60.0 km/h");
    EXPECT_EQ(detail[5].text, "-");
    EXPECT_EQ(detail.back().rect.right - 11, SpeedTableExtent(*t, l, kViewDetail).cx);
    auto wide = [](const char *text) { return plat::SIZE{static_cast<int32_t>(std::strlen(text)), 15}; };
    EXPECT_EQ(SpeedTableCells(*t, l, kViewDetail, kFigureAverage, 11, wide)[1].align, CellAlign::kCentre);

    const plat::SIZE window = SpeedWindowSize({145, 132}, 11, {6, 29}, 60);
    // The margin is added on both sides, and the third argument is added as it is.
    EXPECT_EQ(window.cx, 145 + 22 + 6);
    EXPECT_EQ(window.cy, 132 + 22 + 29 + 60);

    const PieLayout pie = SpeedPieLayout(200, 100, 0.25);
    EXPECT_EQ(pie.radius, 40);
    EXPECT_EQ(pie.cx, 100);
    EXPECT_EQ(pie.cy, 44);
    EXPECT_EQ(pie.top.x, 100);
    // The start point is straight above the centre at centre y minus the radius, 44 − 40.
    EXPECT_EQ(pie.top.y, 4);
    EXPECT_EQ(pie.end.x, 140);
    // A fraction of 0.25 puts the end a quarter turn from the top, at the centre's right.
    EXPECT_EQ(pie.end.y, 44);
    EXPECT_EQ(pie.text.left, 60);
    EXPECT_EQ(pie.text.bottom, 64);
    EXPECT_EQ(pie.percent, "25.0%");
}

TEST_F(SpeedStats, AllocationRefusesCountsBeyondAnyTable) {
    SpeedTable t;
    // Zero types are refused, as are counts whose table would be too large.
    EXPECT_FALSE(t.Allocate(0, 3));
    EXPECT_FALSE(t.Allocate(1 << 20, 1 << 20));
    EXPECT_TRUE(t.Allocate(3, 2));
    // A table that cannot get its memory reports false instead of being left half built.
    plat::FailNextAllocationsForTest(1);
    SpeedTable refused;
    EXPECT_FALSE(refused.Allocate(3, 2));
}

}  // namespace
}  // namespace kvr::test
