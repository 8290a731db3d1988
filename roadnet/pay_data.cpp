/*
 * Pay data for a road network folder. It checks that the toll tables and a PayData.Inf reading
 * Result=OK are present, installs the tables by copying them in a fixed order and rewriting
 * PayData.Inf, and marks toll IC links. The marking reads the fare links, link index and link
 * names, rebuilds the toll-gate bit on every link name, then copies each link's flag byte into its
 * node slots in the attribute file. Every read goes through ReadTable, which checks size and
 * record count and turns read results into a failure line. Both files are replaced only after all
 * five reads succeed. TOLL_SearchCodeIndex narrows by halving and then scans.
 */
#include "roadnet/pay_data.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "formats/fare_files.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/paths.h"
#include "utility/window_services.h"

namespace kvr {
namespace {

// Copies follow this order and stop at the first failure, so a missing TR_FARE3.DAT leaves the
// first two tables copied and the last two untouched.
constexpr const char *kTollTables[] = {kFareTwoFile, kFareTwoIndexFile, kFareThreeFile, kFareLinkFile, kFareNameFile};

// True when both paths name one existing file.
bool SameFile(const std::string &a, const std::string &b) {
    // The error_code overload returns false instead of throwing when a path does not exist.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// Copies one table over the network folder's, made writable; a source that is
// the target itself counts as copied.
bool CopyTable(const std::string &from, const std::string &to) {
    // Copying a file onto itself is skipped, so using the network folder as its own source leaves
    // the tables as they are.
    if (SameFile(from, to)) return true;
    if (!plat::CopyFile(from.c_str(), to.c_str(), 0)) return false;
    // Clears read-only so that a read-only source still yields a writable copy. The result is not
    // checked.
    plat::SetFileAttributes(to.c_str(), plat::FILE_ATTRIBUTE_NORMAL);
    return true;
}

// One network file read whole; its size must be a whole number of records (and
// exactly `expected` bytes when that is not negative).
struct Table {
    // Owns the file's bytes, which the marking edits in place before writing them back.
    weq::WholeFile file;
    // Number of records, which is the file size divided by the record size.
    int64_t count = 0;
};

// The four failure lines of a file read by the marking.
struct ReadLines {
    const char *missing, *memory, *open, *read;
};

bool ReadTable(const std::string &path, size_t record, int64_t expected, const ReadLines &lines, Table *table,
               std::string *message) {
    auto fail = [&](const char *format) {
        // Long paths are cut at 600 bytes by snprintf, not overflowed.
        char text[600];
        std::snprintf(text, sizeof text, format, path.c_str());
        *message = text;
        return false;
    };
    // A missing or empty file, a size other than `expected`, or a partial record all give the
    // "Can't find" line. For example, a linkname.dat one record short reports "Can't find the
    // LinkName".
    const int64_t size = weq::FileSize(path);
    if (size < 1 || (expected >= 0 && size != expected) || size % static_cast<int64_t>(record) != 0)
        return fail(lines.missing);
    switch (weq::ReadWholeFile(path, 0, &table->file)) {
        case weq::WholeResult::kOk: break;
        case weq::WholeResult::kOpenFailed: return fail(lines.open);
        case weq::WholeResult::kAllocFailed: return fail(lines.memory);
        case weq::WholeResult::kReadFailed: return fail(lines.read);
    }
    // A read that returns fewer bytes than the measured size counts as a read failure.
    if (table->file.bytes != static_cast<uint64_t>(size)) return fail(lines.read);
    table->count = size / static_cast<int64_t>(record);
    return true;
}

constexpr ReadLines kFareLinkLines{"Can't find the FareLink : %s", "Can't allocate the memory for the FareLink : %s",
                                   "Can't open the FareLink : %s", "Can't read the FareLink : %s"};
constexpr ReadLines kLinkIndexLines{"Can't find the LinkIndex : %s", "Can't allocate the memory for the LinkIndex : %s",
                                    "Can't open the LinkIndex : %s", "Can't read the LinkIndex : %s"};
constexpr ReadLines kLinkNameLines{"Can't find the LinkName : %s", "Can't allocate the memory for the LinkName : %s",
                                   "Can't open the LinkName : %s", "Can't read the LinkName : %s"};
constexpr ReadLines kNodeLinkLines{"Can't find the NodeLinkIndex : %s",
                                   "Can't allocate the memory for the NodeLinkIndex : %s",
                                   "Can't open the NodeLinkIndex : %s", "Can't read the NodeLinkIndex : %s"};
constexpr ReadLines kCalcAttributeLines{"Can't find the CalcAttribute : %s",
                                        "Can't allocate the memory for the CalcAttribute : %s",
                                        "Can't open the CalcAttribute : %s", "Can't read the CalcAttribute : %s"};

// The marking itself; "" on success, else the failure message.
std::string MarkIcLinks(const std::string &folder) {
    std::string message;
    Table fare_links, link_index, link_names, node_links, attributes;
    const std::string link_name_path = weq::JoinPath(folder, kLinkNameFile);
    const std::string attribute_path = weq::JoinPath(folder, kMapAttributeFile);
    // The order matters: link names must be exactly link_index.count records. With 1000 index
    // records, linkname.dat must be 1000 * sizeof(LinkName) bytes, so the index has to be read
    // first.
    if (!ReadTable(weq::JoinPath(folder, kFareLinkFile), sizeof(FareLink), -1, kFareLinkLines, &fare_links, &message) ||
        !ReadTable(weq::JoinPath(folder, kLinkIndexFile), sizeof(LinkIndex), -1, kLinkIndexLines, &link_index,
                   &message) ||
        !ReadTable(link_name_path, sizeof(LinkName), link_index.count * static_cast<int64_t>(sizeof(LinkName)),
                   kLinkNameLines, &link_names, &message))
        return message;
    const int64_t links = link_index.count;
    auto *names = link_names.file.As<LinkName>();
    // The toll-gate bit is cleared on every link before being set, so a link no longer listed
    // loses its mark and a repeat run writes the same bytes.
    for (int64_t i = 0; i < links; ++i) names[i].roadFlag &= static_cast<uint8_t>(~road_flag::kTollGate);
    const auto *fares = fare_links.file.As<FareLink>();
    const auto *index = link_index.file.As<CodeIndexRecord>();
    // The search takes an int32 count, so very large indexes are capped at INT32_MAX.
    const int32_t index_count = static_cast<int32_t>(std::min<int64_t>(links, INT32_MAX));
    for (int64_t k = 0; k < fare_links.count; ++k) {
        // Only records with IC type 1 or more and IC flag exactly 1 mark a link.
        if (fares[k].icType < 1 || fares[k].icFlag != 1) continue;
        const int32_t link = TOLL_SearchCodeIndex(fares[k].linkCode, index_count, index);
        // A code absent from link.idx gives -1, and an index value outside the link range is
        // skipped too. Neither aborts the marking.
        if (link >= 0 && link < links) names[link].roadFlag |= road_flag::kTollGate;
    }
    // The fare and index buffers are released before the next two files are read. The link names
    // stay, because the slots below copy from them.
    fare_links = Table{};
    link_index = Table{};

    // The attribute file must hold exactly one byte per slot, kSlotCount per node-link record.
    if (!ReadTable(weq::JoinPath(folder, kNodeLinkIndexFile), sizeof(NodeLinkIndex), -1, kNodeLinkLines, &node_links,
                   &message) ||
        !ReadTable(attribute_path, 1, node_links.count * kSlotCount, kCalcAttributeLines, &attributes, &message))
        return message;
    const auto *slots = node_links.file.As<NodeLinkIndex>();
    uint8_t *bytes = attributes.file.As<uint8_t>();
    // Each slot byte gets the link's whole road-flag byte, not just the toll bit. Slots with a
    // negative or out-of-range link keep the byte as read.
    for (int64_t n = 0; n < node_links.count; ++n)
        for (int s = 0; s < kSlotCount; ++s) {
            const int32_t link = slots[n].link[s];
            if (link >= 0 && link < links) bytes[n * kSlotCount + s] = names[link].roadFlag;
        }

    // Each file is written beside its target and renamed over it: a failure
    // leaves the old file whole.
    if (!weq::ReplaceFileAtomically(attribute_path, bytes, static_cast<uint64_t>(attributes.count)))
        return "Can't write the CalcAttribute : " + attribute_path;
    if (!weq::ReplaceFileAtomically(link_name_path, names, static_cast<uint64_t>(links) * sizeof(LinkName)))
        return "Can't write the LinkName : " + link_name_path;
    // The empty string is the success signal that TOLL_SetLinkICFlag tests for.
    return "";
}

}  // namespace

int32_t TOLL_IsPayDataExist(const char *folder) {
    // Refusing an empty name keeps the check from resolving paths against the current directory.
    if (folder == nullptr || folder[0] == '\0') return 0;
    const std::string dir(folder);
    for (const char *name : kTollTables)
        if (!weq::IsFileExist(weq::JoinPath(dir, name).c_str())) return 0;
    const std::string inf = weq::JoinPath(dir, kPayDataInfFile);
    if (!weq::IsFileExist(inf.c_str())) return 0;
    // A missing key yields "". The value is compared case-sensitively, so "ok" does not count.
    char result[16] = {};
    plat::GetPrivateProfileString("SYSTEM", "Result", "", result, sizeof result, inf.c_str());
    return std::strcmp(result, "OK") == 0 ? 1 : 0;
}

int32_t TOLL_SetPayData(const char *source_folder, const char *network_folder) {
    if (network_folder == nullptr || network_folder[0] == '\0') return 0;
    // A null source becomes empty. Then copied starts false, the loop copies nothing, and
    // PayData.Inf still records Result=ERROR.
    const std::string source = source_folder != nullptr ? source_folder : "";
    weq::SetWaitCursor();
    bool copied = !source.empty();
    for (const char *name : kTollTables) {
        if (!copied) break;
        copied = CopyTable(weq::JoinPath(source, name), weq::JoinPath(network_folder, name));
    }
    // The local time fills the header line above [SYSTEM].
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    char text[512];
    std::snprintf(text, sizeof text, "Set PayData on %04d/%02d/%02d %02d:%02d:%02d\r\n[SYSTEM]\r\nDataFrom=%s\r\nResult=%s\r\n",
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, source.c_str(),
                  copied ? "OK" : "ERROR");
    // PayData.Inf is rewritten whole, so any ICFLAG keys from an earlier marking are dropped.
    const bool written =
        weq::ReplaceFileAtomically(weq::JoinPath(network_folder, kPayDataInfFile), text, std::strlen(text));
    // The arrow cursor is restored whatever the copy result.
    plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_ARROW));
    // A copy whose record could not be written counts as failed.
    return copied && written ? 1 : 0;
}

