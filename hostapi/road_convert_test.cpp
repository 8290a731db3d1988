// The conversion of transferred road data: exact interchange rows and work-file
// changes on a small fixture, a generated network transferred record by record
// against a model of what must survive, the (0, 0) rule, files that are not
// ready, Cancel in each pass, the owner's windows, a repeated conversion, the
// keyed dummy-link table against the literal one, and the window search.
#include "hostapi/road_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/transfer_files.h"
#include "hostapi/road_convert_rows.h"
#include "hostapi/road_transfer.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "testing/netgen.h"
#include "testing/temp_folders.h"
#include "testing/transfer_records.h"
#include "utility/progress.h"

namespace kvr::host {
namespace {

using test::RoadPoint;
using test::RoadSection;
using test::TransferRecords;

// One prefecture step of a code, as used when rebuilding codes from rows.
constexpr double kE12 = 1e12;
// The expected text of an empty NODE.IFF slot.
const std::string kEmptySlot = "00,000000000000,";
const std::string kFillers = "00000000,00000000,00000000,00000000,00000000,00000000,00000000,00000000\r\n";

std::string EmptySlots(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kEmptySlot;
    return s;
}

// Splits the text on CR LF; text left after the last CR LF fails the check.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every row ends in CR LF";
    return lines;
}

// getline drops a trailing empty field, so only fields that hold text are counted.
std::vector<std::string> Fields(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
    return fields;
}

// Rebuilds a code from its printed parts: "13" and "000000000005" give 13e12 + 5.
double Code(const std::string &pref, const std::string &id) { return std::stoi(pref) * kE12 + std::stod(id); }

template <class T>
std::vector<T> ReadRecords(const std::string &path) {
    const std::string bytes = weq::test::ReadAll(path);
    // Only whole records are kept; a partial record at the end of the file is ignored.
    std::vector<T> records(bytes.size() / sizeof(T));
    if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(T));
    return records;
}

class RoadConvert : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        folder_ = root_;
    }
    // The records handed over through the transfer, one call each.
    void Transfer(const TransferRecords &records) {
        ASSERT_EQ(StartTransfer([this] { return folder_; }, 0), 1);
        for (const DrotenRecord &p : records.points) ASSERT_EQ(SetDrotenRecord(&p), 1);
        for (const DkukanRecord &s : records.sections) ASSERT_EQ(SetDkukanRecord(&s), 1);
        ASSERT_EQ(EndTransfer(), 1);
    }
    // Connects MakeRoadNetworks to this fixture. Folder and file names are read from members when
    // called, and make_networks records its owner and returns make_result_. Empty link_iff_ and
    // node_iff_ leave LINK.IFF and NODE.IFF in the work folder, as the tests find them there.
    int32_t Convert(HWND owner = nullptr, DummyTableKind table = DummyTableKind::kKeyed) {
        RoadDataServices services;
        services.work_folder = [this] { return folder_; };
        services.link_iff = [this] { return link_iff_; };
        services.node_iff = [this] { return node_iff_; };
        services.make_networks = [this](HWND hwnd) {
            made_owners_.push_back(hwnd);
            return make_result_;
        };
        return MakeRoadNetworks(owner, services, ConvertOptions{table});
    }
    std::string File(const char *name) const { return weq::test::ReadAll(folder_ + "/" + name); }
    bool Exists(const char *name) const { return std::filesystem::exists(folder_ + "/" + name); }
    // Only the texts of the journaled boxes, for tests that ignore caption and owner.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto &box : plat::uitest::MessageBoxJournal()) texts.push_back(box.text);
        return texts;
    }

    std::string folder_;
    std::string link_iff_;
    std::string node_iff_;
    // A nonzero value means the network was made, and the work files are then deleted.
    int32_t make_result_ = 0;
    // One entry per make_networks call; an empty list means the conversion stopped before handing
    // over.
    std::vector<HWND> made_owners_;
    plat::uitest::ScopedUi ui_;
};

// Sections 13/3 and 13/4 end at points that were never transferred; point 13/4
// is named by no section; 13/3 and 14/1 are twins; 13/6's twin does not exist.
TransferRecords SmallFixture() {
    TransferRecords r;
    // RoadPoint takes prefecture, id, the section ids in its slots, an optional twin prefecture
    // and id, and X and Y. The default position prints as 139.500000,035.500000.
    r.points = {
        RoadPoint(13, 1, {1, 2}),
        RoadPoint(13, 2, {0, 3, 1}),
        RoadPoint(13, 3, {2}, 14, 1),
        RoadPoint(13, 4, {}),
        RoadPoint(13, 5, {4}),
        RoadPoint(14, 1, {5}, 13, 3, 140.25, 36.0),
        RoadPoint(14, 2, {5}),
        RoadPoint(13, 6, {6}, 14, 99),
    };
    // Section 13/2 carries speeds 40000 and 300 and length 65535, to show the signed 16-bit
    // printing.
    r.sections = {
        RoadSection(13, 1, 101, 1, 2),
        RoadSection(13, 2, 102, 1, 3, 40000, 300, 65535, 1, 4),
        RoadSection(13, 3, 101, 2, 99),
        RoadSection(13, 4, 101, 5, 98),
        RoadSection(14, 5, 201, 1, 2),
        RoadSection(13, 6, 103, 6, 1),
    };
    return r;
}

