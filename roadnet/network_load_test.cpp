// Loading generated networks (generator, then a silent Path Two) in every mode,
// and refusing damaged copies of one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "WEQ40.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/shape_files.h"
#include "testing/generated_network.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "testing/network_reader.h"
#include "testing/turn_network.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Reads a whole file as records, failing the test with the path on error.
template <class T>
std::vector<T> Records(const std::string &path) {
    std::vector<T> out;
    EXPECT_TRUE(netgen::ReadRecords(path, &out)) << path;
    return out;
}

template <class T>
bool SameBytes(const T *memory, const std::vector<T> &file) {
    // A null block fails; otherwise the loaded block must match the file byte for byte.
    return memory != nullptr && std::memcmp(memory, file.data(), file.size() * sizeof(T)) == 0;
}

class GeneratedLoadTest : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        // Each test starts from a freshly generated network in "good"; damaged cases work on
        // copies of it.
        good_ = Folder("good");
        ASSERT_TRUE(BuildGeneratedNetwork(good_, 2000));
    }

    LibObject *NewObject(const std::string &folder) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        return o;
    }

    // An unloaded object has every block pointer and file handle null, no loaded flag or mode, and
    // a calc memory size of zero.
    static void ExpectUnloaded(const LibObject *o) {
        EXPECT_EQ(o->bLoaded, 0);
        EXPECT_EQ(o->unModeFlag, 0u);
        const void *pointers[] = {o->lpNodeLoc, o->lpNodeIndex, o->lpNodeAttribute, o->lpCalcAttribute,
                                  o->lpCalcNode, o->lpReverseCalcNode, o->lpTrafRule, o->lpRtWeight,
                                  o->lpLinkNodeIndex, o->lpCalcDistance, o->lpCalcBuffer, o->lpTrfLabel,
                                  o->hLinkIndex, o->lpLinkIndex, o->hNodeLinkIndex, o->lpNodeLinkIndex,
                                  o->hDrawMap, o->lpDrawMap};
        for (const void *p : pointers) EXPECT_EQ(p, nullptr);
        EXPECT_EQ(o->lnNodeLoc + o->lnCalcNode + o->lnTrafRule + o->lnLinkNode, 0);
        EXPECT_EQ(o->lnLinkIndex + o->lnLinkIndexFile + o->lnNodeLinkIndex + o->lnNodeLinkIndexFile + o->lnDrawMap +
                      o->lnDrawMapFile,
                  0);
        EXPECT_EQ(DDIJ_GetCalcMemorySize(const_cast<LibObject *>(o)), 0);
    }

    std::string good_;
};

