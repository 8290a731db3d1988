// Pay data: when a folder has it, its installation with PayData.Inf, the code-
// index search, and the IC marking of a generated network against the toll
// model (0x20 exactly on the flag-1 IC links, in linkname.dat and every slot),
// with its refusals and with failing writes and allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "roadnet/pay_data.h"
#include "testing/oracle.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Reads a [SYSTEM] key, giving "" when the key or file is absent.
std::string Ini(const std::string &file, const char *key) {
    char value[600] = {};
    plat::GetPrivateProfileString("SYSTEM", key, "", value, sizeof value, file.c_str());
    return value;
}

// One record per table. The pair index is derived from the pairs so that TR_FARE2.IDX matches
// TR_FARE2.DAT.
TollTables SmallTables() {
    TollTables t;
    t.links = {MakeFareLink(1, "a", "b", 1)};
    t.names = {MakeFareName("r", "i")};
    t.pairs = {MakeFareTwo("a", "b", "c", "d", {1, 2, 3, 4, 5, 6}, 1)};
    t.index = IndexOfPairs(t.pairs);
    t.flats = {MakeFareThree("a", "b", {1, 2, 3, 4, 5, 6}, 1)};
    return t;
}

class PayData : public RoadnetTest {
protected:
    // Creates the folder so the table writers have somewhere to write.
    std::string Make(const std::string &name) {
        const std::string f = Folder(name);
        fs::create_directories(f);
        return f;
    }
};

