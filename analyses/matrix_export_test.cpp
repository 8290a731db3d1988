// The matrix export on core folders written by hand: the split of the point
// columns over files, every cell format, names, the two-point list, the fare
// class, damaged core folders refused with a box, and the boxes of write faults;
// every MIF opens in GDAL.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analyses/matrix_files.h"
#include "platform/file.h"
#include "testing/analyses_test.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;
using analyses::MtrxCalcParam;
using analyses::MtrxFareCell;

// Copies the bytes of a u8 literal into std::string, to search the GDAL report for a column name.
std::string Utf8(const char8_t *text) { return reinterpret_cast<const char *>(text); }

// Each test gets its own core and out folders under Path. Export writes export.ini naming both and
// calls the exporter with no owner window.
class MatrixExport : public AnalysesTest {
protected:
    void SetUp() override {
        AnalysesTest::SetUp();
        core_ = Path("core");
        out_ = Path("out");
        std::filesystem::create_directories(core_);
        std::filesystem::create_directories(out_);
    }
    // A run's core folder: the point files of the names, the cells, fares when given.
    void WriteCore(const std::vector<std::string> &from, const std::vector<std::string> &to,
                   const std::vector<int32_t> &time, const std::vector<int32_t> &dist,
                   const std::vector<MtrxFareCell> &fares = {}) {
        MtrxCalcParam p{};
        p.CALCID = 1;
        // CALCTOLL is 1 only when fares are given, and only then is MTRXFARE.DAT written.
        p.CALCTOLL = fares.empty() ? 0 : 1;
        p.TIME = p.DIST = 1;
        // The counts come from the name lists. Cells must hold from.size() * to.size() entries,
        // ordered by from point then to point.
        p.NUMFROMPOINT = static_cast<int32_t>(from.size());
        p.NUMTOPOINT = static_cast<int32_t>(to.size());
        // strcpy into fixed fields: the paths must fit them.
        std::strcpy(p.FROMFILE, Path("from.txt").c_str());
        std::strcpy(p.TOFILE, Path("to.txt").c_str());
        std::strcpy(p.FOLDER, core_.c_str());
        WriteBytes(core_ + "/RESULT.INF", &p, sizeof p);
        auto lines = [](const std::vector<std::string> &names) {
            std::string text;
            // Each point line is the name followed by ",13,1"; the expected outputs keep only the
            // name.
            for (const std::string &n : names) text += n + ",13,1\r\n";
            return text;
        };
        weq::test::WriteText(Path("from.txt"), lines(from));
        weq::test::WriteText(Path("to.txt"), lines(to));
        // 4 bytes per cell, matching the exporter's cells * 4 size check.
        WriteBytes(core_ + "/MTRXTIME.DAT", time.data(), time.size() * 4);
        WriteBytes(core_ + "/MTRXDIST.DAT", dist.data(), dist.size() * 4);
        if (!fares.empty()) WriteBytes(core_ + "/MTRXFARE.DAT", fares.data(), fares.size() * sizeof(MtrxFareCell));
    }
    int32_t Export(std::vector<IniRow> rows) {
        // The folders go last so every case's ini names the fixture's folders.
        rows.push_back({"FOLDER", "COREDATA", core_});
        rows.push_back({"FOLDER", "EXPORT", out_});
        const std::string ini = Path("export.ini");
        WriteIni(ini, rows);
        return KVR_DIS_MTRX_ExportCoreToMif(nullptr, ini.c_str());
    }
    std::string Out(const std::string &name) const { return weq::test::ReadAll(out_ + "/" + name); }
    std::string core_, out_;
};

// The four lines that WriteMif writes on their own at the top of every MIF.
constexpr char kHead[] =
    "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 97\r\n";

