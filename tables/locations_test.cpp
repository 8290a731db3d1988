// The location pass, the internal-location list and its write-back, and the
// lookups, on a small written network.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/file.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/locations.h"
#include "testing/location_files.h"
#include "testing/network_writer.h"
#include "testing/grid_tables_test.h"

namespace kvr::test {
namespace {

// Fixture over the written grid network. TearDown frees any loaded location records so no test
// starts with records held, and Code gives the node code that location records carry for a node
// index.
class Locations : public GridTablesTest {
protected:
    void TearDown() override {
        SDIJ_FreeLocationRecords(o_);
        GridTablesTest::TearDown();
    }
    double Code(int32_t node) const { return DDIJ_GetRealNodeCode(o_, node); }
};

TEST_F(Locations, NodesSharedByRecordsShareAnInternalLocation) {
    // Nodes 7, 3 and 7 give two distinct nodes in ascending order, so internal location 0 is node
    // 3 and location 1 is node 7, and the first and third records share location 1.
    WriteLocations(LocationFile(), {MakeLocation("AA", "one", Code(7)), MakeLocation("AA", "two", Code(3)),
                                    MakeLocation("BB", "three", Code(7))});
    ASSERT_EQ(LCC_ResolveLocationNodes(o_), 1) << LogText();
    ASSERT_EQ(SDIJ_MakeIntLocation(o_), 1);
    ASSERT_EQ(o_->Sds.lnIntLoc, 2);
    EXPECT_EQ(o_->Sds.lpIntLoc[0], 3u);
    EXPECT_EQ(o_->Sds.lpIntLoc[1], 7u);
    // Closing with ok writes each record's number back and frees the list in the same call, which
    // is why lpIntLoc is null afterwards.
    ASSERT_EQ(SDIJ_CloseIntLocation(o_, 1), 1);
    EXPECT_EQ(o_->Sds.lpIntLoc, nullptr);
    const std::vector<LocationRecord> records = ReadLocations(LocationFile());
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].intLoc, 1);
    EXPECT_EQ(records[1].intLoc, 0);
    EXPECT_EQ(records[2].intLoc, 1);
    EXPECT_EQ(records[1].intNode, 3);
    EXPECT_EQ(records[1].nodeCode, Code(3));
    // intloc.idx holds one word per record in file order, the same numbers as the records now
    // carry.
    EXPECT_EQ(ReadTableWords(IntLocFilePath(o_)), (std::vector<uint32_t>{1, 0, 1}));
}

TEST_F(Locations, ThePassResolvesEveryRecordAndWritesTheFileBack) {
    std::vector<LocationRecord> records = {MakeLocation("AA", "ok", Code(5)), BlankLocation(),
                                           MakeLocation("AA", "zero", Code(2)), MakeLocation("AA", "big", Code(4))};
    // The pass writes factors 0 and 150 back as 1.0 but keeps 2.5.
    records[2].factor = 0.0f;
    records[3].factor = 150.0f;
    records[0].factor = 2.5f;
    records[0].intLoc = 77;  // the pass never touches the number
    // Records are 64 bytes each as written, so four records make 256 bytes.
    std::string bytes(reinterpret_cast<const char *>(records.data()), records.size() * 64);
    // Two bytes of a fifth record follow the four whole ones. The rewritten file is 256 bytes, so
    // only whole records are written back.
    WriteBytes(LocationFile(), (bytes + "tail").data(), bytes.size() + 2);  // a partial record is dropped
    ASSERT_EQ(LCC_ResolveLocationNodes(o_), 1) << LogText();  // the blank record fails nothing
    const std::vector<LocationRecord> out = ReadLocations(LocationFile());
    ASSERT_EQ(weq::test::ReadAll(LocationFile()).size(), 256u);
    EXPECT_EQ(out[0].status, kLocationOk);
    EXPECT_EQ(out[0].factor, 2.5f);
    EXPECT_EQ(out[0].intLoc, 77);
    // The blank record ends with no node: its status is kLocationNoNode and its intNode is -1.
    EXPECT_EQ(out[1].status, kLocationNoNode);
    EXPECT_EQ(out[1].intNode, -1);
    EXPECT_EQ(out[2].factor, 1.0f);
    EXPECT_EQ(out[3].factor, 1.0f);
    // With the blank record, internal location 0 holds node -1.
    ASSERT_EQ(SDIJ_MakeIntLocation(o_), 1);
    // Nodes -1, 5, 2 and 4 are all distinct, which gives four internal locations with -1 sorted
    // first.
    EXPECT_EQ(o_->Sds.lnIntLoc, 4);
    EXPECT_EQ(static_cast<int32_t>(o_->Sds.lpIntLoc[0]), -1);
    // Closing with 0 only frees the list and leaves the file as the pass wrote it.
    SDIJ_CloseIntLocation(o_, 0);
}

