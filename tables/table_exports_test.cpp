// The cell access of the exports on a small grid, the coherence rule on
// hand-made files, and the default-object twins.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/locations.h"
#include "tables/table_cells.h"
#include "testing/location_files.h"
#include "testing/network_writer.h"
#include "testing/grid_tables_test.h"

namespace kvr::test {
namespace {

// Raw cell value that the readers return for an unreached pair, an unknown internal location, or
// an unknown code in the distance form.
constexpr uint32_t kUnreached = 0x40000000;
// Minutes that the code-based time reader returns when a code is not found or the object is
// missing.
constexpr uint32_t kUnknownMinutes = 1789569;

// Builds tables on the grid network with four location records, so tests can read cells by code,
// record or internal number. Record 0 is Q (internal 2), record 1 is P1 (1), record 2 is P0 (0)
// and record 3 is P1B (1).
class TableExports : public GridTablesTest {
protected:
    void SetUp() override {
        GridTablesTest::SetUp();
        // Internal locations by node: 0 <- node 0 (P0), 1 <- node 5 (P1, P1B), 2 <- node 11 (Q).
        WriteLocations(LocationFile(),
                       {MakeLocation("BB", "Q", DDIJ_GetRealNodeCode(o_, 11)), MakeLocation("AA", "P1", DDIJ_GetRealNodeCode(o_, 5)),
                        MakeLocation("AA", "P0", DDIJ_GetRealNodeCode(o_, 0)), MakeLocation("AA", "P1B", DDIJ_GetRealNodeCode(o_, 5))});
        DDIJ_UnloadRoadNetworks(o_);
    }
    // Closes and unloads whatever a test left behind, so the next test starts with no open files
    // and no table memory.
    void TearDown() override {
        KVR50_SDIJ_CloseTables(o_);
        KVR50_SDIJ_UnloadTables(o_);
        GridTablesTest::TearDown();
    }
    // Builds the tables with no window and no dialog, and fails the test with the log text if
    // building does not return 1.
    void Make() { ASSERT_EQ(KVR50_SDIJ_MakeTablesEx(o_, nullptr, 0x4001, 0, 0), 1) << LogText(); }
    // Writes a table file of one header word followed by the given number of cells, each set to 7.
    // The coherence test uses this to vary the header against the real cell count.
    void WriteTable(const char *name, uint32_t header, size_t cells) {
        std::vector<uint32_t> words(1 + cells, 7);
        words[0] = header;
        WriteBytes(tables_ + "/" + name, words.data(), words.size() * 4);
    }
};

TEST_F(TableExports, CellsByCodesRecordsAndNumbers) {
    Make();
    ASSERT_EQ(KVR50_SDIJ_OpenTables(o_), 1) << LogText();
    // The files are open but nothing is in memory, so the loaded check still says 0.
    EXPECT_EQ(KVR50_SDIJ_IsDijTablesLoaded(o_), 0);
    // Grid links are 100 m at 60 km/h: 60 tenths of a second each.
    EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o_, 0, 1), KVR50_SDIJ_GetTableDistanceByRec(o_, 2, 1));
    EXPECT_EQ(KVR50_SDIJ_GetTableDistance(o_, "AA", "P0", "BB", "Q"), KVR50_SDIJ_GetTableDistanceInt(o_, 0, 2));
    EXPECT_EQ(KVR50_SDIJ_GetTableTimeInt(o_, 1, 1), 0u);
    // Only internal locations 0 to 2 exist, so 3 is out of range.
    EXPECT_EQ(KVR50_SDIJ_GetTableTimeInt(o_, 0, 3), kUnreached);
    EXPECT_EQ(KVR50_SDIJ_GetTableTimeInt(o_, -1, 0), kUnreached);
    // Minutes round half up; unreached and unknown have their own numbers.
    struct Minutes {
        uint32_t cell, minutes;
    };
    // Each raw cell is written by number and read back in minutes by code. 299 rounds down to 0,
    // 300 rounds up to 1, and unreached becomes 1789570, one above the unknown-code answer.
    for (const Minutes &m : {Minutes{299, 0}, Minutes{300, 1}, Minutes{kUnreached, 1789570}}) {
        ASSERT_EQ(KVR50_SDIJ_SetTableTimeInt(o_, 0, 1, m.cell), 1);
        EXPECT_EQ(KVR50_SDIJ_GetTableTime(o_, "AA", "P0", "AA", "P1"), m.minutes) << m.cell;
    }
    EXPECT_EQ(KVR50_SDIJ_GetTableTime(o_, "AA", "P0", "AA", "NONE"), kUnknownMinutes);
    EXPECT_EQ(KVR50_SDIJ_GetTableDistance(o_, "ZZ", "P0", "AA", "P1"), kUnreached);
    // An unknown code makes the setter fail before any write.
    EXPECT_EQ(KVR50_SDIJ_SetTableTime(o_, "AA", "P0", "AA", "NONE", 3), 0);
    // P1B shares internal 1 with P1, and 3 minutes is stored as 1800 tenths. Reading record 1 (P1)
    // to record 0 (Q) sees that raw value.
    ASSERT_EQ(KVR50_SDIJ_SetTableTime(o_, "AA", "P1B", "BB", "Q", 3), 1);
    EXPECT_EQ(KVR50_SDIJ_GetTableTimeByRec(o_, 1, 0), 1800u);
    // Record 0 is Q (internal 2) and record 2 is P0 (internal 0), so this writes the cell (2, 0).
    ASSERT_EQ(KVR50_SDIJ_SetTableDistanceByRec(o_, 0, 2, 4242), 1);
    EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o_, 2, 0), 4242u);
    // Internal 3 does not exist, so the write is refused.
    EXPECT_EQ(KVR50_SDIJ_SetTableTimeInt(o_, 0, 3, 1), 0);
    EXPECT_EQ(KVR50_SDIJ_GetInternalLocCode(o_, 3), 1);
    EXPECT_EQ(KVR50_SDIJ_GetInternalLocCode(o_, 4), -1);

    // In memory (loaded first: open tables are not shared): time setters
    // refused, distance setters reach the file only.
    KVR50_SDIJ_CloseTables(o_);
    ASSERT_EQ(KVR50_SDIJ_LoadTables(o_), 1) << LogText();
    ASSERT_EQ(KVR50_SDIJ_OpenTables(o_), 1) << LogText();
    EXPECT_EQ(KVR50_SDIJ_IsDijTablesLoaded(o_), 1);
    // With the tables in memory, the time write returns 0. The cell still reads unreached, the
    // last value the loop above stored.
    EXPECT_EQ(KVR50_SDIJ_SetTableTimeInt(o_, 0, 1, 5), 0);
    EXPECT_EQ(KVR50_SDIJ_GetTableTimeInt(o_, 0, 1), kUnreached);
    // The distance write succeeds but does not change the loaded copy, which still shows 4242
    // until the tables are unloaded.
    EXPECT_EQ(KVR50_SDIJ_SetTableDistanceInt(o_, 2, 0, 1), 1);
    EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o_, 2, 0), 4242u);
    // The second unload finds the records already freed and reports 0.
    EXPECT_NE(KVR50_SDIJ_UnloadTables(o_), 0);
    EXPECT_EQ(KVR50_SDIJ_UnloadTables(o_), 0);
    // The files stay open after unloading, so the number form now reads the 1 written above.
    EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o_, 2, 0), 1u);  // from the file again
    // Unloading freed the records: the code and record forms fail, numbers still work.
    EXPECT_EQ(KVR50_SDIJ_GetTableTime(o_, "AA", "P0", "AA", "P1"), kUnknownMinutes);
    EXPECT_EQ(KVR50_SDIJ_GetTableDistanceByRec(o_, 0, 2), kUnreached);
    // The number of a record without loaded records: loaded for the call only.
    EXPECT_EQ(KVR50_ADMN_GetInternalLocCode(o_, 0), 2);
    EXPECT_EQ(o_->Sds.lpLocation, nullptr);
    EXPECT_EQ(KVR50_SDIJ_GetInternalLocCode(o_, 0), -1);
    KVR50_SDIJ_CloseTables(o_);
    // Once the files are closed as well, every cell reads unreached.
    EXPECT_EQ(KVR50_SDIJ_GetTableTimeInt(o_, 1, 1), kUnreached);

    // Only the Trf form writes the "Sorry" line, so the log must lack it after the plain call.
    EXPECT_EQ(KVR50_SDIJ_GetTableRouteXY(o_), -2);
    EXPECT_EQ(LogText().find("[Sorry]"), std::string::npos);
    EXPECT_EQ(KVR50_SDIJ_GetTableRouteXYTrf(o_), -2);
    EXPECT_NE(LogText().find("[Sorry] KVR50_SDIJ_GetTableRouteXYTrf is not supported in this version."),
              std::string::npos);
}

