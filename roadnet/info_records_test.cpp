// The link and node information records on a small written network, loaded and
// not: every field against what was written (14- and 18-digit codes, rule bits,
// names cut at the field), and the failure values of bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// The 14-digit code serves nodes 0, 2 and 3 (as kShortCode, + 2 and + 3), so kShortCode + 1 and
// kShortCode + 9 are never written and work as unknown node codes.
constexpr double kShortCode = 13101000000001.0;       // 14 digits
constexpr double kLongCode = 123456789000000000.0;    // 18 digits, exact in a double
// Links 0 and 2 get kLinkShort and kLinkShort + 2, leaving kLinkShort + 1 as an unknown link code
// for the bad-input cases.
constexpr double kLinkShort = 13101000000077.0;
constexpr double kLinkLong = 987654321000000000.0;

// Nodes 0..3 on a line, link i joins i and i + 1; at node 1 the turn from node 0
// on to node 2 is prohibited.
TestNetwork Line() {
    TestNetwork net;
    // Node 1 carries the 18-digit code between 14-digit neighbours, so the node 1 and link 1
    // checks exercise the long codes.
    const double codes[4] = {kShortCode, kLongCode, kShortCode + 2, kShortCode + 3};
    // Node 1 gets x 135001000 and y 35000001, which ExpectNode1 reads back as 135.001 and
    // 35.000001.
    for (int32_t i = 0; i < 4; ++i) net.nodes.push_back({codes[i], 135000000 + i * 1000, 35000000 + i});
    const double link_codes[3] = {kLinkShort, kLinkLong, kLinkShort + 2};
    for (int32_t i = 0; i < 3; ++i) {
        // For link 1 these give 101, 401 and 501, which ExpectLink1 expects as unLength, unSpeedAB
        // and unSpeedBA.
        TestLink link{i, i + 1, static_cast<uint16_t>(100 + i), static_cast<uint16_t>(400 + i),
                      static_cast<uint16_t>(500 + i)};
        link.code = link_codes[i];
        // Link 1 gets class 2 + 1 = 3, the unRoadClass that ExpectLink1 checks.
        link.roadClass = static_cast<int16_t>(2 + i);
        link.roadFlag = i == 1 ? 0x04 : 0;
        net.links.push_back(link);
    }
    // Links 0 and 1 are node 1's only links, so this single rule is the one set character in
    // ExpectNode1's 64 rule bits.
    net.prohibitedTurns.push_back({0, 1, 2});
    return net;
}

