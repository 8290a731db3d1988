/*
 * Writes a network generated in the MSR layout as MSR source files for each prefecture, plus the
 * build settings INI that lists them. WriteMsrSources first calls MsrCarriedExtras, which splits
 * the extras into what the format carries and what it drops. It then walks the prefectures of the
 * node codes in ascending order. For each one it groups nodes, links, link names and rules by the
 * prefecture part of their codes and emits four files: a DROTEM point MIF/MID, a DKUKAN section
 * file, a KUKANZ name file and a TUKOUJ rule file. Every path goes into out->files and into a list
 * per file kind, and these lists become the FILENUM/FILEnn sections of msrbuild.ini. Each defect
 * variant changes one chosen row, file or list entry of this output.
 */
#include "testing/netgen_msr_source.h"

#include <cstdio>
#include <map>
#include <set>

#include "testing/netgen_kvr_source.h"

namespace kvr::netgen {
namespace {

// A code as the MSR data names it: its prefecture and its number within it.
struct Split {
    // The code value divided by 10^16 for 18-digit codes, or by 10^12 for other code lengths.
    int64_t prefecture;
    // The remainder of that division, which is the number within the prefecture.
    int64_t number;
};

// Integer division of the value CodeValue gives: with kCodeLength18, 130000000000000042 gives {13,
// 42}; any other length uses 10^12, so 5000000000007 gives {5, 7}.
Split SplitCode(double code, int32_t cl) {
    const int64_t scale = cl == kCodeLength18 ? 10000000000000000LL : 1000000000000LL;
    const int64_t v = CodeValue(code, cl);
    return {v / scale, v % scale};
}

// The stem, then the prefecture zero-padded to two digits, then the extension: ("DKUKAN", 5,
// "CSV") gives DKUKAN05.CSV, and a prefecture of 100 or more prints all its digits.
std::string FileName(const char *stem, int64_t prefecture, const char *extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%02lld.%s", stem, static_cast<long long>(prefecture), extension);
    return name;
}

}  // namespace

// Returns the records the MSR sources carry and copies the rest into dropped when it is non-null.
Extras MsrCarriedExtras(const Network &net, const Extras &extras, const Options &options, Extras *dropped) {
    const int32_t cl = options.codeLength;
    Extras carried, left;
    // Node names: the last record of each road point, in the order of the points.
    std::map<int64_t, size_t> last_name;
    // A later record for the same code value overwrites an earlier one, so the map keeps the index
    // of the last name record of each code.
    for (size_t i = 0; i < extras.nodeNames.size(); ++i) last_name[CodeValue(extras.nodeNames[i].nodeCode, cl)] = i;
    std::set<size_t> kept;
    for (const NodeStore &p : net.nodes) {
        auto at = last_name.find(CodeValue(p.nodeCode, cl));
        // Skips a node whose code has no name record, and also a second node with the same code
        // value, because insert fails when that index is already kept.
        if (at == last_name.end() || !kept.insert(at->second).second) continue;
        NodeNameStore n = extras.nodeNames[at->second];
        n.pointType = p.pointType;  // the row's own point type
        carried.nodeNames.push_back(n);
    }
    // Every name not chosen goes to the left-out set: earlier duplicates and names of codes that
    // no node holds. Carried names follow node order; left-out names keep the order of the extras.
    for (size_t i = 0; i < extras.nodeNames.size(); ++i)
        if (!kept.count(i)) left.nodeNames.push_back(extras.nodeNames[i]);
    // Every link name is carried unchanged.
    carried.linkNames = extras.linkNames;
    for (const RuleStorage &r : extras.rules) {
        const Split node = SplitCode(r.nodeCode, cl), from = SplitCode(r.fromLinkCode, cl),
                    to = SplitCode(r.toLinkCode, cl);
        // A rule is carried only when its node lies in prefecture 1 or above, both of its links
        // lie in that same prefecture, and none of the three numbers within the prefecture is 0.
        const bool fits = node.prefecture >= 1 && from.prefecture == node.prefecture &&
                          to.prefecture == node.prefecture && node.number != 0 && from.number != 0 && to.number != 0;
        (fits ? carried : left).rules.push_back(r);
    }
    // One-way records have no MSR file, so all of them are left out and carried.oneWays stays
    // empty.
    left.oneWays = extras.oneWays;
    if (dropped) *dropped = left;
    return carried;
}

bool WriteMsrSources(const Network &net, const Extras &extras, const Options &options, const MsrSourceOptions &source,
                     const std::string &dir, const std::string &network_folder, MsrSourceFiles *out) {
    // Refuses a network generated without msrLayout, before out or any file is touched.
    if (!options.msrLayout) return false;
    const int32_t cl = options.codeLength;
    // The dropped records go straight into out->dropped; names and rules below are written only
    // from the carried set.
    const Extras carried = MsrCarriedExtras(net, extras, options, &out->dropped);
    out->files.clear();
    std::map<int64_t, std::string> name_of;
    // Maps each code value to its carried name, the name that goes into the DROTEM row.
    for (const NodeNameStore &n : carried.nodeNames) name_of[CodeValue(n.nodeCode, cl)] = n.name;
    std::map<int64_t, const NodeStore *> node_of;
    // Pointers into net.nodes, used to look up the end coordinates of each section's shape.
    for (const NodeStore &p : net.nodes) node_of[CodeValue(p.nodeCode, cl)] = &p;

    // The prefectures in ascending order, which is the network's file order.
    std::set<int64_t> listed;
    // Only node codes decide the prefecture list, so a link, name or rule whose prefecture has no
    // node gets no file.
    for (const NodeStore &p : net.nodes) listed.insert(SplitCode(p.nodeCode, cl).prefecture);
    const std::vector<int64_t> prefectures(listed.begin(), listed.end());

    // Paths for each file kind in prefecture order; each list becomes the FILEnn entries of the
    // matching INI section.
    std::vector<std::string> droten, dkukan, kukanz, tukouj;
    bool ok = true;
    const std::string section_ext = source.mifSections ? "MIF" : "CSV";
    for (const int64_t pref : prefectures) {
        // Road points: MID rows and their point objects.
        droten.push_back(dir + "/" + FileName("DROTEM", pref, "MIF"));
        const std::string droten_mid = dir + "/" + FileName("DROTEM", pref, "mid");
        {
            // Objects and rows are written in the same node order, so object n belongs to MID row
            // n.
            SourceText objects(droten.back()), rows(droten_mid);
            objects.Line(std::string(kSourceMifHeader) +
                         "Columns 15\r\n  KEN Integer\r\n  NO Integer\r\n  SHUBETSU Integer\r\n  TWINKEN Integer\r\n"
                         "  TWINNO Integer\r\n  MEISHO Char(24)\r\n  YOBI Integer\r\n  K1 Integer\r\n  K2 Integer\r\n"
                         "  K3 Integer\r\n  K4 Integer\r\n  K5 Integer\r\n  K6 Integer\r\n  K7 Integer\r\n"
                         "  K8 Integer\r\nData\r\n");
            // Counts the rows within this prefecture; the defects and the alternating forms below
            // are keyed on it.
            int64_t row = 0;
            for (const NodeStore &p : net.nodes) {
                const Split code = SplitCode(p.nodeCode, cl);
                if (code.prefecture != pref) continue;
                const Split twin = SplitCode(p.twinCode, cl);
                auto name = name_of.find(CodeValue(p.nodeCode, cl));
                int64_t written_pref = code.prefecture;
                // kCodeOverflow writes prefecture 1000 for the second road point of the last
                // prefecture; at 10^16 per prefecture its 18-digit code would reach 10^19, beyond
                // the int64 range.
                if (source.defect == MsrSourceDefect::kCodeOverflow && pref == prefectures.back() && row == 1)
                    written_pref = 1000;
                // The columns match the Columns list: prefecture, number, point type, twin
                // prefecture and number, the quoted name (empty when the point has none), 0, and
                // then one column per link slot.
                std::string line = std::to_string(written_pref) + "," + std::to_string(code.number) + "," +
                                   std::to_string(p.pointType) + "," + std::to_string(twin.prefecture) + "," +
                                   std::to_string(twin.number) + ",\"" +
                                   (name != name_of.end() ? name->second : std::string()) + "\",0";
                // Slot s of row r is written as ",0" when r + s is odd and as "," when it is even,
                // so row 0 slot 0 gives ",". A filled slot writes only the link's number within
                // its prefecture.
                for (size_t s = 0; s < kSlotCount; ++s) {
                    // Empty slots as 0 or as nothing, by turns.
                    if (IsZeroCode(p.linkCode[s], cl))
                        line += (row + static_cast<int64_t>(s)) % 2 ? ",0" : ",";
                    else
                        line += "," + std::to_string(SplitCode(p.linkCode[s], cl).number);
                }
                rows.Line(line);
                // kNonePoint replaces the third point object of the first prefecture with "none",
                // while its MID row is still written.
                if (source.defect == MsrSourceDefect::kNonePoint && pref == prefectures.front() && row == 2)
                    objects.Line("none");
                else
                    objects.Line((row % 2 ? "Point " : "POINT ") + DegreesText(p.x) + " " + DegreesText(p.y));
                // A Symbol clause follows every third object, on rows 0, 3, 6 and so on.
                if (row % 3 == 0) objects.Line("    Symbol (35,0,12)");
                ++row;
            }
            ok = ok && objects.ok() && rows.ok();
        }
        out->files.push_back(droten.back());
        out->files.push_back(droten_mid);

        // Road sections: a CSV, or MID rows with their Plines.
        dkukan.push_back(dir + "/" + FileName("DKUKAN", pref, section_ext.c_str()));
        // In CSV form the rows go into the DKUKAN .CSV itself; in MIF form they go into the .mid
        // beside the .MIF.
        const std::string dkukan_rows =
            source.mifSections ? dir + "/" + FileName("DKUKAN", pref, "mid") : dkukan.back();
        {
            // LF-only line ends apply only to the DKUKAN rows of the first prefecture.
            const bool lf_only = source.defect == MsrSourceDefect::kLineFeedOnly && pref == prefectures.front();
            SourceText rows(dkukan_rows, lf_only);
            // In CSV form the object stream opens a scratch file that receives nothing and is
            // removed after the block.
            SourceText objects(source.mifSections ? dkukan.back() : dir + "/unused.mif");
            if (source.mifSections)
                objects.Line(std::string(kSourceMifHeader) +
                             "Columns 13\r\n  NO Integer\r\n  SHUBETSU Integer\r\n  KEN Integer\r\n  SHI Integer\r\n"
                             "  ENCHO Integer\r\n  FUKUIN Integer\r\n  BIKO Integer\r\n  A Integer\r\n  B Integer\r\n"
                             "  KIND Integer\r\n  SAB Integer\r\n  SBA Integer\r\n  FLAG Integer\r\nData\r\n");
            int64_t row = 0;
            for (const LinkStore &l : net.links) {
                const Split code = SplitCode(l.linkCode, cl);
                if (code.prefecture != pref) continue;
                // Strips the prefecture from a city code of the form pref * 1000 + city: with pref
                // 13, 13101 gives 101. A code not above pref * 1000 is written as it is.
                const int64_t city = l.cityCode > pref * 1000 ? l.cityCode - pref * 1000 : l.cityCode;
                // Columns in the order of the MIF Columns list. The two speeds are written by
                // SpeedText against the default speeds for A and B.
                std::string line = std::to_string(code.number) + "," + std::to_string(l.roadClass) + "," +
                                   std::to_string(pref) + "," + std::to_string(city) + "," +
                                   std::to_string(l.length) + "," + std::to_string(l.widthClass) + "," +
                                   std::to_string(l.sourceNote) + "," +
                                   std::to_string(SplitCode(l.nodeCodeA, cl).number) + "," +
                                   std::to_string(SplitCode(l.nodeCodeB, cl).number) + "," +
                                   std::to_string(l.linkType) + "," + SpeedText(l.speedAB, options.defaultSpeedA) +
                                   "," + SpeedText(l.speedBA, options.defaultSpeedB) + "," +
                                   std::to_string(l.roadFlagCode);
                // kOverLongRow appends 2100 nines to the fourth row of the first prefecture,
                // pushing that row past 2048 bytes.
                if (source.defect == MsrSourceDefect::kOverLongRow && pref == prefectures.front() && row == 3)
                    line += "," + std::string(2100, '9');
                rows.Line(line);
                if (source.mifSections) {
                    auto a = node_of.find(CodeValue(l.nodeCodeA, cl));
                    auto b = node_of.find(CodeValue(l.nodeCodeB, cl));
                    const NodeStore *pa = a != node_of.end() ? a->second : nullptr;
                    const NodeStore *pb = b != node_of.end() ? b->second : nullptr;
                    // A missing end node falls back to fixed coordinates, so every row still gets
                    // a Pline; the points between the ends are chosen from the link's code value.
                    auto shape = ShapeBetween(pa ? pa->x : 139000000, pa ? pa->y : 35000000, pb ? pb->x : 139001000,
                                              pb ? pb->y : 35001000, CodeValue(l.linkCode, cl));
                    // The Pline header carries the point count; one x y line per point follows,
                    // then a Pen clause.
                    objects.Line("Pline " + std::to_string(shape.size()));
                    for (auto [x, y] : shape) objects.Line(DegreesText(x) + " " + DegreesText(y));
                    objects.Line("    Pen (1,2,0)");
                }
                ++row;
            }
            ok = ok && rows.ok() && objects.ok();
        }
        // Deletes the scratch object file, and its return value is not checked.
        std::remove((dir + "/unused.mif").c_str());
        out->files.push_back(dkukan.back());
        if (source.mifSections) out->files.push_back(dkukan_rows);

        // Section names with their route numbers, and the turn rules.
        kukanz.push_back(dir + "/" + FileName("KUKANZ", pref, "CSV"));
        tukouj.push_back(dir + "/" + FileName("TUKOUJ", pref, "CSV"));
        {
            SourceText names(kukanz.back()), rules(tukouj.back());
            // Names are filtered by the prefecture of their link code. Each row holds the
            // prefecture, the number, the name code, the quoted name and the route number.
            for (const LinkNameStore &n : carried.linkNames) {
                const Split code = SplitCode(n.linkCode, cl);
                if (code.prefecture != pref) continue;
                names.Line(std::to_string(pref) + "," + std::to_string(code.number) + "," +
                           std::to_string(n.nameCode) + ",\"" + n.name + "\"," + std::to_string(n.nameNumber));
            }
            // kTukoujHeader puts a header row at the top of every TUKOUJ file, not only the first.
            if (source.defect == MsrSourceDefect::kTukoujHeader) rules.Line("KEN,NO,FROM,TO,KIND");
            for (const RuleStorage &r : carried.rules) {
                const Split node = SplitCode(r.nodeCode, cl);
                if (node.prefecture != pref) continue;
                // A rule row names its node and its from and to links by number only. That is
                // enough because carried rules have all three codes in this prefecture.
                rules.Line(std::to_string(pref) + "," + std::to_string(node.number) + "," +
                           std::to_string(SplitCode(r.fromLinkCode, cl).number) + "," +
                           std::to_string(SplitCode(r.toLinkCode, cl).number) + "," + std::to_string(r.ruleKind));
            }
            ok = ok && names.ok() && rules.ok();
        }
        out->files.push_back(kukanz.back());
        out->files.push_back(tukouj.back());
    }
    // kMissingFile lists DKUKAN99.CSV in the settings without writing it, and does not add it to
    // out->files.
    if (source.defect == MsrSourceDefect::kMissingFile) dkukan.push_back(dir + "/DKUKAN99.CSV");

    // Formats a list as FILENUM=count followed by FILE01=…, FILE02=… on CR LF separated lines: two
    // paths give "FILENUM=2\r\nFILE01=a\r\nFILE02=b". The caller's Line adds the final line end.
    auto list = [](const std::vector<std::string> &paths) {
        std::string text = "FILENUM=" + std::to_string(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "FILE%02zu=", i + 1);
            text += "\r\n" + std::string(key) + paths[i];
        }
        return text;
    };
    out->settings = dir + "/msrbuild.ini";
    out->network = network_folder;
    SourceText ini(out->settings);
    // The settings head comes first, then one section per file kind. [DKUKAN] also carries
    // MIFOUTPUT, which tells the reader which DKUKAN form to open.
    SettingsHead(ini, "MSR", cl, network_folder, options)
        .Line("[DROTEN]")
        .Line(list(droten))
        .Line("[DKUKAN]")
        .Line(std::string("MIFOUTPUT=") + (source.mifSections ? "1" : "0"))
        .Line(list(dkukan))
        .Line("[KUKANZ]")
        .Line(list(kukanz))
        .Line("[TUKOUJ]")
        .Line(list(tukouj));
    // True only when every stream, including the INI, reported good after its writes.
    return ok && ini.ok();
}

}  // namespace kvr::netgen
