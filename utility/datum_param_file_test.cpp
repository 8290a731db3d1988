// Building ItrfParam.dat from the text parameter files.
#include "utility/datum_param_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "testing/datum_fixtures.h"
#include "utility/datum_mesh.h"
#include "utility/datum_object.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

namespace fs = std::filesystem;
// Int32At and DoubleAt copy bytes in host order, so the little-endian values the builder writes
// read back correctly only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the expected bytes below are read in place");

// Reads the int32 stored at byte offset at of a file's contents.
int32_t Int32At(const std::string &bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Within a 20-byte record the code is at offset 0, dB at 4 and dL at 12, which is how the tests
// below index it.
double DoubleAt(const std::string &bytes, size_t at) {
    double v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

class ParamFileTest : public test::TempFoldersTest {
protected:
    // Writes the bytes into the work folder and returns the full path, so a case can be rewritten
    // under the same name.
    std::string Write(const std::string &name, const std::string &bytes) {
        const std::string path = root_ + "/" + name;
        test::WriteBytes(path, bytes);
        return path;
    }
    // The names in the work folder, to see that nothing was left behind.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(root_))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        // Sorted so the comparison does not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Three cells: two whose shifted corners fall in second-level cell 53394500, and
// one at the west edge of 53396700 whose corner moves west into 53396600.
const char kSmallText[] =
    "JGD2000 grid\r\n"
    "MeshCode dB(sec) dL(sec)\r\n"
    "53396770 10.0 -8.0\r\n"
    "\"53394547\"  \"11.0\"   \"-10.0\"\r\n"  // quoted fields and runs of blanks
    "53394546 12.0 -12.0 \r\n";               // a blank at the end

// Three fine and two coarse records after the 12-byte header make 12 + 5 * 20 = 112 bytes. The
// fine records come back in code order, so 53394546, last in the text, comes first.
TEST_F(ParamFileTest, WritesPackedLittleEndianRecordsAndTheInverseTable) {
    const std::string out = root_ + "/one.dat";
    ASSERT_EQ(WEQ_ConvertParamDataFile(Write("one.par", kSmallText).c_str(), out.c_str(), 7), 1);
    const std::string bytes = test::ReadAll(out);
    ASSERT_EQ(bytes.size(), 12u + 5 * 20);
    EXPECT_EQ(Int32At(bytes, 0), 7);
    EXPECT_EQ(Int32At(bytes, 4), 3);
    EXPECT_EQ(Int32At(bytes, 8), 2);
    struct Record {
        int32_t code;
        double dB, dL;
    };
    const Record want[] = {
        {53394546, 12.0, -12.0}, {53394547, 11.0, -10.0}, {53396770, 10.0, -8.0},  // sorted fine records
        {53394500, -11.5, 11.0},  // mean of the negated shifts of the first two
        {53396600, -10.0, 8.0},
    };
    // Record k starts at byte 12 + 20k, so the first coarse record (k = 3) starts at byte 72.
    for (size_t k = 0; k < std::size(want); ++k) {
        const size_t at = 12 + 20 * k;
        EXPECT_EQ(Int32At(bytes, at), want[k].code) << k;
        EXPECT_EQ(DoubleAt(bytes, at + 4), want[k].dB) << k;
        EXPECT_EQ(DoubleAt(bytes, at + 12), want[k].dL) << k;
    }
    // One block alone is not a file the object loads.
    EXPECT_EQ(LoadItrfObject(out.c_str()), nullptr);
}

// A shift so large that the moved corner leaves the grid files its inverse record
// under a code that no cell has, instead of an int32 overflow.
TEST_F(ParamFileTest, AWildShiftMovesACornerOffTheGrid) {
    // A dB of 10161132812.5 seconds moves the corner by about 2.8 million degrees. The two fine
    // records fill slots 0 and 1, and the two coarse records follow in code order.
    const std::string out = root_ + "/wild.dat";
    ASSERT_EQ(WEQ_ConvertParamDataFile(
                  Write("wild.par", "h1\r\nh2\r\n53394546 10161132812.5 -12.0\r\n53394547 11.0 -10.0\r\n").c_str(),
                  out.c_str(), 1),
              1);
    const std::string bytes = test::ReadAll(out);
    ASSERT_EQ(bytes.size(), 12u + 4 * 20);
    EXPECT_EQ(Int32At(bytes, 12 + 2 * 20), SecondLevelCode(kNoMeshCode));
    EXPECT_EQ(Int32At(bytes, 12 + 3 * 20), 53394500);
}

// The second source has its own 16 header lines. Its two cells average into one coarse record,
// giving a second block of 12 + 3 * 20 = 72 bytes that starts at byte 112.
TEST_F(ParamFileTest, TwoBlocksWithTheirOwnHeadersLoadAsAnObject) {
    std::string text2;
    for (int k = 0; k < 16; ++k) text2 += "patch header\r\n";
    text2 += "53394546 0.5 0.25\r\n53394547 0.5 0.25\r\n";
    const std::string out = root_ + "/ItrfParam.dat";
    ASSERT_EQ(WEQ_ConvertParamDataFileV2(Write("one.par", kSmallText).c_str(), Write("two.par", text2).c_str(),
                                         out.c_str(), 9),
              1);
    const std::string bytes = test::ReadAll(out);
    ASSERT_EQ(bytes.size(), (12u + 5 * 20) + (12u + 3 * 20));
    const size_t second = 12 + 5 * 20;
    EXPECT_EQ(Int32At(bytes, second), 9);  // both blocks carry the version
    EXPECT_EQ(Int32At(bytes, second + 4), 2);
    EXPECT_EQ(Int32At(bytes, second + 8), 1);
    // The object counts the fine records of both blocks, 3 + 2, and their coarse records, 2 + 1.
    test::ObjectPtr object(LoadItrfObject(out.c_str()));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(WEQ_GetItrfObjectVersion(object.get()), 9);
    EXPECT_EQ(WEQ_GetMeshDataCount(object.get()), 3 + 2);
    EXPECT_EQ(WEQ_GetItrfMeshDataCount(object.get()), 2 + 1);
}

// 511 characters plus the terminating NUL fill the 512-byte line buffer. One more blank makes the
// record too long, and the build fails.
TEST_F(ParamFileTest, TheLongestLineIs511Bytes) {
    std::string line = "53394546 1.0 2.0";
    line.resize(511, ' ');
    const std::string out = root_ + "/out.dat";
    EXPECT_EQ(WEQ_ConvertParamDataFile(Write("a.par", "h\r\nh\r\n" + line + "\r\n").c_str(), out.c_str(), 1), 1);
    EXPECT_EQ(WEQ_ConvertParamDataFile(Write("b.par", "h\r\nh\r\n" + line + " \r\n").c_str(), out.c_str(), 1), 0);
}

// Any bad record fails the whole file, in either block; an output that was there
// stays as it was and no temporary file is left behind.
TEST_F(ParamFileTest, BadSourcesFailAndLeaveTheOutputAlone) {
    // Each case is tried three ways: as block 1 alone, as block 1 of two, and as block 2 of two,
    // the last with sixteen header lines.
    const std::string good = "53394546 1.0 2.0\r\n";
    struct Case {
        const char *what;
        std::string records;  // what follows the header lines
    };
    // The duplicate case puts another code between the two copies, so it is found only after
    // sorting.
    const Case cases[] = {
        {"empty line after the header", "\r\n" + good},
        {"empty line at the end", good + "\r\n"},
        {"line starting with a blank", " " + good},
        {"missing field", "53394546 1.0\r\n"},
        {"code not a number", "5339454x 1.0 2.0\r\n"},
        {"shift not wholly a number", "53394546 1.0x 2.0\r\n"},
        {"shift not finite", "53394546 nan 2.0\r\n"},
        {"code beyond 32 bits", "5339454600 1.0 2.0\r\n"},
        {"code given twice", good + "53394547 1.0 2.0\r\n" + good},
        {"no records", ""},
    };
    std::string header1 = "h\r\nh\r\n", header2;
    for (int k = 0; k < 16; ++k) header2 += "h\r\n";
    const std::string ok1 = Write("ok1.par", header1 + good);
    const std::string ok2 = Write("ok2.par", header2 + good);
    // An existing output whose old contents every failed build must leave untouched.
    const std::string out = Write("ItrfParam.dat", "old contents");
    for (const Case &c : cases) {
        const std::string bad1 = Write("bad1.par", header1 + c.records);
        const std::string bad2 = Write("bad2.par", header2 + c.records);
        EXPECT_EQ(WEQ_ConvertParamDataFile(bad1.c_str(), out.c_str(), 1), 0) << c.what;
        EXPECT_EQ(WEQ_ConvertParamDataFileV2(bad1.c_str(), ok2.c_str(), out.c_str(), 1), 0) << c.what;
        EXPECT_EQ(WEQ_ConvertParamDataFileV2(ok1.c_str(), bad2.c_str(), out.c_str(), 1), 0) << c.what;
        EXPECT_EQ(test::ReadAll(out), "old contents") << c.what;
    }
    // An empty source has no lines past its header, and a missing one cannot be counted; both
    // fail.
    const std::string empty = Write("empty.par", "");
    const std::string missing = root_ + "/missing.par";
    for (const std::string &text : {empty, missing}) {
        EXPECT_EQ(WEQ_ConvertParamDataFile(text.c_str(), out.c_str(), 1), 0) << text;
        EXPECT_EQ(WEQ_ConvertParamDataFileV2(ok1.c_str(), text.c_str(), out.c_str(), 1), 0) << text;
    }
    EXPECT_EQ(test::ReadAll(out), "old contents");
    // The log names the builder, the record and the file.
    const std::string log = test::ReadAll(CompanyLocal() + "/TOOLS/WEQ/20171124.log");
    // Record 3 is the first after block 1's two header lines; record 17 is the first after block
    // 2's sixteen.
    EXPECT_NE(log.find("WEQ_ConvertParamDataFile: bad record 3 [" + root_ + "/bad1.par]"), std::string::npos) << log;
    EXPECT_NE(log.find("WEQ_ConvertParamDataFileV2: bad record 17 [" + root_ + "/bad2.par]"), std::string::npos);
    // No temporary file remains from any of the failed builds.
    EXPECT_EQ(Files(), (std::vector<std::string>{"ItrfParam.dat", "bad1.par", "bad2.par", "empty.par", "ok1.par",
                                                 "ok2.par"}));
    // The good sources do build, over the old output.
    EXPECT_EQ(WEQ_ConvertParamDataFileV2(ok1.c_str(), ok2.c_str(), out.c_str(), 1), 1);
    // Each block has one fine and one coarse record: 2 * (12 + 2 * 20) = 104 bytes.
    EXPECT_EQ(test::ReadAll(out).size(), 2 * (12u + 2 * 20));
}

TEST_F(ParamFileTest, BadOutputNamesFailAtOnce) {
    const std::string text = Write("ok.par", "h\r\nh\r\n53394546 1.0 2.0\r\n");
    // A 520-character leaf alone goes past the 519-character limit.
    const std::string too_long = root_ + "/" + std::string(520, 'a');
    EXPECT_EQ(WEQ_ConvertParamDataFile(text.c_str(), too_long.c_str(), 1), 0);
    EXPECT_EQ(WEQ_ConvertParamDataFileV2(text.c_str(), text.c_str(), too_long.c_str(), 1), 0);
    // The folder does not exist, so no temporary file can be made in it.
    EXPECT_EQ(WEQ_ConvertParamDataFile(text.c_str(), (root_ + "/no/such/folder/out.dat").c_str(), 1), 0);
    // Null paths fail without touching any file.
    EXPECT_EQ(WEQ_ConvertParamDataFile(text.c_str(), nullptr, 1), 0);
    EXPECT_EQ(WEQ_ConvertParamDataFile(nullptr, (root_ + "/out.dat").c_str(), 1), 0);
    EXPECT_EQ(WEQ_ConvertParamDataFileV2(text.c_str(), nullptr, (root_ + "/out.dat").c_str(), 1), 0);
    // A folder, and a file that may not be written, are not replaced.
    fs::create_directory(root_ + "/folder.dat");
    EXPECT_EQ(WEQ_ConvertParamDataFile(text.c_str(), (root_ + "/folder.dat").c_str(), 1), 0);
    EXPECT_TRUE(fs::is_directory(root_ + "/folder.dat"));
    const std::string locked = Write("locked.dat", "old contents");
    fs::permissions(locked, fs::perms::owner_read);
    EXPECT_EQ(WEQ_ConvertParamDataFile(text.c_str(), locked.c_str(), 1), 0);
    EXPECT_EQ(test::ReadAll(locked), "old contents");
    // None of these calls created a file.
    EXPECT_EQ(Files(), (std::vector<std::string>{"locked.dat", "ok.par"}));
}

// A tab is not a separator, quotes do not group blanks, and a trailing blank yields an empty last
// field.
TEST(ParamFields, FieldsAreSplitAtRunsOfBlanks) {
    struct Case {
        const char *record;
        int32_t item;
        const char *want;  // null: no such field
    };
    const Case cases[] = {
        {"a  b", 1, "b"},       {" a", 0, ""},          {" a", 1, "a"},     {"\"a\" x", 0, "a"},
        {"\"a b\"", 0, "a"},    {"\"a b\"", 1, "b"},    {"a ", 1, ""},      {"a", 1, nullptr},
        {"\"\"", 0, ""},        {"a\tb", 0, "a\tb"},
    };
    for (const Case &c : cases) {
        std::string_view field;
        const bool found = WeqGetBlankField(c.record, c.item, &field);
        EXPECT_EQ(found, c.want != nullptr) << c.record << " #" << c.item;
        if (found && c.want != nullptr) {
            EXPECT_EQ(field, c.want) << c.record << " #" << c.item;
        }
    }
}

}  // namespace
}  // namespace weq