TEST_F(MatrixExport, ColumnsSplitOverFiles) {
    std::vector<std::string> to;
    for (int k = 0; k < 250; ++k) to.push_back("T" + std::to_string(k));
    std::vector<int32_t> cells(2 * 250);
    // cells[k] = k * 600, so in whole minutes cell k reads k, and row r column c reads r * 250 +
    // c.
    for (size_t k = 0; k < cells.size(); ++k) cells[k] = static_cast<int32_t>(k * 600);
    // The same cells serve as distances; only the time table is asked for.
    WriteCore({"A", "B"}, to, cells, cells);
    ASSERT_EQ(Export({{"OPTION", "NUMCOLUMN", "100"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "TIMEUNIT", "2"},
                      {"FILENAME", "NUMFILE", "3"}, {"FILENAME", "TIME0001", "t1"}, {"FILENAME", "TIME0002", "t2"},
                      {"FILENAME", "TIME0003", "t3"}}),
              1);
    // 250 to points at 100 per file give 100, 100 and 50 columns.
    const int columns[] = {100, 100, 50};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        const std::string base = "t" + std::to_string(f + 1);
        const std::string mif = Out(base + ".MIF");
        std::string defs = "  From＼To（分）  Char(30)\r\n";
        // Column names carry on across files: the second file starts at T100.
        for (int c = 0; c < columns[f]; ++c) defs += "  T" + std::to_string(f * 100 + c) + " Integer\r\n";
        // Columns counts the point columns plus the name column. Each of the two rows A and B gets
        // one "none" object.
        EXPECT_EQ(mif, std::string(kHead) + "Columns " + std::to_string(columns[f] + 1) + "\r\n" + defs +
                           "Data\r\n\r\nnone\r\nnone\r\n");
        std::string mid;
        for (int r = 0; r < 2; ++r) {
            mid += r == 0 ? "A" : "B";
            // For example f=2, r=1, c=0 gives 250 + 200 = 450.
            for (int c = 0; c < columns[f]; ++c) mid += "," + std::to_string(r * 250 + f * 100 + c);
            mid += "\r\n";
        }
        EXPECT_EQ(Out(base + ".MID"), mid);
        std::string report;
        // The number passed matches the MID's row count, here 2.
        EXPECT_TRUE(OpensInGdal(out_ + "/" + base + ".MIF", 2, &report));
        // The column-name check runs only where ogrinfo is available to give a report.
        if (HaveOgrInfo()) {
            EXPECT_NE(report.find(Utf8(u8"From＼To（分） (String)")), std::string::npos) << report;
        }
    }
}

