// Appending locations to made tables: an append gives the tables a make of all
// the locations gives, on one thread or four; the one-pass growth equals the
// growth one row at a time; the edge cases of an append as one table; failed
// appends leave the old tables and numbers as they were; the exports and their
// default-object twins.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/locations.h"
#include "tables/table_append.h"
#include "tables/table_cells.h"
#include "tables/table_make.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

// The header treats key bit 0x4000 as time and anything without it as distance, so each table kind
// gets one of these two keys.
constexpr uint32_t kTime = 0x4000;
constexpr uint32_t kDistance = 0x8000;

// A 10 x 8 grid whose links all differ in length and in speed each way, so that
// no two routes between two nodes cost the same time and the same distance; no
// parallel links. Highway, IC and pay-road links, a few one-way links, and an
// island of two nodes (80, 81) that nothing else reaches.
TestNetwork TieFreeGrid() {
    // Nodes 0 to 79 form the 10 x 8 grid, row by row; nodes 80 and 81 are the island. That makes
    // 82 nodes, with coordinates stepping 1000 per column and per row.
    TestNetwork net;
    constexpr int32_t w = 10, h = 8;
    for (int32_t i = 0; i < w * h + 2; ++i)
        net.nodes.push_back({100000000000.0 + 500 - i, 135000000 + (i % w) * 1000, 35000000 + (i / w) * 1000});
    // A fixed seed gives the same lengths and speeds on every run, so tables made in separate runs
    // can be compared byte for byte.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> length(150, 4000), speed(150, 1100);
    auto add = [&](int32_t a, int32_t b) {
        TestLink link{a, b, static_cast<uint16_t>(length(random)), static_cast<uint16_t>(speed(random)),
                      static_cast<uint16_t>(speed(random))};
        // Link flags are chosen by the link's index, and a later match overwrites an earlier one.
        // Index 0 matches 7, 11 and 13 and ends with 0x02; index 77 matches 7 and 11 and ends with
        // 0x21.
        const size_t k = net.links.size();
        if (k % 7 == 0) link.roadFlag = 0x01;
        if (k % 11 == 0) link.roadFlag = 0x21;
        if (k % 13 == 0) link.roadFlag = 0x02;
        // A zero speed in the B-to-A direction leaves the link usable one way only; this applies
        // to indices 5, 22, 39 and so on.
        if (k % 17 == 5) link.speedBA = 0;  // one way
        net.links.push_back(link);
    };
    // Each grid node links to its right and lower neighbours, which gives 9 * 8 + 10 * 7 = 142
    // links. The order of the calls fixes which random draws each link receives.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = y * w + x;
            if (x + 1 < w) add(i, i + 1);
            if (y + 1 < h) add(i, i + w);
        }
    // This single link joins 80 and 81 and nothing else, so searches from either island node reach
    // no grid node.
    add(w * h, w * h + 1);
    net.icWeight = 37;
    return net;
}

using Files = std::map<std::string, std::string>;  // file name -> bytes