TEST_F(GeneratedLoadTest, EveryModeLoadsUnloadsAndReloads) {
    const auto calc = Records<CalcNode>(good_ + "/mapcalc.dat");
    const auto locs = Records<NodeLoc>(good_ + "/maploc.dat");
    const auto index = Records<NodeIndex>(good_ + "/node.idx");
    const auto ends = Records<LinkNodeIndex>(good_ + "/linknode.idx");
    const auto node_links = Records<NodeLinkIndex>(good_ + "/nodelink.idx");
    const auto draw = Records<DrawMap>(good_ + "/mapdraw.dat");
    const auto n = static_cast<int32_t>(calc.size());
    ASSERT_GT(n, 1000);
    // The expected weights are zeros unless rtweight.dat holds exactly eight bytes per node, the
    // same rule LoadRtWeights applies.
    std::vector<uint8_t> weights(8 * static_cast<size_t>(n), 0);
    const std::string weight_file = weq::test::ReadAll(good_ + "/rtweight.dat");
    if (weight_file.size() == weights.size()) weights.assign(weight_file.begin(), weight_file.end());

    struct Mode {
        uint32_t mode;
        bool trf;              // traffic-rule search records
        bool node_link_memory;
        bool tables_memory;
    };
    // 0x1000 gives ordinary search records and 0x2000 traffic-rule ones; with both set (0x3000),
    // 0x1000 wins. 0x80 puts nodelink.idx in memory, and 0x800 puts all three tables in memory.
    // The extra 0x8 in 0x1008 changes nothing checked here.
    const Mode modes[] = {{0x1000, false, false, false}, {0x1080, false, true, false}, {0x1800, false, true, true},
                          {0x1008, false, false, false}, {0x2000, true, false, false},  {0x2080, true, true, false},
                          {0x2800, true, true, true},    {0x3000, false, false, false}};
    LibObject *o = NewObject(good_);
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.mode);
        // The second round loads over a loaded network, which exercises the unload at the start of
        // DDIJ_LoadRoadNetworks.
        for (int round = 0; round < 2; ++round) {  // loading over a loaded network, then after an unload
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o, m.mode), 1) << LogText();
            EXPECT_EQ(o->bLoaded, 1);
            EXPECT_EQ(o->unModeFlag, m.mode);
            EXPECT_EQ(o->lnFromNode, -1);
            EXPECT_EQ(o->lnCalcNode, n);
            EXPECT_EQ(o->lnNodeLoc, n);
            // The generated maprule.dat holds one 8-byte rule record per node.
            EXPECT_EQ(o->lnTrafRule, n);
            EXPECT_EQ(o->lnLinkNode, static_cast<int32_t>(ends.size()));
            EXPECT_TRUE(SameBytes(o->lpCalcNode, calc));
            EXPECT_TRUE(SameBytes(o->lpNodeLoc, locs));
            EXPECT_TRUE(SameBytes(o->lpNodeIndex, index));
            EXPECT_TRUE(SameBytes(o->lpLinkNodeIndex, ends));

            // Search records are 32 bytes per node with traffic rules and 16 without. Only
            // traffic-rule modes get the 256-byte-per-node label block.
            const uint64_t record = m.trf ? 32 : 16;
            EXPECT_GE(WEQ_MemSize(o->lpCalcBuffer), record * static_cast<uint64_t>(n));
            EXPECT_GE(WEQ_MemSize(o->lpCalcDistance), 4u * static_cast<uint64_t>(n));
            EXPECT_EQ(o->lpTrfLabel != nullptr, m.trf);
            if (m.trf) {
                EXPECT_GE(WEQ_MemSize(o->lpTrfLabel), 256u * static_cast<uint64_t>(n));
            }
            // The right-turn weights of the file, or zeros without one.
            ASSERT_NE(o->lpRtWeight, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(o->lpRtWeight, o->lpRtWeight + 8 * n), weights);

            // Each table is held in exactly one form: either a memory block or an open handle.
            EXPECT_EQ(o->lpNodeLinkIndex != nullptr, m.node_link_memory);
            EXPECT_EQ(o->hNodeLinkIndex != nullptr, !m.node_link_memory);
            EXPECT_EQ(o->lpLinkIndex != nullptr, m.tables_memory);
            EXPECT_EQ(o->lpDrawMap != nullptr, m.tables_memory);
            EXPECT_EQ(o->hLinkIndex != nullptr, !m.tables_memory);
            EXPECT_EQ(o->hDrawMap != nullptr, !m.tables_memory);

            // Every form of the tables answers the same.
            for (size_t l = 0; l < draw.size(); l += 97) {
                int32_t position = -2;
                EXPECT_EQ(LNK_GetInternalLinkCode(o, draw[l].code, &position), static_cast<int32_t>(l));
                EXPECT_GE(position, 0);
                EXPECT_EQ(LNK_GetRealLinkCode(o, static_cast<int32_t>(l)), draw[l].code);
            }
            // Every 101st node's node-link record must match the file, whether it is read from
            // memory or from the open file.
            for (int32_t v = 0; v < n; v += 101) {
                NodeLinkIndex record_links{};
                ASSERT_EQ(LNK_ReadNodeLinkIndex(o, v, &record_links), 1);
                EXPECT_EQ(std::memcmp(&record_links, &node_links[v], sizeof record_links), 0);
            }

            // The test expects the reported memory size to equal the sum of these twelve blocks.
            // The reverse array, the attribute blocks and the file handles are not among them.
            int64_t expected_size = 0;
            for (const void *block : {(const void *)o->lpCalcBuffer, (const void *)o->lpCalcDistance,
                                      (const void *)o->lpLinkNodeIndex, (const void *)o->lpRtWeight,
                                      (const void *)o->lpTrafRule, (const void *)o->lpCalcNode,
                                      (const void *)o->lpNodeIndex, (const void *)o->lpNodeLoc,
                                      (const void *)o->lpTrfLabel, (const void *)o->lpNodeLinkIndex,
                                      (const void *)o->lpDrawMap, (const void *)o->lpLinkIndex})
                expected_size += static_cast<int64_t>(WEQ_MemSize(const_cast<void *>(block)));
            EXPECT_EQ(DDIJ_GetCalcMemorySize(o), expected_size);
            EXPECT_GT(expected_size, 64 * n);
        }
        // A second unload on an empty object leaves it empty.
        DDIJ_UnloadRoadNetworks(o);
        ExpectUnloaded(o);
        DDIJ_UnloadRoadNetworks(o);
        ExpectUnloaded(o);
    }
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