TEST_F(PayData, PresenceNeedsTheFiveTablesAndResultOk) {
    struct Case {
        const char *what;
        const char *remove;  // a file removed, or ""
        const char *result;  // Result written, or null for no PayData.Inf
        int32_t present;
    };
    const Case cases[] = {
        {"complete", "", "OK", 1},
        {"no PayData.Inf", "", nullptr, 0},
        {"Result=ERROR", "", "ERROR", 0},
        {"Result is compared exactly", "", "ok", 0},
        {"a table missing", "TR_FARE3.DAT", "OK", 0},
        {"names missing", "TR_NAME.DAT", "OK", 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so removals and PayData.Inf contents do not carry over.
        const std::string f = Make("p" + std::to_string(n++));
        ASSERT_TRUE(WriteTollTables(f, SmallTables(), false));
        if (c.result != nullptr) {
            ASSERT_TRUE(WritePayDataInf(f, c.result));
        }
        // The file is removed after PayData.Inf is written, so only the missing table makes the
        // case fail.
        if (c.remove[0] != '\0') fs::remove(f + "/" + c.remove);
        EXPECT_EQ(TOLL_IsPayDataExist(f.c_str()), c.present);
    }
    // Both null and empty names give 0 before any path is built.
    EXPECT_EQ(TOLL_IsPayDataExist(""), 0);
    EXPECT_EQ(TOLL_IsPayDataExist(nullptr), 0);
}

TEST_F(PayData, CopyInstallsTheTablesAndRecordsTheResult) {
    const std::string source = Make("source"), net = Make("net");
    ASSERT_TRUE(WriteTollTables(source, SmallTables(), false));
    // A read-only source table checks that the copy is made writable.
    fs::permissions(source + "/TR_LINK.DAT", fs::perms::owner_read);
    ASSERT_EQ(TOLL_SetPayData(source.c_str(), net.c_str()), 1);
    for (const char *name : {"TR_FARE2.DAT", "TR_FARE2.IDX", "TR_FARE3.DAT", "TR_LINK.DAT", "TR_NAME.DAT"})
        EXPECT_EQ(weq::test::ReadAll(net + "/" + name), weq::test::ReadAll(source + "/" + name)) << name;
    EXPECT_TRUE((fs::status(net + "/TR_LINK.DAT").permissions() & fs::perms::owner_write) != fs::perms::none)
        << "a read-only source gives a writable copy";
    const std::string inf = net + "/PayData.Inf";
    // rfind at position 0 checks that the text starts with the whole header line followed by
    // [SYSTEM] and DataFrom=.
    EXPECT_EQ(weq::test::ReadAll(inf).rfind("Set PayData on 2017/11/24 09:05:03\r\n[SYSTEM]\r\nDataFrom=", 0), 0u);
    EXPECT_EQ(Ini(inf, "DataFrom"), source);
    EXPECT_EQ(Ini(inf, "Result"), "OK");
    EXPECT_EQ(TOLL_IsPayDataExist(net.c_str()), 1);

    // The third table missing: the first two copied, Result=ERROR, 0.
    const std::string partial = Make("partial"), net2 = Make("net2");
    ASSERT_TRUE(WriteTollTables(partial, SmallTables(), false));
    // TR_FARE3.DAT is the third table in copy order, so TR_FARE2.DAT and TR_FARE2.IDX are copied
    // and TR_LINK.DAT is never tried.
    fs::remove(partial + "/TR_FARE3.DAT");
    EXPECT_EQ(TOLL_SetPayData(partial.c_str(), net2.c_str()), 0);
    EXPECT_TRUE(fs::exists(net2 + "/TR_FARE2.DAT") && fs::exists(net2 + "/TR_FARE2.IDX"));
    EXPECT_FALSE(fs::exists(net2 + "/TR_LINK.DAT"));
    EXPECT_EQ(Ini(net2 + "/PayData.Inf", "Result"), "ERROR");
    EXPECT_EQ(TOLL_IsPayDataExist(net2.c_str()), 0);

    // The network folder as the source: nothing is cut, all counts as copied.
    const std::string before = weq::test::ReadAll(net + "/TR_FARE2.DAT");
    // Each table is its own target, so all count as copied with nothing truncated.
    EXPECT_EQ(TOLL_SetPayData(net.c_str(), net.c_str()), 1);
    EXPECT_EQ(weq::test::ReadAll(net + "/TR_FARE2.DAT"), before);
    EXPECT_EQ(TOLL_IsPayDataExist(net.c_str()), 1);
}

TEST_F(PayData, CopyFailuresReportZero) {
    const std::string source = Make("source"), net = Make("net");
    ASSERT_TRUE(WriteTollTables(source, SmallTables(), false));
    // PayData.Inf cannot be written: the data does not count, so neither does the copy.
    fs::create_directories(net + "/PayData.Inf/in_the_way");
    EXPECT_EQ(TOLL_SetPayData(source.c_str(), net.c_str()), 0);
    // An empty network folder is refused before anything is written.
    const fs::path cwd = fs::current_path();
    // An empty current directory shows any write made through an empty network folder name.
    fs::current_path(Make("cwd"));
    EXPECT_EQ(TOLL_SetPayData(source.c_str(), ""), 0);
    EXPECT_EQ(TOLL_SetLinkICFlag(""), 0);
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
    fs::current_path(cwd);
}

TEST(CodeIndexSearch, FindsEveryCodeAndOnlyThose) {
    std::vector<CodeIndexRecord> records(1000);
    // Codes 1000, 1003, ... with values 0, 7, ... The count of 1000 exceeds 512, so the halving
    // runs before the scan.
    for (int32_t i = 0; i < 1000; ++i) records[static_cast<size_t>(i)] = {1000.0 + 3 * i, 7 * i, 0};
    EXPECT_EQ(TOLL_SearchCodeIndex(1000.0 + 3 * 999, 1000, records.data()), 7 * 999);
    EXPECT_EQ(TOLL_SearchCodeIndex(1000.0, 1000, records.data()), 0);
    // 1001 falls between two codes, and 999 lies below the first.
    EXPECT_EQ(TOLL_SearchCodeIndex(1001.0, 1000, records.data()), -1);
    EXPECT_EQ(TOLL_SearchCodeIndex(999.0, 1000, records.data()), -1);
    EXPECT_EQ(TOLL_SearchCodeIndex(1000.0, 0, records.data()), -1);
    EXPECT_EQ(TOLL_SearchCodeIndex(1000.0, -5, records.data()), -1);
    // Every count around the window: each present code found.
    std::mt19937 random(3);
    for (int32_t count : {1, 2, 511, 512, 513, 1024, 1025, 3000}) {
        std::vector<CodeIndexRecord> r(static_cast<size_t>(count));
        double code = 0;
        for (int32_t i = 0; i < count; ++i) r[static_cast<size_t>(i)] = {code += 1 + random() % 5, i, 0};
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(TOLL_SearchCodeIndex(r[static_cast<size_t>(i)].code, count, r.data()), i) << count;
        // One past the last code must not be found.
        EXPECT_EQ(TOLL_SearchCodeIndex(code + 1, count, r.data()), -1);
    }
}

// A generated network built, with the toll model's tables in its folder.
class IcMarking : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        fs::create_directories(folder_);
        // Seed and size are fixed, so the network, the model and the expected marks are the same
        // on each run.
        netgen::Options options;
        options.seed = 9;
        options.points = 900;
        net_ = netgen::Generate(options);
        ASSERT_TRUE(netgen::WriteWorkFiles(net_, options, folder_));
        // The build writes the network files that the marking reads (link.idx, linkname.dat,
        // nodelink.idx, mapattr.dat).
        ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, netgen::SettingsPath(folder_).c_str()), 1);
        model_ = ModelOf(net_, 14);
        TollTables tables = TablesOf(model_);
        // A record whose code is not in link.idx is passed over.
        tables.links.push_back(MakeFareLink(99999999999999.0, "NO", "NE", 1));
        tables.names.push_back(MakeFareName("", ""));
        ASSERT_TRUE(WriteTollTables(folder_, tables));
    }
    std::string File(const char *name) const { return folder_ + "/" + name; }

    // The links that must carry 0x20: IC flag 1 in the model.
    void ExpectMarks() {
        std::set<double> flagged;
        for (const TollIc &ic : model_.ics)
            if (ic.flag == 1) flagged.insert(ic.linkCode);
        const std::string index = weq::test::ReadAll(File("link.idx"));
        const std::string names = weq::test::ReadAll(File("linkname.dat"));
        const std::string attributes = weq::test::ReadAll(File("mapattr.dat"));
        const std::string slots = weq::test::ReadAll(File("nodelink.idx"));
        const size_t links = index.size() / sizeof(LinkIndex);
        ASSERT_EQ(names.size(), links * sizeof(LinkName));
        std::vector<uint8_t> flag(links);
        int marked = 0;
        for (size_t k = 0; k < links; ++k) {
            LinkIndex e;
            std::memcpy(&e, index.data() + k * sizeof e, sizeof e);
            LinkName n;
            std::memcpy(&n, names.data() + static_cast<size_t>(e.link) * sizeof n, sizeof n);
            EXPECT_EQ((n.roadFlag & 0x20) != 0, flagged.count(e.code) == 1) << e.code;
            marked += (n.roadFlag & 0x20) != 0;
            flag[static_cast<size_t>(e.link)] = n.roadFlag;
        }
        EXPECT_GE(marked, 3);
        for (size_t n = 0; n < slots.size() / sizeof(NodeLinkIndex); ++n) {
            NodeLinkIndex s;
            std::memcpy(&s, slots.data() + n * sizeof s, sizeof s);
            for (int k = 0; k < kSlotCount; ++k)
                if (s.link[k] >= 0) {
                    // The attribute byte for slot k of node n sits at n * 8 + k.
                    EXPECT_EQ(static_cast<uint8_t>(attributes[n * 8 + static_cast<size_t>(k)]),
                              flag[static_cast<size_t>(s.link[k])]);
                }
        }
    }

    std::string folder_;
    netgen::Network net_;
    TollModel model_;
};

