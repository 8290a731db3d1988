// What the analyses' tests share: settings files written from rows, little-endian
// words of a core file, GDAL's reading of a result MIF, and the test grid loaded
// with its edges for the oracles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "platform/ui_driver.h"
#include "testing/gdal_checks.h"
#include "testing/host_library.h"
#include "testing/network_writer.h"
#include "testing/oracle.h"
#include "testing/scenario.h"
#include "testing/temp_folders.h"

namespace kvr::test {

struct IniRow {
    std::string section, key, value;
};

// An INI file of the rows, sections in the order they first appear.
inline void WriteIni(const std::string &path, const std::vector<IniRow> &rows) {
    std::vector<std::string> order;
    std::map<std::string, std::string> body;
    for (const IniRow &r : rows) {
        if (body.find(r.section) == body.end()) order.push_back(r.section);
        body[r.section] += r.key + "=" + r.value + "\r\n";
    }
    std::string text;
    for (const std::string &s : order) text += "[" + s + "]\r\n" + body[s];
    weq::test::WriteText(path, text);
}

// The file as 32-bit words (a partial word dropped).
inline std::vector<int32_t> Words(const std::string &path) {
    const std::string bytes = weq::test::ReadAll(path);
    std::vector<int32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// A 5 x 3 grid at 6 km/h (a minute a 100 m link) with a one-way link, a longer
// link, a highway strip from A to E and P hanging below K (115 m: 690 tenths of a
// second); Q is an island. Node n has the pair (13, n + 1).
inline constexpr char kGridText[] = R"(
map:
  A B C D E
  F G H I J
  K L M N O
  P . . . Q
links:
  A B 100 60 60
  B C 100 60 60
  C D 100 60 60
  D E 100 60 60
  F G 100 60 60
  G H 100 60 60
  H I 100 60 60
  I J 100 60 60
  K L 100 60 60
  L M 100 60 60
  M N 100 60 60
  N O 100 60 0
  A F 100 60 60
  F K 100 60 60
  B G 100 60 60
  G L 100 60 60
  C H 100 60 60
  H M 100 60 60
  D I 100 60 60
  I N 150 60 60
  E J 100 60 60
  J O 100 60 60
  K P 115 60 60
  A E 300 200 200 class=1 flag=0x01
)";

inline constexpr int16_t kPref = 13;

// The network with node n named by the pair (13, n + 1).
inline TestNetwork WithPairCodes(TestNetwork net) {
    for (size_t k = 0; k < net.nodes.size(); ++k) net.nodes[k].code = PairCode(kPref, static_cast<int32_t>(k + 1));
    return net;
}

// The analyses run in the test program itself, over the suite linked in whole:
// their dialogs and boxes are the ones the UI driver sees. Each test starts and
// ends with no network loaded and no default object.
class AnalysesTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        CleanState();
    }
    void TearDown() override {
        CleanState();
        TempFoldersTest::TearDown();
    }
    static void CleanState() {
        KVR_DIS_DM_EndCalc();
        KVR_DIS_UnloadRoadNetworks();
        KVR_DIS_Finalize();
    }
    // Writes the network into a folder of the test and makes it the work folder.
    std::string UseNetwork(const TestNetwork &net, const std::string &name = "net") {
        const std::string folder = Path(name);
        WriteNetwork(folder, net);
        EXPECT_EQ(KVR_DIS_SetWorkDir(folder.c_str()), 1);
        return folder;
    }
    plat::uitest::ScopedUi ui_;

public:
    std::string File(const std::string &name) const { return Path(name); }
    // The rows as the Velmoran settings file.
    void WriteVelmoranIni(const std::vector<IniRow> &rows) const {
        std::filesystem::create_directories(CompanyLocal() + "/Velmoran");
        WriteIni(CompanyLocal() + "/Velmoran/Velmoran.ini", rows);
    }
    // Today's Velmoran log.
    std::string VelmoranLog() const { return VelmoranLogIn(CompanyLocal()); }
    // The file's CRLF lines.
    static std::vector<std::string> Lines(const std::string &path) {
        std::vector<std::string> lines;
        const std::string text = weq::test::ReadAll(path);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }
};

// The grid of kGridText with pair codes, written and made the work folder, and its
// links as oracle edges.
class GridAnalysesTest : public AnalysesTest {
public:
    void SetUp() override {
        AnalysesTest::SetUp();
        scenario_ = Scenario::Parse(kGridText);
        net_ = WithPairCodes(scenario_.network());
        folder_ = UseNetwork(net_);
        for (const auto &slots = SlotsOf(net_); const auto &node : slots) {
            const auto from = static_cast<int32_t>(&node - slots.data());
            for (const Slot &s : node) edges_.push_back({from, s.neighbour, s.time, s.dist});
        }
    }

    Scenario scenario_;
    TestNetwork net_;
    std::string folder_;
    std::vector<OracleEdge> edges_;
};

}  // namespace kvr::test
