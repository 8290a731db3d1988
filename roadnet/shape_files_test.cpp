// The shape creators on each source form, the index finish, and the lookups of the
// shape state in memory and file modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "KVRLIB40.h"
#include "WEQ40.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/ui_driver.h"
#include "roadnet/lib_object.h"
#include "roadnet/shape_files.h"
#include "testing/netgen.h"
#include "testing/network_reader.h"
#include "testing/netgen_kvr_source.h"
#include "testing/temp_folders.h"

namespace kvr {
namespace {

// One message box as the recording hook receives it, so tests can check its text, caption and
// style flags.
struct Box {
    std::string text, caption;
    uint32_t style;
};
// Boxes recorded since the last clear; SetUp empties it, and the error-case loop clears it again
// before each case so that each case expects exactly one box.
std::vector<Box> g_boxes;
// Reports that no progress dialog is open, so the creators send progress and messages through the
// next two calls and never stop for a Cancel.
int32_t NoDialog() { return 0; }
int32_t Go(const char *) { return 1; }
int32_t GoBar(float) { return 1; }
// Records the box instead of showing it and returns 1, so a creator that asks for a box goes on as
// if it were dismissed.
int32_t RecordBox(HWND, const char *text, const char *caption, uint32_t style) {
    g_boxes.push_back({text, caption, style});
    return 1;
}
// Every test of the fixture runs under these calls: no dialog, never cancelled, boxes recorded.
const ShapeUiCalls kTestUi = {NoDialog, Go, GoBar, RecordBox};

// Each test gets a fresh temporary root, and the shape files are written to its "net" subfolder,
// which stands for the network folder.
class ShapeFiles : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        g_boxes.clear();
        // Must come before any creator runs, or the toolkit's dialog and real message boxes would
        // be used; TearDown restores the toolkit's calls with nullptr.
        SetShapeUiCalls(&kTestUi);
        out_ = root_ + "/net";
        std::filesystem::create_directories(out_);
    }
    void TearDown() override {
        SetShapeUiCalls(nullptr);
        TempFoldersTest::TearDown();
    }

    // Source files go in the root, outside the network folder, so the creators read from one place
    // and write to another.
    std::string Write(const char *name, const std::string &text) {
        std::string path = root_ + "/" + name;
        weq::test::WriteText(path, text);
        return path;
    }
    // Parameters for the given source files; the folder and list stay alive in the fixture.
    ShapeCreateParams Params(const std::vector<std::string> &files, int32_t code_length = 14, int32_t ui = 0) {
        // One zeroed entry of kShapePathSize bytes per file plus a final zero byte; each path is
        // copied to the start of its entry. Every call reassigns these buffers, so only the
        // parameters returned last point at live lists.
        list_.assign(files.size() * kShapePathSize + 1, '\0');
        for (size_t i = 0; i < files.size(); ++i) std::strcpy(&list_[i * kShapePathSize], files[i].c_str());
        folder_.assign(kShapePathSize, '\0');
        std::strcpy(folder_.data(), out_.c_str());
        // currentFile 0 makes the first creator call create the output files anew. With progress
        // base 0 and span 1, the progress covers the whole bar.
        return {code_length, static_cast<int32_t>(files.size()), 0, list_.data(), folder_.data(), ui, 0.0f, 1.0f};
    }
    std::vector<ShapeIndex> Index() {
        std::vector<ShapeIndex> out;
        // Reads the index file as raw ShapeIndex records, so a test sees the unsorted order before
        // the finish and the sorted order after it.
        netgen::ReadRecords(out_ + "/" + kShapeIndexFile, &out);
        return out;
    }
    std::vector<ShapePoint> Points() {
        std::vector<ShapePoint> out;
        netgen::ReadRecords(out_ + "/" + kShapeDataFile, &out);
        return out;
    }
    std::string Info(const char *key) {
        char value[256] = {};
        // Empty string when the information file or the key is missing; the duplicate case relies
        // on this to show that no counts were written.
        plat::GetPrivateProfileString("INFORMATION", key, "", value, sizeof value, (out_ + "/" + kShapeInfoFile).c_str());
        return value;
    }
    // The log the creators and SHAPE_ErrorMessage append to; tests search it for messages because
    // the boxes appear only when the UI flag is set.
    std::string Log() const { return weq::test::ReadAll(CompanyLocal() + "/KvrLib/20171124.log"); }

    std::string out_;
    std::vector<char> list_, folder_;
};

// A MIF header with three columns (ID, KIND, PREF) and the Data line. Each MID row below therefore
// gives id, kind and prefecture, and the code is prefecture × 10^12 + id, e.g. 13 and 7 give
// 13000000000007.
constexpr char kHeader[] =
    "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 104\r\n"
    "Columns 3\r\n  ID Integer\r\n  KIND Integer\r\n  PREF Integer\r\nData\r\n\r\n";

