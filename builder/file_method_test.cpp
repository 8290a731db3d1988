/*
 * Tests the file method against the memory method. MethodIdentity builds the same generated
 * network with each method in its own sub-folder. It requires byte-identical network files, real
 * input for the finishing steps, and node work files that differ only by the dummy links the file
 * method entered. Further tests check that a dummy link entered at a node is written back to the
 * work file, that the dialog shows per-step counters every ten thousand records and stops on
 * Cancel at one, and that a failed read or a missing work file is reported with the step's
 * caption.
 */
#include "builder/file_method.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/builder_test.h"
#include "builder/compile.h"
#include "builder/jobs.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

using netgen::Defect;

// The network files compared byte for byte between the two methods.
const char *const kNetworkFiles[] = {kMapCalcFile,   kMapLocFile,       kNodeIndexFile,     kNodeLinkIndexFile,
                                     kNodeNameFile,  kNodeAttributeFile, kMapAttributeFile, kMapRuleFile,
                                     kLinkIndexFile, kLinkNodeIndexFile, kMapDrawFile,      kLinkNameFile};

// One generated case: the code length of its link codes, the defect the generator puts into the
// network, and the number of road points.
struct MethodVariant {
    const char *name;
    int32_t code_length;
    Defect defect;
    int64_t points;
};

class MethodIdentity : public BuilderTest, public ::testing::WithParamInterface<MethodVariant> {
protected:
    // Work files (with names, rules and one-way records) in a sub-folder, built by the method.
    std::string Build(const char *method, const MethodVariant &v) {
        // Separate sub-folders keep the two builds from overwriting each other's work and network
        // files.
        std::string folder = folder_ + "/" + method;
        std::filesystem::create_directories(folder);
        netgen::Options options;
        // A fixed seed makes both calls for a variant generate the same network, so any difference
        // in output comes from the method alone.
        options.seed = 5;
        options.points = v.points;
        options.codeLength = v.code_length;
        options.defect = v.defect;
        netgen::Network net = netgen::Generate(options);
        EXPECT_TRUE(netgen::WriteWorkFiles(net, options, folder));
        EXPECT_TRUE(netgen::WriteExtras(netgen::GenerateExtras(net, options), folder));
        std::string ini = netgen::SettingsPath(folder);
        std::string text = weq::test::ReadAll(ini);
        // Swaps exactly the 13 characters of BUILDMETHOD=M for the chosen method, so "M" leaves
        // the settings as they were and "F" selects the file method.
        text.replace(text.find("BUILDMETHOD=M"), 13, std::string("BUILDMETHOD=") + method);
        weq::test::WriteText(ini, text);
        EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini.c_str()), 1) << Log();
        return folder;
    }
};