TEST_F(RoadConvert, InterchangeRowsAndWorkFiles) {
    Transfer(SmallFixture());
    const auto nodes_before = ReadRecords<NodeStrRecord>(folder_ + "/NODESTR.WRK");
    const auto links_before = ReadRecords<LinkStrRecord>(folder_ + "/LINKSTR.WRK");
    // Zero from make_networks means the network was not made, so the work files stay for the
    // checks below.
    EXPECT_EQ(Convert(), 0) << "the network is made by no one";
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_EQ(made_owners_.size(), 1u);

    // Sections 13/3 and 13/4 are missing because an end was never transferred. The dummy 90/1
    // joins twins 13/3 and 14/1; 13/6 gets none because 14/99 does not exist.
    EXPECT_EQ(File("LINK.IFF"),
              "13,000000000001,000000013101,13,000000000001,13,000000000002,00400,00300,3,2,00120\r\n"
              "13,000000000002,000000013102,13,000000000001,13,000000000003,-25536,00300,1,4,-0001\r\n"
              "14,000000000005,000000014201,14,000000000001,14,000000000002,00400,00300,3,2,00120\r\n"
              "13,000000000006,000000013103,13,000000000006,13,000000000001,00400,00300,3,2,00120\r\n"
              "90,000000000001,000000090000,13,000000000003,14,000000000001,00000,00000,0,0,00000\r\n");
    const std::string at = "139.500000,035.500000,";
    // Point 13/4 has no row. Each city is the smallest among the point's surviving links: 13/3
    // gets 13102, below the dummy's 90000. Filled slots come first, so 13/2's zero slot and its
    // cleared section 13/3 leave only 13/1.
    EXPECT_EQ(File("NODE.IFF"),
              "13,000000000001,000000013101," + at + "13,000000000001,13,000000000002," + EmptySlots(6) + kFillers +
                  "13,000000000002,000000013101," + at + "13,000000000001," + EmptySlots(7) + kFillers +
                  "13,000000000003,000000013102," + at + "13,000000000002,90,000000000001," + EmptySlots(6) +
                  kFillers + "14,000000000001,000000014201,140.250000,036.000000,14,000000000005,90,000000000001," +
                  EmptySlots(6) + kFillers + "14,000000000002,000000014201," + at + "14,000000000005," +
                  EmptySlots(7) + kFillers + "13,000000000006,000000013103," + at + "13,000000000006," +
                  EmptySlots(7) + kFillers);

    // The work files stay, changed in place: the unused point's first 20 bytes
    // cleared, the dummy link entered in the first free slot of both twins.
    const auto nodes = ReadRecords<NodeStrRecord>(folder_ + "/NODESTR.WRK");
    ASSERT_EQ(nodes.size(), nodes_before.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        NodeStrRecord want = nodes_before[i];
        // Index 3 is point 13/4.
        if (i == 3) std::memset(&want, 0, 20);
        // Indexes 2 and 5 are twins 13/3 and 14/1; their slot 0 holds their own section, so the
        // dummy lands in slot 1.
        if (i == 2 || i == 5) want.dLinkCode[1] = kDummyLinkBase + 1;
        EXPECT_EQ(std::memcmp(&nodes[i], &want, sizeof want), 0) << "point record " << i;
    }
    const auto links = ReadRecords<LinkStrRecord>(folder_ + "/LINKSTR.WRK");
    ASSERT_EQ(links.size(), links_before.size() + 1);
    for (size_t i = 0; i < links_before.size(); ++i) {
        LinkStrRecord want = links_before[i];
        // The two cleared sections lose only their code and prefecture.
        if (i == 2 || i == 3) want.dLinkCode = 0, want.sPref = 0;
        EXPECT_EQ(std::memcmp(&links[i], &want, sizeof want), 0) << "section record " << i;
    }
    // The appended record is zero except for code, ends, city 90000 and prefecture 90.
    LinkStrRecord dummy;
    std::memset(&dummy, 0, sizeof dummy);
    dummy.dLinkCode = kDummyLinkBase + 1;
    dummy.dNodeCodeA = 13 * kE12 + 3;
    dummy.dNodeCodeB = 14 * kE12 + 1;
    dummy.nCityCode = 90000;
    dummy.sPref = 90;
    EXPECT_EQ(std::memcmp(&links.back(), &dummy, sizeof dummy), 0);
}