TEST_F(ShapeFiles, MsrMifObjectsGiveTheirPointsAndCodes) {
    std::string mif = Write("roads.mif", std::string(kHeader) +
                                             "Line 139.5 35.5 139.6 35.6\r\n    Pen (1,2,0)\r\n"
                                             "Pline 0\r\n"
                                             "Pline 3\r\n0 35.1\r\n139.2 35.2\r\n139.3 35.3\r\n"
                                             "Point 139 35\r\n"
                                             "Pline Multiple 2\r\n  2\r\n139.1 35.1\r\n139.2 35.2\r\n  2\r\n"
                                             "139.3 35.3\r\n139.4 35.4\r\n"
                                             "Pline 2\r\n139.12345649 35.00000051\r\n139.9 35.9\r\n");
    // Six MID rows for five usable objects: the quoted prefecture "13" still reads as 13, and the
    // last row has no kind or prefecture.
    Write("roads.mid", "7,1,13\r\n8,1,\"13\"\r\n9,1,13\r\n10,1,13\r\n11,1,13\r\n12\r\n");
    ShapeCreateParams cs = Params({mif});
    // The Point took the place of an object: the last MID row finds none.
    EXPECT_EQ(SHAPE_CreateShapeFileFromMif(&cs), 0);
    EXPECT_NE(Log().find("Can't read the MIF file (" + mif + ") at rec=5"), std::string::npos) << Log();
    std::vector<ShapeIndex> index = Index();
    ASSERT_EQ(index.size(), 6u);
    // Offsets are in bytes, 8 per point: the Line's 2 points end at 16, the 3-point Pline at 16
    // ends at 40, the 2-point Pline at 40 ends at 56, and 2 + 3 + 2 gives the 7 points below.
    const std::vector<std::tuple<double, int32_t, int32_t>> want = {
        {13000000000007.0, 0, 2},  // Line: two points in the order written
        {13000000000008.0, 16, 0},   // Pline 0: no points, the next offset is the same
        {13000000000009.0, 16, 3},   // a Pline point with X 0 and Y not 0 is kept
        {13000000000010.0, 40, 0},   // the Point is passed over; Multiple reads as 0 points
        {13000000000011.0, 40, 2},   // paired with the next Pline
        {12.0, 56, 0},               // no prefecture column: prefecture 0
    };
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(index[i].code, std::get<0>(want[i])) << i;
        EXPECT_EQ(index[i].offset, std::get<1>(want[i])) << i;
        EXPECT_EQ(index[i].count, std::get<2>(want[i])) << i;
    }
    std::vector<ShapePoint> points = Points();
    ASSERT_EQ(points.size(), 7u);
    // Degrees are stored as integer millionths: 139.5 becomes 139500000.
    EXPECT_EQ(points[0].x, 139500000);
    EXPECT_EQ(points[1].y, 35600000);
    EXPECT_EQ(points[2].x, 0);
    EXPECT_EQ(points[2].y, 35100000);
    // Index 5 is the first point of the last Pline (2 + 3 points come before it). 139.12345649
    // rounds down to 139123456 and 35.00000051 rounds up to 35000001.
    EXPECT_EQ(points[5].x, 139123456);  // decimals past the sixth are rounded
    EXPECT_EQ(points[5].y, 35000001);
    // The information file keeps the MIF header lines whole, keyword included.
    EXPECT_EQ(Info("Charset"), "Charset \"WindowsJapanese\"");
    EXPECT_EQ(Info("CoordSys"), "CoordSys Earth Projection 1, 104");
}