// Every TableAppend test starts on the tie-free grid, with a fresh object and a table folder named
// "tables".
class TableAppend : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        UseNetwork(TieFreeGrid());
    }
    void TearDown() override {
        // The test hooks and write faults are reset here so that a failing test cannot leave
        // literal growth, short waits or failing writes in place for the next test.
        SetLiteralTableGrowthForTest(false);
        SetRoleThreadTimingForTest(0, 0);
        plat::ClearWriteFaults();
        // Table files that a case left open are closed before the object that holds them is
        // deleted.
        SDIJ_CloseTableFiles(o_);
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    void UseNetwork(const TestNetwork &net) {
        WriteNetwork(Folder("net"), net);
        Open(Folder("net"));
    }
    // An object on the network folder with the table folder "tables"; the node
    // codes of its network.
    void Open(const std::string &net) {
        net_ = net;
        // Open can run a second time, as it does for the generated network, so an earlier object
        // is deleted before a new one is created.
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, net_.c_str()), 1);
        UseTables("tables");
        // The networks are loaded only to read the node codes, and are unloaded again so that each
        // append loads them itself.
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
        codes_.clear();
        // codes_[n] is the code of internal node n, which At uses to place a location on that
        // node.
        for (int32_t n = 0; n < o_->lnCalcNode; ++n) codes_.push_back(DDIJ_GetRealNodeCode(o_, n));
        DDIJ_UnloadRoadNetworks(o_);
    }
    void UseTables(const std::string &name) {
        tables_ = Folder(name);
        std::filesystem::create_directories(tables_);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables_.c_str()), 1);
    }
    LocationRecord At(int32_t node, const std::string &code) const {
        return MakeLocation("G1", code.c_str(), codes_.at(static_cast<size_t>(node)));
    }
    std::string LocationFile() const { return tables_ + "/location.iff"; }
    std::string Table(TableFile file) const { return TableFilePath(o_, file); }
    // Word 0 of a table file is its size N and the cells follow row by row. Cell (i, j) is
    // therefore word 1 + i * N + j; for N = 5, cell (4, 4) is word 25.
    uint32_t Cell(TableFile file, int64_t i, int64_t j) const {
        const std::vector<uint32_t> words = ReadTableWords(Table(file));
        return words.at(static_cast<size_t>(1 + i * words[0] + j));
    }
    // Makes the tables of the records by the single-thread maker.
    void MakeBase(const std::vector<LocationRecord> &records, uint32_t key, uint32_t flags) {
        WriteLocations(LocationFile(), records);
        // The maker takes a flag that is true for distance, so any key other than kDistance makes
        // time tables.
        ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, key == kDistance, flags), 1) << LogText();
    }
    // Adds the records at the end of the location file and runs the location pass
    // over it, so that the file no longer changes when an append runs the pass.
    void AddLocations(const std::vector<LocationRecord> &records) {
        std::vector<LocationRecord> all = ReadLocations(LocationFile());
        all.insert(all.end(), records.begin(), records.end());
        WriteLocations(LocationFile(), all);
        // After this pass has numbered the new records, the location file stays the same when an
        // append runs the pass again, so snapshots taken now are the base the append starts from.
        LCC_ResolveLocationNodes(o_);
    }
    Files Snapshot() const {
        // The snapshot covers only the flat table folder, keyed by file name, which includes any
        // "~" files and intloc.idx.
        Files files;
        for (const auto &entry : std::filesystem::directory_iterator(tables_))
            files[entry.path().filename().string()] = weq::test::ReadAll(entry.path().string());
        return files;
    }
    void Restore(const Files &files) {
        // Clearing the folder first removes files that the last append created, so after Restore
        // the folder holds exactly the snapshot.
        std::filesystem::remove_all(tables_);
        std::filesystem::create_directories(tables_);
        for (const auto &[name, bytes] : files) WriteBytes(tables_ + "/" + name, bytes.data(), bytes.size());
    }
    int32_t Append(bool multi, uint32_t key, uint32_t flags) {
        // The multi-thread appender is TDIJ_EDIT_MakeTables and the single-thread one is
        // SDIJ_EDIT_MakeTables; both take the same arguments.
        return multi ? TDIJ_EDIT_MakeTables(nullptr, o_, key, flags) : SDIJ_EDIT_MakeTables(nullptr, o_, key, flags);
    }

    std::string net_, tables_;
    LibObject *o_ = nullptr;
    std::vector<double> codes_;
};