TEST_F(RoadConvert, DummyLinksFollowTheLastWholeSection) {
    // A transfer cut short leaves part of a section record; the dummy link takes
    // its place instead of landing out of step with the records.
    Transfer(SmallFixture());
    EXPECT_EQ(Convert(), 0);
    const std::string whole = File("LINK.IFF");
    Transfer(SmallFixture());
    {
        // Twenty stray bytes after the last whole 40-byte record.
        std::ofstream(folder_ + "/LINKSTR.WRK", std::ios::binary | std::ios::app) << std::string(20, '\x7f');
    }
    EXPECT_EQ(Convert(), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(File("LINK.IFF"), whole);
    // Six sections plus the dummy make 7 × 40 bytes: the dummy was written over the partial bytes
    // rather than after them.
    EXPECT_EQ(std::filesystem::file_size(folder_ + "/LINKSTR.WRK"), 7u * 40);
}

TEST_F(RoadConvert, WorkFilesDeletedOnlyWhenTheNetworkIsMade) {
    // A nonzero result (7) deletes both work files and 0 keeps them; in both cases the rows go to
    // the given names.
    for (int32_t made : {0, 7}) {
        Transfer(SmallFixture());
        make_result_ = made;
        link_iff_ = Path("given.link");  // names the road-network library gives win
        node_iff_ = Path("given.node");
        EXPECT_EQ(Convert(), made);
        EXPECT_EQ(Exists("NODESTR.WRK"), made == 0);
        EXPECT_EQ(Exists("LINKSTR.WRK"), made == 0);
        EXPECT_FALSE(Exists("LINK.IFF"));
        // Five link rows and six node rows, as SmallFixture yields.
        EXPECT_EQ(Lines(File("given.link")).size(), 5u);
        EXPECT_EQ(Lines(File("given.node")).size(), 6u);
    }
}

TEST_F(RoadConvert, FullSlotsKeepTheDummyOutOfThePoint) {
    TransferRecords r;
    // Point 13/1 fills all eight slots, so the dummy it shares with 14/1 cannot go there.
    r.points.push_back(RoadPoint(13, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 14, 1));
    for (int32_t k = 1; k <= 8; ++k) {
        r.points.push_back(RoadPoint(13, k + 1, {k}));
        r.sections.push_back(RoadSection(13, k, 100 + k, 1, k + 1));
    }
    r.points.push_back(RoadPoint(14, 1, {9}, 13, 1));
    r.points.push_back(RoadPoint(14, 2, {9}));
    r.sections.push_back(RoadSection(14, 9, 201, 1, 2));
    Transfer(r);
    EXPECT_EQ(Convert(), 0);
    const auto link_rows = Lines(File("LINK.IFF"));
    ASSERT_EQ(link_rows.size(), 10u);
    // The dummy row is still written.
    EXPECT_EQ(link_rows.back(), "90,000000000001,000000090000,13,000000000001,14,000000000001,00000,00000,0,0,00000");
    const auto node_rows = Lines(File("NODE.IFF"));
    ASSERT_EQ(node_rows.size(), 11u);
    EXPECT_EQ(node_rows[0].find("90,"), std::string::npos) << node_rows[0];
    // Row 9 is 14/1. Field 7 is the prefecture of its second slot: slot 0 is fields 5–6 and slot 1
    // is fields 7–8.
    EXPECT_EQ(Fields(node_rows[9])[7], "90") << "the twin got it";
}

TEST_F(RoadConvert, PointsAtZeroZero) {
    const struct {
        int used_at_zero;
        int unused_at_zero;
        bool passes;
    } cases[] = {{2, 0, true}, {3, 0, false}, {2, 3, true}, {4, 0, false}};
    for (const auto &c : cases) {
        plat::uitest::Reset();
        TransferRecords r;
        r.points.push_back(RoadPoint(13, 1, {}));
        // Each point gets its own section from 13/1. The first used_at_zero points sit at (0,0)
        // and two more sit elsewhere.
        for (int i = 0; i < c.used_at_zero + 2; ++i) {
            const double xy = i < c.used_at_zero ? 0.0 : 139.0;
            r.points.push_back(RoadPoint(13, 10 + i, {i + 1}, 0, 0, xy, xy));
            r.sections.push_back(RoadSection(13, i + 1, 101, 1, 10 + i));
        }
        // These points are named by no section.
        for (int i = 0; i < c.unused_at_zero; ++i) r.points.push_back(RoadPoint(13, 50 + i, {}, 0, 0, 0.0, 0.0));
        Transfer(r);
        made_owners_.clear();
        EXPECT_EQ(Convert(), 0);
        // Refused data never reaches make_networks.
        EXPECT_EQ(made_owners_.size(), c.passes ? 1u : 0u) << c.used_at_zero << " used at (0,0)";
        const auto boxes = plat::uitest::MessageBoxJournal();
        if (c.passes) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text,
                      "There are " + std::to_string(c.used_at_zero) + " nodes at (X,Y)=(0,0)\r\nMaybe the data error!");
            EXPECT_EQ(boxes[0].caption, "Data Error");
        }
    }
}

