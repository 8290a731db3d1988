// MIF/MID point tables and result headers: the readers on CR LF fixtures (cases
// that once paired MID rows with the wrong points or ended a table early), the
// header writers byte for byte, and both directions through GDAL.
#include "hostapi/mif_points.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "testing/gdal_checks.h"
#include "testing/temp_folders.h"

namespace kvr::host {
namespace {

using test::CommandOutput;
using weq::test::ReadAll;
using weq::test::WriteText;

// Runs a shell check that both ogr2ogr and ogrinfo are on the PATH; the status is zero only when
// both lookups succeed, so the two GDAL tests skip instead of failing when either tool is absent.
bool HaveGdal() { return std::system("command -v ogr2ogr >/dev/null 2>&1 && command -v ogrinfo >/dev/null 2>&1") == 0; }

// Lines joined with CR LF, as the suite's files are.
std::string CrLf(const std::vector<std::string> &lines) {
    // Every line gets its own CR LF, the last one included, so {"Data", ""} ends "Data\r\n\r\n"
    // and a body appended after it starts on a fresh line.
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    return text;
}

// A three-column header whose Data line is followed by one empty line; the fixtures append object
// lines to it, and the MID rows later in the file follow its column order name, pref, id.
const std::string kHeader = CrLf({"Version 300", "Charset \"WindowsJapanese\"", "Delimiter \",\"",
                                  "CoordSys Earth Projection 1, 97", "Columns 3", "  name Char(10)",
                                  "  pref Char(2)", "  id Integer", "Data", ""});

// Fixture that writes a text file into the temporary folder and opens it read-only, keeping each
// handle so TearDown closes them all before the base teardown runs.
class MifPointsTest : public weq::test::TempFolderTest {
protected:
    HANDLE Open(const std::string &text, const std::string &name = "in.mif") {
        WriteText(Path(name), text);
        HANDLE h = plat::CreateFile(Path(name).c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ,
                                    plat::OPEN_EXISTING, 0);
        EXPECT_NE(h, plat::INVALID_HANDLE_VALUE);
        handles_.push_back(h);
        return h;
    }
    void TearDown() override {
        for (HANDLE h : handles_) plat::CloseHandle(h);
        TempFolderTest::TearDown();
    }
    std::vector<HANDLE> handles_;
};

// One object as MIF_ReadNextPoint returned it: its coordinates and the colour the call left in the
// caller's variable.
struct Read {
    double x, y;
    int32_t colour;  // after the call; the caller starts each call with -1
};

// Every object the reader finds, with colour pointer (colour reset to -1 before
// each call) or without (colour reported as -1).
std::vector<Read> ReadAllPoints(HANDLE h, bool with_colour) {
    std::vector<Read> out;
    // The guard stops the walk after 100 calls, so a reader that never reports the end fails the
    // size check instead of looping forever.
    for (int guard = 0; guard < 100; ++guard) {
        // xy starts at 9, 9 so the checks below prove that a call returning anything but 1 sets
        // both coordinates to zero.
        double xy[2] = {9, 9};
        int32_t colour = -1;
        if (MIF_ReadNextPoint(h, xy, with_colour ? &colour : nullptr) != 1) {
            EXPECT_EQ(xy[0], 0.0);
            EXPECT_EQ(xy[1], 0.0);
            break;
        }
        // Without a colour pointer the pushed colour is the -1 set above, whatever the file holds.
        out.push_back({xy[0], xy[1], colour});
    }
    return out;
}

TEST_F(MifPointsTest, ReadNextPointFindsEveryObjectWithItsColour) {
    // The Symbol line built from this keeps its colour 3 ahead of the long run; the next point's
    // colour 4 comes out right only if the reader consumes that line whole instead of treating its
    // tail as further lines.
    const std::string long_text(5000, 'x');
    // Each case is a body appended to kHeader plus the objects expected from it in order: the
    // colour is the second number in the Symbol parentheses (16711680 from "(35,16711680,12)"), a
    // none object reads as 0, 0 with colour -1, keywords match in any letter case, a comma between
    // blanks counts as one separator while "1,,2" leaves y empty and so 0, and Pline or Region
    // objects yield nothing, together with their coordinate, Pen and Brush lines.
    struct Case {
        const char *name;
        std::string body;
        std::vector<Read> expected;  // with the colour pointer
    } cases[] = {
        {"points and none in any case",
         CrLf({"Point 139.5 35.25", "    Symbol (35,16711680,12)", "NONE", "point 140 36", "  symbol (34,255,9)",
               "None"}),
         {{139.5, 35.25, 16711680}, {0, 0, -1}, {140, 36, 255}, {0, 0, -1}}},
        {"a run of blanks or TABs separates once",
         CrLf({"Point  139.5   35.5", "Point\t140.25\t\t36.75", "Point 141.5, 42.5", "Point 1,,2"}),
         {{139.5, 35.5, -1}, {140.25, 36.75, -1}, {141.5, 42.5, -1}, {1, 0, -1}}},
        {"a point without Symbol leaves the next object alone",
         CrLf({"Point 1 2", "Point 3 4", "Symbol (35,65280,12)", "none", "Point 5 6"}),
         {{1, 2, -1}, {3, 4, 65280}, {0, 0, -1}, {5, 6, -1}}},
        {"other objects and their clauses are skipped",
         CrLf({"Pline 2", "1 2", "3 4", "    Pen (1,2,0)", "Region  1", "  3", "0 0", "1 0", "0 1",
               "    Brush (2,16777215,16777215)", "Point 7 8", "    Symbol (35,1,12)"}),
         {{7, 8, 1}}},
        {"a line longer than any buffer is read whole",
         CrLf({"Point 1 2", "    Symbol (35,3," + long_text + ")", "Point 3 4", "Symbol (35,4,12)"}),
         {{1, 2, 3}, {3, 4, 4}}},
        {"the last object without a line end", "Point 1 2\r\nPoint 3 4", {{1, 2, -1}, {3, 4, -1}}},
        {"a header alone has no object", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites in.mif and opens a new handle, so the reader starts at the head of
        // that case's text.
        const std::vector<Read> got = ReadAllPoints(Open(kHeader + c.body), true);
        // ASSERT rather than EXPECT, so the indexed loop never runs past either vector.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.expected[i].x) << i;
            EXPECT_EQ(got[i].y, c.expected[i].y) << i;
            EXPECT_EQ(got[i].colour, c.expected[i].colour) << i;
        }
        // Without a colour pointer every Symbol line is skipped as a non-object.
        const std::vector<Read> plain = ReadAllPoints(Open(kHeader + c.body, "plain.mif"), false);
        // The object count and the x values must equal the colour run's, because the
        // colour-bearing lines count as no object.
        ASSERT_EQ(plain.size(), c.expected.size());
        for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].x, c.expected[i].x) << i;
    }
}

