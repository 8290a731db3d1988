// The fixture of the road-network tests: logs, the temporary folder and the local
// time moved into a fresh tree, with the paths a test asks for.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "testing/temp_folders.h"

namespace kvr::test {

// Log text without the lines that the creation of an object writes when it
// erases old logs.
inline std::string WithoutErasures(const std::string &text) {
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find(" log files before ") == std::string::npos) kept += line;
        at = end;
    }
    return kept;
}

class RoadnetTest : public weq::test::TempFoldersTest {
protected:
    // Today's KvrLib log.
    std::string LogFile() const {
        SYSTEMTIME now{};
        plat::GetLocalTime(&now);
        char name[32];
        std::snprintf(name, sizeof name, "/KvrLib/%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
        return CompanyLocal() + name;
    }
    std::string LogText() const { return weq::test::ReadAll(LogFile()); }
    std::string Folder(const std::string &name) const { return root_ + "/" + name; }
};

}  // namespace kvr::test