TEST_F(RoadConvert, FilesNotReadyOrNoWorkFolder) {
    const std::string node_path = folder_ + "/NODESTR.WRK";
    const std::string link_path = folder_ + "/LINKSTR.WRK";
    const std::string not_ready = "Work Files (" + node_path + "," + link_path + ") are not ready!";
    const struct {
        const char *name;
        int64_t node_bytes, link_bytes;  // -1: no file
        bool has_folder;
        std::string box;
    } cases[] = {
        {"missing", -1, -1, true, not_ready},
        {"empty", 0, 0, true, not_ready},
        {"no sections", 104, -1, true, not_ready},
        {"partial records only", 103, 39, true, not_ready},
        {"no work folder", 104, 40, false, "Can't open NODESTR.WRK(NODESTR.WRK) !"},
    };
    for (const auto &c : cases) {
        plat::uitest::Reset();
        std::filesystem::remove(node_path);
        std::filesystem::remove(link_path);
        if (c.node_bytes >= 0) weq::test::WriteText(node_path, std::string(static_cast<size_t>(c.node_bytes), '\1'));
        if (c.link_bytes >= 0) weq::test::WriteText(link_path, std::string(static_cast<size_t>(c.link_bytes), '\1'));
        folder_ = c.has_folder ? root_ : std::string();
        made_owners_.clear();
        EXPECT_EQ(Convert(), 0) << c.name;
        EXPECT_TRUE(made_owners_.empty()) << c.name;
        const auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, c.box) << c.name;
        EXPECT_EQ(boxes[0].caption, "File Error") << c.name;
        // Restored so that Exists looks in root_ again.
        folder_ = root_;
        EXPECT_FALSE(Exists("LINK.IFF")) << c.name;
    }
}

TEST_F(RoadConvert, FailedWriteOfAClearedPoint) {
    Transfer(SmallFixture());
    // The injected fault makes the rewrite of cleared point 13/4, record 3, fail. The conversion
    // then stops with a box naming the path and the record index.
    plat::InjectWriteFaults(0, 1);
    EXPECT_EQ(Convert(), 0);
    plat::ClearWriteFaults();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can't write NODESTR.WRK(" + folder_ + "/NODESTR.WRK) at 3 !"});
    EXPECT_TRUE(made_owners_.empty());
}

// A generated network of prefecture bands whose border points are twins, with
// an unused point, a section to nowhere and a twin that was never transferred
// added.
TransferRecords GeneratedRecords() {
    netgen::Options options;
    // 1500 points from seed 5. The added records give an unused point 1/900001, a section 1/900001
    // whose end 1/900002 was never transferred, and a point whose twin 2/900005 is absent.
    options.points = 1500;
    options.seed = 5;
    options.msrLayout = true;
    TransferRecords r = test::FromNetwork(netgen::Generate(options));
    r.points.push_back(RoadPoint(1, 900001, {}));
    r.sections.push_back(RoadSection(1, 900001, 1, 1, 900002));
    r.points.push_back(RoadPoint(1, 900003, {900004}, 2, 900005));
    r.sections.push_back(RoadSection(1, 900004, 1, 900003, 1));
    return r;
}

// What the conversion must leave, worked out from the records as sets.
struct Expected {
    std::vector<double> link_codes;  // LINK.IFF rows in order
    // Maps each dummy code to its two end codes, the point that created it first.
    std::map<double, std::pair<double, double>> dummy_ends;
    struct NodeRow {
        double code;
        int32_t city;
        std::vector<double> slots;
    };
    std::vector<NodeRow> node_rows;
    // Codes whose records the conversion must clear in the work files.
    std::set<double> cleared_nodes, cleared_links;
};