TEST_F(IcMarking, MarksExactlyTheFlaggedIcLinks) {
    ASSERT_EQ(TOLL_SetLinkICFlag(folder_.c_str()), 1);
    ExpectMarks();
    EXPECT_EQ(Ini(File("PayData.Inf"), "ICFLAG"), "OK");
    // The marking writes only the ICFLAG keys, so the copy's Result stays.
    EXPECT_EQ(Ini(File("PayData.Inf"), "Result"), "OK") << "the marking keeps what the copy wrote";
    // The export on the default object writes the same bytes again.
    const std::string names = weq::test::ReadAll(File("linkname.dat"));
    const std::string attributes = weq::test::ReadAll(File("mapattr.dat"));
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(TakeDefaultObject(), folder_.c_str()), 1);
    // The marking clears before it sets, so a second run on the same files must reproduce the
    // bytes exactly.
    EXPECT_EQ(KVR_TOLL_SetLinkICFlag(), 1);
    EXPECT_EQ(weq::test::ReadAll(File("linkname.dat")), names);
    EXPECT_EQ(weq::test::ReadAll(File("mapattr.dat")), attributes);
    ReleaseDefaultObject();
}

TEST_F(IcMarking, SearchesAddTheIcWeightOnTheMarkedLinks) {
    ASSERT_EQ(TOLL_SetLinkICFlag(folder_.c_str()), 1);
    constexpr int32_t kWeight = 300;
    // The IC weight is read from linkdef.dat when the network loads, so it is written before
    // LoadRoadNetworksEx.
    plat::WritePrivateProfileString("ROADFLAG", "ICWEIGHT", std::to_string(kWeight).c_str(), File("linkdef.dat").c_str());
    LibObject *o = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
    ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworksEx(o, 0x1000), 1) << LogText();
    // The oracle's slots: 0x20 where the model flags the slot's link.
    std::set<double> flagged;
    for (const TollIc &ic : model_.ics)
        if (ic.flag == 1) flagged.insert(ic.linkCode);
    const std::string index = weq::test::ReadAll(File("link.idx"));
    const std::string slots = weq::test::ReadAll(File("nodelink.idx"));
    std::vector<double> code_of(index.size() / sizeof(LinkIndex));
    for (size_t k = 0; k < code_of.size(); ++k) {
        LinkIndex e;
        std::memcpy(&e, index.data() + k * sizeof e, sizeof e);
        code_of[static_cast<size_t>(e.link)] = e.code;
    }
    Graph g;
    // The oracle graph takes the loaded object's calc-node adjacency and its own 0x20 slot
    // attributes, built from the model rather than from mapattr.dat.
    g.count = o->lnCalcNode;
    g.adjacency.assign(o->lpCalcNode, o->lpCalcNode + o->lnCalcNode);
    g.calcAttribute.assign(static_cast<size_t>(g.count) * 8, 0);
    for (int32_t n = 0; n < g.count; ++n) {
        NodeLinkIndex s;
        std::memcpy(&s, slots.data() + static_cast<size_t>(n) * sizeof s, sizeof s);
        for (int k = 0; k < kSlotCount; ++k)
            if (s.link[k] >= 0 && flagged.count(code_of[static_cast<size_t>(s.link[k])]))
                g.calcAttribute[static_cast<size_t>(n) * 8 + static_cast<size_t>(k)] = 0x20;
    }
    // Three origins: the first node, one a third of the way in, and the last.
    for (int32_t origin : {0, g.count / 3, g.count - 1}) {
        const std::vector<uint64_t> best = LexicographicCosts(g, origin, true, kWeight, 0);
        ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, o->lpNodeLoc[origin].code, 0), 1);
        for (int32_t n = 0; n < g.count; ++n)
            if (best[static_cast<size_t>(n)] != UINT64_MAX) {
                // Only nodes the oracle reaches are compared. The search cost must equal the upper
                // 32 bits of the oracle's value.
                ASSERT_EQ(static_cast<uint64_t>(o->lpCalcBuffer[n].cost), best[static_cast<size_t>(n)] >> 32) << n;
            }
    }
    KVR50_ADMN_DeleteLibObject(o);
}

