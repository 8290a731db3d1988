/*
 * Finds the fare-version list, reads its count and its "text,folder" entries, and installs the
 * version whose text matches. Installing hands <list folder>/<version folder> to
 * KVR_TOLL_SetFareData. The list's path is worked out anew on every call, so a list written
 * between calls is seen at once.
 */
#include "hostapi/fare_versions.h"

#include <cstdio>
#include <cstring>

#include "KVRLIB40.h"
#include "platform/ini.h"
#include "utility/fields.h"
#include "utility/file_io.h"
#include "utility/known_folders.h"
#include "utility/module_files.h"
#include "utility/module_instance.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace kvr::host {

const char kNoFareVersion[] = "なし";

namespace {

constexpr char kListName[] = "PayData.INF";
constexpr char kSection[] = "ORGDATA";

// An empty path is refused without opening anything.
bool Readable(const char *path) {
    weq::File file;
    return path[0] != '\0' && file.Open(path, weq::File::kRead);
}

}  // namespace

std::string PayDataListPath() {
    char beside[weq::kPathSize] = {};
    // The candidate beside the module comes first and is used only if it can be opened for
    // reading.
    weq::GetMyIniFile(weq::GetModuleInstance(), beside, kListName);
    if (Readable(beside)) return beside;
    char folder[weq::kPathSize] = {};
    weq::GetKvrSpecialFolder(weq::kFolderCommonAppData, "Velmoran", folder, 0);
    // No folder: no list, never a name in the current folder.
    if (folder[0] == '\0') return {};
    char path[weq::kPathSize] = {};
    if (weq::CombinePathFile(path, folder, kListName) != weq::kJoinOk) return {};
    return path;
}

int32_t NumFareVersions(const std::string &list) {
    if (list.empty()) return 0;
    // A missing file or key gives the default 0.
    return static_cast<int32_t>(plat::GetPrivateProfileInt(kSection, "NUMVERSION", 0, list.c_str()));
}

bool ReadFareVersion(const std::string &list, int32_t n, FareVersion *version) {
    const int32_t count = NumFareVersions(list);
    if (n < 1 || n > count) return false;
    char key[64];
    // Entry n reads key DATA with three digits, e.g. n = 7 gives "DATA007".
    std::snprintf(key, sizeof key, "DATA%03d", static_cast<int>(n));
    char value[1024] = {};
    plat::GetPrivateProfileString(kSection, key, "", value, sizeof value, list.c_str());
    if (value[0] == '\0') return false;
    const auto length = static_cast<int32_t>(std::strlen(value));
    char field[weq::kBuilderFieldOutputSize];
    // Field 0 is the text and field 1 the folder. The tests show a comma, a semicolon or a tab
    // ending the first field, with quotes removed.
    weq::GetSeparateData(0, length, value, field);
    weq::CopyCut(version->text, sizeof version->text, field);
    weq::GetSeparateData(1, length, value, field);
    weq::CopyCut(version->folder, sizeof version->folder, field);
    return true;
}

int32_t SetTollRoadFare(const char *text) {
    // The "no pay data" text is accepted before the list is looked at, so it returns 1 even when
    // no list exists.
    if (std::strcmp(text, kNoFareVersion) == 0) return 1;
    const std::string list = PayDataListPath();
    const int32_t count = NumFareVersions(list);
    if (count < 1) return 0;
    FareVersion version{};
    bool found = false;
    for (int32_t n = 1; n <= count && !found; ++n) {
        version = {};
        // A missing or empty entry ends the whole search with 0, so with entry 5 missing, entry 6
        // can never be installed.
        if (!ReadFareVersion(list, n, &version)) return 0;
        found = std::strcmp(version.text, text) == 0;
    }
    if (!found) return 0;
    char folder[weq::kPathSize] = {};
    // The version folder is relative to the list's own folder, wherever the list was found.
    weq::SplitPathFile(list.c_str(), folder, nullptr);
    // One separator between the list's folder and the version's, bounded to a path.
    const std::string joined = weq::JoinPath(folder, version.folder);
    char source[weq::kPathSize] = {};
    // The joined path is cut to a path buffer before it is handed to the library.
    weq::CopyCut(source, sizeof source, joined.c_str());
    return KVR_TOLL_SetFareData(source);
}

}  // namespace kvr::host