TEST_F(GeneratedLoadTest, DerivedSlotAttributesAreWrittenReverseAndUsableMarksFollowTheFiles) {
    // As in a network from a builder that wrote no mapattr.dat: the load derives it.
    fs::remove(good_ + "/mapattr.dat");
    LibObject *o = NewObject(good_);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1) << LogText();
    const auto calc = Records<CalcNode>(good_ + "/mapcalc.dat");
    const auto n = static_cast<int32_t>(calc.size());

    // mapattr.dat was derived and written before the usable slots were marked in memory.
    const std::string attributes = weq::test::ReadAll(good_ + "/mapattr.dat");
    ASSERT_EQ(attributes.size(), 8u * static_cast<size_t>(n));
    int marked = 0;
    for (int32_t v = 0; v < n; ++v) {
        for (int k = 0; k < kSlotCount; ++k) {
            const auto stored = static_cast<uint8_t>(attributes[8 * v + k]);
            const uint8_t memory = o->lpCalcAttribute[8 * v + k];
            // The written file holds the derived attributes without the usable-slot bit. Memory
            // adds only the 0x80 mark, so the low seven bits match the file.
            EXPECT_EQ(memory & 0x7F, stored);
            // 0x5D is the set of blocking flags other than the mark itself, as in
            // DDIJ_ResetCalcAttribute.
            const bool usable = calc[v].time[k] != 0 && calc[v].dist[k] != 0 && (stored & 0x5D) == 0;
            EXPECT_EQ((memory & 0x80) != 0, usable) << v << ' ' << k;
            marked += usable;

            // Reverse slot k of v: u's first slot back to v, or no passage.
            const int32_t u = calc[v].neighbour[k];
            uint16_t time = kNoPassageTime, dist = 0;
            // The same rule as DijRefreshReversePointer, recomputed here independently: the first
            // of u's slots back to v, or no passage.
            for (int j = 0; u >= 0 && j < kSlotCount; ++j)
                if (calc[u].neighbour[j] == v) {
                    time = calc[u].time[j];
                    dist = calc[u].dist[j];
                    break;
                }
            EXPECT_EQ(o->lpReverseCalcNode[v].neighbour[k], u);
            EXPECT_EQ(o->lpReverseCalcNode[v].time[k], time);
            EXPECT_EQ(o->lpReverseCalcNode[v].dist[k], dist);
        }
    }
    // A sanity bound: the generated network has more usable slots than nodes.
    EXPECT_GT(marked, n);

    // The next load reads the written file and marks the same slots.
    std::vector<uint8_t> first(o->lpCalcAttribute, o->lpCalcAttribute + 8 * n);
    // The second load, in another mode, reads the mapattr.dat the first one wrote and must mark
    // the same slots.
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1800), 1);
    EXPECT_EQ(std::vector<uint8_t>(o->lpCalcAttribute, o->lpCalcAttribute + 8 * n), first);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