// Builds the work records with MakeNodeStr and MakeLinkStr. A point is live when some section
// names it as an end, and a section survives only when both of its ends are live. Each pair of
// live twins gets one dummy, numbered from kDummyLinkBase + 1 in point order. Each live point with
// a dummy gets it in its first empty slot. A row lists the slots whose link survives, takes the
// smallest of their cities, and is skipped when there is none.
Expected Model(const TransferRecords &r) {
    std::vector<NodeStrRecord> nodes;
    std::vector<LinkStrRecord> links;
    for (const auto &p : r.points) {
        nodes.emplace_back();
        EXPECT_TRUE(MakeNodeStr(p, &nodes.back()));
    }
    for (const auto &s : r.sections) {
        links.emplace_back();
        EXPECT_TRUE(MakeLinkStr(s, &links.back()));
    }
    std::set<double> named, points, live;
    // Inserts both end codes.
    for (const auto &l : links) named.insert({l.dNodeCodeA, l.dNodeCodeB});
    for (const auto &n : nodes) points.insert(n.dNodeCode);
    Expected e;
    for (double code : points) (named.count(code) ? live : e.cleared_nodes).insert(code);
    std::map<double, int32_t> city;
    for (const auto &l : links) {
        if (live.count(l.dNodeCodeA) && live.count(l.dNodeCodeB)) {
            e.link_codes.push_back(l.dLinkCode);
            city[l.dLinkCode] = l.nCityCode;
        } else {
            e.cleared_links.insert(l.dLinkCode);
        }
    }
    std::map<std::pair<double, double>, double> pair_link;
    std::vector<double> dummy_of(nodes.size(), 0.0);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeStrRecord &n = nodes[i];
        // The twin code must be positive and live; a cleared or absent twin gets no dummy.
        if (!live.count(n.dNodeCode) || !(n.dTwinCode > 0) || !live.count(n.dTwinCode)) continue;
        // The ordered key makes 13/3→14/1 and 14/1→13/3 share one dummy.
        const auto key = std::minmax(n.dNodeCode, n.dTwinCode);
        // The size is read before insertion, so the first pair gets kDummyLinkBase + 1.
        auto [at, made] = pair_link.emplace(key, kDummyLinkBase + static_cast<double>(pair_link.size() + 1));
        if (made) {
            e.link_codes.push_back(at->second);
            e.dummy_ends[at->second] = {n.dNodeCode, n.dTwinCode};
            city[at->second] = kDummyLinkCity;
        }
        dummy_of[i] = at->second;
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        NodeStrRecord n = nodes[i];
        if (!live.count(n.dNodeCode)) continue;
        if (dummy_of[i] != 0) {
            for (double &slot : n.dLinkCode)
                if (slot < 1.0) {
                    slot = dummy_of[i];
                    break;
                }
        }
        Expected::NodeRow row{n.dNodeCode, 0, {}};
        for (double slot : n.dLinkCode) {
            // Links that were cleared, are zero or never existed are skipped, and later slots move
            // forward.
            if (!city.count(slot)) continue;
            row.city = row.slots.empty() ? city[slot] : std::min(row.city, city[slot]);
            row.slots.push_back(slot);
        }
        if (!row.slots.empty()) e.node_rows.push_back(row);
    }
    return e;
}

TEST_F(RoadConvert, GeneratedNetworkTransferredRecordByRecord) {
    const TransferRecords records = GeneratedRecords();
    const Expected want = Model(records);
    // Checks that the generated data really has many dummies and both added cleared cases.
    ASSERT_GT(want.dummy_ends.size(), 10u);
    ASSERT_TRUE(want.cleared_nodes.count(kE12 + 900001));
    ASSERT_TRUE(want.cleared_links.count(kE12 + 900001));
    Transfer(records);
    EXPECT_EQ(Convert(), 0);
    EXPECT_TRUE(BoxTexts().empty());

    std::vector<double> link_codes;
    for (const std::string &line : Lines(File("LINK.IFF"))) {
        const auto f = Fields(line);
        ASSERT_EQ(f.size(), 12u) << line;
        const double code = Code(f[0], f[1]);
        link_codes.push_back(code);
        if (const auto d = want.dummy_ends.find(code); d != want.dummy_ends.end()) {
            EXPECT_EQ(Code(f[3], f[4]), d->second.first) << line;
            EXPECT_EQ(Code(f[5], f[6]), d->second.second) << line;
            EXPECT_EQ(f[2], "000000090000");
        }
    }
    EXPECT_EQ(link_codes, want.link_codes) << "every live section once, then one dummy per twin pair";

    const auto rows = Lines(File("NODE.IFF"));
    ASSERT_EQ(rows.size(), want.node_rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto f = Fields(rows[i]);
        // Prefecture, code, city, X, Y, eight two-field slots and eight fillers make 29 fields.
        ASSERT_EQ(f.size(), 29u) << rows[i];
        EXPECT_EQ(Code(f[0], f[1]), want.node_rows[i].code) << rows[i];
        EXPECT_EQ(std::stol(f[2]), want.node_rows[i].city) << rows[i];
        std::vector<double> slots;
        for (size_t s = 0; s < 8; ++s) {
            // An empty slot prints prefecture 00.
            if (f[5 + 2 * s] != "00") {
                slots.push_back(Code(f[5 + 2 * s], f[6 + 2 * s]));
            } else {
                EXPECT_EQ(f[6 + 2 * s], "000000000000");
            }
        }
        EXPECT_EQ(slots, want.node_rows[i].slots) << "filled slots first: " << rows[i];
    }
    for (const auto &n : ReadRecords<NodeStrRecord>(folder_ + "/NODESTR.WRK"))
        EXPECT_FALSE(want.cleared_nodes.count(n.dNodeCode)) << "unused point cleared";
    for (const auto &l : ReadRecords<LinkStrRecord>(folder_ + "/LINKSTR.WRK"))
        EXPECT_FALSE(want.cleared_links.count(l.dLinkCode)) << "section to nowhere cleared";
}