TEST_F(IcMarking, RefusalsChangeNoFile) {
    const std::string names = weq::test::ReadAll(File("linkname.dat"));
    const std::string attributes = weq::test::ReadAll(File("mapattr.dat"));
    // linkname.dat one record short.
    weq::test::WriteText(File("linkname.dat"), names.substr(0, names.size() - 30));
    EXPECT_EQ(TOLL_SetLinkICFlag(folder_.c_str()), 0);
    EXPECT_EQ(weq::test::ReadAll(File("mapattr.dat")), attributes);
    EXPECT_EQ(Ini(File("PayData.Inf"), "ICFLAG"), "ERROR");
    EXPECT_EQ(Ini(File("PayData.Inf"), "ICFLAG_ERROR"), "Can't find the LinkName : " + File("linkname.dat"));
    weq::test::WriteText(File("linkname.dat"), names);
    // A later success leaves the old message in place.
    ASSERT_EQ(TOLL_SetLinkICFlag(folder_.c_str()), 1);
    EXPECT_EQ(Ini(File("PayData.Inf"), "ICFLAG"), "OK");
    EXPECT_NE(Ini(File("PayData.Inf"), "ICFLAG_ERROR"), "");
    // With TR_LINK.DAT gone the first read fails, and its message replaces the stale one.
    fs::remove(File("TR_LINK.DAT"));
    EXPECT_EQ(TOLL_SetLinkICFlag(folder_.c_str()), 0);
    EXPECT_EQ(Ini(File("PayData.Inf"), "ICFLAG_ERROR"), "Can't find the FareLink : " + File("TR_LINK.DAT"));
}

TEST_F(IcMarking, FailedWritesAndAllocationsLeaveBothFilesWhole) {
    const std::string names = weq::test::ReadAll(File("linkname.dat"));
    const std::string attributes = weq::test::ReadAll(File("mapattr.dat"));
    for (int fault = 0; fault < 6; ++fault) {
        SCOPED_TRACE(fault);
        // Faults 0 to 2 set a write fault, and 3 to 5 fail the next 1 to 3 allocations. Both are
        // cleared before the files are inspected.
        if (fault < 3)
            plat::InjectWriteFaults(static_cast<uint32_t>(fault), 1);
        else
            plat::FailNextAllocationsForTest(fault - 2);
        const int32_t result = TOLL_SetLinkICFlag(folder_.c_str());
        plat::ClearWriteFaults();
        plat::FailNextAllocationsForTest(0);
        const std::string now_names = weq::test::ReadAll(File("linkname.dat"));
        const std::string now_attributes = weq::test::ReadAll(File("mapattr.dat"));
        // Whatever failed, both files keep their full size and no temporary file stays behind.
        EXPECT_EQ(now_names.size(), names.size());
        EXPECT_EQ(now_attributes.size(), attributes.size());
        if (result == 0) {
            EXPECT_EQ(Ini(File("PayData.Inf"), "ICFLAG"), "ERROR");
        }
        for (const auto &entry : fs::directory_iterator(folder_))
            EXPECT_NE(entry.path().extension(), ".tmp") << "left beside the network files";
    }
    // With faults cleared, a plain run still marks correctly.
    ASSERT_EQ(TOLL_SetLinkICFlag(folder_.c_str()), 1);
    ExpectMarks();
}

}  // namespace
}  // namespace kvr::test