TEST_F(ShapeFiles, MifContentErrorsStopWithTheRowCounted) {
    struct Case {
        const char *name;
        std::string objects;
        std::string message;
        int32_t written;  // the count in the last index record
    };
    // The expected count is what reached the data file before the error: the Pline with 0,0 as its
    // second point keeps 1 point, the short Pline keeps the 2 points present, and a Line with X 0
    // or a Region keeps none.
    const std::vector<Case> cases = {
        {"Line with X 0", "Line 0 35.5 139.6 35.6\r\n", "The MIF record value is Invalid, at rec=0 in Line shape !", 0},
        {"Pline point at 0,0", "Pline 3\r\n139.1 35.1\r\n0 0\r\n139.3 35.3\r\n",
         "The Record of MIF file is invalid, at rec=0 in ITEM section", 1},
        {"Pline cut short", "Pline 4\r\n139.1 35.1\r\n139.2 35.2\r\n", "at rec=0 in ITEM section", 2},
        {"Region only", "Region 1\r\n  3\r\n139.1 35.1\r\n139.2 35.2\r\n139.1 35.1\r\n", "at rec=0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string mif = Write("bad.mif", kHeader + c.objects);
        Write("bad.mid", "1,1,13\r\n");
        // UI flag 1, so each failure also goes to the recording message box.
        ShapeCreateParams cs = Params({mif}, 14, 1);
        g_boxes.clear();
        EXPECT_EQ(SHAPE_CreateShapeFileFromMif(&cs), 0);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_NE(g_boxes[0].text.find(c.message), std::string::npos) << g_boxes[0].text;
        // 0x2010 is the task-modal flag (0x2000) with the stop icon (0x10), the same for each
        // content error.
        EXPECT_EQ(g_boxes[0].style, 0x2010u);
        EXPECT_NE(Log().find(c.message), std::string::npos);
        std::vector<ShapeIndex> index = Index();
        ASSERT_EQ(index.size(), 1u);
        // The index tells the points really written.
        EXPECT_EQ(index[0].count, c.written);
        // The data file holds exactly the points the index claims, so a failed run leaves the
        // files consistent with each other.
        EXPECT_EQ(Points().size(), static_cast<size_t>(c.written));
    }
    // A header without the data line, and a missing MID.
    std::string mif = Write("nodata.mif", "Version 300\r\nColumns 1\r\n");
    // UI flag 0: only the log tells of this failure.
    ShapeCreateParams cs = Params({mif});
    EXPECT_EQ(SHAPE_CreateShapeFileFromMif(&cs), 0);
    EXPECT_NE(Log().find("Can't read the MIF file header (" + mif + ") !"), std::string::npos);
    mif = Write("nomid.mif", std::string(kHeader) + "Line 1 2 3 4\r\n");
    cs = Params({mif});
    // The MID path is the MIF path with its extension changed to .mid, as the logged path shows.
    EXPECT_EQ(SHAPE_CreateShapeFileFromKvrMif(&cs), 0);
    EXPECT_NE(Log().find("Can't open the MID file (" + root_ + "/nomid.mid) !"), std::string::npos);
}

TEST_F(ShapeFiles, KvrFormsAppendAndFinishSorted) {
    // Two records: a comma-separated one and a quoted code with a tab separator, 3 + 2 = 5 points.
    std::string text1 = Write("shape1.txt", "13000000000005,3\r\n139.1,35.1\r\n139.2,35.2\r\n139.3,35.3\r\n"
                                            "\"13000000000002\"\t2\r\n139.4,35.4\r\n139.5,35.5\r\n");
    std::string mif = Write("links.mif", std::string(kHeader) + "Pline 4\r\n139.6 35.6\r\n139.7 35.7\r\n"
                                                                "139.8 35.8\r\n139.9 35.9\r\n");
    Write("links.mid", "\"13000000000003\",1,13\r\n");
    std::string text2 = Write("shape2.txt", "13000000000004,0\r\n");
    // One list of three files of mixed forms; each creator call handles the entry chosen by
    // currentFile.
    ShapeCreateParams cs = Params({text1, mif, text2});
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1) << Log();
    // The text creator sets the header lines that no MIF gave.
    EXPECT_EQ(Info("CoordSys"), "CoordSys Earth Projection 1, 1015");
    // Non-zero currentFile appends to the files the first call created.
    cs.currentFile = 1;
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrMif(&cs), 1) << Log();
    EXPECT_EQ(Index().back().offset, 5 * 8);  // appended after the first file's points
    cs.currentFile = 2;
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1);
    EXPECT_EQ(Info("CoordSys"), "CoordSys Earth Projection 1, 104");  // kept

    // The finish sorts the index by code and writes the counts: 4 records and 3 + 2 + 4 + 0 = 9
    // points.
    ASSERT_EQ(SHAPE_FinishShapeIndex(&cs), 1);
    std::vector<ShapeIndex> index = Index();
    ASSERT_EQ(index.size(), 4u);
    for (size_t i = 1; i < index.size(); ++i) EXPECT_LT(index[i - 1].code, index[i].code);
    EXPECT_EQ(Info("NumRec"), "4");
    EXPECT_EQ(Info("NumShape"), "9");
    // MaxShapeLink is the link with the most points (the 4-point MIF link), and MaxNumShape is
    // that count.
    EXPECT_EQ(Info("MaxShapeLink"), "13000000000003");
    EXPECT_EQ(Info("MaxNumShape"), "4");
    EXPECT_EQ(SHAPE_IsShapeFilesExist(out_.c_str()), 1);

    // A duplicate code fails the finish, naming the code, and writes no counts.
    std::filesystem::remove(out_ + "/" + kShapeInfoFile);
    // Code …02 appears twice, once with a point and once without. Code …01 between them keeps the
    // index unsorted.
    std::string dup = Write("dup.txt", "13000000000002,1\r\n139.1,35.1\r\n13000000000001,0\r\n13000000000002,0\r\n");
    cs = Params({dup});
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1);
    EXPECT_EQ(SHAPE_FinishShapeIndex(&cs), 0);
    EXPECT_NE(Log().find("[道路区間データの重複エラー] 道路区間 13000000000002 が重複しています。"), std::string::npos);
    EXPECT_EQ(Info("NumRec"), "");
    // The failed finish leaves the first record where the creator wrote it.
    EXPECT_EQ(Index()[0].code, 13000000000002.0);  // left unsorted
    // Such files are not opened for lookups.
    ShapeState state{};
    EXPECT_EQ(SHAPE_OpenShape(&state, out_.c_str(), 1), 0);
    EXPECT_NE(Log().find("The shape index (" + out_ + "/shapedbl.idx) is not finished !"), std::string::npos);
}

