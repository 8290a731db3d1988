// Scenario texts: the network they write, the graph they give, and the lines they
// refuse.
#include "testing/scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/network_writer.h"
#include "testing/temp_folders.h"

namespace kvr::test {
namespace {

constexpr const char *kGrid = kGrid4x3;

class ScenarioTest : public weq::test::TempFolderTest {};

TEST_F(ScenarioTest, AGridWritesTheFilesOfTheGridWriter) {
    const Scenario s = Scenario::Parse(kGrid);
    s.Write(Path("text"));
    WriteNetwork(Path("grid"), GridNetwork(4, 3));
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(Path("grid"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(weq::test::ReadAll(Path("text/" + name)), weq::test::ReadAll(entry.path().string())) << name;
        ++files;
    }
    EXPECT_GT(files, 0);
    EXPECT_EQ(s.Node("G"), 6);
    EXPECT_EQ(s.Code("G"), GridNetwork(4, 3).nodes[6].code);
}

TEST_F(ScenarioTest, TheGraphIsWhatTheFilesHold) {
    const Scenario s = Scenario::Parse(R"(
icweight: 70
map:
  A B . C
  . D
links:
  A B 100 600 600 class=1 flag=0x01
  B D 250 400 0
  B C 300 600 600 class=99 flag=0x20
  D A 10 10000 600 class=5 flag=0x20
turns:
  A B D
  D B C
)");
    s.Write(Path("net"));
    const Graph g = s.ToGraph();
    ASSERT_EQ(g.count, 4);
    EXPECT_EQ(weq::test::ReadAll(Path("net/mapcalc.dat")),
              std::string(reinterpret_cast<const char *>(g.adjacency.data()), g.adjacency.size() * sizeof(CalcNode)));
    EXPECT_EQ(weq::test::ReadAll(Path("net/mapattr.dat")),
              std::string(reinterpret_cast<const char *>(g.calcAttribute.data()), g.calcAttribute.size()));
    const std::vector<uint8_t> rules = s.TurnRules();
    EXPECT_EQ(weq::test::ReadAll(Path("net/maprule.dat")), std::string(rules.begin(), rules.end()));
    EXPECT_EQ(weq::test::ReadAll(Path("net/linkdef.dat")), "[ROADFLAG]\r\nICWEIGHT=70\r\n");
    // Node B (number 1) arrives from A through slot 0 and from D through slot 1;
    // it leaves for D through slot 1 and for C through slot 2.
    EXPECT_EQ(rules[8 * 1 + 0], 0x80 >> 1);
    EXPECT_EQ(rules[8 * 1 + 1], 0x80 >> 2);
}

TEST(Scenario, MalformedLinesAreRefused) {
    const char *const bad[] = {
        "A B 1 1 1",                                     // outside a section
        "map:\n A B\nlinks:\n A C 100 600 600",          // unknown node
        "map:\n A A",                                    // a name twice
        "map:\n A B\nlinks:\n A B 100 600",              // a speed missing
        "map:\n A B\nlinks:\n A B 100 600 x",            // not a number
        "map:\n A B\nlinks:\n A B 70000 600 600",        // beyond the field
        "map:\n A B\nlinks:\n A B 1 1 1 colour=2",       // unknown option
        "map:\n A B C\nlinks:\n A B 1 1 1\nturns:\n A B C",  // a turn off the links
        "map:\n A B\nroutes:\n A B 5",                   // no length
        "map:\n A B\nroutes:\n A B 5 5 B A",             // nodes not from end to end
        "maps:\n A",                                     // unknown section
    };
    for (const char *text : bad) EXPECT_THROW(Scenario::Parse(text), std::invalid_argument) << text;
    const Scenario s = Scenario::Parse("map:\n A B\nlinks:\n A B 1 1 1\nroutes:\n A B 4 1 A B");
    EXPECT_THROW(s.Node("C"), std::invalid_argument);
    EXPECT_THROW(s.Route("B", "A"), std::invalid_argument);
    EXPECT_EQ(s.Route("A", "B").nodes, (std::vector<int32_t>{0, 1}));
}

}  // namespace
}  // namespace kvr::test
