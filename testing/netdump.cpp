// kvr_netdump: one record a line of a network file or a work file, by its name.
//   kvr_netdump FILE [--code-length 14|18]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/network_files.h"
#include "formats/work_files.h"
#include "testing/network_reader.h"

namespace {

// The code length used for every printed code. It is the 14-digit default unless main replaces it
// from --code-length before any record is dumped.
int32_t g_code_length = kvr::kCodeLength14;

// Formats a code through FormatCode at the global length into a 32-character buffer.
std::string Code(double code) {
    char text[32];
    kvr::FormatCode(text, sizeof text, code, g_code_length);
    return text;
}

// A name field may fill its whole size with no terminating zero. strnlen stops at the size, so a
// 20-byte field holding "ABC" and zeros gives "ABC", and a full field gives all 20 bytes.
std::string Name(const char *field, size_t size) {
    size_t n = strnlen(field, size);
    return std::string(field, n);
}

// Reads the whole file as records of T. On failure it names the record size and returns 1. Each
// record prints as its zero-based index, a colon and the fields the print lambda writes; the
// return value becomes main's exit status.
template <class T, class Print>
int Dump(const std::string &path, Print print) {
    std::vector<T> records;
    if (!kvr::netgen::ReadRecords(path, &records)) {
        std::fprintf(stderr, "kvr_netdump: cannot read %s as %zu-byte records\n", path.c_str(), sizeof(T));
        return 1;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        std::printf("%zu:", i);
        print(records[i]);
        std::printf("\n");
    }
    return 0;
}

// Prints eight bytes as two-digit hex, the first after '=' and the rest after commas. For example,
// label "flags" with bytes 1, 2 and six zeros prints " flags=01,02,00,00,00,00,00,00".
void Slots8(const char *label, const uint8_t *bytes) {
    std::printf(" %s", label);
    for (int s = 0; s < 8; ++s) std::printf("%s%02X", s ? "," : "=", bytes[s]);
}

}  // namespace

