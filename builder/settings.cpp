/*
 * Reads the build's settings file and writes the network's road definition file from it.
 * CreateRoadDef writes a header, the attribute and width class sections from a definition file or
 * built-in tables, the toll road classes, the road flag keys with their defaults, and CODELENGTH.
 * PutDef records any failed write in a thread-local flag that the end of the step checks.
 * LoadRoadFlagDef later reads the flag codes back from that file, and RoadFlagOf turns a link's
 * class and flag code into flag bits. GetCalcMapDir resolves the network folder that every network
 * file path is built in.
 */
#include "builder/settings.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "builder/report.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "utility/asc_records.h"
#include "utility/paths.h"

namespace kvr {
namespace {

constexpr char kSystem[] = "SYSTEM";
constexpr char kRoadFlag[] = "ROADFLAG";
constexpr char kTollRoad[] = "TOLLROAD";

struct ClassDef {
    const char *key;
    const char *value;
};

// Each value is a class code, a comma and its name. The key's number is the table position, not
// the code: DEF08 holds 09.
constexpr ClassDef kRoadClasses[] = {
    {"DEF01", "01,高速自動車国道"},         {"DEF02", "02,都市高速道路"},
    {"DEF03", "03,一般国道"},               {"DEF04", "04,主要地方道(都道府県道)"},
    {"DEF05", "05,主要地方道(指定市道)"},   {"DEF06", "06,一般都道府県道"},
    {"DEF07", "07,指定市の一般市道"},       {"DEF08", "09,その他の道路"},
    {"DEF09", "00,未調査"},
};

constexpr ClassDef kWidthClasses[] = {
    {"DEF01", "1,幅員13.0m以上"},
    {"DEF02", "2,幅員5.5m以上～13.0m未満"},
    {"DEF03", "3,幅員3.0m以上～5.5m未満"},
    {"DEF04", "4,幅員3.0m未満"},
    {"DEF05", "0,未調査"},
};

// A key written into linkdef.dat; a write that fails is remembered, so that the
// step fails instead of leaving a definition with keys missing.
thread_local bool t_def_write_failed = false;

void PutDef(const char *section, const char *key, const char *value, const char *linkdef) {
    if (!plat::WritePrivateProfileString(section, key, value, linkdef)) t_def_write_failed = true;
}

// The report of a definition that could not be written whole; 0 for the step.
int DefWriteFailed(const std::string &linkdef, const char *caption) {
    char text[600];
    std::snprintf(text, sizeof text, "Can't write the Road Definition File (%s) !", linkdef.c_str());
    ReportError(nullptr, text, caption);
    return 0;
}

// The buffer must hold 16 bytes. The keys run DEF01 to DEF99, and three digits from DEF100.
void DefKey(char *key, int n) { std::snprintf(key, 16, "DEF%02d", n); }

// [ATTRIBUTE] or [WIDTH]: the definition file when FILENUM is exactly 1, else the
// built-in classes.
int WriteClassSection(const char *ini, const std::string &linkdef, const char *section, const ClassDef *builtin,
                      int builtin_count, const char *open_message) {
    // Any FILENUM but exactly 1, the default 0 included, writes the built-in table.
    if (SettingInt(ini, section, "FILENUM", 0) != 1) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", builtin_count);
        PutDef(section, "NUMDEF", count, linkdef.c_str());
        for (int i = 0; i < builtin_count; ++i)
            PutDef(section, builtin[i].key, builtin[i].value, linkdef.c_str());
        return 1;
    }
    std::string path = SettingText(ini, section, "FILE01", "", weq::kPathSize);
    HANDLE file = plat::CreateFile(path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    if (file == plat::INVALID_HANDLE_VALUE) {
        char text[600];
        // open_message is the format, with one %s for the path.
        std::snprintf(text, sizeof text, open_message, path.c_str());
        ReportError(nullptr, text, "File Error in BRN_CreateRoadDef");
        // Returns before NUMDEF is written, and CreateRoadDef then stops with 0.
        return 0;
    }
    char record[1024];
    int n = 0;
    // Each record read becomes the next DEFnn value, with double quotes turned into spaces.
    while (weq::ReadAscRecord(file, record, sizeof record) == weq::RecordRead::Record) {
        for (char *p = record; *p; ++p)
            if (*p == '"') *p = ' ';
        char key[16];
        DefKey(key, ++n);
        PutDef(section, key, record, linkdef.c_str());
    }
    plat::CloseHandle(file);
    char count[16];
    std::snprintf(count, sizeof count, "%d", n);
    // NUMDEF is the number of records read, 0 for an empty file.
    PutDef(section, "NUMDEF", count, linkdef.c_str());
    return 1;
}

void CopyKey(const char *ini, const std::string &linkdef, const char *key, const char *def) {
    std::string value = SettingText(ini, kRoadFlag, key, def, 512);
    PutDef(kRoadFlag, key, value.c_str(), linkdef.c_str());
}

// "PARKING" over "AIR", "PEDESTRIANWAY" over "SHIP": the first when not empty.
void CopyEitherKey(const char *ini, const std::string &linkdef, const char *first, const char *second) {
    std::string value = SettingText(ini, kRoadFlag, first, "", 512);
    if (value.empty()) value = SettingText(ini, kRoadFlag, second, "", 512);
    // The value is always stored under the second name: PARKING=5 with AIR=7 writes AIR=5.
    PutDef(kRoadFlag, second, value.c_str(), linkdef.c_str());
}

void FormatCreatedLine(char *out, size_t size) {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    // An out-of-range month shows as Jan, and the weekday index is taken modulo 7.
    int month = now.wMonth >= 1 && now.wMonth <= 12 ? now.wMonth - 1 : 0;
    // The hour stays in 24-hour form with an AM or PM tag, for example "PM 15:04:09".
    std::snprintf(out, size, "; Created %s,%s %02d %04d, %s %02d:%02d:%02d\r\n", kDays[now.wDayOfWeek % 7],
                  kMonths[month], now.wDay, now.wYear, now.wHour < 12 ? "AM" : "PM", now.wHour, now.wMinute,
                  now.wSecond);
}

// The number of keys in a section of the settings.
int64_t SectionKeyCount(const char *ini, const char *section) {
    for (DWORD size = 4096;; size *= 2) {
        std::string list(size, '\0');
        const DWORD n = plat::GetPrivateProfileString(section, nullptr, "", list.data(), size, ini);
        // A key list cut to fit returns size - 2, so the buffer doubles: 4096, then 8192, and so
        // on up to 2^30.
        if (n + 2 >= size && size < (DWORD{1} << 30)) continue;  // cut: read again with more room
        int64_t keys = 0;
        // Each key name ends in a NUL inside the n characters: "a\0b\0" with n = 4 counts 2 keys.
        for (DWORD i = 0; i < n; ++i)
            if (list[i] == '\0') ++keys;
        return keys;
    }
}

}  // namespace

int32_t SettingInt(const char *ini, const char *section, const char *key, int32_t def) {
    // Without a settings file every key reads its default.
    if (ini == nullptr) return def;
    return static_cast<int32_t>(plat::GetPrivateProfileInt(section, key, def, ini));
}

std::string SettingText(const char *ini, const char *section, const char *key, const char *def, uint32_t size) {
    std::string out(size, '\0');
    if (ini == nullptr) return def;
    DWORD n = plat::GetPrivateProfileString(section, key, def, out.data(), size, ini);
    // The string is cut to the characters the profile call copied.
    out.resize(n);
    return out;
}

int GetSourceFormat(const char *ini) {
    std::string format = SettingText(ini, kSystem, "FORMAT", "KVR", 64);
    // Only MSR, in any letter case, gives 1. The default KVR and any other value give 0.
    return strcasecmp(format.c_str(), "MSR") == 0 ? 1 : 0;
}

std::string GetCalcMapDir(const char *ini) {
    if (ini == nullptr) return std::string();
    std::string dir = SettingText(ini, "FOLDER", "CALCMAPDIR", "", weq::kPathSize);
    // A CALCMAPDIR shorter than 2 characters means the folder of the settings file itself.
    if (dir.size() < 2) {
        char folder[weq::kPathSize] = {};
        char name[weq::kPathSize] = {};
        weq::SplitPathFile(ini, folder, name);
        dir = folder;
    }
    // Cut so that the path, with its terminator, fits a kPathSize buffer.
    if (dir.size() > weq::kPathSize - 1) dir.resize(weq::kPathSize - 1);
    return dir;
}

std::string NetworkFile(const char *ini, const char *name) {
    char path[weq::kPathSize] = {};
    weq::CombinePathFile(path, GetCalcMapDir(ini).c_str(), name);
    return path;
}

int32_t GetCodeLength(const char *ini) {
    std::string linkdef = NetworkFile(ini, kLinkDefFile);
    // A definition file without the key gives kCodeLength14.
    return static_cast<int32_t>(plat::GetPrivateProfileInt(kSystem, "CODELENGTH", kCodeLength14, linkdef.c_str()));
}

int LoadRoadFlagDef(RoadFlagDef *def, const char *ini) {
    *def = RoadFlagDef{};
    std::string linkdef = NetworkFile(ini, kLinkDefFile);
    const char *file = linkdef.c_str();
    auto get = [file](const char *section, const char *key) {
        return static_cast<int32_t>(plat::GetPrivateProfileInt(section, key, 0, file));
    };
    def->tollCount = get(kTollRoad, "NUMDEF");
    // Capped at kMaxTollClasses. A negative NUMDEF runs no loop.
    if (def->tollCount > kMaxTollClasses) def->tollCount = kMaxTollClasses;
    for (int i = 0; i < def->tollCount; ++i) {
        char key[16];
        DefKey(key, i + 1);
        def->tollClass[i] = get(kTollRoad, key);
    }
    def->highway = get(kRoadFlag, "HIGHWAY");
    def->payRoad = get(kRoadFlag, "PAYROAD");
    def->ferry = get(kRoadFlag, "FERRY");
    def->railroad = get(kRoadFlag, "RAILROAD");
    def->parking = get(kRoadFlag, "PARKING");
    // A zero PARKING falls back to AIR, the name CreateRoadDef writes it under.
    if (def->parking == 0) def->parking = get(kRoadFlag, "AIR");
    def->tollGate = get(kRoadFlag, "TOLLGATE");
    def->pedestrian = get(kRoadFlag, "PEDESTRIANWAY");
    if (def->pedestrian == 0) def->pedestrian = get(kRoadFlag, "SHIP");
    return 1;
}

uint8_t RoadFlagOf(int16_t road_class, int16_t road_flag_code, const RoadFlagDef &def) {
    uint8_t flag = 0;
    // Toll classes count only for classes below kDummyRoadClass, and any match sets the highway
    // bit.
    if (def.tollCount >= 1 && road_class < static_cast<int16_t>(kDummyRoadClass)) {
        for (int i = 0; i < def.tollCount; ++i)
            if (def.tollClass[i] == road_class) flag = road_flag::kHighway;
    }
    // Flag codes below 1 give only the toll-derived bit.
    if (road_flag_code < 1) return flag;
    const struct {
        int32_t code;
        uint8_t bit;
    } bits[] = {{def.highway, road_flag::kHighway},   {def.payRoad, road_flag::kPayRoad},
                {def.ferry, road_flag::kFerry},       {def.railroad, road_flag::kRailroad},
                {def.parking, road_flag::kParking},   {def.tollGate, road_flag::kTollGate},
                {def.pedestrian, road_flag::kPedestrian}};
    for (const auto &b : bits)
        if (b.code != 0 && b.code == road_flag_code) flag |= b.bit;
    return flag;
}

int SetLinkRoadFlag(int32_t road_flag_code, const RoadFlagDef &def, LinkName *record) {
    // The code is narrowed to int16 before matching.
    record->roadFlag = RoadFlagOf(record->roadClass, static_cast<int16_t>(road_flag_code), def);
    return 1;
}

int CreateRoadDef(HWND, const char *ini, bool kvr_format) {
    if (kvr_format) {
        // In KVR format the step shows and logs its text, and it stops with 0 when Cancel was
        // pressed.
        if (!SetProgressText("Setting Road Definition...")) return 0;
        LogLine("Setting Road Definition...");
    }
    std::string linkdef = NetworkFile(ini, kLinkDefFile);
    t_def_write_failed = false;
    // CREATE_ALWAYS empties the file, so no key of an earlier definition survives. The profile
    // writes below add their sections after the header lines.
    HANDLE file = plat::CreateFile(linkdef.c_str(), plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
    if (file == plat::INVALID_HANDLE_VALUE) {
        char text[600];
        std::snprintf(text, sizeof text, "Can't open the Road Definition File (%s) !", linkdef.c_str());
        // The step goes on after this report, and the sections below are still written through the
        // profile calls.
        ReportError(nullptr, text, "File Error in BRN_CreateRoadDef");
    } else {
        char lines[256];
        int n = std::snprintf(lines, sizeof lines, "; Road Definition File for KVRLIB40\r\n");
        // The created line goes into the same buffer after the title line.
        FormatCreatedLine(lines + n, sizeof lines - n);
        DWORD done = 0;
        if (!plat::WriteFile(file, lines, static_cast<DWORD>(std::strlen(lines)), &done)) t_def_write_failed = true;
        plat::CloseHandle(file);
    }
    if (!WriteClassSection(ini, linkdef, "ATTRIBUTE", kRoadClasses, 9, "Can't open the Attribute File (%s) !"))
        return 0;
    if (!WriteClassSection(ini, linkdef, "WIDTH", kWidthClasses, 5, "Can't open the Width Definition File (%s) !"))
        return 0;

    int32_t toll = SettingInt(ini, kTollRoad, "NUMDEF", 0);
    // Without toll classes in the settings, two classes, 01 and 02, are written.
    if (toll < 1) {
        PutDef(kTollRoad, "NUMDEF", "2", linkdef.c_str());
        PutDef(kTollRoad, "DEF01", "01", linkdef.c_str());
        PutDef(kTollRoad, "DEF02", "02", linkdef.c_str());
    } else {
        char count[16];
        std::snprintf(count, sizeof count, "%d", toll);
        PutDef(kTollRoad, "NUMDEF", count, linkdef.c_str());
        // Missing keys are copied empty, but past DEF99 no further than the keys
        // the section has: a huge NUMDEF must not mean billions of writes.
        const int32_t copies = std::min<int64_t>(toll, std::max<int64_t>(99, SectionKeyCount(ini, kTollRoad)));
        for (int i = 1; i <= copies; ++i) {
            char key[16];
            DefKey(key, i);
            std::string value = SettingText(ini, kTollRoad, key, "", 1024);
            PutDef(kTollRoad, key, value.c_str(), linkdef.c_str());
        }
    }

    CopyKey(ini, linkdef, "HIGHWAY", "");
    CopyKey(ini, linkdef, "PAYROAD", "");
    CopyKey(ini, linkdef, "FERRY", "");
    CopyKey(ini, linkdef, "RAILROAD", "");
    CopyEitherKey(ini, linkdef, "PARKING", "AIR");
    CopyKey(ini, linkdef, "TOLLGATE", "");
    CopyEitherKey(ini, linkdef, "PEDESTRIANWAY", "SHIP");
    CopyKey(ini, linkdef, "ICWEIGHT", "0");
    CopyKey(ini, linkdef, "RTWEIGHT", "0");
    // The turn limit defaults when the settings lack the keys: 45 for right, 135 for left.
    CopyKey(ini, linkdef, "RTWEIGHT_RIGHT", "45");
    CopyKey(ini, linkdef, "RTWEIGHT_LEFT", "135");

    // Copied from the settings with kCodeLength14 as default, and logged.
    int32_t code_length = SettingInt(ini, kSystem, "CODELENGTH", kCodeLength14);
    char value[16];
    std::snprintf(value, sizeof value, "%d", code_length);
    PutDef(kSystem, "CODELENGTH", value, linkdef.c_str());
    LogFormat(true, "CODELENGTH=%d", code_length);
    // Any failed key write of the step gives one report and 0.
    if (t_def_write_failed) return DefWriteFailed(linkdef, "File Error in BRN_CreateRoadDef");
    return 1;
}

int SetMifInformation(HANDLE mif, const char *mif_path, const char *ini) {
    std::string linkdef = NetworkFile(ini, kLinkDefFile);
    char line[512];
    bool written = true;  // a key that could not be written fails the step
    while (weq::ReadAscRecord(mif, line, sizeof line) == weq::RecordRead::Record) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
        // Matches the words anywhere in the line, and the whole line becomes the value.
        if (std::strstr(line, "Charset") || std::strstr(line, "charset"))
            written = plat::WritePrivateProfileString("INFORMATION", "Charset", line, linkdef.c_str()) && written;
        if (std::strstr(line, "CoordSys") || std::strstr(line, "Coordsys") || std::strstr(line, "coordsys"))
            written = plat::WritePrivateProfileString("INFORMATION", "CoordSys", line, linkdef.c_str()) && written;
        // The first line holding a data word ends the header. That same line's Charset or CoordSys
        // writes, if any, happen first.
        if (std::strstr(line, "DATA") || std::strstr(line, "Data") || std::strstr(line, "data"))
            return written ? 1 : DefWriteFailed(linkdef, "File Error in BRN_SetMifInformation");
    }
    // A header with no data line is reported and fails the step.
    char text[600];
    std::snprintf(text, sizeof text, "Can't read the MIF file header : %s", mif_path ? mif_path : "");
    ReportError(nullptr, text, "File Error in BRN_SetMifInformation");
    return 0;
}

}  // namespace kvr