// Finished files whose index points outside the data, or whose counts disagree
// with the information file, are not opened: a lookup would read past the data.
TEST_F(ShapeFiles, FilesThatDisagreeAreNotOpened) {
    const std::string text = Write("shape.txt", "13000000000001,3\r\n139.1,35.1\r\n139.2,35.2\r\n139.3,35.3\r\n"
                                                "13000000000002,2\r\n139.4,35.4\r\n139.5,35.5\r\n");
    // Rewrites the index file with one record's offset and count replaced, leaving the data file
    // as it is.
    auto index_with = [this](size_t at, int32_t offset, int32_t count) {
        std::vector<ShapeIndex> index = Index();
        index[at].offset = offset;
        index[at].count = count;
        weq::test::WriteText(out_ + "/" + kShapeIndexFile,
                             std::string(reinterpret_cast<const char *>(index.data()), index.size() * sizeof(ShapeIndex)));
    };
    // The source gives record 0 offset 0 with 3 points and record 1 offset 24 with 2 points, over
    // 5 points (40 bytes). Each damage is measured against this: offset 40 with 1 point ends at
    // 48, and offset 28 falls inside a point.
    const std::string info = out_ + "/" + kShapeInfoFile, data = out_ + "/" + kShapeDataFile;
    const struct {
        const char *what;
        std::function<void()> damage;
    } cases[] = {
        {"nothing", [] {}},
        {"offset past the data", [&] { index_with(1, 5 * 8, 1); }},
        {"count past the data", [&] { index_with(1, 3 * 8, 3); }},
        {"negative count", [&] { index_with(0, 0, -1); }},
        {"offset inside a point", [&] { index_with(1, 3 * 8 + 4, 1); }},
        {"negative offset", [&] { index_with(0, -8, 1); }},
        {"point count of the information file", [&] { plat::WritePrivateProfileString("INFORMATION", "NumShape", "6", info.c_str()); }},
        {"data one byte past whole points", [&] { weq::test::WriteText(data, weq::test::ReadAll(data) + "x"); }},
    };
    for (const auto &c : cases) {
        for (int32_t in_memory : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (in_memory ? " in memory" : " from the file"));
            ShapeCreateParams cs = Params({text});
            // The files are made and finished again for every case and mode, so the damages never
            // add up.
            ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1);
            ASSERT_EQ(SHAPE_FinishShapeIndex(&cs), 1);
            c.damage();
            ShapeState state{};
            // Only the undamaged files may open. Each damage must fail in both modes, whether or
            // not the points are loaded.
            const bool good = std::string(c.what) == "nothing";
            EXPECT_EQ(SHAPE_OpenShape(&state, out_.c_str(), in_memory), good ? 1 : 0);
            if (!good) {
                EXPECT_NE(Log().find("The shape index (" + out_ + "/shapedbl.idx) does not agree with the shape data !"),
                          std::string::npos);
                EXPECT_EQ(state.index, nullptr);  // nothing kept open
            }
            SHAPE_CloseShape(&state);
        }
    }
}

TEST_F(ShapeFiles, EighteenDigitCodesAndAMissingPointRecord) {
    // Eighteen-digit codes go past what a double holds exactly, so the 8-byte code field carries
    // them as a 64-bit integer, read back below with memcpy. The second record promises 3 points
    // but has 1.
    std::string text = Write("s18.txt", "990000000000000001,2\r\n139.1,35.1\r\n139.2,35.2\r\n"
                                        "130000000000000007,3\r\n139.3,35.3\r\n");
    ShapeCreateParams cs = Params({text}, 18);
    EXPECT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 0);
    // rec and item count from 0: record 1, its second point.
    EXPECT_NE(Log().find("Can't read the Item Data (" + text + ") at rec=1 item=1"), std::string::npos);
    std::vector<ShapeIndex> index = Index();
    ASSERT_EQ(index.size(), 2u);
    int64_t code;
    std::memcpy(&code, &index[1].code, 8);
    EXPECT_EQ(code, 130000000000000007LL);
    EXPECT_EQ(index[1].count, 1);  // the points really written
    // The finish still succeeds on the short record, and MaxShapeLink, the 2-point link, is
    // written as an integer.
    ASSERT_EQ(SHAPE_FinishShapeIndex(&cs), 1);
    EXPECT_EQ(Info("MaxShapeLink"), "990000000000000001");
}