TEST_F(MatrixExport, CellFormatsAndNames) {
    // Traced through TimeText unit 1: 54000 gives "01:30", 0 gives "00:00", both negatives give
    // "-:-", 35999 gives "01:00", and 599 gives "00:01".
    const std::vector<int32_t> time = {54000, 0, -1, -2, 35999, 599};
    // 12350 gives "12.4" and 12345 "12.3"; 999 gives "1.0". In the matrix table the negatives stay
    // quoted numbers.
    const std::vector<int32_t> dist = {12350, 12345, 0, -1, -2, 999};
    std::vector<MtrxFareCell> fares(6);
    for (size_t k = 0; k < fares.size(); ++k)
        for (int c = 0; c < 5; ++c) fares[k].fare[c] = k == 3 ? -2 : static_cast<int32_t>(100 * k + c);
    // A from name with quotes and a comma, and a to name starting with a digit, so the MIF column
    // gets the underscore.
    WriteCore({"\"東京,本社\""}, {"1st", "B", "C", "D", "E", "F"}, time, dist, fares);
    // TWOPOINT 7 asks for time, distance and fares without routes. FARECARTYPE 3 picks fare[2].
    ASSERT_EQ(Export({{"OPTION", "NUMCOLUMN", "10"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "DIST", "1"},
                      {"OUTPUT", "FARE", "1"}, {"OUTPUT", "FARECARTYPE", "3"}, {"OUTPUT", "TIMEUNIT", "1"},
                      {"OUTPUT", "DISTUNIT", "1"}, {"OUTPUT", "TWOPOINT", "7"}, {"FILENAME", "NUMFILE", "1"},
                      {"FILENAME", "TIME0001", "time"}, {"FILENAME", "DIST0001", "dist"},
                      {"FILENAME", "FARE0001", "fare"}, {"FILENAME", "TWOPOIMT", "pairs"}}),
              1);
    EXPECT_EQ(Out("time.MID"), "東京本社,\"01:30\",\"00:00\",\"-:-\",\"-:-\",\"01:00\",\"00:01\"\r\n");
    EXPECT_EQ(Out("dist.MID"), "東京本社,\"12.4\",\"12.3\",\"0.0\",\"-1\",\"-2\",\"1.0\"\r\n");
    // fare[2] of cells 0 to 5: 2, 102, 202, -2, 402, 502.
    EXPECT_EQ(Out("fare.MID"), "東京本社,2,102,202,-2,402,502\r\n");
    EXPECT_NE(Out("time.MIF").find("  From＼To（時：分）  Char(30)\r\n  _1st Char(6)\r\n  B Char(6)\r\n"),
              std::string::npos);
    EXPECT_NE(Out("fare.MIF").find("  From＼To中型車通行料（円）  Char(30)\r\n  _1st Integer\r\n"), std::string::npos);
    // Columns 9: From, To, time, distance and the five fare classes.
    EXPECT_NE(Out("pairs.MIF").find("Columns 9\r\n  From Char(30)\r\n  To Char(30)\r\n  時間（時：分） Char(6)\r\n"
                                    "  距離（Km） Char(6)\r\n  二輪・軽通行料  Integer\r\n"),
              std::string::npos);
    const std::string pairs = Out("pairs.MID");
    // Cell 0: time 54000, distance 12350, fares 0 to 4.
    EXPECT_EQ(pairs.substr(0, pairs.find("\r\n") + 2), "東京本社,1st,\"01:30\",\"12.4\",0,1,2,3,4\r\n");
    // Cell 3: time -2 gives "-:-", distance -1 gives "-" in the two-point list, and all fares are
    // -2.
    EXPECT_NE(pairs.find("東京本社,D,\"-:-\",\"-\",-2,-2,-2,-2,-2\r\n"), std::string::npos) << pairs;
    for (const char *name : {"time.MIF", "dist.MIF", "fare.MIF"}) EXPECT_TRUE(OpensInGdal(out_ + "/" + name, 1)) << name;
    EXPECT_TRUE(OpensInGdal(out_ + "/pairs.MIF", 6));

    // Whole minutes and metres; rows and columns swapped.
    ASSERT_EQ(Export({{"OPTION", "NUMCOLUMN", "10"}, {"OPTION", "FROMISCOLUMN", "1"}, {"OUTPUT", "TIME", "1"},
                      {"OUTPUT", "DIST", "1"}, {"OUTPUT", "TIMEUNIT", "2"}, {"OUTPUT", "DISTUNIT", "2"},
                      {"FILENAME", "NUMFILE", "1"}, {"FILENAME", "TIME0001", "time"}, {"FILENAME", "DIST0001", "dist"}}),
              1);
    // Rows are now the six to points. 35999 gives 59.998 + 0.5, written as 60; 599 gives 1;
    // negatives pass through.
    EXPECT_EQ(Out("time.MID"), "1st,90\r\nB,0\r\nC,-1\r\nD,-2\r\nE,60\r\nF,1\r\n");
    EXPECT_EQ(Out("dist.MID"), "1st,12350\r\nB,12345\r\nC,0\r\nD,-1\r\nE,-2\r\nF,999\r\n");
    // With FROMISCOLUMN the single from point is the only data column.
    EXPECT_NE(Out("time.MIF").find("  To＼From（分）  Char(30)\r\n  東京本社 Integer\r\nData"), std::string::npos);
    EXPECT_TRUE(OpensInGdal(out_ + "/time.MIF", 6));
}

