// Location files for the table tests: records made from a group, a code and a
// 14-digit node code, written as the host writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/table_files.h"
#include "testing/network_writer.h"
#include "testing/temp_folders.h"

namespace kvr::test {

// A record with the codes filled in and everything the system writes left as a
// host leaves it (internal location -1, factor 1).
inline LocationRecord MakeLocation(const char *group, const char *code, double node_code) {
    LocationRecord r{};
    std::snprintf(r.groupCode, sizeof r.groupCode, "%s", group);
    std::snprintf(r.locationCode, sizeof r.locationCode, "%s", code);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%014.0f", node_code);
    std::memcpy(r.prefDigits, digits, 2);
    std::memcpy(r.idDigits, digits + 2, 12);
    r.intLoc = -1;
    r.intNode = -1;
    r.factor = 1.0f;
    return r;
}

// The blank record: no group, no code, blank digits.
inline LocationRecord BlankLocation() {
    LocationRecord r{};
    std::memcpy(r.groupCode, "  ", 3);
    std::memcpy(r.locationCode, "               ", 16);
    std::memset(r.prefDigits, ' ', 2);
    std::memset(r.idDigits, ' ', 12);
    r.intLoc = -1;
    r.factor = 1.0f;
    return r;
}

inline void WriteLocations(const std::string &path, const std::vector<LocationRecord> &records) {
    WriteBytes(path, records.data(), records.size() * sizeof(LocationRecord));
}

inline std::vector<LocationRecord> ReadLocations(const std::string &path) {
    const std::string bytes = weq::test::ReadAll(path);
    std::vector<LocationRecord> records(bytes.size() / sizeof(LocationRecord));
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(LocationRecord));
    return records;
}

// A table file's uint32 words (header first).
inline std::vector<uint32_t> ReadTableWords(const std::string &path) {
    const std::string bytes = weq::test::ReadAll(path);
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

}  // namespace kvr::test