// Many links looked up together give what SHAPE_GetLinkShape gives one by one:
// on sorted and unsorted indexes (repeated codes, codes that are no number),
// damaged records, points in memory, in a file and in a file cut short.
TEST_F(ShapeFiles, LinksLookedUpTogetherGiveWhatEachAloneGives) {
    // A fixed seed keeps the random index and codes the same on every run.
    std::mt19937 rng(29);
    constexpr int32_t kRecords = 300;
    std::vector<ShapePoint> points(2000);
    for (ShapePoint &p : points) p = {static_cast<int32_t>(rng() % 1000000), static_cast<int32_t>(rng() % 1000000)};
    const std::string data = out_ + "/points.dat";
    {
        std::FILE *f = std::fopen(data.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(points.data(), sizeof(ShapePoint), points.size(), f), points.size());
        std::fclose(f);
    }
    struct Case {
        const char *name;
        bool sorted, in_memory;
        int64_t cut_to;  // bytes the data file is cut to after opening; -1 not
    };
    const Case cases[] = {
        {"sorted, points in memory", true, true, -1},
        {"unsorted, points in memory", false, true, -1},
        {"sorted, points in the file", true, false, -1},
        {"unsorted, points in a file cut short", false, false, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShapeIndex> index(kRecords);
        for (ShapeIndex &r : index) {
            // 400 possible codes over 300 records give repeated codes, which sorted and unsorted
            // searches must resolve the same way in both lookups.
            r.code = 13000000000000.0 + static_cast<double>(rng() % 400);
            r.count = static_cast<int32_t>(rng() % 12);
            // Offsets up to 1989 points with at most 11 points end at or before 2000, so only the
            // damaged records below reach outside the data.
            r.offset = static_cast<int32_t>(rng() % 1990) * 8;
        }
        index[9].offset = 1999 * 8;  // runs past the points
        // A negative count, which each lookup must reject.
        index[11].count = -2;
        std::sort(index.begin(), index.end(), [](const ShapeIndex &a, const ShapeIndex &b) { return a.code < b.code; });
        if (!c.sorted) {
            // Out of order here and there, and codes that are no number on the way
            // of the searches.
            for (size_t i = 0; i + 1 < index.size(); i += 17) std::swap(index[i], index[i + 1]);
            for (size_t i = 5; i < index.size(); i += 13) index[i].code = std::nan("");
        }
        // Each case opens its own copy, so cutting it short leaves the source data whole for later
        // cases.
        std::filesystem::copy_file(data, data + ".open", std::filesystem::copy_options::overwrite_existing);
        // Zero-initialised: indexSorted stays 0 (not known), even for the sorted cases.
        ShapeState state{};
        state.index = index.data();
        state.indexCount = kRecords;
        state.pointCount = static_cast<int32_t>(points.size());
        state.shared = 1;  // nothing here to free
        if (c.in_memory) state.points = points.data();
        else state.file = plat::CreateFile((data + ".open").c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ,
                                           plat::OPEN_EXISTING, 0);
        // 5000 bytes keep 625 of the 2000 points while pointCount still says 2000, so reads past
        // the cut must come out the same in both lookups.
        if (c.cut_to >= 0) std::filesystem::resize_file(data + ".open", static_cast<uintmax_t>(c.cut_to));
        std::vector<double> codes;
        // Codes from 10 below to 19 above the stored range, so some codes miss.
        for (int i = 0; i < 600; ++i) codes.push_back(13000000000000.0 + static_cast<double>(rng() % 420) - 10.0);
        // NaN, infinities, zero and codes far above the range must also give the same -1 or result
        // both ways.
        for (const double odd : {std::nan(""), 99000000000000.0, 99000000000001.0, HUGE_VAL, -HUGE_VAL, 0.0})
            codes.push_back(odd);
        // A limit of 3 cuts the longer links short; 2048 is above any count, so whole links come
        // back.
        for (const int32_t most : {3, 2048}) {
            SCOPED_TRACE(most);
            ShapeBatch batch;
            ASSERT_TRUE(SHAPE_GetLinkShapes(codes.data(), codes.size(), most, &state, &batch));
            for (size_t i = 0; i < codes.size(); ++i) {
                std::vector<ShapePoint> alone(2048);
                // The single lookup is the reference: the batch must give the same result and the
                // same points for each code, repeated codes included.
                const int32_t n = SHAPE_GetLinkShape(codes[i], most, alone.data(), &state);
                ASSERT_EQ(batch.result[i], n) << "code " << codes[i];
                for (int32_t k = 0; k < n; ++k) {
                    EXPECT_EQ(batch.points[batch.begin[i] + static_cast<size_t>(k)].x, alone[static_cast<size_t>(k)].x);
                    EXPECT_EQ(batch.points[batch.begin[i] + static_cast<size_t>(k)].y, alone[static_cast<size_t>(k)].y);
                }
            }
        }
        // With shared set, this closes the file handle but frees neither vector.
        SHAPE_CloseShape(&state);
    }
}

class ShapeLookups : public ShapeFiles, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ShapeLookups, GetLinkShapeInMemoryAndFromTheFile) {
    std::string body;
    body += "13000000000001,10\r\n";
    for (int i = 0; i < 10; ++i) body += "139." + std::to_string(100000 + i) + ",35." + std::to_string(200000 + i) + "\r\n";
    body += "13000000000002,2\r\n138.5,34.5\r\n138.6,34.6\r\n13000000000003,0\r\n";
    // Link …01 has 10 points whose i-th x is 139.100000+i degrees. Link …02 has 2 points, and link
    // …03 has none.
    ShapeCreateParams cs = Params({Write("s.txt", body)});
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1);
    ASSERT_EQ(SHAPE_FinishShapeIndex(&cs), 1);

    ShapeState state{};
    ASSERT_EQ(SHAPE_OpenShape(&state, out_.c_str(), GetParam()), 1);
    // Mode 1 loads the points and keeps no handle; mode 0 keeps the data file open instead.
    EXPECT_EQ(state.points != nullptr, GetParam() != 0);
    EXPECT_EQ(state.file != nullptr, GetParam() == 0);
    ShapePoint points[16] = {};
    // The limit of 3 returns 3 of the 10 points; the third x is 139100000 + 2.
    ASSERT_EQ(SHAPE_GetLinkShape(13000000000001.0, 3, points, &state), 3);
    EXPECT_EQ(points[2].x, 139100002);
    ASSERT_EQ(SHAPE_GetLinkShape(13000000000002.0, 16, points, &state), 2);
    EXPECT_EQ(points[1].y, 34600000);
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000003.0, 16, points, &state), 0);
    // A code not in the index gives -1, while a link with no points gives 0.
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000004.0, 16, points, &state), -1);
    EXPECT_EQ(SHAPE_GetLinkShape(99000000000000.0, 16, points, &state), -1);

    // An attached state shares the arrays and has its own file handle.
    ShapeState attached{};
    ASSERT_EQ(SHAPE_AttachShape(&attached, &state, out_.c_str()), 1);
    EXPECT_EQ(attached.index, state.index);
    EXPECT_EQ(attached.file != nullptr, GetParam() == 0);
    // In file mode, the attached state must have its own handle, not a copy of the source's.
    EXPECT_NE(attached.file == state.file && state.file != nullptr, true);
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000002.0, 16, points, &attached), 2);
    SHAPE_CloseShape(&attached);
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000002.0, 16, points, &state), 2);  // the source's arrays live on

    // A damaged index record never reads outside the shape data.
    state.index[1].offset = 8 * 11;  // one point too far for its two points
    // Link …02's two points end at 88 + 16 = 104 bytes, past the 12 points (96 bytes) in the data,
    // so the lookup refuses and gives -1.
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000002.0, 16, points, &state), -1);
    state.index[1].offset = 80;
    state.index[1].count = -5;
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000002.0, 16, points, &state), -1);
    SHAPE_CloseShape(&state);
    EXPECT_EQ(state.index, nullptr);
    // After the close, the zeroed state finds nothing.
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000001.0, 16, points, &state), -1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShapeLookups, ::testing::Values(0, 1),
                         [](const auto &info) { return info.param ? std::string("InMemory") : std::string("FromFile"); });

