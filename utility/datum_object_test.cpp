// Loading the conversion object from ItrfParam.dat, and its getters.
#include "utility/datum_object.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "testing/datum_fixtures.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

// Bytes copies the host's ints and doubles straight into the file, so the expected layout comes
// out only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the bytes below are written in place");

// One 20-byte record as the file holds it: a four-byte code, then dB and dL as eight-byte doubles.
struct Rec {
    int32_t code;
    double dB, dL;
};

struct Block {
    // The counts are kept apart from the vectors so that a case can make the header disagree with
    // the records that follow.
    int32_t version, fine_count, coarse_count;  // as the header says
    std::vector<Rec> fine, coarse;              // as the file holds
};

// Writes the header, then the fine records, then the coarse ones, packed without padding and
// whatever the counts say.
std::string Bytes(const Block &b) {
    std::string out;
    auto put = [&out](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
    put(&b.version, 4);
    put(&b.fine_count, 4);
    put(&b.coarse_count, 4);
    for (const std::vector<Rec> *part : {&b.fine, &b.coarse})
        for (const Rec &r : *part) {
            put(&r.code, 4);
            put(&r.dB, 8);
            put(&r.dL, 8);
        }
    return out;
}

// The counts are taken from the vectors, so a block made here always has a header that matches its
// records.
Block MakeBlock(int32_t version, std::vector<Rec> fine, std::vector<Rec> coarse) {
    return Block{version, static_cast<int32_t>(fine.size()), static_cast<int32_t>(coarse.size()), std::move(fine),
                 std::move(coarse)};
}

// Block 1: the four corners of the cell 53394546 and its inverse start; block 2:
// one record.
Block Block1() {
    // 53394546, 53394547, 53394556 and 53394557 are the south-west, south-east, north-west and
    // north-east corners of one cell, and 53394500 is its second-level code. All codes ascend, as
    // the loader requires.
    return MakeBlock(7,
                     {{53394546, 12.0, -12.0}, {53394547, 12.0, -12.0}, {53394556, 12.0, -12.0},
                      {53394557, 12.0, -12.0}},
                     {{53394500, -12.0, 12.0}});
}
// The patch has records only for the two south corners, so its north corners shift by nothing.
Block Block2() { return MakeBlock(9, {{53394546, 0.5, 0.5}, {53394547, 0.5, 0.5}}, {{53394500, -0.5, -0.5}}); }

class ItrfObjectTest : public test::TempFoldersTest {
protected:
    // Every test writes the same name in its own temporary root, replacing any file written there
    // before.
    std::string Write(const std::string &bytes) {
        const std::string path = root_ + "/ItrfParam.dat";
        test::WriteBytes(path, bytes);
        return path;
    }
};

TEST_F(ItrfObjectTest, LoadsBothBlocksAndConvertsWithThem) {
    // ObjectPtr owns the object until the end, where release hands it to WEQ_DeleteItrfObject so
    // the delete's result can be checked.
    test::ObjectPtr object(LoadItrfObject(Write(Bytes(Block1()) + Bytes(Block2())).c_str()));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(WEQ_GetItrfObjectVersion(object.get()), 7);  // block 1's
    EXPECT_EQ(WEQ_GetMeshDataCount(object.get()), 4 + 2);
    EXPECT_EQ(WEQ_GetItrfMeshDataCount(object.get()), 1 + 1);
    // This is the centre of cell 53394546: fx = fy = 0.5, so each corner weighs a quarter.
    const double lon = 139.7 + 0.5 / 80, lat = 35.7 + 0.5 / 120;
    double x = 0, y = 0;
    // All four corners shift by -12 seconds of longitude and +12 of latitude, so the bilinear
    // blend gives exactly that shift.
    ASSERT_EQ(WEQ_ConvertTokyoToItrf(object.get(), lon, lat, &x, &y), 5);
    EXPECT_NEAR(x, lon - 12.0 / 3600, 1e-12);
    EXPECT_NEAR(y, lat + 12.0 / 3600, 1e-12);
    // In block 2, two corners of 0.5 and two missing ones average to 0.25 seconds on each axis.
    ASSERT_EQ(WEQ_ConvertDatum(object.get(), 1, lon, lat, 2, &x, &y), 5);
    // The south corners have the patch's shift, the north ones none.
    EXPECT_NEAR(x, lon + 0.25 / 3600, 1e-12);
    EXPECT_NEAR(y, lat + 0.25 / 3600, 1e-12);
    EXPECT_EQ(WEQ_DeleteItrfObject(object.release()), 1);
}

// More records than one read takes: the pieces join up.
TEST_F(ItrfObjectTest, ReadsLargeBlocksInPieces) {
    std::vector<Rec> fine;
    // Twice kRecordsPerRead plus five records are read as two full pieces and one of five. The
    // codes rise by one, so the order check passes across piece boundaries.
    for (int32_t k = 0; k < kRecordsPerRead * 2 + 5; ++k) fine.push_back({10000000 + k, k * 0.5, -k * 0.25});
    const std::string path = Write(Bytes(MakeBlock(1, fine, {{53394500, 1, 2}})) + Bytes(Block2()));
    test::ObjectPtr object(LoadItrfObject(path.c_str()));
    ASSERT_NE(object, nullptr);
    const WeqParamBlock &b = object->block1;
    ASSERT_EQ(b.fineCount, kRecordsPerRead * 2 + 5);
    // These indices sit at the piece edges: the first record, the last of piece one, the first of
    // piece two, and the very last.
    for (int32_t k : {0, kRecordsPerRead - 1, kRecordsPerRead, kRecordsPerRead * 2 + 4}) {
        EXPECT_EQ(b.fine[k].code, 10000000 + k);
        EXPECT_EQ(b.fine[k].dB, k * 0.5);
        EXPECT_EQ(b.fine[k].dL, -k * 0.25);
    }
    EXPECT_EQ(b.coarse[0].code, 53394500);
    EXPECT_EQ(object->block2.fineCount, 2);
}

TEST_F(ItrfObjectTest, DamagedFilesAreRefused) {
    const std::string good1 = Bytes(Block1()), good2 = Bytes(Block2());
    auto with = [](Block b, auto change) {
        change(b);
        return Bytes(b);
    };
    struct Case {
        const char *what;
        std::string bytes;
    };
    // Header cut short leaves eight bytes where twelve are needed. Last record cut short leaves
    // too few bytes for the counts. A count of 0x7FFFFFFF is refused before any allocation. A fine
    // count of 3 makes the fourth fine record read as block 1's coarse record, and block 2's
    // header is then read out of step.
    const Case cases[] = {
        {"empty file", ""},
        {"one block only", good1},
        {"header cut short", good1 + good2.substr(0, 8)},
        {"last record cut short", good1 + good2.substr(0, good2.size() - 1)},
        {"no fine records", with(Block1(), [](Block &b) { b.fine_count = 0; b.fine.clear(); }) + good2},
        {"no coarse records", good1 + with(Block2(), [](Block &b) { b.coarse_count = 0; b.coarse.clear(); })},
        {"negative count", with(Block1(), [](Block &b) { b.fine_count = -4; }) + good2},
        {"count beyond the file", with(Block1(), [](Block &b) { b.fine_count = 0x7FFFFFFF; }) + good2},
        {"more records than the header says", with(Block1(), [](Block &b) { b.fine_count = 3; }) + good2},
        {"fine codes out of order", with(Block1(), [](Block &b) { std::swap(b.fine[1], b.fine[2]); }) + good2},
        {"fine code twice", with(Block1(), [](Block &b) { b.fine[1].code = b.fine[0].code; }) + good2},
        {"coarse codes out of order",
         good1 + with(Block2(), [](Block &b) { b.coarse = {{53394600, 0, 0}, {53394500, 0, 0}}; b.coarse_count = 2; })},
    };
    // An object loaded against the expectation is deleted, so it does not stay in the live set
    // while the other cases run.
    for (const Case &c : cases) {
        WeqItrfObject *object = LoadItrfObject(Write(c.bytes).c_str());
        EXPECT_EQ(object, nullptr) << c.what;
        if (object != nullptr) WEQ_DeleteItrfObject(object);
    }
    // Only this path gives the "cannot open" line; the damaged files log the other reason.
    EXPECT_EQ(LoadItrfObject((root_ + "/missing.dat").c_str()), nullptr);
    const std::string log = test::ReadAll(CompanyLocal() + "/TOOLS/WEQ/20171124.log");
    // The search is for the exact line LogLoadFailure builds, with the path in brackets.
    EXPECT_NE(log.find("WEQ_CreateItrfObject: cannot open [" + root_ + "/missing.dat]"), std::string::npos) << log;
}

TEST(ItrfObject, NullObjectAnswers) {
    // Delete treats null as success, while each getter returns its failure value.
    EXPECT_EQ(WEQ_DeleteItrfObject(nullptr), 1);
    EXPECT_EQ(WEQ_GetItrfObjectVersion(nullptr), 0);
    EXPECT_EQ(WEQ_GetMeshDataCount(nullptr), -1);
    EXPECT_EQ(WEQ_GetItrfMeshDataCount(nullptr), -1);
}

// A pointer that is not a live object (released, foreign, misaligned) gives each
// export's failure value without being read; a live one still converts.
TEST_F(ItrfObjectTest, PointersThatAreNoLiveObjectAreRefused) {
    // Two objects are loaded from one file: the first stays live, and the second is deleted at
    // once so its pointer is stale.
    WeqItrfObject *live = LoadItrfObject(Write(Bytes(Block1()) + Bytes(Block2())).c_str());
    ASSERT_NE(live, nullptr);
    WeqItrfObject *released = LoadItrfObject(Write(Bytes(Block1()) + Bytes(Block2())).c_str());
    ASSERT_NE(released, nullptr);
    ASSERT_EQ(WEQ_DeleteItrfObject(released), 1);
    // The buffer is big enough for an object and filled with a non-zero pattern, but it is never
    // registered; one byte in, the pointer is also misaligned.
    alignas(8) unsigned char foreign[sizeof(WeqItrfObject) + 8];
    std::memset(foreign, 0x5A, sizeof foreign);

    const double lon = 139.7 + 0.5 / 80, lat = 35.7 + 0.5 / 120;
    struct Case {
        const char *what;
        WeqItrfObject *object;
    };
    const Case cases[] = {
        {"released", released},
        {"foreign", reinterpret_cast<WeqItrfObject *>(foreign)},
        {"misaligned", reinterpret_cast<WeqItrfObject *>(foreign + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WEQ_GetItrfObjectVersion(c.object), 0);
        EXPECT_EQ(WEQ_GetMeshDataCount(c.object), -1);
        EXPECT_EQ(WEQ_GetItrfMeshDataCount(c.object), -1);
        // x and y start at 7 and 8 so the test can see that a refused conversion leaves the
        // outputs untouched.
        double x = 7, y = 8;
        EXPECT_EQ(WEQ_ConvertTokyoToItrf(c.object, lon, lat, &x, &y), kConvertFailed);
        EXPECT_EQ(WEQ_ConvertItrfToTokyo(c.object, lon, lat, &x, &y), kConvertFailed);
        EXPECT_EQ(WEQ_ConvertDatum(c.object, kDatumTokyo, lon, lat, kDatumItrf, &x, &y), kConvertFailed);
        EXPECT_TRUE(x == 7 && y == 8);
        // Deleting a pointer that is not live returns 0 and frees nothing.
        EXPECT_EQ(WEQ_DeleteItrfObject(c.object), 0);
    }
    double x = 0, y = 0;
    EXPECT_NE(WEQ_ConvertTokyoToItrf(live, lon, lat, &x, &y), kConvertFailed);
    EXPECT_EQ(WEQ_GetItrfObjectVersion(live), 7);
    EXPECT_EQ(WEQ_DeleteItrfObject(live), 1);
    // The first delete removed the object from the live set, so this one is refused rather than
    // freeing the memory again.
    EXPECT_EQ(WEQ_DeleteItrfObject(live), 0);  // a second delete of the same object
}

// The object is loaded from the folder of the module that carries the toolkit,
// here the test program. Only this test puts a file there.
TEST_F(ItrfObjectTest, CreateLoadsTheFileBesideTheModule) {
    // The module's folder is the test program's own, found through /proc/self/exe. A file left
    // there by an earlier run is removed first.
    const std::string beside = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/ItrfParam.dat";
    std::filesystem::remove(beside);
    // With no file beside the module, the load fails and gives null.
    EXPECT_EQ(WEQ_CreateItrfObject(), nullptr);
    test::WriteBytes(beside, Bytes(Block1()));
    EXPECT_EQ(WEQ_CreateItrfObject(), nullptr);  // one block, as WEQ_ConvertParamDataFile writes
    test::WriteBytes(beside, Bytes(Block1()) + Bytes(Block2()));
    WeqItrfObject *object = WEQ_CreateItrfObject();
    // The file is removed as soon as the load is done, so it does not stay beside the module
    // whatever the assertions find.
    std::filesystem::remove(beside);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(WEQ_GetItrfObjectVersion(object), 7);
    EXPECT_EQ(WEQ_DeleteItrfObject(object), 1);
}

}  // namespace
}  // namespace weq