TEST_F(GeneratedLoadTest, LoadingEntriesChooseTheirModes) {
    LibObject *o = NewObject(good_);
    struct Case {
        const char *entry;
        std::function<int32_t()> load;
        uint32_t mode;
    } cases[] = {
        {"plain", [&] { return KVR50_DDIJ_LoadRoadNetworks(o); }, 0x1000},
        {"traffic rules", [&] { return KVR50_DDIJ_LoadRoadNetworksTrf(o); }, 0x2000},
        {"Ex without search records", [&] { return KVR50_DDIJ_LoadRoadNetworksEx(o, 0x0080); }, 0x1080},
        {"Ex with traffic rules", [&] { return KVR50_DDIJ_LoadRoadNetworksEx(o, 0x2800); }, 0x2800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_EQ(c.load(), 1);
        EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoaded(o), 1);
        // Only the low 14 bits are compared with the mode.
        EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoadedEx(o) & 0x3FFFu, c.mode);
        KVR50_DDIJ_UnloadRoadNetworksEx(o);
        EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoaded(o), 0);
        EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoadedEx(o), 0u);
        ExpectUnloaded(o);
    }
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);

    // A deleted object is no object: every entry refuses it without touching it.
    EXPECT_EQ(KVR50_DDIJ_LoadRoadNetworks(o), 0);
    EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoaded(o), 0);
    EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoadedEx(o), 0u);
    KVR50_DDIJ_UnloadRoadNetworks(o);
    KVR50_DDIJ_UnloadRoadNetworksTrf(nullptr);
}

TEST_F(GeneratedLoadTest, ModeWithoutSearchRecordsIsRefused) {
    // A fixed clock makes the log lines' timestamps predictable for the finds below.
    SetNow(weq::test::MakeTime(2017, 9, 5, 8, 7, 6));
    LibObject *o = NewObject(good_);
    // None of these modes carries 0x1000 or 0x2000, so the route buffers refuse them. The log gets
    // the allocation's own line, then the load's empty line.
    for (uint32_t mode : {0u, 0x0800u, 0x4000u}) {
        EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 0);
        ExpectUnloaded(o);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find(" 20170905 08:07:06 [Flag Error in DDIJ_AllocRouteBuffers] unModeFlag is invalid !\r\n"),
              std::string::npos);
    EXPECT_NE(log.find(" 20170905 08:07:06 [Error in DDIJ_LoadRoadNetworks] \r\n"), std::string::npos);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