// Each case writes both files with a header and a cell count, then checks separately whether
// opening and loading accept the pair. Opened tables must read the fill value 7 at (0, 0), or
// unreached when the header is 0.
TEST_F(TableExports, OnlyCoherentTablesOpen) {
    struct Case {
        const char *name;
        uint32_t time_n;
        size_t time_cells;
        uint32_t dist_n;
        size_t dist_cells;
        int32_t opens, loads;
    };
    const Case cases[] = {
        {"coherent", 2, 4, 2, 4, 1, 1},
        {"header too large", 3, 4, 3, 4, 0, 0},
        {"empty tables", 0, 0, 0, 0, 1, 0},
        {"two sizes", 2, 4, 1, 1, 0, 0},
        {"a length that 32 bits would wrap", 32768, 0, 32768, 0, 0, 0},
        {"a header far above the file", 30000, 4, 30000, 4, 0, 0},
        {"a table being made", 0xFFFFFFFF, 4, 2, 4, 0, 0},
    };
    // Open and load are checked separately because they can disagree: empty tables open but do not
    // load.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteTable("timedij.tbl", c.time_n, c.time_cells);
        WriteTable("distdij.tbl", c.dist_n, c.dist_cells);
        EXPECT_EQ(SDIJ_OpenTables(o_), c.opens);
        if (c.opens) {
            EXPECT_EQ(SDIJ_GetTimeCell(o_, 0, 0), c.time_n == 0 ? kUnreached : 7u);
            SDIJ_CloseTableFiles(o_);
        } else {
            // Each refused open must leave the coherence error in the log.
            EXPECT_NE(LogText().find("[File Error in SDIJ_OpenTables] Coherence Check Error For Dij Files"),
                      std::string::npos);
        }
        EXPECT_EQ(SDIJ_LoadTableMemory(o_), c.loads);
        SDIJ_FreeTableMemory(o_);
    }
    // These messages may come from any case, so they are checked once after the loop.
    EXPECT_NE(LogText().find("[Memory Error] Can't Allocate Memory for Time Table"), std::string::npos);
    EXPECT_NE(LogText().find("[Table Error] The size of TimeTable(2) and DistTable(1) is invalid!"), std::string::npos);
}

