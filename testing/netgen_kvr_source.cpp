/*
 * Writes a generated network and its extras as the text sources a KVR-format build reads, then the
 * kvrbuild.ini that names them. The sources are CSV, or with source.mif, MID rows paired with MIF
 * objects. Road points come first, then road sections, whose LINKSPEED rows are gathered on the
 * way and written after them, then names, turn rules, one-ways and the optional shape file. Rows
 * vary by position (coordinates that need rounding, positions left to NODEXY or the MIF object,
 * speeds left to LINKSPEED), and a chosen SourceDefect breaks one thing. Every path goes into
 * out->files in writing order, and the result folds in each writer's state.
 */
#include "testing/netgen_kvr_source.h"

#include <algorithm>

#include <cinttypes>
#include <cstdio>
#include <map>

namespace kvr::netgen {

// Writes the [SYSTEM], [FOLDER], [DEFAULTSPEED] and [ROADFLAG] sections and returns the same
// writer, so callers chain their own sections after it. HIGHWAY, PAYROAD, FERRY and TOLLGATE match
// kHighwayCode, kPayRoadCode, kFerryCode and kTollGateCode. The default speeds come from the
// options, the same values SpeedText compares against.
SourceText &SettingsHead(SourceText &ini, const char *format, int32_t code_length, const std::string &network_folder,
                         const Options &options) {
    return ini.Line("[SYSTEM]")
        .Line("SILENTMODE=1")
        .Line(std::string("FORMAT=") + format)
        .Line("BUILDMETHOD=M")
        .Line("CODELENGTH=" + std::to_string(code_length))
        .Line("[FOLDER]")
        .Line("CALCMAPDIR=" + network_folder)
        .Line("[DEFAULTSPEED]")
        .Line("SPEEDA=" + std::to_string(options.defaultSpeedA))
        .Line("SPEEDB=" + std::to_string(options.defaultSpeedB))
        .Line("[ROADFLAG]")
        .Line("HIGHWAY=1")
        .Line("PAYROAD=2")
        .Line("FERRY=3")
        .Line("RAILROAD=4")
        .Line("PARKING=5")
        .Line("TOLLGATE=6")
        .Line("PEDESTRIANWAY=7");
}
namespace {

// A zero code is written as 0 whatever the code length; any other code is written as its whole
// number.
std::string CodeText(double code, int32_t cl) {
    if (IsZeroCode(code, cl)) return "0";
    return std::to_string(CodeValue(code, cl));
}

// A coordinate written with eight decimals that must be rounded, not cut, to six.
std::string LongDegreesText(int32_t millionths) { return DegreesText(millionths - 1) + "51"; }

// Rows 3, 10, 17 and so on (row % 7 == 3) use the long form: 139000000 becomes 138.999999 followed
// by 51, which only rounding to six decimals turns back into 139.000000.
std::string Coordinate(int32_t millionths, int64_t row) {
    return row % 7 == 3 ? LongDegreesText(millionths) : DegreesText(millionths);
}

}  // namespace

// Speed 0 is written as -1 and the default speed as 0, so a reader must map 0 to the default; with
// default 0, as the reversed LINKSPEED rows pass it, no speed is ever written as 0.
std::string SpeedText(uint16_t speed, uint16_t default_speed) {
    if (speed == 0) return "-1";
    if (speed == default_speed) return "0";
    return std::to_string(speed);
}

std::string DegreesText(int32_t millionths) {
    char text[32];
    const char *sign = millionths < 0 ? "-" : "";
    // The sign is written separately and the magnitude widened to 64 bits before negating; for
    // example -1500000 gives -1.500000 and 35000000 gives 35.000000.
    int64_t v = millionths < 0 ? -static_cast<int64_t>(millionths) : millionths;
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%06" PRId64, sign, v / 1000000, v % 1000000);
    return text;
}

// Builds a polyline from A to B whose inner points all lie on one side, with both the count and
// the side drawn from the link code, so a link gets the same shape in the MIF Pline and in
// linkshape.txt. With density 2 and (mix >> 33) % 4 equal to 1 there are 4 inner points, at t =
// 0.2, 0.4, 0.6 and 0.8. Each is moved across by 5 or 10 percent of (dx, dy), along (-dy, dx).
std::vector<std::pair<int32_t, int32_t>> ShapeBetween(int32_t ax, int32_t ay, int32_t bx, int32_t by, int64_t code,
                                                      int density) {
    std::vector<std::pair<int32_t, int32_t>> points{{ax, ay}};
    const uint64_t mix = static_cast<uint64_t>(code) * 0x9E3779B97F4A7C15ull;
    const int inner = std::max(1, density) * (1 + static_cast<int>((mix >> 33) % 4));
    const double dx = bx - ax, dy = by - ay;
    const double side = ((mix >> 40) & 1) ? 1.0 : -1.0;
    for (int i = 1; i <= inner; ++i) {
        const double t = static_cast<double>(i) / (inner + 1);
        // Off the line by a tenth of its length at most, across it.
        const double off = side * (0.05 + 0.05 * ((mix >> (i * 3 % 61)) & 1));
        auto x = static_cast<int32_t>(ax + t * dx - off * dy);
        auto y = static_cast<int32_t>(ay + t * dy + off * dx);
        const auto &prev = points.back();
        // A one-millionth nudge keeps a point from sharing x or y with the previous point, and
        // keeps the last inner point from sharing them with B.
        if (x == prev.first) ++x;
        if (y == prev.second) ++y;
        if (i == inner) {
            if (x == bx) ++x;
            if (y == by) ++y;
        }
        points.push_back({x, y});
    }
    points.push_back({bx, by});
    return points;
}

bool WriteKvrSources(const Network &net, const Extras &extras, const Options &options,
                     const KvrSourceOptions &source, const std::string &dir, const std::string &network_folder,
                     KvrSourceFiles *out) {
    const int32_t cl = options.codeLength;
    std::map<int64_t, const NodeStore *> node_of;
    // node_of finds a section's end points for its shape. emplace keeps the first name and name
    // code seen for each code, so a point's row carries its first name, while the name files list
    // every record.
    for (const NodeStore &p : net.nodes) node_of[CodeValue(p.nodeCode, cl)] = &p;
    std::map<int64_t, std::string> first_node_name, first_link_name;
    std::map<int64_t, int> first_link_name_code;
    for (const NodeNameStore &n : extras.nodeNames) first_node_name.emplace(CodeValue(n.nodeCode, cl), n.name);
    for (const LinkNameStore &n : extras.linkNames) {
        first_link_name.emplace(CodeValue(n.linkCode, cl), n.name);
        first_link_name_code.emplace(CodeValue(n.linkCode, cl), n.nameCode);
    }
    bool ok = true;
    out->files.clear();
    // Each file is listed in out->files as it is named, so the list follows the order of writing.
    auto path = [&](const char *name) {
        out->files.push_back(dir + "/" + name);
        return out->files.back();
    };

    // Road points. CSV: every fifth point leaves its coordinates to the NODEXY file,
    // which first names a wrong place and then the right one.
    const bool mif = source.mif;
    const std::string node_file = path(mif ? "nodes.mif" : "nodes.csv");
    {
        SourceText rows(mif ? dir + "/nodes.mid" : node_file);
        // In CSV mode this object writer fills a scratch unused.mif, which is removed after the
        // sections. In MIF mode the NODEXY writer leaves an empty nodexy.csv, which is removed
        // right after this block.
        SourceText objects(mif ? node_file : dir + "/unused.mif");
        SourceText xy(dir + "/nodexy.csv");
        if (mif) {
            out->files.push_back(dir + "/nodes.mid");
            objects.Line(std::string(kSourceMifHeader) + "Columns 15\r\n  CODE Char(20)\r\n  KIND Integer\r\n"
                         "  TWIN Char(20)\r\n  SPARE Integer\r\n  L1 Char(20)\r\n  L2 Char(20)\r\n  L3 Char(20)\r\n"
                         "  L4 Char(20)\r\n  L5 Char(20)\r\n  L6 Char(20)\r\n  L7 Char(20)\r\n  L8 Char(20)\r\n"
                         "  NAME Char(24)\r\n  X Float\r\n  Y Float\r\nData\r\n");
        }
        int64_t row = 0;
        for (const NodeStore &p : net.nodes) {
            const int64_t code = CodeValue(p.nodeCode, cl);
            // Columns follow the MIF header: code, kind, twin, the fixed SPARE value 9, eight
            // slots (empty when zero), the quoted name, then X and Y.
            std::string line = CodeText(p.nodeCode, cl) + "," + std::to_string(p.pointType) + "," +
                               CodeText(p.twinCode, cl) + ",9";
            for (double link : p.linkCode) line += "," + (IsZeroCode(link, cl) ? std::string() : CodeText(link, cl));
            auto name = first_node_name.find(code);
            line += ",\"" + (name != first_node_name.end() ? name->second : std::string()) + "\"";
            // Rows 2, 7, 12 and so on (row % 5 == 2) leave X and Y empty; the wrong NODEXY line is
            // 5 millionths off on both axes.
            const bool by_xy = !mif && row % 5 == 2;
            if (mif) {
                // The MIF object carries the position; every ninth row says "none"
                // and keeps the columns.
                if (row % 9 == 4) {
                    objects.Line("none");
                    line += "," + Coordinate(p.x, row) + "," + Coordinate(p.y, row);
                } else {
                    // Point objects alternate their spelling by row parity, every third row adds a
                    // Symbol line, and the X, Y columns are then 0,0.
                    objects.Line((row % 2 ? "Point " : "POINT ") + Coordinate(p.x, row) + " " + Coordinate(p.y, row));
                    if (row % 3 == 0) objects.Line("    Symbol (35,0,12)");
                    line += ",0,0";
                }
            } else if (by_xy) {
                line += ",,";
                xy.Line(CodeText(p.nodeCode, cl) + "," + DegreesText(p.x + 5) + "," + DegreesText(p.y + 5));
                xy.Line(CodeText(p.nodeCode, cl) + "," + Coordinate(p.x, row) + "," + Coordinate(p.y, row));
            } else {
                line += "," + Coordinate(p.x, row) + "," + Coordinate(p.y, row);
            }
            rows.Line(line);
            ++row;
        }
        ok = ok && rows.ok() && objects.ok() && xy.ok();
    }
    if (mif)
        std::remove((dir + "/nodexy.csv").c_str());
    else
        out->files.push_back(dir + "/nodexy.csv");

    // Road sections. Every tenth takes its speeds from LINKSPEED, named either way
    // round or without nodes.
    const std::string link_file = path(mif ? "links.mif" : "links.csv");
    std::vector<std::string> speed_rows;
    {
        const bool lf_only = source.defect == SourceDefect::kLineFeedOnly;
        // The kLineFeedOnly defect is handed only to the writer of the section rows.
        SourceText rows(mif ? dir + "/links.mid" : link_file, lf_only);
        SourceText objects(mif ? link_file : dir + "/unused.mif");
        if (mif) {
            out->files.push_back(dir + "/links.mid");
            objects.Line(std::string(kSourceMifHeader) + "Columns 14\r\n  CODE Char(20)\r\n  CLASS Integer\r\n"
                         "  CITY Integer\r\n  LEN Integer\r\n  WIDTH Integer\r\n  NOTE Integer\r\n  KIND Integer\r\n"
                         "  A Char(20)\r\n  B Char(20)\r\n  SAB Integer\r\n  SBA Integer\r\n  FLAG Integer\r\n"
                         "  NCODE Integer\r\n  NAME Char(24)\r\nData\r\n");
        }
        for (size_t k = 0; k < net.links.size(); ++k) {
            const LinkStore &l = net.links[k];
            const int64_t code = CodeValue(l.linkCode, cl);
            std::string speeds = SpeedText(l.speedAB, options.defaultSpeedA) + "," +
                                 SpeedText(l.speedBA, options.defaultSpeedB);
            // Links 6, 16, 26 and so on. form = k / 10 % 3 gives 0 for 6, 1 for 16 and 2 for 26,
            // so the three LINKSPEED shapes cycle; the reversed form swaps the speeds along with
            // the nodes.
            if (k % 10 == 6) {
                const int form = static_cast<int>(k / 10 % 3);
                if (form == 0)
                    speed_rows.push_back(CodeText(l.linkCode, cl) + "," + CodeText(l.nodeCodeA, cl) + "," +
                                         CodeText(l.nodeCodeB, cl) + "," + speeds + ",0");
                else if (form == 1)
                    speed_rows.push_back(CodeText(l.linkCode, cl) + "," + CodeText(l.nodeCodeB, cl) + "," +
                                         CodeText(l.nodeCodeA, cl) + "," + SpeedText(l.speedBA, 0) + "," +
                                         SpeedText(l.speedAB, 0) + ",0");
                else
                    speed_rows.push_back(CodeText(l.linkCode, cl) + ",0,0," + speeds + ",0");
                // A row for the same link naming other nodes is passed over.
                speed_rows.push_back(CodeText(l.linkCode, cl) + ",1,2,11,11,9");
                // The main row then carries 7,7 in place of the real speeds, which only the
                // LINKSPEED row holds.
                speeds = "7,7";
            }
            auto name = first_link_name.find(code);
            // Fourteen columns as in the MIF header; the name-code lookup with [] finds the entry
            // that was emplaced together with the name.
            std::string line = CodeText(l.linkCode, cl) + "," + std::to_string(l.roadClass) + "," +
                               std::to_string(l.cityCode) + "," + std::to_string(l.length) + "," +
                               std::to_string(l.widthClass) + "," + std::to_string(l.sourceNote) + "," +
                               std::to_string(l.linkType) + "," + CodeText(l.nodeCodeA, cl) + "," +
                               CodeText(l.nodeCodeB, cl) + "," + speeds + "," + std::to_string(l.roadFlagCode) + "," +
                               (name != first_link_name.end() ? std::to_string(first_link_name_code[code]) + ",\"" +
                                                                    name->second + "\""
                                                              : std::string("0,\"\""));
            // The kOverLongRow defect adds a 2100-byte column to the middle link's row.
            if (source.defect == SourceDefect::kOverLongRow && k == net.links.size() / 2)
                line += "," + std::string(2100, 'x');
            rows.Line(line);
            if (mif) {
                if (source.defect == SourceDefect::kRegionObject && k == net.links.size() / 3) {
                    // In place of this link's Pline: every later MID row pairs with the
                    // next link's line, and the last finds none.
                    objects.Line("Region 1\r\n  4\r\n135.0 35.0\r\n135.1 35.0\r\n135.1 35.1\r\n135.0 35.0");
                    continue;
                }
                // A section end not found among the points gets fixed coordinates: 139.000000,
                // 35.000000 for A and 139.001000, 35.001000 for B.
                const NodeStore *a = node_of.count(CodeValue(l.nodeCodeA, cl)) ? node_of[CodeValue(l.nodeCodeA, cl)] : nullptr;
                const NodeStore *b = node_of.count(CodeValue(l.nodeCodeB, cl)) ? node_of[CodeValue(l.nodeCodeB, cl)] : nullptr;
                auto shape = ShapeBetween(a ? a->x : 139000000, a ? a->y : 35000000, b ? b->x : 139001000,
                                          b ? b->y : 35001000, code, source.shapeDensity);
                objects.Line("Pline " + std::to_string(shape.size()));
                for (auto [x, y] : shape) objects.Line(DegreesText(x) + " " + DegreesText(y));
                objects.Line("    Pen (1,2,0)");
            }
        }
        ok = ok && rows.ok() && objects.ok();
    }
    std::remove((dir + "/unused.mif").c_str());

    {
        // Written after the sections, because speed_rows is only filled while the sections are
        // written.
        SourceText speeds(path("linkspeed.csv"));
        for (const std::string &row : speed_rows) speeds.Line(row);
        // A row for a link that does not exist is passed over.
        speeds.Line("99999999,0,0,100,100,0");
        ok = ok && speeds.ok();
    }
    {
        SourceText names(path("nodename.csv"));
        // Every name record goes here, duplicates and the stray code included.
        for (const NodeNameStore &n : extras.nodeNames)
            names.Line(CodeText(n.nodeCode, cl) + "," + std::to_string(n.pointType) + ",\"" + n.name + "\"");
        SourceText link_names(path("linkname.csv"));
        for (const LinkNameStore &n : extras.linkNames)
            link_names.Line(CodeText(n.linkCode, cl) + ",0," + std::to_string(n.nameCode) + ",\"" + n.name + "\"");
        ok = ok && names.ok() && link_names.ok();
    }
    {
        SourceText rules(path("nodetrf.csv"));
        for (const RuleStorage &r : extras.rules)
            rules.Line(CodeText(r.nodeCode, cl) + "," + CodeText(r.fromLinkCode, cl) + "," +
                       CodeText(r.toLinkCode, cl) + "," + std::to_string(r.ruleKind));
        SourceText ways(path("linktrf.csv"));
        for (const OneWayStorage &w : extras.oneWays)
            ways.Line(CodeText(w.linkCode, cl) + "," + CodeText(w.nodeCodeA, cl) + "," + CodeText(w.nodeCodeB, cl) +
                      "," + std::to_string(w.kindAB) + "," + std::to_string(w.kindBA));
        ok = ok && rules.ok() && ways.ok();
    }
    // Shapes are written only in CSV mode, and a link with an end not among the points gets no
    // entry; each entry is a code,count line followed by count coordinate lines.
    if (source.shapes && !mif) {
        SourceText shapes(path("linkshape.txt"));
        for (const LinkStore &l : net.links) {
            const NodeStore *a = node_of.count(CodeValue(l.nodeCodeA, cl)) ? node_of[CodeValue(l.nodeCodeA, cl)] : nullptr;
            const NodeStore *b = node_of.count(CodeValue(l.nodeCodeB, cl)) ? node_of[CodeValue(l.nodeCodeB, cl)] : nullptr;
            if (a == nullptr || b == nullptr) continue;
            auto shape = ShapeBetween(a->x, a->y, b->x, b->y, CodeValue(l.linkCode, cl), source.shapeDensity);
            shapes.Line(CodeText(l.linkCode, cl) + "," + std::to_string(shape.size()));
            for (auto [x, y] : shape) shapes.Line(DegreesText(x) + "," + DegreesText(y));
        }
        ok = ok && shapes.ok();
    }

    // The settings.
    out->settings = dir + "/kvrbuild.ini";
    out->network = network_folder;
    // The kMissingFile defect lists a second link file, missing.csv, that is never written.
    std::string link_list = source.defect == SourceDefect::kMissingFile
                                ? "FILENUM=2\r\nFILE01=" + link_file + "\r\nFILE02=" + dir + "/missing.csv"
                                : "FILENUM=1\r\nFILE01=" + link_file;
    SourceText ini(out->settings);
    // Several INI lines go in as one string joined by CR LF; the [NODEXY] and [LINKSHAPE] lists
    // are empty exactly when their files were not written.
    SettingsHead(ini, "KVR", cl, network_folder, options)
        .Line("[NODE]")
        .Line(std::string("MIF=") + (mif ? "1" : "0"))
        .Line("FILENUM=1")
        .Line("FILE01=" + node_file)
        .Line("[NODEXY]")
        .Line(mif ? "FILENUM=0" : "FILENUM=1\r\nFILE01=" + dir + "/nodexy.csv")
        .Line("[NODENAME]")
        .Line("FILENUM=1\r\nFILE01=" + dir + "/nodename.csv")
        .Line("[LINK]")
        .Line(std::string("MIF=") + (mif ? "1" : "0"))
        .Line(link_list)
        .Line("[LINKSPEED]")
        .Line("FILENUM=1\r\nFILE01=" + dir + "/linkspeed.csv")
        .Line("[LINKNAME]")
        .Line("FILENUM=1\r\nFILE01=" + dir + "/linkname.csv")
        .Line("[NODETRF]")
        .Line("FILENUM=1\r\nFILE01=" + dir + "/nodetrf.csv")
        .Line("[LINKTRF]")
        .Line("FILENUM=1\r\nFILE01=" + dir + "/linktrf.csv")
        .Line("[LINKSHAPE]")
        .Line(source.shapes && !mif ? "FILENUM=1\r\nFILE01=" + dir + "/linkshape.txt" : "FILENUM=0");
    // True only if every writer, checked before it closed, and the INI report no error.
    return ok && ini.ok();
}

}  // namespace kvr::netgen