// The files that differ between two snapshots, for the failure message.
std::string Differing(const Files &a, const Files &b) {
    // First come the names that are absent from b or hold different bytes there, then the names
    // only b has, marked "(new)". An empty result means the two folders are identical.
    std::string names;
    for (const auto &[name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) names += name + " ";
    for (const auto &[name, bytes] : b)
        if (!a.count(name)) names += name + "(new) ";
    return names;
}

// The new locations stand on nodes above all the old ones, in ascending order,
// so that a make of all of them numbers them as the append does; the blank
// record keeps internal location 0 (node -1) in both.
TEST_F(TableAppend, AppendGivesTheTablesOfAMakeOfAllLocations) {
    // The old records cover internal locations 0 to 5; the two records on node 11 share one of
    // them. Among the new records, nodes 52, 63, 79 and 80 are new, so an append grows the tables
    // from 6 to 10 with 4 searches, as the log lines checked at the end show.
    const std::vector<LocationRecord> old_ones = {BlankLocation(), At(3, "A"), At(11, "B"), At(11, "B2"),
                                                  At(20, "C"),     At(34, "D"), At(47, "E")};
    const std::vector<LocationRecord> new_ones = {At(52, "F"), At(20, "SAME"), At(52, "F2"), At(63, "G"),
                                                  At(79, "H"), At(80, "ISLAND")};
    struct Case {
        const char *name;
        uint32_t key, flags;
    };
    // 0x0203 includes the both flag 0x200, so that case compares the "1" and "H" tables as well.
    const Case cases[] = {
        {"time, no mask", kTime, 0x0000},
        {"distance, both tables", kDistance, 0x0203},
        {"time, highways and pay roads closed", kTime, 0x0003},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UseTables("all");
        std::vector<LocationRecord> all = old_ones;
        all.insert(all.end(), new_ones.begin(), new_ones.end());
        MakeBase(all, c.key, c.flags);
        // tblinfo.dat is left out of both sides of the comparison; only the tables, the location
        // file and intloc.idx must match.
        Files made = Snapshot();
        made.erase("tblinfo.dat");
        UseTables("appended");
        MakeBase(old_ones, c.key, c.flags);
        AddLocations(new_ones);
        const Files base = Snapshot();
        // Both appenders start from the same restored base, so each result is compared with the
        // make of all the locations on its own.
        for (bool multi : {false, true}) {
            SCOPED_TRACE(multi ? "multi" : "single");
            Restore(base);
            ASSERT_EQ(Append(multi, c.key, c.flags), 1) << LogText();
            Files appended = Snapshot();
            appended.erase("tblinfo.dat");
            EXPECT_EQ(Differing(made, appended), "");
        }
        std::filesystem::remove_all(Folder("all"));
        std::filesystem::remove_all(Folder("appended"));
    }
    // The log builds up over all three cases, so these lines only need to appear somewhere in it.
    EXPECT_NE(LogText().find("InternalLoc 6 => 10, Real Need Dij = 4,  Same Node = 1"), std::string::npos);
    EXPECT_NE(LogText().find("APPEND TABLES (MULTI) Return=OK, Need Calc=4, Calculated=4"), std::string::npos);
}

// On a generated network (ferries, isolated parts, diagonals): the single- and
// multi-thread appenders, and the growth one row at a time, write the same bytes.
TEST_F(TableAppend, SingleAndMultiThreadAppendsAreByteIdentical) {
    ASSERT_TRUE(BuildGeneratedNetwork(Folder("gen"), 1500, 14, 11));
    Open(Folder("gen"));
    const int32_t n = static_cast<int32_t>(codes_.size());
    std::vector<LocationRecord> old_ones, new_ones;
    // The node indices are spread over the network by a product taken modulo n; 64 bits keep the
    // product in range before the reduction.
    for (int32_t k = 0; k < 20; ++k) old_ones.push_back(At(static_cast<int32_t>((int64_t{k} * 7919) % n), "O" + std::to_string(k)));
    for (int32_t k = 0; k < 9; ++k) new_ones.push_back(At(static_cast<int32_t>((int64_t{k} * 104729 + 17) % n), "N" + std::to_string(k)));
    // A record without a node goes last among the new ones, so the append also has to handle a new
    // internal location that no search starts from.
    new_ones.push_back(BlankLocation());
    for (uint32_t key : {kTime, kDistance}) {
        for (uint32_t flags : {0x0203u, 0x0001u}) {
            SCOPED_TRACE(testing::Message() << key << " " << flags);
            std::filesystem::remove_all(tables_);
            std::filesystem::create_directories(tables_);
            MakeBase(old_ones, key, flags);
            AddLocations(new_ones);
            const Files base = Snapshot();
            ASSERT_EQ(Append(false, key, flags), 1) << LogText();
            const Files single = Snapshot();
            // This check that the single append changed the folder keeps the equality checks that
            // follow from passing trivially.
            EXPECT_NE(Differing(base, single), "");
            // The multi-thread append is repeated three times, so a result that depended on thread
            // timing would show up as a difference.
            for (int run = 0; run < 3; ++run) {
                Restore(base);
                ASSERT_EQ(Append(true, key, flags), 1) << LogText();
                EXPECT_EQ(Differing(single, Snapshot()), "");
            }
            Restore(base);
            // The literal growth one row at a time must give the same files as placing the old
            // cells in one pass.
            SetLiteralTableGrowthForTest(true);
            ASSERT_EQ(Append(true, key, flags), 1) << LogText();
            SetLiteralTableGrowthForTest(false);
            EXPECT_EQ(Differing(single, Snapshot()), "");
        }
    }
}

// Placing the old cells in one pass and growing one row and column at a time
// give the same table once the new rows and columns are in.
TEST(TableGrowth, OnePassEqualsOneRowAtATime) {
    std::mt19937 random(7);
    for (int32_t n : {0, 1, 2, 5, 17}) {
        for (int32_t more : {1, 2, 7}) {
            SCOPED_TRACE(testing::Message() << n << " + " << more);
            const int32_t grown = n + more;
            // The buffer holds (grown + 1)^2 cells, more than the max(n', n)^2 the growth needs.
            // The tail is cut off before the comparison.
            const size_t cells = static_cast<size_t>((grown + 1) * (grown + 1));
            std::vector<uint32_t> literal(cells), fast(cells);
            for (int64_t c = 0; c < int64_t{n} * n; ++c) literal[static_cast<size_t>(c)] = fast[static_cast<size_t>(c)] = random();
            // Each new location has a block of 2 * grown cells, its row and then its column. With
            // n = 2 and more = 1, grown is 3, the buffer has 16 cells, the data has 6 cells and
            // the only block starts at 0.
            std::vector<uint32_t> data(static_cast<size_t>(2 * grown * more));
            for (uint32_t &d : data) d = random();
            std::vector<IntLocBase> bases(static_cast<size_t>(more));
            for (int32_t k = 0; k < more; ++k) bases[static_cast<size_t>(k)].time = static_cast<uint64_t>(2 * grown * k);
            // Each call grows the table by one, from size to size + 1, so grown - n calls take it
            // from n to grown.
            for (int32_t size = n; size < grown; ++size) ExpandTableByOne(literal.data(), size);
            PlaceOldCells(fast.data(), n, grown);
            // The new rows and columns are written over both forms, since the literal form's fill
            // values and the one-pass form's untouched cells only agree once they are overwritten.
            CopyNewBlocks(literal.data(), n, grown, data.data(), bases.data(), &IntLocBase::time);
            CopyNewBlocks(fast.data(), n, grown, data.data(), bases.data(), &IntLocBase::time);
            literal.resize(static_cast<size_t>(grown * grown));
            fast.resize(static_cast<size_t>(grown * grown));
            EXPECT_EQ(literal, fast);
        }
    }
}

// The edge cases, each by both appenders on tables of four internal locations
// on nodes 3, 11, 20, 34 made with the both flag.
TEST_F(TableAppend, EdgeCases) {
    // Internal locations 0 to 3 are on nodes 3, 11, 20 and 34, and the tables are time tables made
    // with the both flag, so all six tables exist.
    MakeBase({At(3, "A"), At(11, "B"), At(20, "C"), At(34, "D")}, kTime, 0x0203);
    const Files made = Snapshot();
    const std::vector<uint32_t> old_time = ReadTableWords(Table(kTimeTable));
    // Only word 0, the size, is rewritten; the cells are kept, so the file looks like a table of
    // another size.
    auto header = [this](TableFile file, uint32_t n) {
        std::vector<uint32_t> words = ReadTableWords(Table(file));
        words[0] = n;
        WriteBytes(Table(file), words.data(), words.size() * 4);
    };
    struct Case {
        const char *name;
        std::vector<LocationRecord> added;
        std::function<void()> tweak;
        int32_t result;
        std::string log;  // a line the append writes
        std::function<void(const Files &before)> check;
    };
    const std::vector<Case> cases = {
        {"every new record on a node with a row",
         {At(20, "S1"), At(3, "S2")},
         [] {},
         1,
         "Need Dij = 0, Same Node = 2",
         [&](const Files &before) {
             // When every new record falls on an old node, no table grows, and each table keeps
             // its exact bytes.
             for (TableFile f : {kTimeTable, kDistTable, kTimeTableH, kDistTableH, kTimeTable1, kDistTable1})
                 EXPECT_EQ(weq::test::ReadAll(Table(f)), before.at(std::filesystem::path(Table(f)).filename().string()));
             const std::vector<LocationRecord> records = ReadLocations(LocationFile());
             // S1 on node 20 takes internal location 2 and S2 on node 3 takes 0. intloc.idx then
             // lists the internal location of each of the six records in order.
             EXPECT_EQ(records[4].intLoc, 2);
             EXPECT_EQ(records[5].intLoc, 0);
             EXPECT_EQ(ReadTableWords(IntLocFilePath(o_)), (std::vector<uint32_t>{0, 1, 2, 3, 2, 0}));
         }},
        {"two new records on one new node",
         {At(52, "N1"), At(52, "N2")},
         [] {},
         1,
         "InternalLoc 4 => 5, Real Need Dij = 1,  Same Node = 1",
         [&](const Files &) {
             const std::vector<LocationRecord> records = ReadLocations(LocationFile());
             // Both records on new node 52 share the single new internal location 4, so each table
             // grows from 4 to 5.
             EXPECT_EQ(records[4].intLoc, 4);
             EXPECT_EQ(records[5].intLoc, 4);
             for (TableFile f : {kTimeTable, kDistTable, kTimeTableH, kDistTableH, kTimeTable1, kDistTable1})
                 EXPECT_EQ(ReadTableWords(Table(f))[0], 5u) << f;
             // After growth, old cell (i, j) is read at the same (i, j) in the 5 x 5 table, so
             // each old value is still in place.
             for (int i = 0; i < 4; ++i)
                 for (int j = 0; j < 4; ++j) EXPECT_EQ(Cell(kTimeTable, i, j), old_time[size_t(1 + 4 * i + j)]);
             EXPECT_EQ(Cell(kTimeTable, 4, 4), 0u);
             EXPECT_NE(Cell(kTimeTable, 0, 4), kUnreachedCell);
         }},
        {"a time table whose header disagrees with the locations",
         {At(52, "N1")},
         [&] { header(kTimeTable, 5); },
         0,
         "Size of Dij(5) <> IntLoc(4) Error!\r\nYou should not alter the existing locations items.",
         nullptr},
        {"a time table a make left cut",
         {At(52, "N1")},
         [&] { header(kTimeTable, kTableBeingMade); },
         0,
         "Size of Dij(4294967295) <> IntLoc(4) Error!",
         nullptr},
        {"a time table shorter than its header says",
         {At(52, "N1")},
         [&] { std::filesystem::resize_file(Table(kTimeTable), 40); },
         0,
         "Can't read the hole of",
         nullptr},
        {"a missing highway time table is skipped",
         {At(52, "N1")},
         [&] { std::filesystem::remove(Table(kTimeTableH)); },
         1,
         "Saving " + Table(kTimeTableH) + " skipped",
         [&](const Files &) {
             // A table that was missing is not created by the append, while the other highway
             // table still grows to 5.
             EXPECT_FALSE(std::filesystem::exists(Table(kTimeTableH)));
             EXPECT_EQ(ReadTableWords(Table(kDistTableH))[0], 5u);
         }},
        {"a highway table of another size is skipped and left alone",
         {At(52, "N1")},
         [&] { header(kDistTableH, 3); },
         1,
         "Saving " + Table(kDistTableH) + " skipped",
         [&](const Files &before) {
             // A highway table whose size disagrees is skipped without being rewritten, and its
             // twin still grows.
             EXPECT_EQ(weq::test::ReadAll(Table(kDistTableH)), before.at("distdijH.tbl"));
             EXPECT_EQ(ReadTableWords(Table(kTimeTableH))[0], 5u);
         }},
        {"a new location without a node",
         {BlankLocation()},
         [] {},
         1,
         "APPEND TABLES",
         [&](const Files &) {
             // A record without a node still takes the new internal location 4. Its row in the
             // time table and its column in the distdij1 table stay unreached, while the highway
             // tables hold 0 there.
             EXPECT_EQ(ReadLocations(LocationFile())[4].intLoc, 4);
             for (int i = 0; i < 5; ++i) {
                 EXPECT_EQ(Cell(kTimeTable, 4, i), kUnreachedCell);
                 EXPECT_EQ(Cell(kDistTable1, i, 4), kUnreachedCell);
                 EXPECT_EQ(Cell(kTimeTableH, 4, i), 0u);
                 EXPECT_EQ(Cell(kDistTableH, i, 4), 0u);
             }
         }},
        {"leftover \"~\" files of an earlier append",
         {At(52, "N1")},
         [&] {
             // The junk "~" files must be removed when the append starts: the missing timedijH.tbl
             // stays missing, and intloc.idx and the location file come from the append itself.
             std::filesystem::remove(Table(kTimeTableH));
             WriteBytes(tables_ + "/~timedijH.tbl", "junk", 4);
             WriteBytes(tables_ + "/~intloc.idx", "junk", 4);
             WriteBytes(tables_ + "/~location.iff", "junk", 4);
         },
         1,
         "activating " + LocationFile() + " : OK",
         [&](const Files &) {
             EXPECT_FALSE(std::filesystem::exists(Table(kTimeTableH)));
             EXPECT_EQ(ReadTableWords(IntLocFilePath(o_)), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
             EXPECT_EQ(ReadLocations(LocationFile()).size(), 5u);
         }},
        {"tables open for cell access",
         {At(52, "N1")},
         [&] { ASSERT_EQ(SDIJ_OpenTables(o_), 1); },
         0,
         "[File Error (TimeDis)] Can't open " + Table(kTimeTable) + " !",
         nullptr},
    };
    for (const Case &c : cases) {
        for (bool multi : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (multi ? ", multi" : ", single"));
            // Files that the previous case left open are closed first, so only the tweak of this
            // case can hold a table open.
            SDIJ_CloseTableFiles(o_);
            Restore(made);
            AddLocations(c.added);
            c.tweak();
            const Files before = Snapshot();
            EXPECT_EQ(Append(multi, kTime, 0x0203), c.result) << LogText();
            SDIJ_CloseTableFiles(o_);
            EXPECT_NE(LogText().find(c.log), std::string::npos) << c.log;
            const Files after = Snapshot();
            // No "~" file survives an append, whether it succeeded or failed.
            for (const auto &[name, bytes] : after) EXPECT_NE(name[0], '~') << name;
            if (c.result == 0) {
                EXPECT_EQ(Differing(before, after), "");  // nothing activated, nothing left beside
            } else {
                // A successful append must leave tables that load into memory.
                EXPECT_EQ(SDIJ_LoadTableMemory(o_), 1) << LogText();
                SDIJ_FreeTableMemory(o_);
            }
            if (c.check) c.check(before);
        }
    }
}

// Tables that hold a location without a node (internal location 0, whose
// diagonal no search reaches) take new locations.
TEST_F(TableAppend, TablesWithALocationWithoutANodeTakeNewLocations) {
    // Internal location 0 has no node, so its diagonal cell stays unreached, unlike the diagonals
    // of the searched locations.
    MakeBase({BlankLocation(), At(5, "A"), At(9, "B")}, kDistance, 0x0000);
    ASSERT_EQ(Cell(kTimeTable, 0, 0), kUnreachedCell);
    AddLocations({At(40, "C")});
    ASSERT_EQ(Append(true, kDistance, 0x0000), 1) << LogText();
    EXPECT_EQ(Cell(kTimeTable, 0, 0), kUnreachedCell);
    // The new location becomes internal location 3, and its own distance to itself is 0.
    EXPECT_EQ(Cell(kDistTable, 3, 3), 0u);
    EXPECT_EQ(ReadTableWords(IntLocFilePath(o_)), (std::vector<uint32_t>{0, 1, 2, 3}));
}

// More internal locations than a table holds: refused before any table is read.
TEST_F(TableAppend, TooManyInternalLocationsAreRefused) {
    // The 32766 records on node 7 are given their own numbers 0 to 32765, and the record on node 8
    // would be number 32767, one above the limit.
    std::vector<LocationRecord> records(kMaxAppendedTableSize, At(7, "X"));
    for (int32_t r = 0; r < kMaxAppendedTableSize; ++r) records[static_cast<size_t>(r)].intLoc = r;
    records.push_back(At(8, "Y"));
    WriteLocations(LocationFile(), records);
    LCC_ResolveLocationNodes(o_);
    const Files before = Snapshot();
    EXPECT_EQ(Append(false, kTime, 0), 0);
    EXPECT_NE(LogText().find("32767 internal locations after appending: tables hold at most 32766 !"), std::string::npos);
    EXPECT_EQ(Differing(before, Snapshot()), "");
}

// A write that fails anywhere in an append leaves the old tables, numbers and
// intloc.idx as they were, loadable, with nothing beside them.
TEST_F(TableAppend, FailedWritesLeaveTheOldTablesLoadable) {
    MakeBase({At(3, "A"), At(11, "B"), At(20, "C")}, kTime, 0x0203);
    AddLocations({At(52, "N1"), At(60, "N2"), At(3, "S")});
    const Files base = Snapshot();
    for (bool multi : {false, true}) {
        int failed = 0;
        bool through = false;
        // Writes are allowed through in steps of one up to 40, then in steps of a quarter (40, 50,
        // 62, 77 and so on), until an append completes or 2000 is reached.
        for (uint32_t skip = 0; skip < 2000 && !through; skip += skip < 40 ? 1 : skip / 4) {
            SCOPED_TRACE(testing::Message() << (multi ? "multi" : "single") << ", good writes " << skip);
            Restore(base);
            // The first skip writes go through and the writes after them fail.
            plat::InjectWriteFaults(skip, 1000000);
            const int32_t result = Append(multi, kTime, 0x0203);
            plat::ClearWriteFaults();
            through = result == 1;
            if (through) break;
            ++failed;
            EXPECT_EQ(Differing(base, Snapshot()), "");
            EXPECT_EQ(SDIJ_LoadTableMemory(o_), 1) << LogText();
            SDIJ_FreeTableMemory(o_);
        }
        // More than five failing points ensure that faults came at several stages of the append,
        // not only at its start.
        EXPECT_GT(failed, 5);
        ASSERT_TRUE(through);
        // The three old locations plus new nodes 52 and 60 make five; S falls on node 3.
        EXPECT_EQ(ReadTableWords(Table(kDistTable1))[0], 5u);  // the append that went through
    }
}

// A role thread that outlasts its wait fails the append; it is joined before
// its buffers go, and nothing is activated.
TEST_F(TableAppend, ARoleThreadOutlastingItsWaitFailsTheAppend) {
    MakeBase({At(3, "A"), At(11, "B")}, kTime, 0x0203);
    AddLocations({At(52, "N1")});
    const Files before = Snapshot();
    // Waiting 1 ms for threads that first sleep 200 ms makes the wait time out.
    SetRoleThreadTimingForTest(1, 200);
    EXPECT_EQ(Append(true, kTime, 0x0203), 0);
    EXPECT_NE(LogText().find("[Fatal Error in TDIJ_EDIT_MakeTables] Waiting for a TEDIT_HW_NORM events fiails (user=0)"),
              std::string::npos);
    EXPECT_EQ(Differing(before, Snapshot()), "");
}

// The exports under the progress dialog (no Cancel, the multi-thread caption),
// each twin against its object form on the default object, and the twins'
// failure value when no default object can be made.
TEST_F(TableAppend, ExportsAndDefaultObjectTwins) {
    ASSERT_EQ(KVR_ADMN_Initialize(), 1);
    // d is the default object that the twins act on; it is pointed at the same network and table
    // folders as the fixture.
    LibObject *d = KVR_DDIJ_GetDijHandle();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(d, net_.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(d, tables_.c_str()), 1);
    WriteLocations(LocationFile(), {At(3, "A"), At(11, "B"), At(20, "C")});
    ASSERT_EQ(KVR_SDIJ_MakeTablesEx(nullptr, 0x4001, 0x0203, 0), 1) << LogText();
    AddLocations({At(52, "N1"), At(3, "S")});
    const Files base = Snapshot();

    plat::uitest::ScopedUi ui;
    std::vector<std::string> captions;
    bool cancel_shown = false;
    // Each progress report records the caption of the dialog that owns the control and whether
    // that dialog shows Cancel.
    plat::uitest::SetReportHook([&](HWND control, bool, int) {
        const HWND dialog = plat::GetParent(control);
        captions.push_back(plat::uitest::Text(dialog));
        cancel_shown |= plat::uitest::IsVisible(dialog, weq::kProgressCancelId);
    });
    struct Form {
        const char *name;
        std::function<int32_t()> twin, object;
        const char *caption;  // under the dialog
    };
    const std::vector<Form> forms = {
        {"AppendTables", [] { return KVR_SDIJ_AppendTables(nullptr, 1); },
         [d] { return KVR50_SDIJ_AppendTables(d, nullptr, 1); }, "ダイクストラテーブル追加(TKVR1)"},
        {"AppendTablesDist", [] { return KVR_SDIJ_AppendTablesDist(nullptr, 0); },
         [d] { return KVR50_SDIJ_AppendTablesDist(d, nullptr, 0); }, "ダイクストラテーブル追加(TKVR1,Distance)"},
        {"AppendTablesEx", [] { return KVR_SDIJ_AppendTablesEx(nullptr, 0x8000, 0x0203, 0); },
         [d] { return KVR50_SDIJ_AppendTablesEx(d, nullptr, 0x8000, 0x0203, 0); }, nullptr},
        {"AppendTablesEx, dialog", [] { return KVR_SDIJ_AppendTablesEx(nullptr, 0x8000, 0x0003, 1); },
         [d] { return KVR50_SDIJ_AppendTablesEx(d, nullptr, 0x8000, 0x0003, 1); }, "ダイクストラテーブル追加(TKVR1)"},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.name);
        Restore(base);
        captions.clear();
        EXPECT_EQ(f.twin(), 1) << LogText();
        const Files by_twin = Snapshot();
        EXPECT_NE(Differing(base, by_twin), "");
        // A non-null caption means the progress dialog showed it first; no caption means the
        // append ran without the dialog.
        if (f.caption != nullptr) {
            ASSERT_FALSE(captions.empty());
            EXPECT_EQ(captions.front(), f.caption);
        } else {
            EXPECT_TRUE(captions.empty());
        }
        Restore(base);
        // The object form on d must write the same bytes as its twin.
        EXPECT_EQ(f.object(), 1) << LogText();
        EXPECT_EQ(Differing(by_twin, Snapshot()), "");
    }
    EXPECT_FALSE(cancel_shown);
    plat::uitest::SetReportHook(nullptr);
    // The object form returns 0 when it is given a null object.
    EXPECT_EQ(KVR50_SDIJ_AppendTables(nullptr, nullptr, 0), 0);
    KVR_ADMN_Finalize();
    for (const Form &f : forms) {
        // With allocations failing after Finalize, no twin can create a default object, so each
        // returns 0.
        plat::FailNextAllocationsForTest(1000);
        EXPECT_EQ(f.twin(), 0) << f.name;
        plat::FailNextAllocationsForTest(0);
    }
    KVR_ADMN_Finalize();
}

}  // namespace
}  // namespace kvr::test