TEST_F(MifPointsTest, ReadNthObjectRewindsAndTakesOnlySymbolClauses) {
    const std::string body =
        CrLf({"Point 1 2", "    Symbol (35,16711680,12)", "none", "Point 3 4", "Point 5 6", "Pline 2", "0 0", "1 1",
              "Point 7 8"});
    // One handle serves every case, so the cases also show that each call finds its object
    // wherever the previous call left the file.
    HANDLE h = Open(kHeader + body);
    // n counts Point and none lines from 0, and the Pline with its two coordinate lines is not
    // counted, so n = 4 is "Point 7 8" and n = 5 is past the end; clause gets the line after the
    // object only when that line is a Symbol clause.
    struct Case {
        int32_t n;
        int32_t result;
        const char *object, *clause;
    } cases[] = {
        {3, 1, "Point 5 6", ""},  // asked before the earlier ones: the file is rewound
        {0, 1, "Point 1 2", "    Symbol (35,16711680,12)"},
        {1, 1, "none", ""},
        {2, 1, "Point 3 4", ""},  // followed by another point, not a clause
        {4, 1, "Point 7 8", ""},  // the last object
        {5, 0, "", ""},
        {-1, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        // Both buffers start full of 'z', so the empty expectations prove that the call writes
        // empty strings on failure, and into clause when no Symbol line follows.
        char object[kMifLineSize], clause[kMifLineSize];
        std::memset(object, 'z', sizeof object);
        std::memset(clause, 'z', sizeof clause);
        EXPECT_EQ(MIF_ReadNthObject(h, c.n, object, 0, clause), c.result);
        EXPECT_STREQ(object, c.object);
        EXPECT_STREQ(clause, c.clause);
    }
    // Long lines are cut to 510 bytes, never in a double-byte character.
    const std::string wide = "Point 1 2 " + std::string(499, 'a') + "\x82\xa0\x82\xa0";
    // Traced: "Point 1 2 " is 10 bytes and the 'a' run is 499, so the first double-byte character
    // takes byte offsets 509 and 510 counting from 0; a 510-byte cut would split it, so the object
    // keeps 509 bytes, while the all-ASCII Symbol line is cut at exactly 510.
    HANDLE w = Open(CrLf({wide, "Symbol (35," + std::string(3000, '9') + ",1)"}), "wide.mif");
    char object[kMifLineSize], clause[kMifLineSize];
    ASSERT_EQ(MIF_ReadNthObject(w, 0, object, 0, clause), 1);
    EXPECT_EQ(std::string(object), wide.substr(0, 509));
    EXPECT_EQ(std::strlen(clause), 510u);
}

TEST_F(MifPointsTest, MidHelpersCutFieldsAndNodeCodes) {
    // Three records: quoted fields split by commas, a record that mixes ';' and TAB with a
    // twelve-digit id, and a last record of 3004 bytes with no line end.
    HANDLE h = Open("\"A\",\"13\",5\r\n\"B\";14\t123456789012\r\n" + std::string(3000, 'q') + ",1,2");
    std::string row;
    ASSERT_TRUE(ReadWholeRecord(h, &row));
    // Quotes are stripped from field values, and a field index past the record gives an empty
    // string.
    EXPECT_EQ(MidField(row, 0), "A");
    EXPECT_EQ(MidField(row, 3), "");
    // MidNodeCode combines the prefecture field and the id field as pref * 1e12 + id, so "13" and
    // 5 give 13000000000005.
    EXPECT_EQ(MidNodeCode(row, 1, 2), 13e12 + 5);
    ASSERT_TRUE(ReadWholeRecord(h, &row));
    // ';' and TAB separate fields too, and a twelve-digit id still adds exactly: 14e12 +
    // 123456789012 = 14123456789012, well under 2^53.
    EXPECT_EQ(MidNodeCode(row, 1, 2), 14e12 + 123456789012.0);
    ASSERT_TRUE(ReadWholeRecord(h, &row));
    // The record is kept whole past any fixed buffer: 3000 bytes of 'q' plus ",1,2".
    EXPECT_EQ(row.size(), 3004u);
    EXPECT_EQ(MidNodeCode(row, 1, 2), 1e12 + 2);
    // After the last record the reader reports false.
    EXPECT_FALSE(ReadWholeRecord(h, &row));
}

TEST_F(MifPointsTest, CopyHeaderAddColumns) {
    // The Database column line is copied as a column, and the upper-case DATA line still ends the
    // header; the blank and Point lines after DATA are not copied.
    const std::string three = CrLf({"Version 300", "Charset \"WindowsJapanese\"", "Delimiter \",\"",
                                    "CoordSys Earth Projection 1, 97", "Columns 3", "Database Char(10)",
                                    "  pref Char(2)", "  id Integer", "DATA", "", "Point 1 2"});
    WriteText(Path("three.mif"), three);
    const std::string prefix = CrLf({"Version 300", "Charset \"WindowsJapanese\"", "Delimiter \",\"",
                                     "CoordSys Earth Projection 1, 97"});
    // Expected output: the Columns count raised by k (3 + 2 = 5), the column lines copied, then a
    // blank, the caller's definitions verbatim, a blank with CR LF, and a Data line in this
    // spelling; with k = 0 and no definitions that middle part leaves only "  \r\n".
    struct Case {
        const char *name;
        int32_t k;
        const char *definitions;
        int32_t result;
        std::string expected;
    } cases[] = {
        {"3 + 2 columns", 2, "総件数 Integer\r\n総荷量 Float\r\n", 1,
         prefix + "Columns 5\r\nDatabase Char(10)\r\n  pref Char(2)\r\n  id Integer\r\n"
                  " 総件数 Integer\r\n総荷量 Float\r\n \r\nData\r\n"},
        {"no new column", 0, "", 1,
         prefix + "Columns 3\r\nDatabase Char(10)\r\n  pref Char(2)\r\n  id Integer\r\n  \r\nData\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same destination, so each expectation sees only that case's
        // output.
        EXPECT_EQ(MIF_CopyHeaderAddColumns(Path("three.mif").c_str(), Path("new.mif").c_str(), c.k, c.definitions),
                  c.result);
        EXPECT_EQ(ReadAll(Path("new.mif")), c.expected);
    }
    // Without a Data line: 0, and what was written stays.
    WriteText(Path("cut.mif"), CrLf({"Version 300", "Columns 1", "  a Integer", "Datum"}));
    // "Datum" is not a Data line, so the header runs out: the result is 0, but the copied lines
    // with the count already raised to 2 stay in the file, and the new definition is not there.
    EXPECT_EQ(MIF_CopyHeaderAddColumns(Path("cut.mif").c_str(), Path("new.mif").c_str(), 1, "b Integer\r\n"), 0);
    EXPECT_EQ(ReadAll(Path("new.mif")), CrLf({"Version 300", "Columns 2", "  a Integer", "Datum"}));
    // A long line is copied whole.
    const std::string long_column = "  " + std::string(3000, 'c') + " Integer";
    WriteText(Path("long.mif"), CrLf({"Columns 1", long_column, "Data"}));
    // k is 0 again, so the blank-plus-empty-definitions line "  " appears before Data.
    EXPECT_EQ(MIF_CopyHeaderAddColumns(Path("long.mif").c_str(), Path("new.mif").c_str(), 0, ""), 1);
    EXPECT_EQ(ReadAll(Path("new.mif")), CrLf({"Columns 1", long_column, "  ", "Data"}));
    // Files that cannot be had.
    EXPECT_EQ(MIF_CopyHeaderAddColumns(Path("missing.mif").c_str(), Path("new2.mif").c_str(), 0, ""), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("new2.mif")));
    // A destination inside a folder that does not exist also gives 0.
    EXPECT_EQ(MIF_CopyHeaderAddColumns(Path("three.mif").c_str(), Path("no/such/new.mif").c_str(), 0, ""), 0);
}

TEST_F(MifPointsTest, ColumnDefinitionsAndTypes) {
    // Eight columns with varied case and spacing, one of them framed on both sides by a two-byte
    // sequence, and one definition line of 707 bytes.
    WriteText(Path("cols.mif"),
              CrLf({"Version 300", "Columns 8", "Data_ok Float", "  b float", "  c Char(4)", "  d char(2)",
                    "  e FLOAT", "  f Decimal(8,2)", "\x81\x40 g Integer \x81\x40", "  " + std::string(700, 'h') +
                    " Float", "Data", "Point 1 2"}));
    const std::string mif = Path("cols.mif");
    // Definitions come back with their leading blanks and the framing bytes removed, and the
    // column named Data_ok is read as a column; type is 1 for "Float" or "float", 2 for "Char" in
    // either case, and 0 otherwise, "FLOAT", Decimal and Integer included; n = 8 lies past the
    // eight columns and n = -1 before them, and both give 0 with an empty definition.
    struct Case {
        int32_t n;
        int32_t type;
        std::string definition;  // empty: not there
    } cases[] = {
        {0, 1, "Data_ok Float"}, {1, 1, "b float"}, {2, 2, "c Char(4)"},    {3, 2, "d char(2)"},
        {4, 0, "e FLOAT"},       {5, 0, "f Decimal(8,2)"}, {6, 0, "g Integer"},
        {7, 0, std::string(510, 'h')},  // cut at 510 bytes: the type is past the cut
        {8, 0, ""},              {-1, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        char definition[kMifLineSize];
        EXPECT_EQ(MIF_GetColumnDefinition(mif.c_str(), c.n, definition), c.definition.empty() ? 0 : 1);
        EXPECT_EQ(std::string(definition), c.definition);
        EXPECT_EQ(MIF_GetColumnType(mif.c_str(), c.n), c.type);
    }
    char definition[kMifLineSize];
    // A file that cannot be opened gives 0 from both calls.
    EXPECT_EQ(MIF_GetColumnDefinition(Path("missing.mif").c_str(), 0, definition), 0);
    EXPECT_EQ(MIF_GetColumnType(Path("missing.mif").c_str(), 0), 0);
}

TEST(MifRampColor, SinglePrecisionRamp) {
    // As the five-step cases show, i runs from 1 to n through red, yellow, green, cyan and blue;
    // an n of 0 or 1 gives red, an i past n gives blue, and the 2-of-4 case pins the rounding of
    // the single-precision steps.
    struct Case {
        int32_t i, n, colour;
    } cases[] = {
        {1, 1, 0xFF0000}, {1, 0, 0xFF0000}, {2, 3, 0x00FF00}, {3, 3, 0x0000FF}, {1, 3, 0xFF0000},
        {2, 4, 0xAAFF00},  // double precision would give 0xABFF00
        {3, 4, 0x00FFAA}, {9, 4, 0x0000FF},  {1, 5, 0xFF0000}, {2, 5, 0xFFFF00}, {3, 5, 0x00FF00},
        {4, 5, 0x00FFFF}, {5, 5, 0x0000FF},
    };
    for (const Case &c : cases) EXPECT_EQ(MIF_GetRampColor(c.i, c.n), c.colour) << c.i << "/" << c.n;
}

TEST_F(MifPointsTest, OptPointHeaderBytes) {
    // The caller's Charset line goes between Version and the fixed Delimiter, and its CoordSys
    // line right after that; the five fixed columns follow, and the header ends with an empty
    // line, Data and one more empty line.
    ASSERT_EQ(MIF_WriteOptPointHeader(Path("opt.mif").c_str(), "Charset \"WindowsJapanese\"",
                                      "CoordSys Earth Projection 1, 97"),
              1);
    EXPECT_EQ(ReadAll(Path("opt.mif")),
              "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 97\r\n"
              "Columns 5\r\n都道府県コード Char(2)\r\n道路点ＩＤ Integer\r\n総件数 Integer\r\n"
              "総荷量 float\r\nトンキロ float\r\n\r\nData\r\n\r\n");
    // A path inside a folder that does not exist gives 0.
    EXPECT_EQ(MIF_WriteOptPointHeader(Path("no/such/opt.mif").c_str(), "a", "b"), 0);
}

// Points that GDAL writes from a CSV read back with their coordinates and colours
// (GDAL here ends lines with LF alone; a Windows host's files end in CR LF, which
// is what the readers take).
TEST_F(MifPointsTest, ReadsWhatGdalWrites) {
    if (!HaveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
    // Each point's name, pref and id go to its MID row, and its coordinates and colour to its MIF
    // object; colour_hex and colour give the same colour in two notations.
    struct Point {
        const char *name;
        int pref, id;
        double lon, lat;
        const char *colour_hex;
        int32_t colour;
    } points[] = {
        {"A", 13, 5, 139.5, 35.25, "FF0000", 0xFF0000},
        {"B", 14, 123456, 140.123456, 36.5, "00FF00", 0x00FF00},
        {"C", 1, 7, 141.000001, 43.062, "0000FF", 0x0000FF},
    };
    // The sty column holds an OGR style string for each row, with its inner quotes doubled as CSV
    // requires.
    std::string csv = "name,pref,id,sty,lon,lat\r\n";
    for (const Point &p : points) {
        char row[256];
        // Six decimals hold every coordinate above exactly, so the values read back can be
        // compared within 1e-9.
        std::snprintf(row, sizeof row, "%s,%d,%d,\"SYMBOL(c:#%s,s:12pt,id:\"\"mapinfo-sym-35\"\")\",%.6f,%.6f\r\n",
                      p.name, p.pref, p.id, p.colour_hex, p.lon, p.lat);
        csv += row;
    }
    WriteText(Path("p.csv"), csv);
    // The command runs in the test folder, so gdal.mif and gdal.mid land there; FORMAT=MIF asks
    // for the text MIF/MID pair, the two open options name the coordinate columns, and the SQL
    // puts pref first and id second, as MidNodeCode reads them below; it also turns sty into the
    // feature style, so each point gets a Symbol clause, and stderr is merged so the output
    // explains a failure.
    const std::string command = "cd '" + root_ + "' && ogr2ogr -f 'MapInfo File' -dsco FORMAT=MIF gdal.mif p.csv "
                                "-oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat "
                                "-sql 'SELECT pref, id, name, sty AS OGR_STYLE FROM p' 2>&1";
    const std::string said = CommandOutput(command);
    ASSERT_TRUE(std::filesystem::exists(Path("gdal.mif"))) << said;
    std::string mif = ReadAll(Path("gdal.mif")), mid = ReadAll(Path("gdal.mid"));
    // Every LF becomes CR LF in both texts, giving the line ends the readers take.
    for (std::string *text : {&mif, &mid}) {
        std::string crlf;
        for (char c : *text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        *text = crlf;
    }
    WriteText(Path("gdal.mid"), mid);
    HANDLE h = Open(mif, "gdal.mif");
    HANDLE rows = Open(mid, "gdal.mid");
    // pref, the first column, comes from a CSV text field and is declared Char, so its type is 2.
    EXPECT_EQ(MIF_GetColumnType(Path("gdal.mif").c_str(), 0), 2);
    for (const Point &p : points) {
        SCOPED_TRACE(p.name);
        double xy[2];
        // colour starts at 0 rather than -1, so a reader that skipped the Symbol clause fails the
        // check for each point.
        int32_t colour = 0;
        ASSERT_EQ(MIF_ReadNextPoint(h, xy, &colour), 1);
        EXPECT_NEAR(xy[0], p.lon, 1e-9);
        EXPECT_NEAR(xy[1], p.lat, 1e-9);
        EXPECT_EQ(colour, p.colour);
        std::string row;
        ASSERT_TRUE(ReadWholeRecord(rows, &row));
        // The MID row's fields 0 and 1, pref and id, rebuild the node code; 14 and 123456 give
        // 14000000123456.
        EXPECT_EQ(MidNodeCode(row, 0, 1), p.pref * 1e12 + p.id);
    }
    double xy[2];
    // Once all three points are read, the next call reports the end, and a null colour pointer is
    // accepted.
    EXPECT_EQ(MIF_ReadNextPoint(h, xy, nullptr), 0);
}

// Both header writers, with point, none and Region objects appended, open in
// GDAL with the declared fields and one feature per MID row.
TEST_F(MifPointsTest, GdalOpensTheWrittenHeaders) {
    if (!HaveGdal()) GTEST_SKIP() << "gdal-bin is not installed";
    // Three objects: a point with its Symbol clause, a none object, and a closed four-vertex
    // Region with Pen and Brush, so each header is followed by as many objects as its MID file has
    // rows.
    const std::string objects = CrLf({"Point 139.500000 35.250000", "    Symbol (35,16711680,12)", "none",
                                      "Region  1", "  4", "139.000000 35.000000", "139.100000 35.000000",
                                      "139.100000 35.100000", "139.000000 35.000000", "    Pen (1,2,0)",
                                      "    Brush (2,16777215,16777215)"});
    // The optimal-point header: five columns.
    ASSERT_EQ(MIF_WriteOptPointHeader(Path("opt.mif").c_str(), "Charset \"WindowsJapanese\"",
                                      "CoordSys Earth Projection 1, 97"),
              1);
    // The written header already ends in an empty line after Data, so the objects follow it
    // directly.
    WriteText(Path("opt.mif"), ReadAll(Path("opt.mif")) + objects);
    // Five fields a row, matching the five fixed columns: a quoted two-character code, two
    // integers and two reals.
    WriteText(Path("opt.mid"), CrLf({"\"13\",5,10,2.5,7.25", "\"14\",6,0,0,0", "\"01\",7,1,1.5,3"}));
    // A copied header with two more columns.
    WriteText(Path("src.mif"), kHeader);
    // The definitions carry their own indent and CR LF and are copied verbatim after the three
    // kHeader columns.
    ASSERT_EQ(MIF_CopyHeaderAddColumns(Path("src.mif").c_str(), Path("add.mif").c_str(), 2,
                                       "total Integer\r\n  load Float\r\n"),
              1);
    WriteText(Path("add.mif"), ReadAll(Path("add.mif")) + objects);
    // Five fields a row: name, pref and id as in kHeader, then total and load.
    WriteText(Path("add.mid"), CrLf({"\"a\",\"13\",5,1,2.5", "\"b\",\"14\",6,2,3.5", "\"c\",\"01\",7,3,4.5"}));
    // The optimal-point header's column names are matched only by the type text ogrinfo prints for
    // them; the added columns are matched with their names, with Char read as String and Float as
    // Real.
    struct Case {
        const char *file;
        std::vector<std::string> fields;
    } cases[] = {
        {"opt.mif", {"(String)", "(Integer)", "(Integer)", "(Real)", "(Real)"}},
        {"add.mif", {"name: String", "pref: String", "id: Integer", "total: Integer", "load: Real"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // -al lists every feature of every layer and -ro opens the file read-only; stderr is
        // merged so that GDAL's errors reach the ERROR check.
        const std::string info = CommandOutput("ogrinfo -al -ro '" + Path(c.file) + "' 2>&1");
        EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
        for (const std::string &field : c.fields) EXPECT_NE(info.find(field), std::string::npos) << field << info;
        EXPECT_NE(info.find("POINT (139.5 35.25)"), std::string::npos) << info;
        // The ring's first vertex, written as "139.000000 35.000000", appears as "139 35" in
        // GDAL's text.
        EXPECT_NE(info.find("POLYGON ((139 35"), std::string::npos) << info;
        EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    }
}

}  // namespace
}  // namespace kvr::host
