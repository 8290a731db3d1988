// Fuzz target: a build settings INI (first byte even) or a road definition file
// linkdef.dat (odd), read the ways the builder reads them, then the road
// definition written from the settings. Every count read from the file is
// bounded by what the file holds.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/path_one_kvr_common.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/ini.h"

namespace {

// A NUL-separated list as the profile functions give it.
std::vector<std::string> List(const char *section, const std::string &file) {
    std::vector<char> buffer(1 << 16, '\0');
    const DWORD n = plat::GetPrivateProfileString(section, nullptr, "", buffer.data(), buffer.size(), file.c_str());
    FUZZ_CHECK(n < buffer.size());
    std::vector<std::string> names;
    for (DWORD at = 0; at < n;) {
        const std::string name(buffer.data() + at);
        names.push_back(name);
        at += static_cast<DWORD>(name.size()) + 1;
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr;
    if (size < 1) return 0;
    SetSilent(true);
    const std::string folder = fuzz::FreshFolder();
    const std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string ini = folder + "/build.ini";
    if (data[0] & 1) {
        fuzz::WriteFile(folder + "/linkdef.dat", body);
        fuzz::WriteFile(ini, "[FOLDER]\r\nCALCMAPDIR=" + folder + "\r\n");
    } else {
        fuzz::WriteFile(ini, body);
        // The network folder is always ours, whatever the settings name.
        plat::WritePrivateProfileString("FOLDER", "CALCMAPDIR", folder.c_str(), ini.c_str());
    }

    // Every value of every key, read whole and cut short.
    const std::string read = (data[0] & 1) ? folder + "/linkdef.dat" : ini;
    for (const std::string &section : List(nullptr, read)) {
        const std::vector<std::string> keys = List(section.c_str(), read);
        for (const std::string &key : keys) {
            char small[4], large[1100];
            FUZZ_CHECK(plat::GetPrivateProfileString(section.c_str(), key.c_str(), "", small, sizeof small,
                                                     read.c_str()) < sizeof small);
            plat::GetPrivateProfileString(section.c_str(), key.c_str(), "", large, sizeof large, read.c_str());
            plat::GetPrivateProfileInt(section.c_str(), key.c_str(), 0, read.c_str());
        }
        // A source list never runs past the keys its section has.
        FUZZ_CHECK(SourcePaths(ini.c_str(), section.c_str()).size() <= keys.size() + 1);
    }

    GetSourceFormat(ini.c_str());
    FUZZ_CHECK(GetCalcMapDir(ini.c_str()) == folder);
    if (!(data[0] & 1)) {
        const int made = CreateRoadDef(nullptr, ini.c_str(), true);
        FUZZ_CHECK(made == 0 || made == 1);
    }
    GetCodeLength(ini.c_str());
    RoadFlagDef def{};
    FUZZ_CHECK(LoadRoadFlagDef(&def, ini.c_str()) == 1);
    FUZZ_CHECK(def.tollCount <= kMaxTollClasses);
    return 0;
}
