// What GDAL makes of the MapInfo files the suite writes, through its command-line
// tools (ogrinfo), for the tests of those files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kvr::test {

// What the shell command writes on its standard output.
inline std::string CommandOutput(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline bool HaveOgrInfo() { return std::system("command -v ogrinfo >/dev/null 2>&1") == 0; }

// GDAL reads the MIF whole: no ERROR line and `features` features; its report.
inline ::testing::AssertionResult OpensInGdal(const std::string &mif, int64_t features, std::string *report = nullptr) {
    if (!HaveOgrInfo()) return ::testing::AssertionSuccess() << "ogrinfo is not installed";
    const std::string info = CommandOutput("ogrinfo -ro -al '" + mif + "' 2>&1");
    if (report != nullptr) *report = info;
    if (info.find("ERROR") != std::string::npos) return ::testing::AssertionFailure() << info;
    if (info.find("Feature Count: " + std::to_string(features) + "\n") == std::string::npos)
        return ::testing::AssertionFailure() << "not " << features << " features:\n" << info;
    return ::testing::AssertionSuccess();
}

}  // namespace kvr::test