// The object has a network folder but no table folder, so making, opening and loading must all
// fail. A null object must give each export's failure value.
TEST_F(TableExports, AMissingTableFolderIsAFailure) {
    LibObject *bare = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(bare, net_.c_str()), 1);
    EXPECT_EQ(KVR50_SDIJ_MakeTablesEx(bare, nullptr, 0x4001, 0, 0), 0);
    EXPECT_EQ(KVR50_SDIJ_OpenTables(bare), 0);
    EXPECT_EQ(KVR50_SDIJ_LoadTables(bare), 0);
    KVR50_ADMN_DeleteLibObject(bare);
    EXPECT_EQ(KVR50_SDIJ_OpenTables(nullptr), 0);
    EXPECT_EQ(KVR50_SDIJ_GetTableTime(nullptr, "AA", "P0", "AA", "P1"), kUnknownMinutes);
}

// Each twin gives what its object form gives on the default object, and its own
// failure value when no default object can be made.
TEST_F(TableExports, DefaultObjectTwins) {
    ASSERT_EQ(KVR_ADMN_Initialize(), 1);
    LibObject *d = KVR_DDIJ_GetDijHandle();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(d, net_.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(d, tables_.c_str()), 1);
    // The tables are made through the twin, so the comparisons below read the cells it produced.
    ASSERT_EQ(KVR_SDIJ_MakeTablesEx(nullptr, 0x4001, 0, 0), 1) << LogText();
    ASSERT_EQ(KVR_SDIJ_OpenTables(), 1);
    struct Twin {
        const char *name;
        std::function<int64_t()> twin, object;
        int64_t failure;
    };
    const std::vector<Twin> twins = {
        {"GetTableTime", [] { return KVR_SDIJ_GetTableTime("AA", "P0", "BB", "Q"); },
         [d] { return KVR50_SDIJ_GetTableTime(d, "AA", "P0", "BB", "Q"); }, 0x40000000},
        {"GetTableDistance", [] { return KVR_SDIJ_GetTableDistance("AA", "P0", "BB", "Q"); },
         [d] { return KVR50_SDIJ_GetTableDistance(d, "AA", "P0", "BB", "Q"); }, 0x40000000},
        {"GetTableTimeInt", [] { return KVR_SDIJ_GetTableTimeInt(0, 2); },
         [d] { return KVR50_SDIJ_GetTableTimeInt(d, 0, 2); }, kUnknownMinutes},
        {"GetTableDistanceInt", [] { return KVR_SDIJ_GetTableDistanceInt(0, 2); },
         [d] { return KVR50_SDIJ_GetTableDistanceInt(d, 0, 2); }, 0x40000000},
        {"GetTableTimeByRec", [] { return KVR_SDIJ_GetTableTimeByRec(2, 0); },
         [d] { return KVR50_SDIJ_GetTableTimeByRec(d, 2, 0); }, kUnknownMinutes},
        {"GetTableDistanceByRec", [] { return KVR_SDIJ_GetTableDistanceByRec(2, 0); },
         [d] { return KVR50_SDIJ_GetTableDistanceByRec(d, 2, 0); }, 0x40000000},
        {"SetTableTimeInt", [] { return KVR_SDIJ_SetTableTimeInt(0, 1, 600); },
         [d] { return KVR50_SDIJ_SetTableTimeInt(d, 0, 1, 600); }, 0},
        {"SetTableDistanceByRec", [] { return KVR_SDIJ_SetTableDistanceByRec(0, 1, 9); },
         [d] { return KVR50_SDIJ_SetTableDistanceByRec(d, 0, 1, 9); }, 0},
        {"SetTableTime", [] { return KVR_SDIJ_SetTableTime("AA", "P0", "BB", "Q", 2); },
         [d] { return KVR50_SDIJ_SetTableTime(d, "AA", "P0", "BB", "Q", 2); }, 0},
        {"GetInternalLocCode", [] { return KVR_SDIJ_GetInternalLocCode(1); },
         [d] { return KVR50_SDIJ_GetInternalLocCode(d, 1); }, -1},
        {"ADMN_GetInternalLocCode", [] { return KVR_ADMN_GetInternalLocCode(1); },
         [d] { return KVR50_SDIJ_GetInternalLocCode(d, 1); }, -1},
        {"IsDijTablesLoaded", [] { return KVR_SDIJ_IsDijTablesLoaded(); },
         [d] { return KVR50_SDIJ_IsDijTablesLoaded(d); }, 0},
        {"OpenTables", [] { return KVR_SDIJ_OpenTables(); }, [d] { return KVR50_SDIJ_OpenTables(d); }, 0},
        {"LoadTables", [] { return KVR_SDIJ_LoadTables(); }, [d] { return KVR50_SDIJ_LoadTables(d); }, 0},
        {"UnloadTables", [] { return KVR_SDIJ_UnloadTables(); }, [d] { return KVR50_SDIJ_UnloadTables(d); }, 0},
        {"MakeTablesEx", [] { return KVR_SDIJ_MakeTablesEx(nullptr, 0x4001, 0, 0); },
         [d] { return KVR50_SDIJ_MakeTablesEx(d, nullptr, 0x4001, 0, 0); }, 0},
    };
    // The twin runs first and its object form second, against the same object. A state change made
    // by one is therefore visible to the other.
    for (const Twin &t : twins) {
        const int64_t twin = t.twin();
        EXPECT_EQ(twin, t.object()) << t.name;
    }
    EXPECT_EQ(KVR_SDIJ_GetTableRouteXY(), 2);
    KVR_SDIJ_CloseTables();
    KVR_SDIJ_UnloadTables();
    // Dropping the default object means each twin below has to make a new one. With allocation
    // failing, it cannot.
    KVR_ADMN_Finalize();
    for (const Twin &t : twins) {
        // Allocation is made to fail for each twin separately and restored straight after, so one
        // failing twin cannot disturb the next.
        plat::FailNextAllocationsForTest(1000);
        EXPECT_EQ(t.twin(), t.failure) << t.name;
        plat::FailNextAllocationsForTest(0);
    }
    // The route twin returns 2 even with no default object available.
    EXPECT_EQ(KVR_SDIJ_GetTableRouteXYTrf(), 2);
    KVR_ADMN_Finalize();
}