TEST_F(Locations, AnUnknownNodeFailsThePassButTheFileIsStillWritten) {
    // An unterminated group and code are read within their fields.
    LocationRecord bad = MakeLocation("AA", "nowhere", 99999999999999.0);
    std::memset(bad.groupCode, 'G', 4);
    std::memset(bad.locationCode, 'C', 16);
    WriteLocations(LocationFile(), {MakeLocation("AA", "ok", Code(1)), bad});
    // The pass returns 0, yet it still writes every status back: ok for the good record and no
    // node for the unknown one.
    EXPECT_EQ(LCC_ResolveLocationNodes(o_), 0);
    const std::vector<LocationRecord> out = ReadLocations(LocationFile());
    EXPECT_EQ(out[1].status, kLocationNoNode);
    EXPECT_EQ(out[0].status, kLocationOk);
    const std::string log = LogText();
    EXPECT_NE(log.find("1 locations have problems."), std::string::npos);
    // The log line names record index 1, shows the unterminated group and code cut to their
    // fields, and prints the node code as an integer.
    EXPECT_NE(log.find("*** NODE ERROR *** location=[1][GGG][CCCCCCCCCCCCCCCC] node=99999999999999"), std::string::npos)
        << log;
}

TEST_F(Locations, MissingFilesFailWithALogLine) {
    // No location file has been written yet in this test.
    EXPECT_EQ(LCC_ResolveLocationNodes(o_), 0);  // no location file
    EXPECT_NE(LogText().find("Can't open the file : " + LocationFile()), std::string::npos) << LogText();
    EXPECT_EQ(SDIJ_MakeIntLocation(o_), 0);
    EXPECT_EQ(o_->Sds.lnIntLoc, 0);
    EXPECT_EQ(SDIJ_LoadLocationRecords(o_), 0);
    EXPECT_EQ(o_->Sds.lnLocation, 0);
    // Five bytes hold no whole record, and the pass logs this as an allocation failure rather than
    // a read failure.
    WriteBytes(LocationFile(), "short", 5);  // no whole record
    EXPECT_EQ(LCC_ResolveLocationNodes(o_), 0);
    EXPECT_NE(LogText().find("Can't Allocate the memory for " + LocationFile()), std::string::npos);
}

// A rewrite that fails leaves the file as it was and says which file could not
// be made or written; the write-back still tries the second file. A location
// file whose name leaves no room for the temporary file's suffix (given relative
// to the tables folder, the current folder then) cannot be rewritten at all.
TEST_F(Locations, FailedRewritesAreLoggedAndLeaveTheFiles) {
    // Node 7 and then node 3 get internal locations 1 and 0, so intloc.idx must hold {1, 0}
    // whenever it is written.
    const std::vector<LocationRecord> records = {MakeLocation("AA", "one", Code(7)), MakeLocation("AA", "two", Code(3))};
    struct Case {
        const char *name;
        bool pass;             // the location pass, else the write-back of the numbers
        // Counts the writes let through before the single injected fault.
        uint32_t skip;         // writes before the failing one (-1: none fails)
        bool no_table_folder;  // intloc.idx cannot be made
        bool long_name;        // the location file's temporary cannot be made
        std::string line;      // logged
        bool location_rewritten, numbers_written;
    };
    const std::string idx = tables_ + "/intloc.idx";
    // With 245 letters plus ".iff", the name is the one whose temporary file cannot be made.
    const std::string long_name = std::string(245, 'L') + ".iff";
    const Case cases[] = {
        {"pass, write fails", true, 0, false, false,
         "[File Error in LCC_SUB_SaveLocationFile] Can't write the file : " + LocationFile() + " ", false, false},
        {"pass, temporary cannot be made", true, UINT32_MAX, false, true,
         "[File Error in LCC_SUB_SaveLocationFile] Can't open the file : " + long_name + " ", false, false},
        {"write-back, location file fails", false, 0, false, false, "[File Error] Can't write " + LocationFile() + " !",
         false, true},
        {"write-back, location temporary cannot be made", false, UINT32_MAX, false, true,
         "[File Error (Location)] Can't open " + long_name + " for output!", false, true},
        {"write-back, intloc.idx fails", false, 1, false, false, "[File Error] Can't write " + idx + " !", true, false},
        {"write-back, intloc.idx cannot be made", false, UINT32_MAX, true, false,
         "[File Error (IntLoc)] Can't open " + Folder("gone") + "/intloc.idx (INTLOC.IDX)!", true, false},
    };
    // Each case runs inside the tables folder so the relative long name resolves there, and the
    // previous folder is restored at the end of the case.
    const std::filesystem::path was = std::filesystem::current_path();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(idx);
        std::filesystem::current_path(tables_);
        ASSERT_EQ(KVR50_ADMN_SetLocationFileName(o_, LocationFile().c_str()), 1);
        WriteLocations(LocationFile(), records);
        if (!c.pass) {
            // Write-back cases make the pass and the list before any fault is injected, so only
            // SDIJ_CloseIntLocation meets the fault.
            ASSERT_EQ(LCC_ResolveLocationNodes(o_), 1);
            ASSERT_EQ(SDIJ_MakeIntLocation(o_), 1);
        }
        const std::string location = c.long_name ? long_name : LocationFile();
        if (c.long_name) {
            std::filesystem::rename(LocationFile(), location);
            ASSERT_EQ(KVR50_ADMN_SetLocationFileName(o_, location.c_str()), 1);
        }
        const std::string before = weq::test::ReadAll(location);
        // A work folder that does not exist makes intloc.idx impossible to create.
        if (c.no_table_folder) std::snprintf(o_->szDijWorkDir, sizeof o_->szDijWorkDir, "%s", Folder("gone").c_str());
        if (c.skip != UINT32_MAX) plat::InjectWriteFaults(c.skip, 1);
        const int32_t result = c.pass ? LCC_ResolveLocationNodes(o_) : SDIJ_CloseIntLocation(o_, 1);
        plat::ClearWriteFaults();
        std::snprintf(o_->szDijWorkDir, sizeof o_->szDijWorkDir, "%s", tables_.c_str());
        EXPECT_EQ(result, 0);
        EXPECT_NE(LogText().find(c.line), std::string::npos) << LogText();
        EXPECT_EQ(weq::test::ReadAll(location) != before, c.location_rewritten);
        EXPECT_EQ(std::filesystem::exists(idx), c.numbers_written);
        // No failed rewrite may leave a temporary file in the tables folder.
        for (const auto &entry : std::filesystem::directory_iterator(tables_))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " left over";
        if (c.numbers_written) {
            EXPECT_EQ(ReadTableWords(idx), (std::vector<uint32_t>{1, 0}));
        }
        std::filesystem::remove(location);
        std::filesystem::current_path(was);
    }
    // The cases renamed the location file, so its usual name is set again for TearDown and the
    // later tests.
    ASSERT_EQ(KVR50_ADMN_SetLocationFileName(o_, LocationFile().c_str()), 1);
}