// Points the first run cleared keep their place but have code 0. A damaged
// section whose ends read 0 must not bring them back into use on a repeat, where
// three of them at (0, 0) would refuse the data.
TEST_F(RoadConvert, ClearedPointsStayClearedOnARepeat) {
    TransferRecords r;
    r.points.push_back(RoadPoint(13, 1, {1}));
    r.points.push_back(RoadPoint(13, 2, {1}));
    r.sections.push_back(RoadSection(13, 1, 101, 1, 2));
    for (int i = 0; i < 3; ++i) r.points.push_back(RoadPoint(13, 50 + i, {}, 0, 0, 0.0, 0.0));
    Transfer(r);
    // A section 13/99 with all other fields zero, so both ends read 0.
    LinkStrRecord ends_at_zero{};
    ends_at_zero.dLinkCode = 13e12 + 99;
    ends_at_zero.sPref = 13;
    std::string links = File("LINKSTR.WRK");
    links.append(reinterpret_cast<const char *>(&ends_at_zero), sizeof ends_at_zero);
    std::ofstream(folder_ + "/LINKSTR.WRK", std::ios::binary | std::ios::trunc) << links;
    made_owners_.clear();
    // The first run clears 13/50–13/52 to code 0.
    EXPECT_EQ(Convert(), 0);
    const std::string link_iff = File("LINK.IFF"), node_iff = File("NODE.IFF");
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(made_owners_.size(), 2u);
    // Identical output and no box show that the zeroed points stayed out of use.
    EXPECT_TRUE(File("LINK.IFF") == link_iff && File("NODE.IFF") == node_iff);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RoadConvert, RepeatedConversionWritesTheSameFiles) {
    Transfer(GeneratedRecords());
    const char *names[] = {"NODESTR.WRK", "LINKSTR.WRK", "LINK.IFF", "NODE.IFF"};
    // The second run reads the work files the first run changed, with cleared records, dummies in
    // slots and the appended dummy link.
    EXPECT_EQ(Convert(), 0);
    std::vector<std::string> first;
    for (const char *name : names) first.push_back(File(name));
    EXPECT_EQ(Convert(), 0);
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(File(names[i]) == first[i]) << names[i] << " changed on repeat";
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RoadConvert, KeyedAndLiteralDummyTablesWriteTheSameFiles) {
    const TransferRecords records = GeneratedRecords();
    const char *names[] = {"NODESTR.WRK", "LINKSTR.WRK", "LINK.IFF", "NODE.IFF"};
    std::vector<std::string> files[2];
    for (DummyTableKind kind : {DummyTableKind::kKeyed, DummyTableKind::kLiteral}) {
        // Separate folders keep the two runs' files apart.
        folder_ = Path(kind == DummyTableKind::kKeyed ? "keyed" : "literal");
        std::filesystem::create_directory(folder_);
        Transfer(records);
        EXPECT_EQ(Convert(nullptr, kind), 0);
        for (const char *name : names) files[kind == DummyTableKind::kLiteral].push_back(File(name));
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(files[0][i] == files[1][i]) << names[i];
}

TEST(DummyLinkTables, SameAnswersInEitherOrder) {
    auto keyed = MakeDummyLinkTable(DummyTableKind::kKeyed);
    auto literal = MakeDummyLinkTable(DummyTableKind::kLiteral);
    // Each entry is a link, then its two ends; a reversed pair and a pair that already ended in 30
    // are added again.
    const double pairs[][3] = {{1, 10, 20}, {2, 20, 10}, {3, 10, 30}, {4, 30, 30}, {5, -0.0, 7}};
    for (const auto &p : pairs) {
        ASSERT_TRUE(keyed->Add(p[0], p[1], p[2]));
        ASSERT_TRUE(literal->Add(p[0], p[1], p[2]));
    }
    // {0.0, 7} probes a pair stored with −0.0; both kinds must agree whatever they answer.
    const double queries[][2] = {{10, 20}, {20, 10}, {30, 10}, {30, 30}, {10, 10}, {0.0, 7}, {7, 0.0}, {40, 50}};
    for (const auto &q : queries) {
        EXPECT_EQ(keyed->Find(q[0], q[1]), literal->Find(q[0], q[1])) << q[0] << "," << q[1];
    }
    // Find ignores order and returns the first link added: 1 for (20,10), though 2 was added with
    // those ends.
    EXPECT_EQ(keyed->Find(20, 10), 1.0) << "the first link of the pair";
    EXPECT_EQ(keyed->Count(), 5);
}

TEST(InterchangeRows, WrittenDigitsMatchPrintf) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions, negatives, values at or above 1e15, infinities, NaN, a denormal, and prefectures
    // beyond the int range that TruncInt turns into INT_MIN.
    const double odd_codes[] = {0.0, -0.0, 13 * kE12 + 0.5, -13 * kE12 - 7, 9.9e14, 1e15 + 1, 1e300, -1e300, inf, -inf,
                                nan, 5e-324, 2147483648.0 * kE12, 13 * kE12 + 999999999999.0};
    // Values at six-decimal rounding boundaries and around the 1e9 limit of the direct path.
    const double odd_degrees[] = {0.0,        -0.0,       0.0000005,   0.0000015, -0.0000005, 139.9999995, 35.0000005,
                                  99.9999999, 999999999.0, 1e9,       -1e9 + 0.5, 1e20,       inf,         nan,
                                  -1e-300,    123.4567894999};
    std::mt19937_64 random(11);
    auto pick = [&](const auto &values) { return values[random() % std::size(values)]; };
    auto code = [&] {
        if (random() % 5 == 0) return pick(odd_codes);
        return static_cast<double>(random() % 100) * kE12 + static_cast<double>(random() % 1000000000000ull);
    };
    auto degrees = [&] {
        if (random() % 4 == 0) return pick(odd_degrees);
        return std::uniform_real_distribution<double>(-200.0, 200.0)(random);
    };
    for (int i = 0; i < 20000; ++i) {
        LinkStrRecord link;
        std::memset(&link, 0, sizeof link);
        link.dLinkCode = code();
        link.dNodeCodeA = code();
        link.dNodeCodeB = code();
        link.nCityCode = static_cast<int32_t>(random());
        // Usually 0–99; a third of the time any 16-bit value.
        link.sPref = static_cast<int16_t>(random() % 3 == 0 ? random() : random() % 100);
        link.unSpeedAB = static_cast<uint16_t>(random());
        link.unSpeedBA = static_cast<uint16_t>(random());
        link.unLength = static_cast<uint16_t>(random());
        link.sRoadClass = static_cast<int16_t>(random());
        link.sWidth = static_cast<int16_t>(random());
        std::string fast, printf_row;
        AppendLinkIffRow(link, &fast);
        literal::AppendLinkIffRow(link, &printf_row);
        ASSERT_EQ(fast, printf_row) << i;

        NodeStrRecord node;
        std::memset(&node, 0, sizeof node);
        node.dNodeCode = code();
        node.sPref = link.sPref;
        node.dX = degrees();
        node.dY = degrees();
        double slots[8];
        for (double &slot : slots) slot = code();
        // From 0 to 8 filled slots.
        const int filled = static_cast<int>(random() % 9);
        const int32_t city = static_cast<int32_t>(random());
        fast.clear();
        printf_row.clear();
        AppendNodeIffRow(node, city, slots, filled, &fast);
        literal::AppendNodeIffRow(node, city, slots, filled, &printf_row);
        ASSERT_EQ(fast, printf_row) << i;
    }
}