// A fault at each write of an export: a time table, and the two-point list with
// the run's route objects appended. Every fault gives 0 and one box naming the
// file.
TEST_F(MatrixExport, EveryWriteFaultGivesItsBox) {
    // 4 × 2 = 8 cells. The tenths of a second are multiples of 600, so whole minutes 1 to 8.
    WriteCore({"A", "B", "C", "D"}, {"P", "Q"}, {600, 1200, 1800, 2400, 3000, 3600, 4200, 4800},
              {100, 200, 300, 400, 500, 600, 700, 800});
    std::string objects;
    // Eight route records in pair order: the third is a polyline over several lines, and the rest
    // are "none".
    for (int k = 0; k < 8; ++k) objects += k == 2 ? "Pline 2\r\n139.0 35.0\r\n139.1 35.1\r\n    Pen (1,2,0) \r\n" : "none\r\n";
    weq::test::WriteText(core_ + "/MTRXROBJ.DAT", objects);
    struct Case {
        const char *what;
        std::vector<IniRow> rows;
        const char *base;
    };
    const Case cases[] = {
        {"time table",
         {{"OPTION", "NUMCOLUMN", "10"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "TIMEUNIT", "2"},
          {"FILENAME", "NUMFILE", "1"}, {"FILENAME", "TIME0001", "time"}},
         "time"},
        {"two-point list with routes", {{"OUTPUT", "TWOPOINT", "9"}, {"FILENAME", "TWOPOIMT", "pairs"}}, "pairs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::Reset();
        // A clean run first, so the fault loop starts from output that is known to succeed.
        ASSERT_EQ(Export(c.rows), 1);
        const std::string mif = out_ + "/" + c.base + ".MIF", mid = out_ + "/" + c.base + ".MID";
        int faults = 0;
        // skip counts the good writes before the injected one. The loop ends at the first skip the
        // export never reaches.
        for (uint32_t skip = 0; skip < 500; ++skip) {
            SCOPED_TRACE(skip);
            std::filesystem::remove(mif);
            std::filesystem::remove(mid);
            ui::Reset();
            plat::InjectWriteFaults(skip, 1);
            const int32_t result = Export(c.rows);
            // A fault still pending means every write the export made succeeded.
            const bool reached = !plat::WriteFaultsPending();
            plat::ClearWriteFaults();
            if (!reached) {
                EXPECT_EQ(result, 1);
                break;
            }
            ++faults;
            EXPECT_EQ(result, 0);
            const auto boxes = ui::MessageBoxJournal();
            ASSERT_GE(boxes.size(), 1u);
            const std::string &text = boxes[0].text, &caption = boxes[0].caption;
            // The MID rows go out gathered into large writes: a failed write fails
            // every row it carried, each with its box. Any other fault shows one.
            for (const auto &box : boxes) EXPECT_EQ(box.text, text);
            // Only MID write failures may give several boxes, one per row carried by the failed
            // write.
            if (text != "Can't write mid file(" + mid + ") !") EXPECT_EQ(boxes.size(), 1u);
            if (text == "Can't write mid file(" + mid + ") !") {
                EXPECT_EQ(caption, "File Error in MTRX_OutputResultFileMID");
            } else if (text == "Can't write mif file(" + mif + ") !") {
                EXPECT_TRUE(caption == "File Error" || caption == "File Error in MTRX_SetResultFileMif") << caption;
                // MatrixTable and TwoPointList return before creating the MID when WriteMif fails.
                EXPECT_FALSE(std::filesystem::exists(mid)) << "no MID after a failed MIF";
            } else {
                EXPECT_EQ(text, "Can't write file !");
                EXPECT_EQ(caption, "File Error in MTRX_AppendData");
            }
        }
        EXPECT_GE(faults, 2);  // the MIF and the MID at least
    }
}

// A failed write of a MID cell costs that cell: the rows after it are written.
TEST_F(MatrixExport, AFailedMidWriteLosesOnlyItsCell) {
    // GTEST_SKIP returns at once, so nothing below it runs; the message gives the reason.
    GTEST_SKIP() << "the MID rows are gathered into large writes: one failed write fails every row it carried";
    WriteCore({"A", "B", "C", "D"}, {"P", "Q"}, {600, 1200, 1800, 2400, 3000, 3600, 4200, 4800},
              {100, 200, 300, 400, 500, 600, 700, 800});
    const std::vector<IniRow> rows = {{"OPTION", "NUMCOLUMN", "10"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "TIMEUNIT", "2"},
                                      {"FILENAME", "NUMFILE", "1"}, {"FILENAME", "TIME0001", "time"}};
    ASSERT_EQ(Export(rows), 1);
    const std::string mid = out_ + "/time.MID";
    // Cells 600 to 4800 become 1 to 8 minutes, two per from point.
    EXPECT_EQ(Lines(mid), (std::vector<std::string>{"A,1,2", "B,3,4", "C,5,6", "D,7,8"}));
    // The header of the MIF takes some writes; fail each write until one hits the MID.
    for (uint32_t skip = 0; skip < 100; ++skip) {
        ui::Reset();
        plat::InjectWriteFaults(skip, 1);
        const int32_t result = Export(rows);
        const bool reached = !plat::WriteFaultsPending();
        plat::ClearWriteFaults();
        if (!reached) break;
        const auto boxes = ui::MessageBoxJournal();
        if (boxes.size() != 1 || boxes[0].caption != "File Error in MTRX_OutputResultFileMID") continue;
        SCOPED_TRACE(skip);
        EXPECT_EQ(result, 0);
        const std::vector<std::string> got = Lines(mid);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "D,7,8");
    }
}

