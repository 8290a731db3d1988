// Node attributes and names finished from the network files and the name work files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/builder_test.h"
#include "builder/code_index.h"
#include "builder/later_steps.h"
#include "builder/node_attributes.h"

namespace kvr::test {
namespace {

// Each test writes records into the fixture folder and runs one finishing step with ini_; SetUp
// makes the steps silent, so their reports go to the log that LogHas reads instead of to message
// boxes.
class FinishingTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        SetSilent(true);
    }
    // Every link built here has link type 3, which LinkNamesKeepFlagClassAndType expects the name
    // step to keep.
    static LinkName Link(int16_t road_class, uint8_t flag) {
        LinkName l{};
        l.roadClass = road_class;
        l.roadFlag = flag;
        l.linkType = 3;
        return l;
    }
    // Fills the slots in order with the given link numbers and marks the rest kEmptySlot; numbers
    // beyond kSlotCount are dropped.
    static NodeLinkIndex Slots(std::vector<int32_t> links) {
        NodeLinkIndex n;
        for (int s = 0; s < kSlotCount; ++s) n.link[s] = s < static_cast<int>(links.size()) ? links[s] : kEmptySlot;
        return n;
    }
    // The zero-initialised record leaves the rest of the name NUL. The 0xEE reserved bytes and the
    // 0x5A reserved2 byte are markers that show which parts a step clears and which it keeps.
    static NodeName Named(const char *name, uint16_t point_type) {
        NodeName n{};
        std::memcpy(n.name, name, std::strlen(name));
        std::memset(n.reserved, 0xEE, sizeof n.reserved);
        n.pointType = point_type;
        n.reserved2 = 0x5A;
        return n;
    }
    // node.idx or link.idx over codes 1000 + i for internal number i, sorted.
    void WriteIndex(const char *name, int count) {
        std::vector<CommonIndex> index;
        for (int i = 0; i < count; ++i) index.push_back({C(1000 + i), i, 13101});
        WriteRecords(name, index);
    }
};

// Per slot, the expectations map a highway link to 0x01 and a ferry link to 0x04. The node
// attribute is their OR, but one counted link with no flag makes it 0x00. Class 99, class 120 and
// a link number past the five links count as no link.
TEST_F(FinishingTest, NodeAttributesFollowTheCountedLinks) {
    // Links: 0 highway, 1 ferry, 2 ordinary, 3 dummy, 4 class 120 with a pay-road flag.
    WriteRecords(kLinkNameFile, std::vector<LinkName>{Link(1, road_flag::kHighway), Link(3, road_flag::kFerry),
                                                      Link(3, 0), Link(99, 0), Link(120, road_flag::kPayRoad)});
    struct Case {
        const char *name;
        std::vector<int32_t> links;
        uint8_t attribute;
        std::vector<uint8_t> slots;
    };
    // Trace: the first case gives 0x01 | 0x04 = 0x05. Adding ordinary link 2 gives 0x00. In
    // "highway and dummy", link 3 neither adds a flag nor clears the 0x01.
    const Case cases[] = {
        {"ferry and highway", {0, 1}, 0x05, {0x01, 0x04}},
        {"and an ordinary link", {0, 1, 2}, 0x00, {0x01, 0x04, 0x00}},
        {"dummy links only", {3, 3}, 0x00, {0, 0}},
        {"highway and dummy", {0, 3}, 0x01, {0x01, 0}},
        {"class 120 does not count", {4, 1}, 0x04, {0, 0x04}},
        {"no slots", {}, 0x00, {}},
        {"a link number past the links", {7, 1}, 0x04, {0, 0x04}},
    };
    std::vector<NodeLinkIndex> slots;
    std::vector<NodeName> names;
    for (const Case &c : cases) {
        slots.push_back(Slots(c.links));
        // Every node gets the same name record, so any change afterwards comes from the step.
        names.push_back(Named("X", 4));
    }
    WriteRecords(kNodeLinkIndexFile, slots);
    WriteRecords(kNodeNameFile, names);
    // Prefilled with 0x77, so each expected value shows that the step overwrites the attribute
    // instead of ORing into it.
    WriteRecords(kNodeAttributeFile, std::vector<NodeAttribute>(slots.size(), NodeAttribute{0x77}));
    ASSERT_EQ(FinishNodeAttribute(nullptr, ini_.c_str()), 1) << Log();

    auto attributes = ReadRecords<NodeAttribute>(kNodeAttributeFile);
    auto calc_attributes = ReadRecords<CalcAttribute>(kMapAttributeFile);
    auto finished = ReadRecords<NodeName>(kNodeNameFile);
    // One map attribute record per node, with a flag byte per slot; slots past a case's links must
    // read 0.
    ASSERT_EQ(calc_attributes.size(), slots.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(attributes[i].flags, c.attribute) << c.name;
        EXPECT_EQ(finished[i].attribute, c.attribute) << c.name;
        for (int s = 0; s < kSlotCount; ++s)
            EXPECT_EQ(calc_attributes[i].flag[s], s < static_cast<int>(c.slots.size()) ? c.slots[s] : 0) << c.name << s;
        // Everything else of the node's name record stays.
        NodeName rest = finished[i];
        // With the original attribute put back, the memcmp covers every other byte, including the
        // 0xEE and 0x5A markers.
        rest.attribute = names[i].attribute;
        EXPECT_EQ(std::memcmp(&rest, &names[i], sizeof rest), 0) << c.name;
    }
}