// One damage per case on a copy of the good network; the load fails cleanly with
// its log line, and the same object then loads the good network.
TEST_F(GeneratedLoadTest, DamagedNetworksAreRefused) {
    const auto calc = Records<CalcNode>(good_ + "/mapcalc.dat");
    const auto n = static_cast<int32_t>(calc.size());
    using Damage = std::function<void(const std::string &)>;
    auto truncate = [](const char *name, int64_t bytes) -> Damage {
        // Cuts the given number of bytes off the end of the file.
        return [=](const std::string &dir) { fs::resize_file(dir + "/" + name, fs::file_size(dir + "/" + name) - bytes); };
    };
    auto remove = [](const char *name) -> Damage {
        return [=](const std::string &dir) { fs::remove(dir + "/" + name); };
    };
    // Overwrites `size` bytes at `offset` of the file.
    auto patch = [](const char *name, int64_t offset, const void *data, size_t size) -> Damage {
        std::string bytes(static_cast<const char *>(data), size);
        return [=](const std::string &dir) {
            std::string content = weq::test::ReadAll(dir + "/" + name);
            content.replace(static_cast<size_t>(offset), bytes.size(), bytes);
            WriteBytes(dir + "/" + name, content.data(), content.size());
        };
    };
    // Appends bytes to the file.
    auto append = [](const char *name, size_t bytes) -> Damage {
        return [=](const std::string &dir) {
            std::string content = weq::test::ReadAll(dir + "/" + name) + std::string(bytes, '\x01');
            WriteBytes(dir + "/" + name, content.data(), content.size());
        };
    };
    const auto node_index = Records<NodeIndex>(good_ + "/node.idx");
    const auto link_index = Records<LinkIndex>(good_ + "/link.idx");
    const auto link_count = static_cast<int32_t>(Records<LinkNodeIndex>(good_ + "/linknode.idx").size());
    // n is one past the last node, and -2 is below the empty neighbour -1. n + 5 names no node,
    // and link_count is one past the last link.
    const int32_t too_far = n, below = -2, far_node = n + 5, past_links = link_count, below_links = -1, fifth_link = 5;
    // One more than node 2's first slot distance, so that slot no longer equals its link's length.
    const uint16_t longer = static_cast<uint16_t>(calc[2].dist[0] + 1);
    const std::string all_ones(256, '\xFF');
    const struct {
        const char *name;
        uint32_t mode;
        Damage damage;
        std::string expected;  // in the log
    } cases[] = {
        {"MapCalcCutInARecord", 0x1000, truncate("mapcalc.dat", 10), "mapcalc.dat holds"},
        {"MapCalcOneNodeShort", 0x1000, truncate("mapcalc.dat", 64), "maploc.dat holds"},
        {"MapLocOneNodeShort", 0x1800, truncate("maploc.dat", 16), "maploc.dat holds"},
        {"NodeIndexOneRecordShort", 0x1000, truncate("node.idx", 16), "node.idx holds"},
        {"MapRuleShorterThanTheNodes", 0x2000, truncate("maprule.dat", 8), "maprule.dat holds"},
        {"LinkNodeCutInARecord", 0x1000, truncate("linknode.idx", 3), "linknode.idx holds"},
        {"NodeLinkOneNodeShort", 0x1080, truncate("nodelink.idx", 32), "nodelink.idx holds"},
        {"DrawMapOneLinkShort", 0x1000, truncate("mapdraw.dat", 32), "mapdraw.dat holds"},
        {"LinkIndexOneLinkShort", 0x1800, truncate("link.idx", 16), "link.idx holds"},
        {"NeighbourBeyondTheNodes", 0x1000, patch("mapcalc.dat", 64 * 7 + 4, &too_far, 4), "out of range"},
        {"NeighbourBelowMinusOne", 0x2000, patch("mapcalc.dat", 64 * 3, &below, 4), "out of range"},
        // Slot distances are their links' lengths in linknode.idx.
        {"SlotDistanceOtherThanTheLinkLength", 0x1000, patch("mapcalc.dat", 64 * 2 + 48, &longer, 2),
         "mapcalc.dat: node 2 has a slot distance other than the length of link"},
        {"OnesOverFourNodes", 0x1800, patch("mapcalc.dat", 64 * 10, all_ones.data(), all_ones.size()),
         "mapcalc.dat: node 10 has a slot distance other than the length of link"},
        {"LinkEndBeyondTheNodes", 0x1000, patch("linknode.idx", 16 * 5 + 4, &far_node, 4), "out of range"},
        {"NodeIndexNamesNoNode", 0x1000, patch("node.idx", 16 * 9 + 8, &far_node, 4), "out of range"},
        {"NodeLinkSlotPastTheLinksInMemory", 0x1080, patch("nodelink.idx", 32 * 3 + 4, &past_links, 4), "has link"},
        {"NodeLinkSlotPastTheLinksInTheFile", 0x1000, patch("nodelink.idx", 32 * 8, &past_links, 4), "has link"},
        {"LinkIndexLinkPastTheLinks", 0x1800, patch("link.idx", 16 * 2 + 8, &past_links, 4), "out of range or order"},
        {"LinkIndexLinkNegativeInTheFile", 0x1000, patch("link.idx", 16 * 4 + 8, &below_links, 4),
         "out of range or order"},
        {"LinkIndexOutOfOrder", 0x1000, patch("link.idx", 16 * 6, &link_index[5].code, 8), "out of range or order"},
        {"NodeIndexOutOfOrder", 0x1000, patch("node.idx", 16 * 7, &node_index[6].code, 8), "by code"},
        {"DrawMapLinkPastTheLinksInMemory", 0x1800, patch("mapdraw.dat", 32 * 4 + 8, &past_links, 4), "has link"},
        {"DrawMapLinkPastTheLinksInTheFile", 0x1000, patch("mapdraw.dat", 32 * 9 + 8, &past_links, 4), "has link"},
        // Codes that disagree between the indexes and the tables they index.
        {"NodeIndexNamesTheNextNode", 0x1000, patch("node.idx", 16 * 3 + 8, &node_index[4].node, 4),
         "of another code in maploc.dat"},
        {"MapLocCodeChanged", 0x1800, patch("maploc.dat", 16 * node_index[5].node, &node_index[6].code, 8),
         "of another code in maploc.dat"},
        {"LinkIndexNamesTheNextLinkInMemory", 0x1800, patch("link.idx", 16 * 2 + 8, &link_index[3].link, 4),
         "of another code in mapdraw.dat"},
        {"LinkIndexNamesTheNextLinkInTheFile", 0x1000, patch("link.idx", 16 * 7 + 8, &link_index[8].link, 4),
         "of another code in mapdraw.dat"},
        {"DrawMapCodeChangedInMemory", 0x1800, patch("mapdraw.dat", 32 * link_index[4].link, &link_index[9].code, 8),
         "of another code in mapdraw.dat"},
        {"DrawMapCodeChangedInTheFile", 0x1000, patch("mapdraw.dat", 32 * link_index[6].link, &link_index[1].code, 8),
         "of another code in mapdraw.dat"},
        {"DrawMapRecordOfAnotherLink", 0x1000, patch("mapdraw.dat", 32 * 4 + 8, &fifth_link, 4),
         "in place of its own number"},
        {"NodeLinkOneBytePast", 0x1000, append("nodelink.idx", 1), "nodelink.idx holds"},
        {"LinkIndexOneBytePast", 0x1800, append("link.idx", 1), "link.idx holds"},
        {"DrawMapOneBytePast", 0x1000, append("mapdraw.dat", 1), "mapdraw.dat holds"},
        {"MapRuleOneBytePast", 0x2000, append("maprule.dat", 1), "maprule.dat holds"},
        {"NoMapCalc", 0x1000, remove("mapcalc.dat"), "[Error in DDIJ_LoadRoadNetworks] Can't open "},
        {"NoMapRule", 0x1000, remove("maprule.dat"), "[Error in DDIJ_LoadRoadNetworks] Can't open "},
        {"NoMapLoc", 0x1000, remove("maploc.dat"), "[File Error (NodeLoc) DDIJ_LoadNodeLoc] Can't open "},
        {"NoNodeIndex", 0x1000, remove("node.idx"), "[File Error (NodeIndex) DDIJ_LoadNodeLoc] Can't open "},
        {"NoLinkNode", 0x1000, remove("linknode.idx"),
         "[File Error (LinkNodeIndex) DDIJ_LoadLinkNodeIndex] Can't open "},
        {"NoNodeLinkKeptOpen", 0x1000, remove("nodelink.idx"),
         "[Error in LNK_OpenNodeLinkIndex] Can't find the node link index file : "},
        {"NoNodeLinkInMemory", 0x1080, remove("nodelink.idx"), "[Error in DDIJ_LoadRoadNetworks] \r\n"},
        {"NoLinkIndexInMemory", 0x1800, remove("link.idx"), "[File Error (LinkIndex) LNK_LoadLinkIndex] Can't open "},
        {"NoLinkIndexKeptOpen", 0x1000, remove("link.idx"), "[File Error (LinkIndex) LNK_OpenLinkIndex] Can't open "},
        {"NoDrawMap", 0x1000, remove("mapdraw.dat"), "[Error in LNK_OpenDrawMap] Can't find the draw map file : "},
    };
    LibObject *o = KVR50_ADMN_CreateLibObject();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Folder(c.name);
        fs::copy(good_, dir);
        c.damage(dir);
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, dir.c_str()), 1);
        // The log only grows; only the lines written by this load are searched.
        const size_t before = LogText().size();
        EXPECT_EQ(DDIJ_LoadRoadNetworks(o, c.mode), 0);
        ExpectUnloaded(o);
        const std::string lines = LogText().substr(before);
        EXPECT_NE(lines.find(c.expected), std::string::npos) << lines;
        EXPECT_NE(lines.find("[Error in DDIJ_LoadRoadNetworks]"), std::string::npos) << lines;
    }
    // After every refused copy the same object still loads the good network, so failures leave no
    // state behind.
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, good_.c_str()), 1);
    EXPECT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

