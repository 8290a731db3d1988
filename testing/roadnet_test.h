// The fixture of the road-network tests: logs, the temporary folder and the local
// time moved into a fresh tree, with the paths a test asks for.
#pragma once

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "testing/temp_folders.h"

namespace kvr::test {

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