// Two nodes but one name record, and no attribute file at all. Both problems must be logged, not
// only the first, and the name file must keep its single 32-byte record.
TEST_F(FinishingTest, NodeAttributeStepReportsEveryUnreadableFileAndWritesNothing) {
    WriteRecords(kNodeLinkIndexFile, std::vector<NodeLinkIndex>{Slots({0}), Slots({0})});
    WriteRecords(kNodeNameFile, std::vector<NodeName>{Named("A", 1)});  // one record short
    WriteRecords(kLinkNameFile, std::vector<LinkName>{Link(3, 0)});
    EXPECT_EQ(FinishNodeAttribute(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[Can't read the NodeName file (" + folder_ + "/nodename.dat) !][File Error in BRN_FinishNodeAttribute]"));
    EXPECT_TRUE(LogHas("[Can't read the NodeAttribute file (" + folder_ + "/nodeattr.dat) !]"));
    EXPECT_FALSE(LogHas("Can't read the NodeLinkIndex file"));
    // No map attribute file shows that the step stopped before writing any output.
    EXPECT_FALSE(Exists(kMapAttributeFile));
    EXPECT_EQ(Size(kNodeNameFile), 32u);
}

// Codes 1000 to 1003 reach records 0 to 3 through the node index, and the work records are applied
// in file order.
TEST_F(FinishingTest, NodeNamesFromTheNameWorkFile) {
    WriteIndex(kNodeIndexFile, 4);
    std::vector<NodeName> before = {Named("", 1), Named("", 2), Named("OLD", 3), Named("", 4)};
    before[1].attribute = 0x05;
    WriteRecords(kNodeNameFile, before);
    // The zeroed record leaves names shorter than the field NUL-terminated.
    auto store = [this](int64_t code, const std::string &name) {
        NodeNameStore r{};
        r.nodeCode = C(code);
        std::memcpy(r.name, name.data(), name.size());
        return r;
    };
    // "東京大阪名古屋橋川町" is 20 bytes of code page 932 and leaves no NUL.
    const std::string twenty = "東京大阪名古屋橋川町";
    // This fails early unless the literal is encoded in exactly 20 bytes.
    ASSERT_EQ(twenty.size(), 20u);
    // Code 5555 is missing from the index and is skipped. Code 1002 comes twice and only the later
    // name stays. Code 1003 has no record.
    WriteRecords(kNodeNameStoreFile, std::vector<NodeNameStore>{store(1001, twenty), store(1002, "FIRST"),
                                                                store(5555, "NOWHERE"), store(1002, "表能"),
                                                                store(1000, "A")});
    ASSERT_EQ(FinishNodeName(nullptr, ini_.c_str()), 1) << Log();
    auto after = ReadRecords<NodeName>(kNodeNameFile);
    ASSERT_EQ(after.size(), 4u);
    // Exactly 20 bytes are read because a full-length name leaves no NUL to stop at.
    EXPECT_EQ(std::string(after[1].name, 20), twenty);
    EXPECT_EQ(std::string(after[2].name), "表能");  // the later record wins
    EXPECT_EQ(std::string(after[0].name), "A");
    EXPECT_EQ(std::string(after[3].name), "");
    // Renamed records lose the 0xEE reserved bytes but keep their point type and the 0x5A byte;
    // record 1 also keeps its 0x05 attribute.
    for (int i : {0, 1, 2}) {
        for (uint8_t b : after[i].reserved) EXPECT_EQ(b, 0) << i;  // bytes 20 to 27 cleared
        EXPECT_EQ(after[i].pointType, before[i].pointType);
        EXPECT_EQ(after[i].reserved2, 0x5A);
    }
    EXPECT_EQ(after[1].attribute, 0x05);
    EXPECT_EQ(std::memcmp(&after[3], &before[3], sizeof after[3]), 0);  // no record, unchanged
}

// Both name steps must succeed with no name to apply and leave both network files byte for byte as
// they were.
TEST_F(FinishingTest, NoNameWorkFilesMeanNoChange) {
    WriteSettings("[SYSTEM]\r\nSILENTMODE=1\r\nLOG=1\r\n");
    WriteIndex(kNodeIndexFile, 2);
    WriteIndex(kLinkIndexFile, 2);
    WriteRecords(kNodeNameFile, std::vector<NodeName>{Named("KEEP", 1), Named("", 2)});
    WriteRecords(kLinkNameFile, std::vector<LinkName>{Link(3, 1), Link(4, 2)});
    const std::string nodes = weq::test::ReadAll(folder_ + "/" + kNodeNameFile);
    const std::string links = weq::test::ReadAll(folder_ + "/" + kLinkNameFile);
    for (const std::string &store : {std::string(), std::string(39, 'x')}) {  // missing, or shorter than a record
        if (store.empty()) {
            std::filesystem::remove(folder_ + "/" + kNodeNameStoreFile);
            std::filesystem::remove(folder_ + "/" + kLinkNameStoreFile);
        } else {
            weq::test::WriteText(folder_ + "/" + kNodeNameStoreFile, store);
            weq::test::WriteText(folder_ + "/" + kLinkNameStoreFile, store);
        }
        EXPECT_EQ(FinishNodeName(nullptr, ini_.c_str()), 1);
        EXPECT_EQ(FinishLinkName(nullptr, ini_.c_str()), 1);
        EXPECT_TRUE(weq::test::ReadAll(folder_ + "/" + kNodeNameFile) == nodes);
        EXPECT_TRUE(weq::test::ReadAll(folder_ + "/" + kLinkNameFile) == links);
    }
    // The count lines show no work records and no hits, and still a return of 1.
    EXPECT_TRUE(LogHas("lnNumNode=2, Storage=0, HitNodeName=0, BRN_FinishNodeName returns=1"));
    EXPECT_TRUE(LogHas("lnNumLink=2, Storage=0, HitLinkName=0, BRN_FinishLinkName returns=1"));
}

// Link 0 has no work record and must stay identical. Link 1 (code 1001) takes its name, name code
// and route number from the work record, and its flag, class and type stay.
TEST_F(FinishingTest, LinkNamesKeepFlagClassAndType) {
    WriteSettings("[SYSTEM]\r\nSILENTMODE=1\r\nLOG=1\r\n");
    WriteIndex(kLinkIndexFile, 2);
    LinkName old = Link(7, road_flag::kTollGate);
    // Twenty non-NUL bytes of old name, which would show through if the new name did not replace
    // the whole field.
    std::memcpy(old.name, "OLD NAME THAT IS LONG", 20);
    // Set to 0xFFFF so that after[1].reserved == 0 proves the step clears it.
    old.reserved = 0xFFFF;
    WriteRecords(kLinkNameFile, std::vector<LinkName>{old, old});
    LinkNameStore r{};
    r.linkCode = C(1001);
    std::memcpy(r.name, "国道", 4);
    r.nameCode = 3;
    r.nameNumber = 246;
    // Code 4242 is not in the link index. The log's Storage=1 and HitLinkName=1 show it was
    // neither applied nor counted.
    LinkNameStore stray = r;
    stray.linkCode = C(4242);
    WriteRecords(kLinkNameStoreFile, std::vector<LinkNameStore>{r, stray});
    ASSERT_EQ(FinishLinkName(nullptr, ini_.c_str()), 1) << Log();
    auto after = ReadRecords<LinkName>(kLinkNameFile);
    EXPECT_EQ(std::memcmp(&after[0], &old, sizeof old), 0);
    EXPECT_EQ(std::string(after[1].name), "国道");
    EXPECT_EQ(after[1].reserved, 0);
    EXPECT_EQ(after[1].nameCode, 3);
    // The work record's nameNumber is stored as routeNumber.
    EXPECT_EQ(after[1].routeNumber, 246);
    EXPECT_EQ(after[1].roadFlag, road_flag::kTollGate);
    EXPECT_EQ(after[1].roadClass, 7);
    EXPECT_EQ(after[1].linkType, 3);
    EXPECT_TRUE(LogHas("lnNumLink=2, Storage=1, HitLinkName=1, BRN_FinishLinkName returns=1"));
}

// The index lists three nodes but the name file holds two, so the node step fails and leaves 2 ×
// 32 bytes untouched. This test writes no link name file, so the link step fails as well.
TEST_F(FinishingTest, ShortNetworkFilesFailTheNameSteps) {
    WriteIndex(kNodeIndexFile, 3);
    WriteRecords(kNodeNameFile, std::vector<NodeName>{Named("", 1), Named("", 2)});
    NodeNameStore r{};
    r.nodeCode = C(1000);
    WriteRecords(kNodeNameStoreFile, std::vector<NodeNameStore>{r});
    EXPECT_EQ(FinishNodeName(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[Can't open / read the NodeName (" + folder_ + "/nodename.dat) !][File Error in BRN_FinishNodeName]"));
    EXPECT_EQ(Size(kNodeNameFile), 64u);

    WriteIndex(kLinkIndexFile, 1);
    LinkNameStore l{};
    l.linkCode = C(1000);
    WriteRecords(kLinkNameStoreFile, std::vector<LinkNameStore>{l});
    EXPECT_EQ(FinishLinkName(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[Can't open / read the LinkName (" + folder_ + "/linkname.dat) !][File Error in BRN_FinishLinkName]"));
}

}  // namespace
}  // namespace kvr::test