// Link-shape files that disagree with each other are left closed: the network
// loads without shapes and the data-error line says so. Agreeing files open.
TEST_F(GeneratedLoadTest, ShapeFilesThatDisagreeLeaveTheNetworkWithoutShapes) {
    const auto draw = Records<DrawMap>(good_ + "/mapdraw.dat");
    ASSERT_GE(draw.size(), 4u);
    std::vector<TestShape> shapes;
    // Four links of three points each: the information file counts 4 records and 12 points.
    for (size_t l = 0; l < 4; ++l)
        shapes.push_back({draw[l].code,
                          {{draw[l].xA, draw[l].yA}, {draw[l].xA + 7, draw[l].yB - 7}, {draw[l].xB, draw[l].yB}}});
    const std::string shaped = Folder("shaped");
    fs::copy(good_, shaped);
    ASSERT_TRUE(WriteShapeFiles(shaped, shapes));
    // The shape data holds 8 bytes per point, so cutting 4 bytes splits a point and cutting 8
    // drops a whole one.
    const int64_t data_size = static_cast<int64_t>(fs::file_size(shaped + "/shapedat.dat"));

    using Damage = std::function<void(const std::string &)>;
    auto resize = [](const char *name, int64_t change) -> Damage {
        return [=](const std::string &dir) {
            fs::resize_file(dir + "/" + name, static_cast<uintmax_t>(static_cast<int64_t>(fs::file_size(dir + "/" + name)) + change));
        };
    };
    // Overwrites one int32 of the index.
    auto index_field = [](int64_t offset, int32_t value) -> Damage {
        return [=](const std::string &dir) {
            std::string content = weq::test::ReadAll(dir + "/shapedbl.idx");
            std::memcpy(content.data() + offset, &value, 4);
            WriteBytes(dir + "/shapedbl.idx", content.data(), content.size());
        };
    };
    auto info = [](const std::string &from, const std::string &to) -> Damage {
        return [=](const std::string &dir) {
            std::string content = weq::test::ReadAll(dir + "/shapedat.inf");
            const size_t at = content.find(from);
            ASSERT_NE(at, std::string::npos) << content;
            content.replace(at, from.size(), to);
            WriteBytes(dir + "/shapedat.inf", content.data(), content.size());
        };
    };
    const struct {
        const char *name;
        Damage damage;
        bool opens;
    } cases[] = {
        {"Agreeing", [](const std::string &) {}, true},
        {"IndexOneBytePast", resize("shapedbl.idx", 1), false},
        {"IndexOneRecordShort", resize("shapedbl.idx", -16), false},
        {"DataCutInAPoint", resize("shapedat.dat", -4), false},
        {"DataOnePointShort", resize("shapedat.dat", -8), false},
        {"InfoCountsAnotherIndex", info("NumRec=4", "NumRec=5"), false},
        {"InfoCountsOtherPoints", info("NumShape=12", "NumShape=13"), false},
        {"RecordPastTheData", index_field(16 * 2 + 8, static_cast<int32_t>(data_size)), false},
        {"RecordCountPastTheData", index_field(16 * 3 + 12, 100), false},
        {"RecordCountNegative", index_field(16 * 1 + 12, -1), false},
        {"RecordCountLost", index_field(16 * 2 + 12, 0), false},  // the counts no longer add up
        {"RecordOffsetInsideAPoint", index_field(16 * 0 + 8, 4), false},
    };
    LibObject *o = KVR50_ADMN_CreateLibObject();
    for (const auto &c : cases) {
        const std::string dir = Folder(std::string("shapes_") + c.name);
        fs::copy(shaped, dir);
        c.damage(dir);
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, dir.c_str()), 1);
        // In both modes the load succeeds; shape files that disagree are only logged and left
        // closed.
        for (const uint32_t mode : {0x1000u, 0x1800u}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            const size_t before = LogText().size();
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText().substr(before);
            const bool open = o->lpShape != nullptr && o->lpShape->index != nullptr;
            EXPECT_EQ(open, c.opens);
            const std::string lines = LogText().substr(before);
            EXPECT_EQ(lines.find("[Data Error in DDIJ_LoadRoadNetworks] The shape files in " + dir +
                                 " disagree: the network is loaded without link shapes !") != std::string::npos,
                      !c.opens)
                << lines;
            ShapePoint points[8];
            // Three points when the shapes are open, -1 when they are closed.
            EXPECT_EQ(SHAPE_GetLinkShape(draw[1].code, 8, points, o->lpShape), c.opens ? 3 : -1);
            // Node lookups work with or without shapes.
            EXPECT_GE(DDIJ_GetInternalNodeCode(o, Records<NodeIndex>(dir + "/node.idx")[0].code, nullptr), 0);
            DDIJ_UnloadRoadNetworks(o);
        }
    }
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

}  // namespace
}  // namespace kvr::test
