// Test fixture: every special folder and the temporary folder moved into a fresh
// temporary tree, and the local time fixed by a manual clock.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace weq::test {

// Fields are narrowed to uint16_t; the rest of the struct, such as wDayOfWeek, stays zero from the
// value-initialisation, so MakeTime(2017, 11, 24) is midnight of that day with no weekday set.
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

// A file that cannot be opened reads as an empty string rather than an error.
inline std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that is flushed and closed at the end of the statement; a failed open
// or write is not reported.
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
    // The stub writes "$0.part" and then renames it to "$0.args", so the .args file appears only
    // once it is complete and WaitForFile never sees half a record.
    WriteText(path,
              "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.part\"\n"
              "mv \"$0.part\" \"$0.args\"\n");
    chmod(path.c_str(), 0755);
    return path;
}

// Waits a while for a file that a program started without waiting will write.
inline void WaitForFile(const std::string &path) {
    // Gives up after 2000 tries of 5 ms, about ten seconds, without failing; the following ReadAll
    // then returns an empty string.
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) usleep(5000);
}

// What a stub recorded: its folder, then its arguments.
inline std::string StubRecord(const std::string &stub) {
    WaitForFile(stub + ".args");
    return ReadAll(stub + ".args");
}

class TempFoldersTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, so it needs a writable NUL-terminated buffer rather
    // than the std::string; on failure root_ stays empty and the ASSERT ends the test before any
    // variable is touched.
    void SetUp() override {
        std::string templ = std::filesystem::temp_directory_path().string() + "/weq_h8_XXXXXX";
        std::vector<char> buffer(templ.begin(), templ.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) root_ = buffer.data();
        ASSERT_FALSE(root_.empty());
        for (const char *name : kVariables) {
            const char *old = getenv(name);
            // Absence is recorded apart from the value so that TearDown can unset a variable that
            // was not there instead of setting it to an empty string.
            saved_.push_back({name, old != nullptr, old ? old : ""});
        }
        local_ = root_ + "/local";
        common_ = root_ + "/common";
        roaming_ = root_ + "/roaming";
        home_ = root_ + "/home";
        temp_ = root_ + "/temp";
        for (const std::string &dir : {local_, common_, roaming_, home_, temp_})
            std::filesystem::create_directories(dir);
        setenv("XDG_DATA_HOME", local_.c_str(), 1);
        setenv("WEQ_COMMON_APPDATA", common_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", roaming_.c_str(), 1);
        setenv("HOME", home_.c_str(), 1);
        setenv("TMPDIR", temp_.c_str(), 1);
        SetNow(MakeTime(2017, 11, 24, 9, 5, 3, 7));
    }

    // The clock is unhooked before clock_ is destroyed so the platform never holds a dangling
    // pointer; owner permissions are added back first so a test that locked a folder cannot stop
    // remove_all, and errors are ignored.
    void TearDown() override {
        plat::SetClockForTest(nullptr);
        clock_.reset();
        for (const Saved &s : saved_) {
            if (s.present)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    void SetNow(const SYSTEMTIME &now) {
        // The old clock is unhooked before the assignment destroys it.
        plat::SetClockForTest(nullptr);
        clock_ = std::make_unique<plat::ManualClock>(now);
        plat::SetClockForTest(clock_.get());
    }

    std::string CompanyLocal() const { return local_ + "/Quenlor,Inc."; }
    std::string CompanyCommon() const { return common_ + "/Quenlor,Inc."; }

    std::string root_, local_, common_, roaming_, home_, temp_;
    std::unique_ptr<plat::ManualClock> clock_;

private:
    // Must name the same variables that SetUp overwrites, or a variable would leak into the next
    // test.
    static constexpr const char *kVariables[] = {"XDG_DATA_HOME", "WEQ_COMMON_APPDATA",
                                                 "XDG_CONFIG_HOME", "HOME", "TMPDIR"};
    struct Saved {
        const char *name;
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

}  // namespace weq::test
