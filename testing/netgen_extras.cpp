// Names, turn rules and one-way records for a generated network.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "testing/netgen.h"

namespace kvr::netgen {
namespace {

// Deterministic 64-bit generator: the constructor scrambles the seed into the start state, and
// each Next adds a fixed step and mixes it with xor-shifts and multiplications, so one seed always
// gives one sequence.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive and needs hi >= lo: Range(0, 99) is Next() % 100, so Chance(40) holds for the 40
    // draws 0 to 39.
    int64_t Range(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Chance(int percent) { return Range(0, 99) < percent; }

private:
    uint64_t state_;
};

// Double-byte characters of place and road names; 表 and 能 end in the byte 0x5C.
const char *const kKanji[] = {"東", "京", "大", "阪", "名", "古", "屋", "橋", "川", "町",
                              "通", "線", "道", "路", "表", "能", "山", "田", "中", "央"};

// A name of the given kind: 0 short, 1 exactly 20 bytes (ten double-byte characters),
// 2 with a double-byte character across byte 20 (one ASCII byte, then ten), 3 long
// ASCII with digits.
std::string MakeName(Random &random, int kind) {
    std::string name;
    switch (kind) {
    case 0:
        for (int64_t k = random.Range(1, 5); k > 0; --k) name += kKanji[random.Range(0, 19)];
        break;
    case 1:
        for (int k = 0; k < 10; ++k) name += kKanji[random.Range(0, 19)];
        break;
    case 2:
        name = "R";
        for (int k = 0; k < 10; ++k) name += kKanji[random.Range(0, 19)];
        break;
    default:
        name = "Route " + std::to_string(random.Range(1, 999999)) + " Bypass " + std::to_string(random.Range(1, 99));
        break;
    }
    // Kind 2 has 21 bytes and comes back as 19; a kind 3 name can reach 6 + 6 + 8 + 2 = 22 bytes
    // and is then cut to 20.
    return CutName(name);
}

template <size_t N>
void PutName(char (&field)[N], const std::string &name) {
    // Zeroing first and copying at most N - 1 bytes keeps the field's last byte zero.
    std::memset(field, 0, N);
    std::memcpy(field, name.data(), std::min(name.size(), N - 1));
}

template <class T>
bool WriteRecords(const std::string &path, const std::vector<T> &records) {
    // Dumps the records' memory, sizeof(T) bytes each, over any earlier file; an empty vector
    // leaves an empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(T)));
    return static_cast<bool>(out);
}

}  // namespace

std::string CutName(const std::string &name, size_t limit) {
    size_t keep = 0;
    while (keep < name.size()) {
        const auto lead = static_cast<unsigned char>(name[keep]);
        // A lead byte takes the next byte with it, so a trail byte such as 0x5C is never read as a
        // character; a lead byte that ends the string counts alone.
        const size_t len = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && keep + 1 < name.size() ? 2 : 1;
        // For R and ten double-byte characters, keep goes 1, 3, ..., 19, and the next character
        // would end at 21, so 19 bytes stay.
        if (keep + len > limit) break;
        keep += len;
    }
    return name.substr(0, keep);
}

Extras GenerateExtras(const Network &net, const Options &options) {
    Extras out;
    // A stream of its own from the seed, so one network and one set of options always give the
    // same extras.
    Random random(options.seed ^ 0x5EEDull);
    const int32_t cl = options.codeLength;
    const double unknown = MakeCode(999999999999, cl);  // no road point or section has it
    for (const NodeStore &p : net.nodes) {
        if (IsZeroCode(p.nodeCode, cl) || !random.Chance(40)) continue;
        NodeNameStore r{};
        r.nodeCode = p.nodeCode;
        r.pointType = p.pointType;
        PutName(r.name, MakeName(random, static_cast<int>(random.Range(0, 3))));
        out.nodeNames.push_back(r);
        if (random.Chance(5)) {  // a later record for the same point wins
            PutName(r.name, MakeName(random, 0));
            out.nodeNames.push_back(r);
        }
    }
    for (const LinkStore &l : net.links) {
        if (IsZeroCode(l.linkCode, cl) || !random.Chance(40)) continue;
        LinkNameStore r{};
        r.linkCode = l.linkCode;
        r.nameCode = static_cast<uint8_t>(random.Range(1, 5));
        r.nameNumber = static_cast<uint16_t>(random.Range(0, 500));
        PutName(r.name, MakeName(random, static_cast<int>(random.Range(0, 3))));
        out.linkNames.push_back(r);
    }
    // Appended after the loop, so the node names always end with a record for a code the network
    // lacks.
    NodeNameStore stray_name{};
    stray_name.nodeCode = unknown;
    PutName(stray_name.name, "stray");
    out.nodeNames.push_back(stray_name);

    for (const NodeStore &p : net.nodes) {
        int used = 0;
        while (used < kSlotCount && !IsZeroCode(p.linkCode[used], cl)) ++used;
        // used counts the filled slots up to the first empty one; two are needed for from and to,
        // which are drawn apart, so they may name the same link.
        if (used < 2 || !random.Chance(15)) continue;
        RuleStorage r{};
        r.nodeCode = p.nodeCode;
        r.fromLinkCode = p.linkCode[random.Range(0, used - 1)];
        r.toLinkCode = p.linkCode[random.Range(0, used - 1)];
        r.ruleKind = random.Chance(85) ? 2 : 1;
        out.rules.push_back(r);
    }
    if (!net.nodes.empty()) {
        RuleStorage stray{};
        // Only when there is a node; its to-link is the front point's first slot, whatever that
        // slot holds.
        stray.nodeCode = net.nodes.front().nodeCode;
        stray.fromLinkCode = unknown;
        stray.toLinkCode = net.nodes.front().linkCode[0];
        stray.ruleKind = 2;
        out.rules.push_back(stray);
    }

    for (const LinkStore &l : net.links) {
        if (IsZeroCode(l.linkCode, cl) || !random.Chance(8)) continue;
        OneWayStorage r{};
        r.linkCode = l.linkCode;
        // Draws 0 to 5 keep A, B, draws 6 to 8 swap them, and 9 leaves both zero from the
        // value-initialised record.
        const int64_t order = random.Range(0, 9);
        if (order < 6) {
            r.nodeCodeA = l.nodeCodeA;
            r.nodeCodeB = l.nodeCodeB;
        } else if (order < 9) {  // named B, A: the kinds still speak of the link's own A and B
            r.nodeCodeA = l.nodeCodeB;
            r.nodeCodeB = l.nodeCodeA;
        }  // else both 0: the link's own ends are used
        if (random.Chance(50))
            r.kindAB = 2;
        else
            r.kindBA = 2;
        // About one in twenty then sets both kinds to 1, over the kind 2 just chosen.
        if (random.Chance(5)) r.kindAB = r.kindBA = 1;
        out.oneWays.push_back(r);
    }
    OneWayStorage stray_way{};
    stray_way.linkCode = unknown;
    stray_way.kindAB = 2;
    out.oneWays.push_back(stray_way);
    return out;
}

bool WriteExtras(const Extras &extras, const std::string &folder) {
    // The && chain stops at the first failed write, leaving the later files unwritten.
    return WriteRecords(folder + "/" + kNodeNameStoreFile, extras.nodeNames) &&
           WriteRecords(folder + "/" + kLinkNameStoreFile, extras.linkNames) &&
           WriteRecords(folder + "/" + kRuleStoreFile, extras.rules) &&
           WriteRecords(folder + "/" + kOneWayStoreFile, extras.oneWays);
}

}  // namespace kvr::netgen