// The window halved while it holds more than 512 entries, then scanned: the
// definition the faster search of the window must meet.
int64_t ScannedWindow(double code, int64_t count, const double *codes) {
    int64_t lo = 0, hi = count;
    while (hi - lo > 512) {
        const int64_t mid = (lo + hi) / 2;
        (code < codes[mid] ? hi : lo) = mid;
    }
    for (int64_t i = lo; i < hi; ++i)
        if (codes[i] == code) return i;
    return -1;
}

TEST(WindowSearchTest, AnswersAsTheScannedWindow) {
    std::vector<double> codes;
    // Odd values and values outside the range probe absence, and the runs probe which duplicate is
    // returned.
    for (int i = 0; i < 3000; ++i) codes.push_back(static_cast<double>(i / 3 * 2));  // runs of three, even only
    // Counts 0, 7 and 512 are scanned without halving; 513 halves once.
    for (const int64_t count : {int64_t{0}, int64_t{7}, int64_t{512}, int64_t{513}, int64_t{3000}}) {
        for (int v = -1; v <= 2002; ++v) {
            const int64_t at = WindowSearch(v, count, codes.data());
            ASSERT_EQ(at, ScannedWindow(v, count, codes.data())) << v << " in " << count;
            const bool present = std::binary_search(codes.begin(), codes.begin() + count, static_cast<double>(v));
            ASSERT_EQ(at >= 0, present) << v << " in " << count;
        }
    }
}

class RoadConvertUi : public RoadConvert {
protected:
    // Writes the transfer files directly, without the Transfer calls.
    void WriteGenerated() { ASSERT_TRUE(test::WriteTransferFiles(records_, folder_)); }
    TransferRecords records_ = GeneratedRecords();
};