TEST_F(ShapeFiles, OpenFailsWithoutFilesAndTheObjectHooksOwnTheirState) {
    ShapeState state{};
    EXPECT_EQ(SHAPE_OpenShape(&state, out_.c_str(), 1), 0);
    EXPECT_NE(Log().find("Can't find the shape index file (" + out_ + "/shapedbl.idx) !"), std::string::npos);
    EXPECT_EQ(SHAPE_IsShapeFilesExist(out_.c_str()), 0);

    ShapeCreateParams cs = Params({Write("s.txt", "13000000000001,2\r\n139.1,35.1\r\n139.2,35.2\r\n")});
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1);
    ASSERT_EQ(SHAPE_FinishShapeIndex(&cs), 1);
    // The objects are static and zeroed by hand; the shape hooks look only at the work folder and
    // lpShape here.
    static LibObject source, attached;
    std::memset(&source, 0, sizeof source);
    std::memset(&attached, 0, sizeof attached);
    std::strcpy(source.szWorkDir, out_.c_str());
    // Opens from szWorkDir with the points read from the file, and makes the object's state.
    ASSERT_EQ(SHAPE_OpenObjectShape(&source, 0), 1);
    ASSERT_EQ(SHAPE_AttachObjectShape(&attached, &source), 1);
    ShapePoint points[4];
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000001.0, 4, points, attached.lpShape), 2);
    SHAPE_CloseObjectShape(&attached);
    // Closing frees the attached object's state and nulls its pointer; the source's shared arrays
    // are untouched.
    EXPECT_EQ(attached.lpShape, nullptr);
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000001.0, 4, points, source.lpShape), 2);
    SHAPE_CloseObjectShape(&source);
}