// Each test starts from the written line network with name and attribute files, and one library
// object pointed at that folder; the object is deleted after the test.
class InfoRecords : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("line");
        WriteNetwork(folder_, Line());
        // Link 1 and node 1 carry a name that fills the whole field (no NUL).
        std::vector<LinkName> links(3);
        // The other records stay zero-filled, so only link 1 has a name, name code, flag, route
        // number and type.
        for (auto &l : links) l = LinkName{};
        std::memcpy(links[1].name, "ABCDEFGHIJKLMNOPQRST", 20);
        links[1].nameCode = 7;
        links[1].roadFlag = 0x04;
        links[1].routeNumber = 246;
        links[1].linkType = 1301;
        // The records follow link numbers, so the record at index 1 belongs to link 1.
        WriteBytes(folder_ + "/" + kLinkNameFile, links.data(), links.size() * sizeof(LinkName));
        std::vector<NodeName> nodes(4);
        for (auto &n : nodes) n = NodeName{};
        std::memcpy(nodes[1].name, "abcdefghijklmnopqrst", 20);
        nodes[1].pointType = 4001;
        nodes[1].attribute = 0x04;
        WriteBytes(folder_ + "/" + kNodeNameFile, nodes.data(), nodes.size() * sizeof(NodeName));
        // One byte per node in node order: node 1's 0x04 here is what ExpectNode1 expects as
        // ucAttribute, apart from the name record's attribute.
        const uint8_t attributes[4] = {0, 0x04, 0, 0};
        WriteBytes(folder_ + "/" + kNodeAttributeFile, attributes, sizeof attributes);
        o_ = KVR50_ADMN_CreateLibObject();
        // A failed ASSERT here ends the test before its body runs, so no test uses an object
        // without a work folder.
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    void ExpectLink1(const LinkInformation &info) {
        EXPECT_EQ(info.dLinkCode, kLinkLong);
        EXPECT_EQ(info.nLink, 1);
        EXPECT_EQ(info.unCityCode, 13101u);
        EXPECT_EQ(info.unLength, 101);
        EXPECT_EQ(info.unRoadClass, 3);
        EXPECT_EQ(info.unWidthClass, 1);
        EXPECT_EQ(info.unReserved, 0);
        EXPECT_EQ(info.dNodeACode, kLongCode);
        EXPECT_EQ(info.dNodeBCode, kShortCode + 2);
        EXPECT_EQ(info.nNodeA, 1);
        EXPECT_EQ(info.nNodeB, 2);
        EXPECT_EQ(info.unSpeedAB, 401);
        EXPECT_EQ(info.unSpeedBA, 501);
        EXPECT_EQ(info.ucTempFlagAB, 0);
        EXPECT_EQ(info.ucTempFlagBA, 0);
        EXPECT_EQ(info.ucNameCode, 7);
        EXPECT_EQ(info.ucRoadFlag, 0x04);  // as stored, without the loader's 0x80
        EXPECT_EQ(info.unNameNumber, 246);
        EXPECT_EQ(info.unSourceValue, 1301);
        EXPECT_STREQ(info.szName, "ABCDEFGHIJKLMNOPQRST");
    }
    void ExpectNode1(const NodeInformation &info) {
        EXPECT_EQ(info.dNodeCode, kLongCode);
        EXPECT_EQ(info.nNode, 1);
        EXPECT_EQ(info.unCityCode, 13101u);
        EXPECT_DOUBLE_EQ(info.dX, 135.001);
        EXPECT_DOUBLE_EQ(info.dY, 35.000001);
        EXPECT_EQ(info.nLink[0], 0);
        EXPECT_EQ(info.nLink[1], 1);
        EXPECT_EQ(info.dLinkCode[0], kLinkShort);
        EXPECT_EQ(info.dLinkCode[1], kLinkLong);
        // Node 1 has two links, so slots 2 to 7 must read -1 as both number and code.
        for (int k = 2; k < 8; ++k) {
            EXPECT_EQ(info.nLink[k], -1) << k;
            EXPECT_EQ(info.dLinkCode[k], -1.0) << k;
        }
        // Arrived through slot 0 (from node 0), leaving through slot 1 is prohibited.
        std::string bits(64, '0');
        bits[1] = '1';
        EXPECT_EQ(std::string(info.cRuleBits, 64), bits);
        EXPECT_EQ(info.unSourceValue, 4001);
        EXPECT_EQ(info.unNameAttribute, 0x04);
        EXPECT_EQ(info.ucAttribute, 0x04);
        EXPECT_STREQ(info.szName, "abcdefghijklmnopqrst");
    }
    std::string folder_;
    LibObject *o_ = nullptr;
};

TEST_F(InfoRecords, ByCodeAndByNumberLoadedOrNot) {
    // The first pass reads from the folder files and the second after a load, so both paths must
    // give the same records; the load stays in place for the second pass.
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "folder");
        if (loaded) {
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
        }
        LinkInformation link{};
        link.dLinkCode = kLinkLong;
        ASSERT_EQ(KVR50_ADMN_GetLinkInformation(o_, &link), 1) << LogText();
        ExpectLink1(link);
        // The record is reset so the lookup by number cannot reuse the code found by the previous
        // call.
        link = LinkInformation{};
        link.nLink = 1;
        ASSERT_EQ(KVR50_ADMN_GetLinkInformation(o_, &link), 1) << LogText();
        ExpectLink1(link);

        NodeInformation node{};
        node.dNodeCode = kLongCode;
        ASSERT_EQ(KVR50_ADMN_GetNodeInformation(o_, &node), 1) << LogText();
        ExpectNode1(node);
        node = NodeInformation{};
        // With the code at -1.0 the lookup must select node 1 by its number alone.
        node.dNodeCode = -1.0;
        node.nNode = 1;
        ASSERT_EQ(KVR50_ADMN_GetNodeInformation(o_, &node), 1) << LogText();
        ExpectNode1(node);
    }
}

