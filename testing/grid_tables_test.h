// The fixture of the location and table-cell tests: a written 4 x 3 grid network
// loaded into a fresh object, with a table folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {

class GridTablesTest : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = Folder("net");
        tables_ = Folder("tables");
        WriteNetwork(net_, GridNetwork(4, 3));
        std::filesystem::create_directories(tables_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, net_.c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables_.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    std::string LocationFile() const { return tables_ + "/location.iff"; }

    std::string net_, tables_;
    LibObject *o_ = nullptr;
};

}  // namespace kvr::test
