// Writes the seed corpus of every fuzz target from a small generated network:
//   fuzz_make_seeds OUTPUT_FOLDER
// makes OUTPUT_FOLDER/<target>/seed-* (the committed corpus under fuzz/corpus).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "builder/report.h"
#include "formats/opt_site_files.h"
#include "fuzz/fuzz_support.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/table_make.h"
#include "testing/datum_fixtures.h"
#include "testing/location_files.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/netgen_msr_source.h"
#include "testing/toll_data.h"
#include "testing/transfer_records.h"

namespace {

using kvr::fuzz::JoinInput;
using kvr::fuzz::ReadFile;
namespace fs = std::filesystem;

// Set once in main from the command line; every seed file lands under it, so it must hold a value
// before the first Seed call.
std::string out_root;

// Each seed is one selector byte followed by the body, because the targets read data[0] as their
// mode byte and the rest as input; a second seed with the same target and name overwrites the
// first.
void Seed(const char *target, const char *name, char first, const std::string &body) {
    const std::string folder = out_root + "/" + target;
    fs::create_directories(folder);
    kvr::fuzz::WriteFile(folder + "/seed-" + name, std::string(1, first) + body);
}

// Reads the named files in order and joins them with JoinInput, so a target that splits its input
// into names.size() parts gets file i back as part i; a file that does not exist reads as empty
// and gives no chunk, which splits back to an empty part.
std::string Files(const std::string &folder, const std::vector<const char *> &names) {
    std::vector<std::string> parts;
    for (const char *name : names) parts.push_back(ReadFile(folder + "/" + name));
    return JoinInput(parts);
}

}  // namespace

