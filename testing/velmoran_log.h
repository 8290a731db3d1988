// The host calculation library's log as its tests read it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "testing/temp_folders.h"

namespace kvr::test {

// The Velmoran logs (every .log file of the Velmoran folder) under the company
// local folder, one after the other.
inline std::string VelmoranLogIn(const std::string &company_local) {
    std::string text;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(company_local + "/Velmoran", ignored))
        if (entry.path().extension() == ".log") text += weq::test::ReadAll(entry.path().string());
    return text;
}

}  // namespace kvr::test
