// The threaded table work where no thread can be started (a host under a
// thread limit): the multi-thread maker and appender fail with their lines and
// leave the object as they found it, so that the single-thread forms then work;
// the hierarchy is built on the calling thread alone, row for row as with one
// thread. Each runs in a forked child, which must survive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/table_append.h"
#include "tables/table_cells.h"
#include "tables/table_hierarchy.h"
#include "tables/table_make.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/roadnet_test.h"
#include "testing/thread_limit.h"

namespace kvr::test {
namespace {

class TableThreadLimit : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = Folder("net");
        tables_ = Folder("tables");
        ASSERT_TRUE(BuildGeneratedNetwork(net_, 800, 14, 5));
        std::filesystem::create_directories(tables_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, net_.c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables_.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
        for (int32_t k = 0; k < 16; ++k) {
            const int32_t node = static_cast<int32_t>((int64_t{k} * 7919) % o_->lnCalcNode);
            locations_.push_back(MakeLocation("G", ("L" + std::to_string(k)).c_str(), DDIJ_GetRealNodeCode(o_, node)));
        }
        DDIJ_UnloadRoadNetworks(o_);
        WriteLocations(LocationFile(), locations_);
        SetTableProcessorsForTest(3);
    }
    void TearDown() override {
        SetTableProcessorsForTest(0);
        SetHierarchyUseForTest(HierarchyUse::kAuto);
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    std::string LocationFile() const { return tables_ + "/location.iff"; }
    bool NoTableOpen() const {
        for (int f = 0; f < kTableFileCount; ++f)
            if (*TableHandle(o_, TableFile(f)) != nullptr) return false;
        return true;
    }
    bool Logged(const std::string &line) const { return LogText().find(line) != std::string::npos; }

    std::string net_, tables_;
    LibObject *o_ = nullptr;
    std::vector<LocationRecord> locations_;
};

// What went wrong in the child, by its exit code.
enum Fault : int {
    kOk = 0,
    kMultiResult = 10,  // the threaded form did not give 0
    kMultiLine,         // nor log its line
    kStillLoaded,       // the network stayed loaded
    kStillOpen,         // a table stayed open
    kSingleResult,      // the single-thread form that followed failed
    kSingleTables,      // and its tables are not whole
    kHierarchyMissing,  // no hierarchy was built
    kHierarchyRows,     // its rows differ from those built with one thread
};

TEST_F(TableThreadLimit, TheMultiThreadMakerFailsWithItsLineAndTheSingleThreadMakerThenWorks) {
    for (const uint32_t close_flag : {0x0003u, 0x0203u}) {
        SCOPED_TRACE(close_flag);
        const int fault = RunWithoutThreads(root_, [&] {
            if (KVR50_SDIJ_MakeTablesEx(o_, nullptr, 0x4000, close_flag, 0) != 0) return kMultiResult;
            if (!Logged("[Logic Error in TDIJ_SUB_MakeTablesKVR1] Can't create TDIJ_SUB_RegularCalcThreadProc( "
                        "thread=0, user=0 )"))
                return kMultiLine;
            if (o_->bLoaded != 0) return kStillLoaded;
            if (!NoTableOpen()) return kStillOpen;
            if (SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, close_flag) != 1) return kSingleResult;
            if (SDIJ_CheckCoherence(o_) != 1) return kSingleTables;
            return kOk;
        });
        EXPECT_EQ(fault, kOk) << LogText();
    }
}

TEST_F(TableThreadLimit, TheMultiThreadAppenderFailsWithItsLineAndTheSingleThreadAppenderThenWorks) {
    ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0003), 1) << LogText();
    // Two more locations on nodes that have none yet.
    std::vector<LocationRecord> more = ReadLocations(LocationFile());
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
    for (int32_t node : {1, 2})
        more.push_back(MakeLocation("N", ("M" + std::to_string(node)).c_str(), DDIJ_GetRealNodeCode(o_, node)));
    DDIJ_UnloadRoadNetworks(o_);
    WriteLocations(LocationFile(), more);
    const int fault = RunWithoutThreads(root_, [&] {
        if (SDIJ_AppendTables(o_, nullptr, 0x4000, 0x0003, 0, false) != 0) return kMultiResult;
        if (!Logged("[Logic Error in TDIJ_EDIT_MakeTables] Can't create TEDIT_SUB_RegularCalcThreadProc( TEDIT_HW_NORM, "
                    "user=0 )"))
            return kMultiLine;
        if (o_->bLoaded != 0) return kStillLoaded;
        if (SDIJ_EDIT_MakeTables(nullptr, o_, 0x4000, 0x0003) != 1) return kSingleResult;
        if (SDIJ_CheckCoherence(o_) != 1) return kSingleTables;
        return kOk;
    });
    EXPECT_EQ(fault, kOk) << LogText();
}

TEST_F(TableThreadLimit, TheHierarchyIsBuiltOnTheCallingThreadAlone) {
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
    HierarchyGraph graph;
    graph.count = o_->lnCalcNode;
    graph.forward = o_->lpCalcNode;
    graph.calcAttribute = o_->lpCalcAttribute;
    graph.icWeight = o_->lnICWeight;
    graph.mask = 0;
    graph.byDistance = false;
    graph.shares = true;
    std::vector<uint32_t> nodes;
    for (int32_t j = 0; j < 40; ++j) nodes.push_back(static_cast<uint32_t>((int64_t{j} * 104729) % graph.count));
    const int32_t n = static_cast<int32_t>(nodes.size());
    auto rows_of = [&](const TableHierarchy &h) {
        std::vector<std::vector<uint32_t>> rows;
        TableHierarchy::RowsPtr space = h.NewRows();
        for (int32_t row = 0; row < n; ++row) {
            std::vector<uint32_t> cells(4 * static_cast<size_t>(n));
            const bool made = h.Row(*space, row, cells.data(), cells.data() + n, cells.data() + 2 * n, cells.data() + 3 * n);
            cells.push_back(made ? 1 : 0);
            rows.push_back(cells);
        }
        return rows;
    };
    const auto keep_going = [] { return true; };
    const std::unique_ptr<TableHierarchy> one = TableHierarchy::Build(graph, nodes.data(), n, 1, keep_going);
    ASSERT_TRUE(one);
    const auto expected = rows_of(*one);
    const int fault = RunWithoutThreads(root_, [&] {
        const std::unique_ptr<TableHierarchy> limited = TableHierarchy::Build(graph, nodes.data(), n, 4, keep_going);
        if (!limited) return kHierarchyMissing;
        return rows_of(*limited) == expected ? kOk : kHierarchyRows;
    });
    EXPECT_EQ(fault, kOk);
    DDIJ_UnloadRoadNetworks(o_);
}

}  // namespace
}  // namespace kvr::test
