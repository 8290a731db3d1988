// The temporary-folder fixtures of every test: a fresh folder removed afterwards,
// and one that also moves every special folder and the temporary folder into it
// with the local time fixed by a manual clock. Small file helpers come with them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "testing/temp_folder.h"

namespace weq::test {

inline SYSTEMTIME MakeTime(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

inline std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `n` bytes of any value, the same for the same seed: file contents for tests.
inline std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(rng());
    return s;
}

inline void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline bool IsDir(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The native form of a path that may hold '\' separators (ASCII test paths only).
inline std::string Native(std::string path) {
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}

// A program that writes the folder it runs in and its arguments, one a line, into
// <path>.args once it has run.
inline std::string MakeStub(const std::string &path) {
    WriteText(path,
              "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.part\"\n"
              "mv \"$0.part\" \"$0.args\"\n");
    chmod(path.c_str(), 0755);
    return path;
}

// Waits a while for a file that a program started without waiting will write.
inline void WaitForFile(const std::string &path) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) usleep(5000);
}

// What a stub recorded: its folder, then its arguments.
inline std::string StubRecord(const std::string &stub) {
    WaitForFile(stub + ".args");
    return ReadAll(stub + ".args");
}

// A fresh folder for each test: root_.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<TempFolder>();
        root_ = folder_->path();
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override { folder_.reset(); }

    std::string Path(const std::string &name) const { return root_ + "/" + name; }

    std::string root_;

private:
    std::unique_ptr<TempFolder> folder_;
};

// Every special folder and the temporary folder moved into the fresh folder, and
// the local time fixed at 2017-11-24 09:05:03.007.
class TempFoldersTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        local_ = root_ + "/local";
        common_ = root_ + "/common";
        roaming_ = root_ + "/roaming";
        home_ = root_ + "/home";
        temp_ = root_ + "/temp";
        for (const std::string &dir : {local_, common_, roaming_, home_, temp_})
            std::filesystem::create_directories(dir);
        env_.emplace();
        env_->Set("XDG_DATA_HOME", local_);
        env_->Set("WEQ_COMMON_APPDATA", common_);
        env_->Set("XDG_CONFIG_HOME", roaming_);
        env_->Set("HOME", home_);
        env_->Set("TMPDIR", temp_);
        SetNow(MakeTime(2017, 11, 24, 9, 5, 3, 7));
    }

    void TearDown() override {
        plat::SetClockForTest(nullptr);
        clock_.reset();
        env_.reset();
        TempFolderTest::TearDown();
    }

    void SetNow(const SYSTEMTIME &now) {
        plat::SetClockForTest(nullptr);
        clock_ = std::make_unique<plat::ManualClock>(now);
        plat::SetClockForTest(clock_.get());
    }

    // Sets an environment variable until the test ends; a null value unsets it.
    void SetEnv(const std::string &name, const char *value) { env_->Set(name, value); }
    void SetEnv(const std::string &name, const std::string &value) { env_->Set(name, value); }

    // A folder ("bin folder", with a space) put first on PATH until the test ends,
    // for stub programs.
    std::string StubFolderOnPath() {
        const std::string bin = root_ + "/bin folder";
        std::filesystem::create_directories(bin);
        const char *path = getenv("PATH");
        SetEnv("PATH", bin + ":" + (path != nullptr ? path : ""));
        return bin;
    }

    std::string CompanyLocal() const { return local_ + "/Quenlor,Inc."; }
    std::string CompanyCommon() const { return common_ + "/Quenlor,Inc."; }

    std::string local_, common_, roaming_, home_, temp_;
    std::unique_ptr<plat::ManualClock> clock_;

private:
    std::optional<ScopedEnv> env_;
};

}  // namespace weq::test