TEST_F(ShapeFiles, AdministrationEntryCreatesTheFilesUnderTheDialog) {
    // With nullptr the toolkit's dialog is used; plat::uitest runs it without a screen and counts
    // its reports.
    SetShapeUiCalls(nullptr);  // the toolkit's dialog, driven headless
    plat::uitest::Reset();
    std::string mif = Write("roads.mif", std::string(kHeader) + "Pline 2\r\n139.1 35.1\r\n139.2 35.2\r\n"
                                                                "Line 139.3 35.3 139.4 35.4\r\n");
    // The MID gives id 2 to the first object and id 1 to the second, so the sorted index below
    // must begin with id 1.
    Write("roads.mid", "2,1,13\r\n1,1,13\r\n");
    ASSERT_EQ(SHAPE_CreateShapeFilesInFolder(nullptr, out_.c_str(), mif.c_str()), 1) << Log();
    // The modeless dialog is closed again once the creation ends.
    EXPECT_EQ(WEQ_IsOpen(), 0);
    EXPECT_GT(plat::uitest::ReportCount(plat::uitest::Reports::kProgress), 0);
    EXPECT_EQ(Info("NumRec"), "2");
    EXPECT_EQ(Index()[0].code, 13000000000001.0);

    // A missing MIF: the box, and no dialog left open.
    EXPECT_EQ(SHAPE_CreateShapeFilesInFolder(nullptr, out_.c_str(), (root_ + "/none.mif").c_str()), 0);
    EXPECT_EQ(WEQ_IsOpen(), 0);
    ASSERT_FALSE(plat::uitest::MessageBoxJournal().empty());
    // The caption names the MIF creator, which reports the file it could not open.
    EXPECT_EQ(plat::uitest::MessageBoxJournal().back().caption, "File Error in SHAPE_CreateShapeFileFromMif");
    plat::uitest::Reset();
}

// The export itself: the files go to the default object's network folder, under
// the toolkit's dialog; a missing MIF shows its box (the export's UI flag is on).
TEST_F(ShapeFiles, ExportMakesTheFilesInTheDefaultObjectsFolder) {
    SetShapeUiCalls(nullptr);
    plat::uitest::Reset();
    // Starts from a finalized library, so the work folder set next is the default object's network
    // folder.
    KVR_ADMN_Finalize();
    ASSERT_EQ(KVR_ADMN_SetWorkDir(out_.c_str()), 1);
    const std::string mif = Write("roads.mif", std::string(kHeader) + "Pline 2\r\n139.1 35.1\r\n139.2 35.2\r\n"
                                                                      "Line 139.3 35.3 139.4 35.4\r\n");
    Write("roads.mid", "2,1,13\r\n1,1,13\r\n");
    EXPECT_EQ(KVR_ADMN_CreateShapeFiles(nullptr, mif.c_str()), 1) << Log();
    EXPECT_EQ(WEQ_IsOpen(), 0);
    EXPECT_GT(plat::uitest::ReportCount(plat::uitest::Reports::kProgress), 0);
    EXPECT_EQ(Info("NumRec"), "2");
    std::vector<double> codes;
    for (const ShapeIndex &entry : Index()) codes.push_back(entry.code);
    // The export runs the finish as well: the index is in ascending order.
    EXPECT_EQ(codes, (std::vector<double>{13000000000001.0, 13000000000002.0}));
    EXPECT_EQ(SHAPE_IsShapeFilesExist(out_.c_str()), 1);

    // On failure too, the dialog must be closed, and the box is shown because the export turns its
    // UI flag on.
    EXPECT_EQ(KVR_ADMN_CreateShapeFiles(nullptr, (root_ + "/none.mif").c_str()), 0);
    EXPECT_EQ(WEQ_IsOpen(), 0);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "File Error in SHAPE_CreateShapeFileFromMif");
    KVR_ADMN_Finalize();
    plat::uitest::Reset();
}

// A route of three links: the second is stored from its far end, the third has no shape.
int32_t FakeRouteLinks(LibObject *, double, double, int32_t *count, double *codes, int32_t traffic_rules) {
    // Traffic-rule requests fail, so the 0x100 flag takes the route list's failure path. Otherwise
    // it writes three codes and reports the route complete.
    if (traffic_rules) return 2;
    const double route[] = {13000000000001.0, 13000000000002.0, 13000000000003.0};
    *count = 3;
    std::memcpy(codes, route, sizeof route);
    return 0;
}
// Every node is at 139, 35. Link …02 is stored from 139.4, 35.4 to 139.2, 35.2, and its last point
// is nearer the route's previous end, so the detail takes it reversed.
int32_t FakeNodePosition(LibObject *, double, double *x, double *y) {
    *x = 139.0;
    *y = 35.0;
    return 1;
}
const RouteDetailCalls kFakeRoute = {FakeRouteLinks, FakeNodePosition};

