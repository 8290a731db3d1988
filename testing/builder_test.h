// Test fixture of the builder: a fresh network folder with its settings INI, the
// log folders moved aside, the headless UI reset, and helpers that write and read
// work files and network files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "builder/progress_dialog.h"
#include "formats/real_code.h"
#include "builder/report.h"
#include "formats/work_files.h"
#include "platform/file.h"
#include "platform/ui_driver.h"
#include "testing/network_reader.h"
#include "testing/temp_folders.h"

namespace kvr::test {

// Steps called directly in dialog mode need a dialog that lets them go on: this one
// runs a job at once and never reports Cancel.
inline int32_t QuietModal(HWND owner, const char *, int32_t, WeqModalCallBack job, void *data, char *buffer) {
    return job(owner, data, buffer);
}
inline int32_t QuietMessage(const char *) { return 1; }
inline int32_t QuietBar(float) { return 1; }
inline int32_t QuietEnable(HWND, int32_t) { return 1; }
inline constexpr DialogCalls kQuietDialog = {QuietModal, QuietMessage, QuietBar, QuietEnable};

// The files of a network folder by name, but the work files (`.~wk`), which keep
// their own rules, and, unless `with_settings`, the settings file build.ini.
inline std::map<std::string, std::string> NetworkFiles(const std::string &folder, bool with_settings = true) {
    std::map<std::string, std::string> content;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".~wk" || (!with_settings && name == "build.ini")) continue;
        content[name] = weq::test::ReadAll(entry.path().string());
    }
    return content;
}

// A road definition (linkdef.dat) without its time of creation, the one part
// that two builds of the same inputs write apart.
inline std::string WithoutCreationTime(std::string linkdef) {
    linkdef.erase(0, linkdef.find("[ATTRIBUTE]"));
    return linkdef;
}

class BuilderTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        plat::uitest::Reset();
        SetSilent(false);
        SetDialogCallsForTest(&kQuietDialog);
        folder_ = root_ + "/net";
        std::filesystem::create_directories(folder_);
        ini_ = folder_ + "/build.ini";
        WriteSettings("[SYSTEM]\r\nSILENTMODE=1\r\nBUILDMETHOD=M\r\n");
        WriteLinkDef(code_length_);
    }
    void TearDown() override {
        SetDialogCallsForTest(nullptr);
        SetSilent(false);
        plat::uitest::Reset();
        TempFoldersTest::TearDown();
    }

    // The settings: the given lines, then the network folder.
    void WriteSettings(const std::string &lines) {
        weq::test::WriteText(ini_, lines + "[FOLDER]\r\nCALCMAPDIR=" + folder_ + "\r\n");
    }
    void WriteLinkDef(int32_t code_length, const std::string &more = "") {
        code_length_ = code_length;
        weq::test::WriteText(folder_ + "/linkdef.dat", "[TOLLROAD]\r\nNUMDEF=2\r\nDEF01=01\r\nDEF02=02\r\n" + more +
                                                           "[SYSTEM]\r\nCODELENGTH=" + std::to_string(code_length) +
                                                           "\r\n");
    }

    double C(int64_t value) const { return MakeCode(value, code_length_); }
    int64_t V(double code) const { return CodeValue(code, code_length_); }

    static NodeStore Point(double code, int32_t x, int32_t y, std::vector<double> links, double twin = 0.0) {
        NodeStore p{};
        p.nodeCode = code;
        p.twinCode = twin;
        p.x = x;
        p.y = y;
        for (size_t s = 0; s < links.size() && s < 8; ++s) p.linkCode[s] = links[s];
        return p;
    }
    static LinkStore Section(double code, double a, double b, uint16_t length, uint16_t speed_ab, uint16_t speed_ba,
                             uint16_t road_class = 3, uint16_t flag_code = 0, int32_t city = 13101) {
        LinkStore l{};
        l.linkCode = code;
        l.nodeCodeA = a;
        l.nodeCodeB = b;
        l.length = length;
        l.speedAB = speed_ab;
        l.speedBA = speed_ba;
        l.roadClass = road_class;
        l.widthClass = 2;
        l.roadFlagCode = flag_code;
        l.cityCode = city;
        l.linkType = 7;
        return l;
    }

    template <class T>
    void WriteRecords(const char *name, const std::vector<T> &records) {
        std::string bytes(reinterpret_cast<const char *>(records.data()), records.size() * sizeof(T));
        weq::test::WriteText(folder_ + "/" + name, bytes);
    }
    template <class T>
    std::vector<T> ReadRecords(const char *name) {
        std::vector<T> out;
        EXPECT_TRUE(netgen::ReadRecords(folder_ + "/" + name, &out)) << name;
        return out;
    }
    bool Exists(const char *name) const { return std::filesystem::exists(folder_ + "/" + name); }
    uint64_t Size(const char *name) const { return std::filesystem::file_size(folder_ + "/" + name); }

    std::string Log() const { return weq::test::ReadAll(CompanyLocal() + "/KvrLib/20171124.log"); }
    bool LogHas(const std::string &text) const { return Log().find(text) != std::string::npos; }
    size_t LogCount(const std::string &text) const {
        std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    std::string folder_, ini_;
    int32_t code_length_ = kCodeLength14;
};

// The Path One tests of both source formats: hand-written source files and the
// settings that list them.
class PathOneTest : public BuilderTest {
protected:
    // Writes a source file under the test's root; its path.
    std::string Source(const char *name, const std::string &text) {
        std::string path = root_ + "/" + name;
        weq::test::WriteText(path, text);
        return path;
    }
    // Settings with the given sections after the default speeds (silent unless told).
    void Settings(const std::string &sections, bool silent = true) {
        WriteSettings(std::string("[SYSTEM]\r\nSILENTMODE=") + (silent ? "1" : "0") +
                      "\r\n[DEFAULTSPEED]\r\nSPEEDA=400\r\nSPEEDB=300\r\n" + sections);
        SetSilent(silent);
    }
    // A source list section naming one file.
    static std::string List(const char *section, const std::string &path, const std::string &more = "") {
        return std::string("[") + section + "]\r\n" + more + "FILENUM=1\r\nFILE01=" + path + "\r\n";
    }
};

}  // namespace kvr::test