TEST_F(Locations, LookupsByRecordAndByCodePrefix) {
    std::vector<LocationRecord> records = {MakeLocation("AA", "A0012", Code(1)), MakeLocation("AA", "A001", Code(2)),
                                           MakeLocation("BB", "A001", Code(3))};
    // Each record gets internal location 10 + r and its own node code, so the lookups below can
    // tell the records apart.
    for (int32_t r = 0; r < 3; ++r) {
        records[r].intLoc = 10 + r;
        records[r].nodeCode = Code(r + 1);
    }
    WriteLocations(LocationFile(), records);
    ASSERT_EQ(SDIJ_LoadLocationRecords(o_), 1);
    struct Case {
        const char *group, *code;
        int32_t want;
    };
    // A record matches when its group is equal and its code begins with the given code, and the
    // first match in file order wins. That is why "AA","A001" finds record 0 ("A0012"), while
    // "A00123" is longer than every AA code and finds nothing.
    const Case cases[] = {
        {"AA", "A001", 10},  // a prefix: the first record in file order
        {"AA", "A0012", 10}, {"BB", "A001", 12}, {"BB", "", 12},  // an empty code: the group's first
        {"AA", "A00123", -1}, {"CC", "A001", -1},
        {"AAX", "A001", 10},  // the group is read as 2 bytes
    };
    for (const Case &c : cases) EXPECT_EQ(SDIJ_FindLocation(o_, c.group, c.code), c.want) << c.group << c.code;
    EXPECT_EQ(SDIJ_GetIntLocOfRecord(o_, 1), 11);
    // Index -1 and index 3 lie outside the three loaded records.
    EXPECT_EQ(SDIJ_GetIntLocOfRecord(o_, -1), -1);
    EXPECT_EQ(SDIJ_GetIntLocOfRecord(o_, 3), -1);
    EXPECT_EQ(SDIJ_GetIntLocNodeCode(o_, 12), Code(3));
    // No record carries internal location 5.
    EXPECT_EQ(SDIJ_GetIntLocNodeCode(o_, 5), -1.0);
    // The first free reports that records were held; the second finds none, and from then on
    // lookups give -1.
    EXPECT_EQ(SDIJ_FreeLocationRecords(o_), 1);
    EXPECT_EQ(SDIJ_FreeLocationRecords(o_), 0);
    EXPECT_EQ(SDIJ_GetIntLocOfRecord(o_, 1), -1);
}

}  // namespace
}  // namespace kvr::test