TEST_F(RoadConvertUi, OwnedWindowsDisabledMeanwhile) {
    WriteGenerated();
    HWND owner = plat::CreateWindowEx(0, "Plain", "host", plat::WS_OVERLAPPED | plat::WS_VISIBLE, 0, 0, 400, 300,
                                      nullptr, nullptr, nullptr, nullptr);
    HWND owned = plat::CreateWindowEx(0, "Plain", "tool", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 100, 100, owner,
                                      nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner != nullptr && owned != nullptr);
    bool seen_disabled = false, seen_dialog = false;
    // At each report, records whether the owned popup was disabled and whether the progress dialog
    // was open.
    plat::uitest::SetReportHook([&](HWND, bool, int) {
        if (!plat::IsWindowEnabled(owned)) seen_disabled = true;
        if (plat::uitest::FindWindow(nullptr, "MI Data Convert") != nullptr) seen_dialog = true;
    });
    EXPECT_EQ(Convert(owner), 0);
    EXPECT_TRUE(seen_disabled);
    EXPECT_TRUE(seen_dialog);
    EXPECT_TRUE(plat::IsWindowEnabled(owned)) << "enabled again";
    EXPECT_EQ(plat::uitest::FindWindow(nullptr, "MI Data Convert"), nullptr) << "the dialog is closed";
    ASSERT_EQ(made_owners_.size(), 1u);
    // make_networks receives the owner.
    EXPECT_EQ(made_owners_[0], owner);

    // Boxes belong to the owner; a failed conversion enables the windows too.
    std::filesystem::remove(folder_ + "/LINKSTR.WRK");
    EXPECT_EQ(Convert(owner), 0);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].style & plat::MB_ICONMASK, plat::MB_ICONSTOP);
    EXPECT_TRUE(plat::IsWindowEnabled(owned));
    plat::DestroyWindow(owned);
    plat::DestroyWindow(owner);
}

TEST_F(RoadConvertUi, CancelInEachPass) {
    WriteGenerated();
    const int64_t nodes = static_cast<int64_t>(std::filesystem::file_size(folder_ + "/NODESTR.WRK") / 104);
    const int64_t links = static_cast<int64_t>(std::filesystem::file_size(folder_ + "/LINKSTR.WRK") / 40);
    ASSERT_GT(links, 1000);
    ASSERT_GT(nodes, 1000);
    // The texts as the passes show them, in order.
    std::vector<std::string> texts;
    // Collects only the text reports, which name each pass.
    plat::uitest::SetReportHook([&](HWND control, bool progress, int) {
        if (!progress) texts.push_back(plat::uitest::Text(control));
    });
    // An uncancelled run records the order of the reports.
    ASSERT_EQ(Convert(), 0);
    ASSERT_EQ(made_owners_.size(), 1u);
    // Returns the 1-based position among text reports of the occurrence-th report that starts with
    // prefix.
    auto report = [&](const std::string &prefix, int occurrence) {
        int seen = 0;
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].rfind(prefix, 0) == 0 && ++seen == occurrence) return static_cast<int>(i) + 1;
        ADD_FAILURE() << "no report " << occurrence << " of " << prefix;
        return 0;
    };
    // The box shown when a store reads fewer records than expected.
    const auto smaller = [](const char *what, int64_t read, int64_t count) {
        return std::string("Read ") + what + " data (" + std::to_string(read) + ") is smaller than " +
               std::to_string(count) + "!\r\nMaybe A file error!";
    };
    const struct {
        const char *prefix;
        int occurrence;
        std::string box;  // empty: no box
        bool link_iff;    // LINK.IFF written
    } cases[] = {
        {"Setting LINK(", 1, smaller("LinkStore", 0, links), false},
        {"Setting LINK(", 2, smaller("LinkStore", 1000, links), false},
        {"Sorting Index", 1, "", false},
        {"Checking NodeStorage(", 2, smaller("NodeStorage", 1000, nodes), false},
        {"Setting NODE(", 1, "", false},
        {"Checking LinkStorage(", 1, smaller("LinkStorage", 0, links), false},
        {"Making Dummy Link", 2, "", false},
        {"Saving link.iff", 2, "", false},
        {"Sorting Link Index", 1, "", true},
        {"Saving node.iff", 2, "", true},
    };
    for (const auto &c : cases) {
        const int k = report(c.prefix, c.occurrence);
        plat::uitest::Reset();
        std::filesystem::remove(folder_ + "/LINK.IFF");
        std::filesystem::remove(folder_ + "/NODE.IFF");
        // Rewrites the files, because the previous run changed them.
        WriteGenerated();
        made_owners_.clear();
        // Presses Cancel at text report k.
        plat::uitest::PressAtReport(k, weq::kProgressCancelId, plat::uitest::Reports::kText);
        EXPECT_EQ(Convert(), 0) << c.prefix;
        EXPECT_TRUE(made_owners_.empty()) << c.prefix;
        const std::vector<std::string> want = c.box.empty() ? std::vector<std::string>{} : std::vector{c.box};
        EXPECT_EQ(BoxTexts(), want) << c.prefix << " " << c.occurrence;
        EXPECT_EQ(Exists("LINK.IFF"), c.link_iff) << c.prefix;
        EXPECT_FALSE(Exists("NODE.IFF")) << "a cancelled file is never left: " << c.prefix;
    }
}

}  // namespace
}  // namespace kvr::host