int32_t TOLL_SetLinkICFlag(const char *network_folder) {
    if (network_folder == nullptr || network_folder[0] == '\0') return 0;
    const std::string folder(network_folder);
    // The marking runs first, and its result decides both keys written below.
    const std::string message = MarkIcLinks(folder);
    const std::string inf = weq::JoinPath(folder, kPayDataInfFile);
    // Only these keys are updated, so Result and DataFrom from the copy stay. ICFLAG_ERROR is
    // written only on failure and never cleared, so an old message outlives a later success.
    plat::WritePrivateProfileString("SYSTEM", "ICFLAG", message.empty() ? "OK" : "ERROR", inf.c_str());
    if (!message.empty()) plat::WritePrivateProfileString("SYSTEM", "ICFLAG_ERROR", message.c_str(), inf.c_str());
    return message.empty() ? 1 : 0;
}

// Codes must ascend. For count 1000: lo 0, hi 1000, mid 500. If code >= records[500].code, lo
// becomes 500 and mid 750. Now hi - lo is 500, so 500..999 are scanned. Codes are compared with
// exact double equality.
int32_t TOLL_SearchCodeIndex(double code, int32_t count, const CodeIndexRecord *records) {
    if (count <= 0 || records == nullptr) return -1;
    // Kept in int64 so that mid + hi cannot overflow near INT32_MAX.
    int64_t lo = 0, hi = count, mid = count / 2;
    while (hi - lo > 512) {
        if (code >= records[mid].code) {
            lo = mid;
            mid = (mid + hi) / 2;
        } else {
            hi = mid;
            mid = (mid + lo) / 2;
        }
    }
    for (int64_t i = lo; i < hi; ++i)
        if (records[i].code == code) return records[i].value;
    return -1;
}

}  // namespace kvr