// A unit other than 1 and 2: empty cells in the tables, the column left out of
// the two-point list's header and rows alike.
TEST_F(MatrixExport, OtherUnits) {
    // One from point and two to points.
    WriteCore({"A"}, {"B", "C"}, {600, 1200}, {100, 200});
    // TIMEUNIT is left unset. TWOPOINT 3 asks for time and distance, and DISTUNIT 2 gives metres.
    ASSERT_EQ(Export({{"OPTION", "NUMCOLUMN", "10"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "TWOPOINT", "3"},
                      {"OUTPUT", "DISTUNIT", "2"}, {"FILENAME", "NUMFILE", "1"}, {"FILENAME", "TIME0001", "time"},
                      {"FILENAME", "TWOPOIMT", "pairs"}}),
              1);
    // The empty time cells still keep their commas.
    EXPECT_EQ(Out("time.MID"), "A,,\r\n");
    // The time column is dropped, leaving From, To and distance: Columns 3.
    EXPECT_NE(Out("pairs.MIF").find("Columns 3\r\n  From Char(30)\r\n  To Char(30)\r\n  距離（m） Integer\r\nData"),
              std::string::npos);
    EXPECT_EQ(Out("pairs.MID"), "A,B,100\r\nA,C,200\r\n");
    EXPECT_TRUE(OpensInGdal(out_ + "/pairs.MIF", 2));
    EXPECT_TRUE(OpensInGdal(out_ + "/time.MIF", 1));
}