TEST_P(MethodIdentity, BothMethodsWriteTheSameNetwork) {
    const MethodVariant &v = GetParam();
    const std::string memory = Build("M", v);
    const std::string file = Build("F", v);
    // The log lines show that each build really ran under its own method.
    EXPECT_TRUE(LogHas("Creating the Road Networks(M)..."));
    EXPECT_TRUE(LogHas("Creating the Road Networks(F)..."));
    for (const char *name : kNetworkFiles) {
        const std::string bytes = weq::test::ReadAll(memory + "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_TRUE(bytes == weq::test::ReadAll(file + "/" + name)) << name;
    }
    // The finishing steps had input: names, turn rules and closed one-way slots.
    std::vector<NodeName> names;
    std::vector<TrafRule> rules;
    std::vector<CalcNode> calc;
    ASSERT_TRUE(netgen::ReadRecords(file + "/" + kNodeNameFile, &names));
    ASSERT_TRUE(netgen::ReadRecords(file + "/" + kMapRuleFile, &rules));
    ASSERT_TRUE(netgen::ReadRecords(file + "/" + kMapCalcFile, &calc));
    size_t named = 0, ruled = 0, closed = 0;
    // At least a fifth of the names must be set, some arrival rule byte nonzero and some live slot
    // closed with the no-passage time; identical files built from empty input would prove nothing.
    for (const NodeName &n : names) named += n.name[0] != 0;
    for (const TrafRule &r : rules)
        for (uint8_t b : r.arrival) ruled += b != 0;
    for (const CalcNode &c : calc)
        for (int s = 0; s < kSlotCount; ++s) closed += c.neighbour[s] >= 0 && c.time[s] == kNoPassageTime;
    EXPECT_GT(named, names.size() / 5);
    EXPECT_GT(ruled, 0u);
    EXPECT_GT(closed, 0u);

    // The node work files differ only where the file method entered a dummy link.
    std::vector<NodeStore> m_nodes, f_nodes;
    ASSERT_TRUE(netgen::ReadRecords(memory + "/" + kNodeStoreFile, &m_nodes));
    ASSERT_TRUE(netgen::ReadRecords(file + "/" + kNodeStoreFile, &f_nodes));
    ASSERT_EQ(m_nodes.size(), f_nodes.size());
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        // Starts from the memory method's record and, in each slot that is a zero code there but a
        // dummy link number in the file method's record, takes the file method's code; any other
        // byte difference fails with the record index.
        NodeStore m = m_nodes[i];
        for (int s = 0; s < kSlotCount; ++s) {
            const double f_code = f_nodes[i].linkCode[s];
            if (IsZeroCode(m.linkCode[s], v.code_length) && DummyLinkNumber(f_code, v.code_length) > 0)
                m.linkCode[s] = f_code;
        }
        EXPECT_EQ(std::memcmp(&m, &f_nodes[i], sizeof m), 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MethodIdentity,
                         ::testing::Values(MethodVariant{"FullSlots14", 14, Defect::kFullSlots, 1500},
                                           MethodVariant{"PointAtZero18", 18, Defect::kPointAtZero, 1500},
                                           MethodVariant{"MissingEnd14", 14, Defect::kMissingEnd, 900},
                                           MethodVariant{"Plain18", 18, Defect::kNone, 900}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BuilderTest, FileMethodWritesTheDummyLinkItEntersBackIntoTheWorkFile) {
    SetSilent(true);
    // Q names a twin that does not exist, so only P holds the dummy link after the
    // checks; the compile enters it at Q.
    const std::vector<NodeStore> nodes = {Point(C(101), 1, 1, {C(11)}, C(201)), Point(C(102), 2, 2, {C(11)}),
                                          Point(C(201), 1, 1, {C(21)}, C(999)), Point(C(202), 3, 3, {C(21)})};
    const std::vector<LinkStore> links = {Section(C(11), C(101), C(102), 50, 60, 60, 1),
                                          Section(C(21), C(201), C(202), 50, 60, 60, 3)};
    std::string network[2];
    for (const char *method : {"M", "F"}) {
        WriteSettings(std::string("[SYSTEM]\r\nSILENTMODE=1\r\nBUILDMETHOD=") + method + "\r\n");
        WriteRecords(kNodeStoreFile, nodes);
        WriteRecords(kLinkStoreFile, links);
        ASSERT_EQ(CompileRoadNetworks(nullptr, ini_.c_str()), 1) << Log();
        auto work = ReadRecords<NodeStore>(kNodeStoreFile);
        // Slot 1 of the third record (code 201) holds the dummy link code only under the file
        // method, which writes it back to the work file; the memory method leaves 0 there.
        EXPECT_EQ(V(work[2].linkCode[1]), method[0] == 'F' ? 99000000000001 : 0) << method;
        for (const char *name : kNetworkFiles)
            if (Exists(name)) network[method[0] == 'F'] += weq::test::ReadAll(folder_ + "/" + name);
    }
    EXPECT_TRUE(network[0] == network[1]);
}

// A dialog that records its texts and reports Cancel at one of them.
std::vector<std::string> g_texts;
std::string g_cancel_at;
// Returns 0, which the compile takes as Cancel, only for the text in g_cancel_at; an empty
// g_cancel_at matches no shown text, so every message returns 1.
int32_t RecordMessage(const char *text) {
    g_texts.emplace_back(text);
    return g_cancel_at != text;
}
// Quiet handlers for the modal, bar and enable calls; only the messages are recorded.
constexpr DialogCalls kRecordingDialog = {QuietModal, RecordMessage, QuietBar, QuietEnable};

class FileMethodCounter : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        netgen::Options options;
        // 10500 points give more than ten thousand nodes, which the test asserts, so the steps
        // reach their 10000 counter.
        options.points = 10500;
        netgen::Network net = netgen::Generate(options);
        nodes_ = static_cast<int64_t>(net.nodes.size());
        ASSERT_TRUE(netgen::WriteWorkFiles(net, options, folder_));
        WriteSettings("[SYSTEM]\r\nBUILDMETHOD=F\r\n");
        g_texts.clear();
        g_cancel_at.clear();
        SetDialogCallsForTest(&kRecordingDialog);
    }
    int64_t nodes_ = 0;
};

TEST_F(FileMethodCounter, ShowsEveryTenThousandRecordsAndStopsOnCancelThere) {
    ASSERT_GT(nodes_, 10000);
    ASSERT_EQ(CompileRoadNetworks(nullptr, ini_.c_str()), 1) << Log();
    auto shown = [](const std::string &text) {
        return std::find(g_texts.begin(), g_texts.end(), text) != g_texts.end();
    };
    for (const char *step : {"Creating Node Data", "Creating Link Data", "Checking the dummy link nodes",
                             "Making LinkNodeIndex", "Creating the Road Networks", "Setting Node's CityCodes"}) {
        // Each step shows its counter at 0 and, as counts are shown every ten thousand records,
        // never at 1.
        EXPECT_TRUE(shown(std::string(step) + "(F)...\n0")) << step;
        EXPECT_FALSE(shown(std::string(step) + "(F)...\n1")) << step;
    }
    EXPECT_TRUE(shown("Creating Node Data(F)...\n10000"));
    EXPECT_TRUE(shown("Creating the Road Networks(F)...\n10000"));
    EXPECT_TRUE(shown("Loading Nodes(F)..."));
    EXPECT_FALSE(LogHas("(F)...\n10000"));  // counters are for the dialog only

    g_texts.clear();
    // Cancelling at network creation's 10000 counter must make the compile return 0, skip the city
    // code step and leave no mapcalc file.
    g_cancel_at = "Creating the Road Networks(F)...\n10000";
    EXPECT_EQ(CompileRoadNetworks(nullptr, ini_.c_str()), 0);
    EXPECT_FALSE(shown("Setting Node's CityCodes(F)...\n0"));
    EXPECT_FALSE(Exists(kMapCalcFile));
}

TEST_F(BuilderTest, FileMethodReportsAWorkFileItCannotRead) {
    SetSilent(true);
    WriteSettings("[SYSTEM]\r\nSILENTMODE=1\r\nBUILDMETHOD=F\r\n");
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(1), 1, 1, {C(11)}), Point(C(2), 2, 2, {C(11)})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(1), C(2), 5, 5, 5)});
    int64_t count = 0;
    PageArray<int32_t> pointers = LoadNodeStorePtr(nullptr, &count, ini_.c_str());
    ASSERT_EQ(count, 2);
    // A pointer past the end of the file: the read fails with the step's report.
    pointers[1] = 1000;
    FileNodes nodes(pointers.get(), count);
    nodes.SetCaption("File Error in BRN450_CreateNodeData");
    ASSERT_TRUE(nodes.Open(folder_ + "/" + kNodeStoreFile, false));
    EXPECT_NE(nodes.Get(0), nullptr);
    EXPECT_EQ(nodes.Get(1), nullptr);
    EXPECT_TRUE(LogHas("[Can't seek / read the node storage file at 1 ( ptr=1000 )!][File Error in BRN450_CreateNodeData]"));

    // With the link store removed, loading fails: the block is empty, the count is reset from 7 to
    // 0, and the report carries the loading step's caption.
    std::filesystem::remove(folder_ + "/" + kLinkStoreFile);
    count = 7;
    EXPECT_FALSE(LoadLinkStorePtr(nullptr, &count, ini_.c_str()));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(LogHas("][File Error in BRN450_LoadLinkStorePtr]"));
}

}  // namespace
}  // namespace kvr::test