// Returns 2 on a wrong argument count, 1 as soon as any generation step fails, and 0 once every
// seed has been written.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    out_root = argv[1];
    // The work folder lies inside the fuzz folder tree that is removed at exit, so only the seeds
    // under out_root outlive the run.
    const std::string work = kvr::fuzz::FreshFolder("seeds");
    kvr::SetSilent(true);

    kvr::netgen::Options options;
    options.seed = 5;
    options.points = 40;
    // 14-digit codes match the kvr_source seeds whose selector byte has bit 7 clear, since that
    // target reads bit 7 as the choice between 14 and 18 digits.
    options.codeLength = 14;
    const kvr::netgen::Network net = kvr::netgen::Generate(options);
    const kvr::netgen::Extras extras = kvr::netgen::GenerateExtras(net, options);

    // A full build from KVR sources gives a network folder with shapes.
    kvr::netgen::KvrSourceFiles csv, mif;
    const std::string network = work + "/net";
    for (const char *sub : {"/net", "/src", "/mif", "/mifnet"}) fs::create_directories(work + sub);
    // Two source sets are written, CSV into /src and MIF/MID into /mif, but only the CSV settings
    // are built, into /net; any failure stops before a single network seed is written.
    if (!kvr::netgen::WriteKvrSources(net, extras, options, {false, true}, work + "/src", network, &csv) ||
        !kvr::netgen::WriteKvrSources(net, extras, options, {true, true}, work + "/mif", work + "/mifnet", &mif) ||
        kvr::RunBuildEntry(kvr::BuildEntry::kFullByFormat, nullptr, csv.settings.c_str()) != 1) {
        std::fprintf(stderr, "the generated network did not build\n");
        return 1;
    }
    // The order of these seventeen names fixes which part of the split input each file becomes.
    const std::string folder_files = Files(
        network, {"mapcalc.dat", "maploc.dat", "node.idx", "nodelink.idx", "nodename.dat", "nodeattr.dat",
                  "mapattr.dat", "maprule.dat", "rtweight.dat", "link.idx", "linknode.idx", "mapdraw.dat",
                  "linkname.dat", "linkdef.dat", "shapedbl.idx", "shapedat.dat", "shapedat.inf"});
    Seed("network_folder", "ordinary", 0, folder_files);
    Seed("network_folder", "traffic-rules-in-memory", 4, folder_files);

    const std::string work_files = work + "/work";
    fs::create_directories(work_files);
    kvr::netgen::WriteWorkFiles(net, options, work_files);
    kvr::netgen::WriteExtras(extras, work_files);
    // The work files come straight from the generated network rather than from the build, seven
    // parts in this order.
    const std::string stores = Files(work_files, {"nodestr.~wk", "linkstr.~wk", "nnamestr.~wk", "lnamestr.~wk",
                                                  "trafrule.~wk", "onewayst.~wk", "linkdef.dat"});
    Seed("work_files", "memory-method", 0, stores);
    Seed("work_files", "file-method-one-way", 3, stores);

    const std::string src = work + "/src/";
    // Each reader byte is the kvr_source case it selects: 0 and 1 both read nodes.csv, 4 and 5
    // both read links.csv, and 11 makes shapes from the link-shape text.
    const struct {
        const char *file;
        char reader;
    } rows[] = {{"nodes.csv", 0},    {"nodes.csv", 1},    {"nodename.csv", 2}, {"nodexy.csv", 3},
                {"links.csv", 4},    {"links.csv", 5},    {"linkname.csv", 6}, {"linkspeed.csv", 7},
                {"nodetrf.csv", 8},  {"linktrf.csv", 9},  {"linkshape.txt", 11}};
    // Seed names take the form "4-links.csv", so two readers of one file get distinct seeds.
    for (const auto &r : rows) Seed("kvr_source", (std::to_string(r.reader) + "-" + r.file).c_str(), r.reader, ReadFile(src + r.file));
    Seed("kvr_source", "10-nodes.mif", 10, ReadFile(work + "/mif/nodes.mif"));
    // Byte 12 reaches the target's default case, which splits the body at its first NUL byte into
    // the MIF and the MID.
    Seed("kvr_source", "12-links.mif", 12,
         ReadFile(work + "/mif/links.mif") + std::string(1, '\0') + ReadFile(work + "/mif/links.mid"));
    // Bit 7 asks for 18-digit codes while the file holds 14-digit ones, so the link reader sees
    // codes of the wrong length.
    Seed("kvr_source", "18-digit-links.csv", static_cast<char>(0x80 | 4), ReadFile(src + "links.csv"));

    // MSR sources of a network in the MSR layout, sections as CSV and as MIF/MID;
    // the first file of each kind.
    kvr::netgen::Options msr_options = options;
    msr_options.msrLayout = true;
    const kvr::netgen::Network msr_net = kvr::netgen::Generate(msr_options);
    const kvr::netgen::Extras msr_extras = kvr::netgen::GenerateExtras(msr_net, msr_options);
    kvr::netgen::MsrSourceFiles msr_csv, msr_mif;
    for (const char *sub : {"/msr", "/msrmif"}) fs::create_directories(work + sub);
    if (!kvr::netgen::WriteMsrSources(msr_net, msr_extras, msr_options, {false}, work + "/msr", network, &msr_csv) ||
        !kvr::netgen::WriteMsrSources(msr_net, msr_extras, msr_options, {true}, work + "/msrmif", network, &msr_mif)) {
        std::fprintf(stderr, "the MSR sources were not written\n");
        return 1;
    }
    // Returns the first listed file whose name starts with the stem (rfind at 0 is a prefix test)
    // and whose extension matches exactly, case included; an empty string when none does.
    auto first = [](const kvr::netgen::MsrSourceFiles &files, const char *stem, const char *extension) {
        for (const std::string &f : files.files) {
            const std::string name = fs::path(f).filename().string();
            if (name.rfind(stem, 0) == 0 && fs::path(f).extension().string() == extension) return ReadFile(f);
        }
        return std::string();
    };
    // The MIF and the MID are joined by one NUL byte, the split that the target makes on this
    // selector.
    Seed("msr_source", "0-drotem.mif", 0, first(msr_csv, "DROTEM", ".MIF") + std::string(1, '\0') +
                                               first(msr_csv, "DROTEM", ".mid"));
    Seed("msr_source", "1-drotem.mid", 1, first(msr_csv, "DROTEM", ".mid"));
    Seed("msr_source", "2-dkukan.csv", 2, first(msr_csv, "DKUKAN", ".CSV"));
    // The same section CSV as the seed above, with bit 7 set so it is read as 18-digit codes.
    Seed("msr_source", "18-digit-dkukan.csv", static_cast<char>(0x80 | 2), first(msr_csv, "DKUKAN", ".CSV"));
    Seed("msr_source", "3-kukanz.csv", 3, first(msr_csv, "KUKANZ", ".CSV"));
    Seed("msr_source", "4-tukouj.csv", 4, first(msr_csv, "TUKOUJ", ".CSV"));
    Seed("msr_source", "5-dkukan.mif", 5, first(msr_mif, "DKUKAN", ".MIF") + std::string(1, '\0') +
                                               first(msr_mif, "DKUKAN", ".mid"));

    // Byte 0 carries the build settings file and byte 1 the link definition file of the built
    // network.
    Seed("settings_ini", "build.ini", 0, ReadFile(csv.settings));
    Seed("settings_ini", "linkdef.dat", 1, ReadFile(network + "/linkdef.dat"));

    Seed("text_records", "links-512", static_cast<char>(199), ReadFile(src + "links.csv"));
    Seed("text_records", "linkname-12", 10, ReadFile(src + "linkname.csv"));
    Seed("text_records", "shapes-1024", static_cast<char>(200), ReadFile(src + "linkshape.txt"));

    // Locations on every seventh node of the network, one unknown and one
    // blank, and the tables made from them.
    const std::string tables = work + "/tables";
    fs::create_directories(tables);
    LibObject *o = KVR50_ADMN_CreateLibObject();
    // The network is loaded from the built folder while the tables and the location file go to a
    // separate tables folder.
    if (KVR50_ADMN_SetWorkDir(o, network.c_str()) != 1 || KVR50_ADMN_SetDijWorkDir(o, tables.c_str()) != 1 ||
        kvr::DDIJ_LoadRoadNetworks(o, 0x1000) != 1) {
        std::fprintf(stderr, "the generated network did not load\n");
        return 1;
    }
    std::vector<kvr::LocationRecord> locations;
    // Every seventh calculation node gets a location in group G1 named after its index; with 40
    // nodes that is nodes 0, 7, 14, 21, 28 and 35, six records, each carrying the node's real
    // code.
    for (int32_t node = 0; node < o->lnCalcNode; node += 7)
        locations.push_back(kvr::test::MakeLocation("G1", ("L" + std::to_string(node)).c_str(),
                                                    kvr::DDIJ_GetRealNodeCode(o, node)));
    locations.push_back(kvr::test::BlankLocation());
    KVR50_DDIJ_UnloadRoadNetworks(o);
    kvr::fuzz::WriteFile(tables + "/location.iff",
                         std::string_view(reinterpret_cast<const char *>(locations.data()),
                                          locations.size() * sizeof(kvr::LocationRecord)));
    // The location file alone also holds a code the network does not know
    // (a make refuses that).
    const kvr::LocationRecord unknown = kvr::test::MakeLocation("G2", "NOWHERE", 99999999999999.0);
    // The unknown record is appended only to the seed copy, after the file is written, so the
    // tables made below still come from known codes.
    const std::string with_unknown =
        ReadFile(tables + "/location.iff") + std::string(reinterpret_cast<const char *>(&unknown), sizeof unknown);
    const std::string node_index = ReadFile(network + "/node.idx");
    fs::create_directories(out_root + "/location_file");
    kvr::fuzz::WriteFile(out_root + "/location_file/seed-generated", JoinInput({with_unknown, node_index}));
    // Four extra bytes leave a trailing partial location record, which the target's record count
    // (size divided by record size) ignores; the node index is cut to half its size plus 3 bytes.
    kvr::fuzz::WriteFile(out_root + "/location_file/seed-partial-record",
                         JoinInput({with_unknown + "tail", node_index.substr(0, node_index.size() / 2 + 3)}));
    if (kvr::SDIJ_SUB_MakeTablesKVR1(nullptr, o, 0, 0x0203) != 1) {
        std::fprintf(stderr, "the tables were not made\n");
        return 1;
    }
    KVR50_ADMN_DeleteLibObject(o);
    // The tables are read after the make, so both seeds below hold files that a finished make
    // wrote.
    const std::string time = ReadFile(tables + "/timedij.tbl"), dist = ReadFile(tables + "/distdij.tbl");
    const std::string records = ReadFile(tables + "/location.iff");
    // Both seeds carry the same three parts and differ only in the selector byte.
    Seed("table_file", "made-open", 0, JoinInput({time, dist, records}));
    Seed("table_file", "made-load", 1, JoinInput({time, dist, records}));
    // A table whose make did not finish, and two tables of different sizes.
    Seed("table_file", "being-made", 0, JoinInput({std::string(4, '\xFF') + time.substr(4), dist, records}));
    // Dropping four bytes from the distance table makes the two tables differ in size.
    Seed("table_file", "two-sizes", 1, JoinInput({time, dist.substr(0, dist.size() - 4), records}));

    // Two blocks of a small grid near Tokyo, as text and as the binary file.
    const weq::test::SyntheticGrid grid1 = weq::test::MakeGrid(3110, 4280, 3, 2, 11.5, -11.0, 0.3, 0.01, 7);
    const weq::test::SyntheticGrid grid2 = weq::test::MakeGrid(3111, 4281, 2, 2, 0.2, 0.1, 0.05, 0.01, 8);
    const std::string text1 = weq::test::ParamText(grid1.Nodes(), 2), text2 = weq::test::ParamText(grid2.Nodes(), 16);
    // An odd selector byte makes itrf_param write the two halves (split at the NUL) as text files
    // and convert them itself.
    Seed("itrf_param", "text", 1, text1 + std::string(1, '\0') + text2);
    kvr::fuzz::WriteFile(work + "/t1.txt", text1);
    kvr::fuzz::WriteFile(work + "/t2.txt", text2);
    // The same conversion with the same last argument, 3, as the target's odd branch, so the
    // binary seed below is the file that the text seed produces.
    if (WEQ_ConvertParamDataFileV2((work + "/t1.txt").c_str(), (work + "/t2.txt").c_str(), (work + "/p.dat").c_str(),
                                   3) != 1) {
        std::fprintf(stderr, "the parameter file was not written\n");
        return 1;
    }
    Seed("itrf_param", "binary", 0, ReadFile(work + "/p.dat"));

    // Toll tables: the model of a generated network with highways, its tables and
    // a walk over its IC links in file order; the same with the names cut short.
    kvr::netgen::Options toll_options;
    toll_options.seed = 5;
    toll_options.points = 300;
    toll_options.junctionRoad = true;
    const kvr::test::TollModel model = kvr::test::ModelOf(kvr::netgen::Generate(toll_options), 14);
    const kvr::test::TollTables toll_tables = kvr::test::TablesOf(model);
    auto bytes = [](const auto &records) {
        return std::string(reinterpret_cast<const char *>(records.data()), records.size() * sizeof(records[0]));
    };
    std::string walk;
    // The walk is the raw 8 bytes of each IC's link code, in the model's order.
    for (const kvr::test::TollIc &ic : model.ics) walk.append(reinterpret_cast<const char *>(&ic.linkCode), 8);
    std::vector<std::string> toll = {bytes(toll_tables.pairs), bytes(toll_tables.index), bytes(toll_tables.flats),
                                     bytes(toll_tables.links), bytes(toll_tables.names), walk};
    Seed("toll_tables", "model", 0, JoinInput(toll));
    // Cutting 128 bytes from the names part leaves the other five parts whole.
    toll[4].resize(toll[4].size() - 128);
    Seed("toll_tables", "names-short", 1, JoinInput(toll));

    // Bit 0 clear selects prefecture and number rows; the rows mix quoted fields, an empty field,
    // a short row, another prefecture and out-of-range speeds.
    Seed("link_speed_rows", "memory", 0, "13,5,400,400\r\n\"13\",6,\"250\",\"\"\r\n13,7,300\r\n99,1,1,1\r\n13,11,0,9999\r\n");
    Seed("link_speed_rows", "files-keep-closed", 6, "13,5,0,0\r\n13,5,700,700\r\n13,10,70000,-1\r\n");
    // The link-code rows name 13000000000005 and 13000000000011, the first and last links of the
    // link_speed_rows ring (seven links numbered from ...005), plus 5, which matches no link.
    Seed("link_speed_rows", "link-codes", 1, "13000000000005,400,300\r\n13000000000011,50\r\n5,1,1\r\n");
    Seed("link_speed_rows", "link-codes-files", 3, "13000000000006\t120\t130\r\n13000000000009,65536,65535\r\n");

    // The optimal site's cache of 2 sites and 3 users with no network folder set.
    kvr::OptSiteParam param{};
    param.kind = kvr::kOptSiteKind;
    param.nNumSiteData = 2;
    param.nNumUserData = 3;
    param.nCalcByTime = 1;
    // The comment above ties this -1 to there being no network folder; the cells below are 2 sites
    // by 3 users, six values per table, with -1 and 0 in each.
    param.nMapCalcSize = -1;
    std::vector<kvr::OptSiteSiteData> sites(2);
    std::vector<kvr::OptSiteUserData> users(3);
    for (int s = 0; s < 2; ++s) sites[s].dRealNodeCode = 13e12 + 1 + s;
    for (int u = 0; u < 3; ++u) users[u].dRealNodeCode = 13e12 + 10 + u;
    const std::vector<int32_t> cells_time = {600, 1200, -1, 300, 0, 900}, cells_dist = {1000, 2000, -1, 500, 0, 1500};
    auto raw = [](const auto &v) { return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof v[0]); };
    std::vector<std::string> cache = {std::string(reinterpret_cast<const char *>(&param), sizeof param), raw(sites), raw(users),
                                      raw(cells_time), raw(cells_dist)};
    Seed("opt_site_cache", "valid", 1, JoinInput(cache));
    // Twenty bytes keep five of the six int32 time cells, so the time part is shorter than sites
    // times users.
    cache[3].resize(20);
    Seed("opt_site_cache", "short-time", 1, JoinInput(cache));

    // Transferred road data: a grid of prefecture strips whose border points have
    // twins (so the conversion adds dummy links), whole and with a cut last section.
    const std::string road = kvr::fuzz::FreshFolder("road");
    // The grid write returns 1 without a message, unlike the other failed steps.
    if (!kvr::test::WriteTransferFiles(kvr::test::Grid(6, 3, 3), road)) return 1;
    std::vector<std::string> road_files = {kvr::fuzz::ReadFile(road + "/" + kvr::kNodeStrWorkFile),
                                     kvr::fuzz::ReadFile(road + "/" + kvr::kLinkStrWorkFile)};
    Seed("road_work_files", "grid-with-twins", 0, JoinInput(road_files));
    // Removing 7 bytes leaves the link file ending in a partial record.
    road_files[1].resize(road_files[1].size() - 7);
    Seed("road_work_files", "cut-section", 0, JoinInput(road_files));

    // Point arrays for the super polygons: a disc in compact points (offsets of
    // 1e-5 degrees; the extreme int16 values stand for NaN, +inf, -inf, 1e305),
    // with such values at places that are not the top, a ring of hull vertices,
    // and raw doubles in degrees, far out and too few.
    std::vector<std::pair<int16_t, int16_t>> disc;
    // Since 37 and 23 share no factor with 60, k*37 mod 60 and k*23 mod 60 each take every value 0
    // to 59 once, so radii and angles are shuffled and not in outline order; the square root
    // spreads points evenly over the area. For k=1, r = 800*sqrt(37/60), about 628, at angle
    // 2π*23/60; r stays below 800, within int16.
    for (int k = 0; k < 60; ++k) {
        const double r = 800.0 * std::sqrt(((k * 37) % 60) / 60.0), a = 2 * M_PI * ((k * 23) % 60) / 60.0;
        disc.push_back({static_cast<int16_t>(r * std::cos(a)), static_cast<int16_t>(r * std::sin(a))});
    }
    // A compact body is the coding byte followed by x,y int16 pairs in host byte order; raw_points
    // uses byte 0 and pairs of doubles.
    auto compact = [](char coding, const std::vector<std::pair<int16_t, int16_t>> &points) {
        std::string body(1, coding);
        for (const auto &[x, y] : points) {
            const int16_t v[2] = {x, y};
            body.append(reinterpret_cast<const char *>(v), sizeof v);
        }
        return body;
    };
    auto raw_points = [](const std::vector<std::pair<double, double>> &points) {
        std::string body(1, '\0');
        for (const auto &[x, y] : points) {
            const double v[2] = {x, y};
            body.append(reinterpret_cast<const char *>(v), sizeof v);
        }
        return body;
    };
    Seed("super_polygons", "disc", 2, compact(1, disc));
    std::vector<std::pair<int16_t, int16_t>> bad = disc;
    bad[20] = {INT16_MAX - 1, 3};  // x infinite
    Seed("super_polygons", "disc-inf-x", 2, compact(1, bad));
    bad = disc;
    bad[0] = {INT16_MAX, 3};  // x not a number at the first point
    Seed("super_polygons", "disc-nan-first", 1, compact(1, bad));
    bad = disc;
    bad[33] = {INT16_MIN + 1, -10};  // 1e305, infinite once rounded
    bad[40] = {INT16_MIN, 5};
    Seed("super_polygons", "disc-far-x", 0, compact(1, bad));
    bad = disc;
    bad[7] = {4, INT16_MAX - 1};  // an infinite top: no outline
    Seed("super_polygons", "disc-inf-top", 1, compact(1, bad));
    std::vector<std::pair<int16_t, int16_t>> ring;
    // Twenty-four points on a circle of radius 1000 are all on the hull, so no point can be
    // dropped from the outline.
    for (int k = 0; k < 24; ++k)
        ring.push_back({static_cast<int16_t>(1000 * std::cos(2 * M_PI * k / 24)),
                        static_cast<int16_t>(1000 * std::sin(2 * M_PI * k / 24))});
    Seed("super_polygons", "ring-hull", static_cast<char>(-1), compact(1, ring));
    std::vector<std::pair<double, double>> degrees;
    // With 13 and 29 coprime to 40, each axis takes every step 0 to 39 of 0.00125 degrees exactly
    // once, spanning 0.04875 degrees from 139.7, 35.7.
    for (int k = 0; k < 40; ++k) degrees.push_back({139.7 + ((k * 13) % 40) * 0.00125, 35.7 + ((k * 29) % 40) * 0.00125});
    Seed("super_polygons", "raw-degrees", 3, raw_points(degrees));
    std::vector<std::pair<double, double>> far = degrees;
    far[3].first = 1e305;
    far[9].first = std::nan("");
    far[17].second = -INFINITY;
    far[25] = {-1e12, 2e302};
    Seed("super_polygons", "raw-far", 2, raw_points(far));
    // Only three points, the first three of the degree set.
    Seed("super_polygons", "three", 0, raw_points({degrees[0], degrees[1], degrees[2]}));
    return 0;
}