// Exit status 2 means usage or an unknown file name, 1 an unreadable file, and 0 a full dump.
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kvr_netdump FILE [--code-length 14|18]\n");
        return 2;
    }
    std::string path = argv[1];
    // The option is read only as the second and third arguments. atoi gives 0 for a non-number.
    if (argc >= 4 && std::strcmp(argv[2], "--code-length") == 0) g_code_length = std::atoi(argv[3]);
    // When there is no slash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
    // argument is the name.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    using namespace kvr;
    // The file name alone picks the record type. The first name that matches dumps and returns.
    if (name == kMapCalcFile)
        return Dump<CalcNode>(path, [](const CalcNode &r) {
            // Each slot prints as neighbour/time/dist.
            for (int s = 0; s < kSlotCount; ++s) std::printf(" %d/%u/%u", r.neighbour[s], r.time[s], r.dist[s]);
        });
    if (name == kMapLocFile)
        return Dump<NodeLoc>(path, [](const NodeLoc &r) { std::printf(" %s %d %d", Code(r.code).c_str(), r.x, r.y); });
    if (name == kNodeIndexFile)
        return Dump<NodeIndex>(path, [](const NodeIndex &r) {
            std::printf(" %s node=%d city=%u", Code(r.code).c_str(), r.node, r.city);
        });
    if (name == kNodeLinkIndexFile)
        return Dump<NodeLinkIndex>(path, [](const NodeLinkIndex &r) {
            for (int s = 0; s < kSlotCount; ++s) std::printf(" %d", r.link[s]);
        });
    if (name == kNodeNameFile)
        return Dump<NodeName>(path, [](const NodeName &r) {
            std::printf(" \"%s\" type=%u attr=%02X", Name(r.name, sizeof r.name).c_str(), r.pointType, r.attribute);
        });
    if (name == kNodeAttributeFile)
        return Dump<NodeAttribute>(path, [](const NodeAttribute &r) { std::printf(" %02X", r.flags); });
    // These three types print their eight-byte arrays as hex through Slots8.
    if (name == kMapAttributeFile)
        return Dump<CalcAttribute>(path, [](const CalcAttribute &r) { Slots8("flags", r.flag); });
    if (name == kMapRuleFile)
        return Dump<TrafRule>(path, [](const TrafRule &r) { Slots8("rules", r.arrival); });
    if (name == kRtWeightFile)
        return Dump<RtWeight>(path, [](const RtWeight &r) { Slots8("right", r.from); });
    if (name == kLinkIndexFile)
        return Dump<LinkIndex>(path, [](const LinkIndex &r) {
            std::printf(" %s link=%d city=%u", Code(r.code).c_str(), r.link, r.city);
        });
    if (name == kLinkNodeIndexFile)
        return Dump<LinkNodeIndex>(path, [](const LinkNodeIndex &r) {
            std::printf(" A=%d B=%d speed=%u/%u length=%u changed=%u/%u", r.nodeA, r.nodeB, r.speedAB, r.speedBA,
                        r.length, r.changedAB, r.changedBA);
        });
    if (name == kMapDrawFile)
        return Dump<DrawMap>(path, [](const DrawMap &r) {
            std::printf(" %s link=%d class=%u width=%u A=(%d,%d) B=(%d,%d)", Code(r.code).c_str(), r.link, r.roadClass,
                        r.widthClass, r.xA, r.yA, r.xB, r.yB);
        });
    if (name == kLinkNameFile)
        return Dump<LinkName>(path, [](const LinkName &r) {
            std::printf(" \"%s\" kind=%u flag=%02X route=%u class=%d type=%u", Name(r.name, sizeof r.name).c_str(),
                        r.nameCode, r.roadFlag, r.routeNumber, r.roadClass, r.linkType);
        });
    if (name == kNodeStoreFile)
        return Dump<NodeStore>(path, [](const NodeStore &r) {
            // Every link code slot prints, empty ones included, so the count per line stays the
            // same.
            std::printf(" %s twin=%s type=%u %d %d links", Code(r.nodeCode).c_str(), Code(r.twinCode).c_str(),
                        r.pointType, r.x, r.y);
            for (double c : r.linkCode) std::printf(" %s", Code(c).c_str());
        });
    if (name == kLinkStoreFile)
        return Dump<LinkStore>(path, [](const LinkStore &r) {
            std::printf(" %s A=%s B=%s city=%d speed=%u/%u length=%u class=%u width=%u type=%u flag=%u",
                        Code(r.linkCode).c_str(), Code(r.nodeCodeA).c_str(), Code(r.nodeCodeB).c_str(), r.cityCode,
                        r.speedAB, r.speedBA, r.length, r.roadClass, r.widthClass, r.linkType, r.roadFlagCode);
        });
    if (name == kNodeNameStoreFile)
        return Dump<NodeNameStore>(path, [](const NodeNameStore &r) {
            std::printf(" %s \"%s\" type=%u", Code(r.nodeCode).c_str(), Name(r.name, sizeof r.name).c_str(), r.pointType);
        });
    if (name == kLinkNameStoreFile)
        return Dump<LinkNameStore>(path, [](const LinkNameStore &r) {
            std::printf(" %s \"%s\" kind=%u route=%u", Code(r.linkCode).c_str(), Name(r.name, sizeof r.name).c_str(),
                        r.nameCode, r.nameNumber);
        });
    if (name == kRuleStoreFile)
        return Dump<RuleStorage>(path, [](const RuleStorage &r) {
            std::printf(" %s from=%s to=%s kind=%u", Code(r.nodeCode).c_str(), Code(r.fromLinkCode).c_str(),
                        Code(r.toLinkCode).c_str(), r.ruleKind);
        });
    if (name == kOneWayStoreFile)
        return Dump<OneWayStorage>(path, [](const OneWayStorage &r) {
            std::printf(" %s A=%s B=%s kinds=%u/%u", Code(r.linkCode).c_str(), Code(r.nodeCodeA).c_str(),
                        Code(r.nodeCodeB).c_str(), r.kindAB, r.kindBA);
        });
    // Reached only when no known file name matched.
    std::fprintf(stderr, "kvr_netdump: %s is not a network or work file name\n", name.c_str());
    return 2;
}