TEST_F(ShapeFiles, RouteDetailCountsJunctionsOnceAndPagesWholeLinks) {
    ShapeCreateParams cs = Params({Write("s.txt", "13000000000001,3\r\n139.0,35.0\r\n139.1,35.1\r\n139.2,35.2\r\n"
                                                  "13000000000002,3\r\n139.4,35.4\r\n139.3,35.3\r\n139.2,35.2\r\n")});
    ASSERT_EQ(SHAPE_CreateShapeFileFromKvrText(&cs), 1);
    ASSERT_EQ(SHAPE_FinishShapeIndex(&cs), 1);
    static LibObject object;
    std::memset(&object, 0, sizeof object);
    std::strcpy(object.szWorkDir, out_.c_str());
    ASSERT_EQ(SHAPE_OpenObjectShape(&object, 1), 1);
    SetRouteDetailCalls(&kFakeRoute);

    // Link …01 gives 3 points, link …02 reversed adds 139.3 and 139.4 after the shared 139.2
    // junction, and …03 has no shape: 3 + 2 = 5.
    EXPECT_EQ(SHAPE_CountCalcRouteDetail(&object, 1.0, 2.0, 0), 5);
    double points[16];
    int32_t count = 4;
    // Capacity 4 holds link …01's 3 points but not all of the next link, so the page stops after
    // whole links and reports more to come.
    ASSERT_EQ(SHAPE_GetCalcRouteDetail(&object, 1.0, 2.0, &count, points, 0, 0), 1);
    ASSERT_EQ(count, 3);
    // Pairs are x, y in turn, so index 4 is the x of the third point, the junction.
    EXPECT_EQ(points[4], 139.2);
    count = 4;
    // The continue flag resumes at link …02 and writes all 3 of its points, junction included:
    // 139.2, 139.3 and 139.4. Index 5 is the last y.
    ASSERT_EQ(SHAPE_GetCalcRouteDetail(&object, 1.0, 2.0, &count, points, 1, 0), 0);
    ASSERT_EQ(count, 3);  // the next page starts with the whole next link, the junction again
    EXPECT_EQ(points[0], 139.2);
    EXPECT_EQ(points[5], 35.4);
    // The route kept between pages is freed once the last page is returned.
    EXPECT_EQ(object.lpRouteDetail, nullptr);

    // All at once with room enough.
    count = 16;
    ASSERT_EQ(SHAPE_GetCalcRouteDetail(&object, 1.0, 2.0, &count, points, 0, 0), 0);
    EXPECT_EQ(count, 5);

    // Continuing without a route, a failing route list, and a link that never fits.
    EXPECT_EQ(SHAPE_GetCalcRouteDetail(&object, 1.0, 2.0, &count, points, 1, 0), 2);
    EXPECT_NE(Log().find("No residential data! ( May be Flag Error )"), std::string::npos);
    count = 16;
    // The fake route list fails for traffic-rule routes; the count then gives 0.
    EXPECT_EQ(SHAPE_GetCalcRouteDetail(&object, 1.0, 2.0, &count, points, 0, 0x100), 2);
    EXPECT_EQ(SHAPE_CountCalcRouteDetail(&object, 1.0, 2.0, 0x100), 0);
    count = 2;
    // Link …01's 3 points never fit in 2, so the call fails, writes nothing and drops the route.
    EXPECT_EQ(SHAPE_GetCalcRouteDetail(&object, 1.0, 2.0, &count, points, 0, 0), 2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(object.lpRouteDetail, nullptr);

    SetRouteDetailCalls(nullptr);
    SHAPE_CloseObjectShape(&object);
}

TEST(ShapeOrient, ReversesOnlyWhenTheLastPointIsStrictlyNearer) {
    struct Case {
        double x, y;
        bool reversed;
    };
    // The last point is (139.3, 35.3). At (139.15, 35.15) both ends are 0.15 off on each axis, a
    // tie, so the points stay. At (0, 0) the first point is the nearer one.
    const std::vector<Case> cases = {{139.0, 35.0, false}, {139.3, 35.3, true}, {139.15, 35.15, false}, {0.0, 0.0, false}};
    for (const Case &c : cases) {
        ShapePoint p[3] = {{139000000, 35000000}, {139100000, 35200000}, {139300000, 35300000}};
        SHAPE_OrientShape(c.x, c.y, 3, p);
        // With 3 points the middle one stays in place either way; only the ends show a reversal.
        EXPECT_EQ(p[0].x == 139300000, c.reversed) << c.x;
        EXPECT_EQ(p[1].x, 139100000);
    }
}

// The MIF/MID sources of the generator are files that MapInfo readers accept.
TEST_F(ShapeFiles, GeneratedMifFilesAreValidForOgr) {
    // Needs the GDAL command-line tool; without it the test is skipped, not failed.
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    netgen::Options options;
    options.points = 200;
    netgen::Network net = netgen::Generate(options);
    netgen::Extras extras = netgen::GenerateExtras(net, options);
    netgen::KvrSourceFiles files;
    ASSERT_TRUE(netgen::WriteKvrSources(net, extras, options, {true, true, netgen::SourceDefect::kNone}, root_, out_,
                                        &files));
    struct Layer {
        const char *file;
        size_t features;
        const char *geometry;
    };
    // Each node must read as a point feature and each link as a line string, with the feature
    // count equal to the generated network's count.
    for (const Layer &layer : {Layer{"nodes.mif", net.nodes.size(), "POINT ("}, Layer{"links.mif", net.links.size(), "LINESTRING ("}}) {
        const std::string out = root_ + "/ogr.txt";
        const std::string command = "ogrinfo -ro -al '" + root_ + "/" + layer.file + "' > '" + out + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << weq::test::ReadAll(out);
        const std::string report = weq::test::ReadAll(out);
        EXPECT_NE(report.find("Feature Count: " + std::to_string(layer.features)), std::string::npos) << report;
        EXPECT_NE(report.find(layer.geometry), std::string::npos) << report;
        // A report free of ERROR means the reader accepted every record of the layer.
        EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace kvr
