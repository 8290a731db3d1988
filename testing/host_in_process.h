// The host library's components linked into the test program (its exports, state
// and toolkit copy under its profile, with the road-network library's components):
// the exports are called directly, and the headless UI and file layer they use are
// this process's own, so a test reads the message boxes they show and makes their
// writes fail. A fixture that starts and ends every test with no network loaded,
// no default object, default answers, no boxes and no write faults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KVRDIS40.h"
#include "platform/file.h"
#include "platform/ui_driver.h"
#include "testing/temp_folders.h"

namespace kvr::test {

class HostInProcessTest : public weq::test::TempFoldersTest {
protected:
    using Box = plat::uitest::MessageBoxRecord;

    void SetUp() override {
        TempFoldersTest::SetUp();
        Reset();
    }
    void TearDown() override {
        Reset();
        TempFoldersTest::TearDown();
    }
    // The boxes shown since the last reset.
    static std::vector<Box> Boxes() { return plat::uitest::MessageBoxJournal(); }
    // Default answers, no boxes shown, no write faults.
    static void ResetUi() {
        plat::uitest::Reset();
        plat::ClearWriteFaults();
    }
    // The same, and the host library's state unloaded and finalized.
    static void Reset() {
        KVR_DIS_UnloadRoadNetworks();
        KVR_DIS_Finalize();
        ResetUi();
    }
    // The `skip`+1-th write from now fails, and `count` - 1 after it.
    static void InjectWriteFaults(uint32_t skip, uint32_t count) { plat::InjectWriteFaults(skip, count); }
    static bool WriteFaultsPending() { return plat::WriteFaultsPending(); }
};

}  // namespace kvr::test