// The names the export table gives ordinals 129 and 132 are the two default-object
// entries of the record's internal location, and both run the object form that
// reads the open or loaded records (the ADMN object form would load them for
// the call).
TEST_F(TableExports, OrdinalsOfTheInternalLocationTwins) {
    std::map<int, std::string> names;
    std::ifstream table(KVR_EXPORT_TABLE);
    for (std::string line; std::getline(table, line);) {
        std::istringstream row(line);
        int ordinal = 0;
        std::string name;
        if (row >> ordinal >> name) names[ordinal] = name;
    }
    const std::map<std::string, int32_t (*)(int32_t)> twins = {
        {"KVR_SDIJ_GetInternalLocCode", KVR_SDIJ_GetInternalLocCode},
        {"KVR_ADMN_GetInternalLocCode", KVR_ADMN_GetInternalLocCode}};
    ASSERT_EQ(names[129], "KVR_SDIJ_GetInternalLocCode");
    ASSERT_EQ(names[132], "KVR_ADMN_GetInternalLocCode");

    ASSERT_EQ(KVR_ADMN_Initialize(), 1);
    LibObject *d = KVR_DDIJ_GetDijHandle();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(d, net_.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(d, tables_.c_str()), 1);
    ASSERT_EQ(KVR50_SDIJ_MakeTablesEx(d, nullptr, 0x4001, 0, 0), 1) << LogText();
    // Both ordinals must act like the SDIJ object form, not the ADMN one that loads records for
    // the call.
    for (const int ordinal : {129, 132}) {
        SCOPED_TRACE(names[ordinal]);
        const auto twin = twins.at(names[ordinal]);
        // Records not open: the object form that loads them would give 2.
        ASSERT_EQ(KVR50_ADMN_GetInternalLocCode(d, 0), 2);
        EXPECT_EQ(twin(0), -1);
        EXPECT_EQ(twin(0), KVR50_SDIJ_GetInternalLocCode(d, 0));
        ASSERT_EQ(KVR50_SDIJ_OpenTables(d), 1);
        // Covers records in range, the record past the end and a negative record, all compared
        // against the SDIJ object form.
        for (int32_t record : {0, 1, 3, 4, -1}) EXPECT_EQ(twin(record), KVR50_SDIJ_GetInternalLocCode(d, record));
        EXPECT_EQ(twin(0), 2);
        KVR50_SDIJ_CloseTables(d);
    }
    KVR_ADMN_Finalize();
}

}  // namespace
}  // namespace kvr::test