// Missing name and attribute files are not failures: lookups still return 1 with placeholder
// names, zero flags and no "Can't" log line.
TEST_F(InfoRecords, MissingNameFilesReadAsNamedPlaceholders) {
    std::remove((folder_ + "/" + kLinkNameFile).c_str());
    std::remove((folder_ + "/" + kNodeNameFile).c_str());
    std::remove((folder_ + "/" + kNodeAttributeFile).c_str());
    LinkInformation link{};
    link.dLinkCode = kLinkShort;
    ASSERT_EQ(KVR50_ADMN_GetLinkInformation(o_, &link), 1);
    EXPECT_STREQ(link.szName, "No LinkName File !!!");
    EXPECT_EQ(link.ucRoadFlag, 0);
    NodeInformation node{};
    node.dNodeCode = kShortCode;
    ASSERT_EQ(KVR50_ADMN_GetNodeInformation(o_, &node), 1);
    EXPECT_STREQ(node.szName, "No NodeName File !!!");
    EXPECT_EQ(node.ucAttribute, 0);
    EXPECT_EQ(LogText().find("Can't"), std::string::npos);
}

// The traffic-rule file is required for node records: its absence makes the lookup return 0 and
// log the file it could not read.
TEST_F(InfoRecords, MissingRuleFileFailsWithALogLine) {
    std::remove((folder_ + "/" + kMapRuleFile).c_str());
    NodeInformation node{};
    node.dNodeCode = kShortCode;
    EXPECT_EQ(KVR50_ADMN_GetNodeInformation(o_, &node), 0);
    EXPECT_NE(LogText().find("Can't read the traffic rule file ("), std::string::npos) << LogText();
    EXPECT_EQ(node.nNode, 0);  // filled before the failure
}

TEST_F(InfoRecords, BadInputGivesZero) {
    struct Case {
        const char *name;
        std::function<int32_t()> call;
    };
    // The helpers leave every other field zero, so each case varies only the code or the number.
    auto link = [&](double code, int32_t number) {
        LinkInformation info{};
        info.dLinkCode = code;
        info.nLink = number;
        return KVR50_ADMN_GetLinkInformation(o_, &info);
    };
    auto node = [&](double code, int32_t number) {
        NodeInformation info{};
        info.dNodeCode = code;
        info.nNode = number;
        return KVR50_ADMN_GetNodeInformation(o_, &info);
    };
    LinkInformation link_info{};
    NodeInformation node_info{};
    // Valid numbers run from 0 to 2 for the three links and from 0 to 3 for the four nodes, so 3
    // and 4 are the first numbers past the end.
    const std::vector<Case> cases = {
        {"link: null object", [&] { return KVR50_ADMN_GetLinkInformation(nullptr, &link_info); }},
        {"link: null record", [&] { return KVR50_ADMN_GetLinkInformation(o_, nullptr); }},
        {"link: unknown code", [&] { return link(kLinkShort + 1, 0); }},
        {"link: negative number", [&] { return link(0.0, -1); }},
        {"link: number at the count", [&] { return link(0.0, 3); }},
        {"node: null object", [&] { return KVR50_ADMN_GetNodeInformation(nullptr, &node_info); }},
        {"node: null record", [&] { return KVR50_ADMN_GetNodeInformation(o_, nullptr); }},
        {"node: unknown code", [&] { return node(kShortCode + 9, 0); }},
        {"node: negative number", [&] { return node(0.0, -1); }},
        {"node: number at the count", [&] { return node(0.0, 4); }},
        {"default link: null record", [&] { return KVR_ADMN_GetLinkInformation(nullptr); }},
        {"default node: null record", [&] { return KVR_ADMN_GetNodeInformation(nullptr); }},
    };
    // Each case must return 0; the case name is printed with a failure.
    for (const Case &c : cases) EXPECT_EQ(c.call(), 0) << c.name;
}

}  // namespace
}  // namespace kvr::test