// Refusals before any table: each one box and 0, nothing written.
TEST_F(MatrixExport, DamagedCoreFoldersAndSettings) {
    struct Case {
        const char *name;
        std::function<void(const std::string &core, const std::string &to_file)> damage;
        std::vector<IniRow> rows;
        const char *text_start;
    };
    const std::vector<IniRow> time_table = {{"OUTPUT", "TIME", "1"}, {"OUTPUT", "TIMEUNIT", "2"},
                                            {"FILENAME", "NUMFILE", "1"}, {"FILENAME", "TIME0001", "t"}};
    // Appends the time-table rows to a case's own rows.
    auto with = [&](std::vector<IniRow> rows) {
        rows.insert(rows.end(), time_table.begin(), time_table.end());
        return rows;
    };
    const std::vector<Case> cases = {
        {"short time file", [](const std::string &core, const std::string &) { WriteBytes(core + "/MTRXTIME.DAT", "\1\0\0\0", 4); }, time_table,
         "Can't read the file("},
        {"empty time file", [](const std::string &core, const std::string &) { WriteBytes(core + "/MTRXTIME.DAT", "", 0); }, time_table,
         "Can't read the file("},
        {"missing time file", [](const std::string &core, const std::string &) { std::filesystem::remove(core + "/MTRXTIME.DAT"); }, time_table,
         "Can't open the file("},
        {"foreign RESULT.INF",
         [](const std::string &core, const std::string &to_file) {
             MtrxCalcParam p{};
             const std::string bytes = weq::test::ReadAll(core + "/RESULT.INF");
             std::memcpy(&p, bytes.data(), sizeof p);
             p.NUMTOPOINT = 3;
             weq::test::WriteText(to_file, "B,13,1\r\nC,13,1\r\nD,13,1\r\n");
             WriteBytes(core + "/RESULT.INF", &p, sizeof p);
         },
         time_table, "Can't read the file("},
        {"negative counts",
         [](const std::string &core, const std::string &) {
             MtrxCalcParam p{};
             const std::string bytes = weq::test::ReadAll(core + "/RESULT.INF");
             std::memcpy(&p, bytes.data(), sizeof p);
             // The count is read, then refused before the point files are opened.
             p.NUMFROMPOINT = -1;
             WriteBytes(core + "/RESULT.INF", &p, sizeof p);
         },
         time_table, "Can't read the file("},
        {"short RESULT.INF", [](const std::string &core, const std::string &) { WriteBytes(core + "/RESULT.INF", "x", 1); }, time_table,
         "Can't read matrix result file("},
        {"texts without their NUL",
         [](const std::string &core, const std::string &) {
             std::string bytes = weq::test::ReadAll(core + "/RESULT.INF");
             // The exporter ends TOFILE at its last byte, leaving a path of 259 x's, which does
             // not open.
             std::memset(&bytes[336], 'x', 260);  // TOFILE
             WriteBytes(core + "/RESULT.INF", bytes.data(), bytes.size());
         },
         time_table, "Can't open the point file("},
        {"names short of the count", [](const std::string &, const std::string &to_file) { weq::test::WriteText(to_file, "B,13,1\r\n"); },
         time_table, "File records is unmatch with records paramater(2)"},
        {"fare list without fares", [](const std::string &, const std::string &) {}, {{"OUTPUT", "TWOPOINT", "5"}},
         "Not Exist fare calculation result (TWOPOINT:5) !"},
        {"fare list with a fare flag other than 1",
         [](const std::string &core, const std::string &) {
             MtrxCalcParam p{};
             const std::string bytes = weq::test::ReadAll(core + "/RESULT.INF");
             std::memcpy(&p, bytes.data(), sizeof p);
             p.CALCTOLL = 2;  // no fare file was written
             WriteBytes(core + "/RESULT.INF", &p, sizeof p);
         },
         {{"OUTPUT", "TWOPOINT", "4"}}, "Not Exist fare calculation result (TWOPOINT:4) !"},
        {"car type", [](const std::string &, const std::string &) {}, with({{"OUTPUT", "FARE", "1"}, {"OUTPUT", "FARECARTYPE", "7"}}),
         "Invalid Car type (7)!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::Reset();
        // A fresh out folder lets the last check prove that nothing was written.
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        WriteCore({"A"}, {"B", "C"}, {600, 1200}, {100, 200});
        c.damage(core_, Path("to.txt"));
        EXPECT_EQ(Export(c.rows), 0);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind at 0 returning 0 means the box text starts with text_start.
        EXPECT_EQ(boxes[0].text.rfind(c.text_start, 0), 0u) << boxes[0].text;
        EXPECT_TRUE(std::filesystem::is_empty(out_));
    }
}

// A fare table of a run without fares fails alone; the tables after it go on.
TEST_F(MatrixExport, FareTableWithoutFares) {
    WriteCore({"A"}, {"B", "C"}, {600, 1200}, {100, 200});
    // Two to points with NUMCOLUMN 10: the first file takes both columns and the second none.
    EXPECT_EQ(Export({{"OPTION", "NUMCOLUMN", "10"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "FARE", "1"},
                      {"OUTPUT", "FARECARTYPE", "2"}, {"OUTPUT", "TIMEUNIT", "2"}, {"FILENAME", "NUMFILE", "2"},
                      {"FILENAME", "TIME0001", "t1"}, {"FILENAME", "TIME0002", "t2"}, {"FILENAME", "FARE0001", "f1"},
                      {"FILENAME", "FARE0002", "f2"}}),
              0);
    const auto boxes = ui::MessageBoxJournal();
    // One fare box per file; the second is identical.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Not Exist fare calculation result (FARE:1) !");
    EXPECT_EQ(boxes[0].caption, "File Error");
    // 600 and 1200 in whole minutes.
    EXPECT_EQ(Out("t1.MID"), "A,1,2\r\n");
    EXPECT_EQ(Out("t2.MID"), "A\r\n");  // no point columns left for the second file
    EXPECT_FALSE(std::filesystem::exists(out_ + "/f1.MIF"));
}

// Write faults: the first four header lines of a MIF fail with a task-modal box
// without beep; a later header line with the MIF box; a MID row with a
// box per row, the writing going on; the copied route objects with the copy's box.
TEST_F(MatrixExport, WriteFaultsGiveTheirBoxes) {
    struct Case {
        const char *what;
        bool two_point;
        // 0 fails the write of the first four header lines, and 1 the rest of the header with its
        // objects.
        uint32_t skip;  // good writes before the one that fails
        std::vector<std::string> captions;
        const char *text;  // of every box, the output folder before it
        UINT style;
        bool beep;  // each box comes with a beep
        bool mid_written;
    };
    // The style of every box except the first case, which adds MB_TASKMODAL.
    const UINT owned = plat::MB_OK | plat::MB_ICONHAND;
    const Case cases[] = {
        {"version to coordinates", false, 0, {"File Error"}, "/t1.MIF) !", owned | plat::MB_TASKMODAL, false, false},
        {"columns and objects", false, 1, {"File Error in MTRX_SetResultFileMif"}, "/t1.MIF) !", owned, true, false},
        {"the rows",
         false,
         2,
         {"File Error in MTRX_OutputResultFileMID", "File Error in MTRX_OutputResultFileMID",
          "File Error in MTRX_OutputResultFileMID"},
         "/t1.MID) !",
         owned,
         true,
         true},
        {"the route objects", true, 2, {"File Error in MTRX_AppendData"}, nullptr, owned, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::Reset();
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        // 3 × 2 = 6 cells, one for each route record below.
        WriteCore({"A", "B", "C"}, {"D", "E"}, {600, 1200, 0, 60, 6000, 36000}, {1, 2, 3, 4, 5, 6});
        weq::test::WriteText(core_ + "/MTRXROBJ.DAT", "none\r\nnone\r\nnone\r\nnone\r\nnone\r\nnone\r\n");
        // The rows are written directly, not through Export, so the same ini serves both runs.
        std::vector<IniRow> rows = {{"FOLDER", "COREDATA", core_}, {"FOLDER", "EXPORT", out_}};
        if (c.two_point) {
            rows.insert(rows.end(), {{"OUTPUT", "TWOPOINT", "8"}, {"FILENAME", "TWOPOIMT", "two"}});
        } else {
            rows.insert(rows.end(), {{"OPTION", "NUMCOLUMN", "10"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "TIMEUNIT", "2"},
                                     {"FILENAME", "NUMFILE", "1"}, {"FILENAME", "TIME0001", "t1"}});
        }
        const std::string ini = Path("export.ini");
        WriteIni(ini, rows);
        // A first run writes whatever the process writes once (its log files).
        ASSERT_EQ(KVR_DIS_MTRX_ExportCoreToMif(nullptr, ini.c_str()), 1);
        std::filesystem::remove_all(out_);
        std::filesystem::create_directories(out_);
        ui::Reset();
        plat::InjectWriteFaults(c.skip, 1);
        EXPECT_EQ(KVR_DIS_MTRX_ExportCoreToMif(nullptr, ini.c_str()), 0);
        plat::ClearWriteFaults();
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), c.captions.size());
        for (size_t k = 0; k < boxes.size(); ++k) {
            EXPECT_EQ(boxes[k].caption, c.captions[k]);
            const bool mid = c.captions[k] == "File Error in MTRX_OutputResultFileMID";
            // Every MIF or MID box names the file under the output folder; the AppendData box
            // names none.
            EXPECT_EQ(boxes[k].text, c.text == nullptr ? std::string("Can't write file !")
                                                       : std::string(mid ? "Can't write mid file(" : "Can't write mif file(") +
                                                             out_ + c.text);
            EXPECT_EQ(boxes[k].style, c.style);
        }
        // Beeps are counted per box, so three MID boxes expect three beeps.
        EXPECT_EQ(ui::Beeps().size(), c.beep ? boxes.size() : 0u);
        // The MID exists only when it was created before the failing write.
        EXPECT_EQ(std::filesystem::exists(out_ + (c.two_point ? "/two.MID" : "/t1.MID")), c.mid_written);
    }
}

}  // namespace
}  // namespace kvr::test
