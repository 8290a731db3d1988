/*
 * Runs the cleaning steps on small hand-written work files and checks the records and the log they
 * leave. The tests cover duplicates alongside killed records and a Cancel answer, the killing of
 * unused points and of sections with a missing end, and dummy links on a first and a repeated run
 * at both code lengths. A last test checks the sorted-index searches at sizes around 512 and 1024.
 * Each test writes files through the BuilderTest fixture and passes its settings path ini_ to the
 * steps.
 */
#include "builder/path_two_checks.h"

#include <gtest/gtest.h>

#include "testing/builder_test.h"
#include "builder/code_index.h"
#include "builder/compile.h"
#include "formats/network_files.h"
#include "platform/ui.h"

namespace kvr::test {
namespace {

// Fixture adding a twin-pair network and a helper that runs the index and dummy steps in turn.
class ChecksTest : public BuilderTest {
protected:
    // P (1) and Q (2) twins across a border, R (3) with two sections to P.
    void WriteTwins() {
        WriteRecords(kNodeStoreFile, std::vector<NodeStore>{
                                         Point(C(101), 130100000, 35100000, {C(11)}, C(201)),
                                         Point(C(301), 130200000, 35200000, {C(11), C(12)}),
                                         Point(C(201), 130100000, 35100000, {C(21)}, C(101)),
                                         Point(C(202), 130300000, 35300000, {C(21), C(12)}),
                                     });
        WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(101), C(301), 100, 500, 500),
                                                            Section(C(12), C(301), C(202), 100, 500, 500),
                                                            Section(C(21), C(201), C(202), 100, 500, 500)});
    }
    // Builds the node index and then makes dummies from it; index stays alive across the call
    // because MakeDummyLinks reads it through a pointer.
    int MakeDummies() {
        int64_t count = 0;
        PageArray<double> index = MakeDrotenNodeIndex(&count, ini_.c_str());
        EXPECT_TRUE(index);
        return MakeDummyLinks(count, index.get(), ini_.c_str());
    }
};

// Three live points share code 5 and form two neighbour pairs, giving two logged reports. The
// zero-code points and the two zero-code sections are left out and report nothing.
TEST_F(ChecksTest, DuplicatesFailOncePerPairAndKilledRecordsAreNotDuplicates) {
    SetSilent(true);
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(5), 1, 1, {}), Point(0.0, 1, 1, {}),
                                                        Point(C(5), 2, 2, {}), Point(0.0, 3, 3, {}),
                                                        Point(C(5), 4, 4, {}), Point(C(6), 4, 4, {})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(0.0, C(5), C(6), 1, 1, 1), Section(0.0, C(5), C(6), 1, 1, 1),
                                                        Section(C(7), C(5), C(6), 1, 1, 1)});
    EXPECT_EQ(CheckNodeLinkDuplication(ini_.c_str()), 0);
    EXPECT_EQ(LogCount("[道路点 00000000000005 が重複しています。重複を取り除いてください。][道路点データの重複エラー]"), 2u);
    EXPECT_EQ(LogCount("道路区間"), 0u);

    // Two killed road points and two killed sections: a second run passes.
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(5), 1, 1, {}), Point(0.0, 1, 1, {}), Point(0.0, 3, 3, {})});
    // The link file is still the one above, whose only live section is 7, so both checks pass.
    EXPECT_EQ(CheckNodeLinkDuplication(ini_.c_str()), 1);

    // Switching the code length to 18 widens the printed code to 18 digits.
    WriteLinkDef(18);
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(5), 1, 1, {}), Point(C(6), 1, 1, {})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(7), C(5), C(6), 1, 1, 1), Section(C(7), C(5), C(6), 1, 1, 1)});
    EXPECT_EQ(CheckNodeLinkDuplication(ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[道路区間 000000000000000007 が重複しています。重複を取り除いてください。][道路区間データの重複エラー]"));

    // An empty or missing work file fails without a report; a bad code length with one.
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{});
    // Zero node records end the step before any report.
    EXPECT_EQ(CheckNodeLinkDuplication(ini_.c_str()), 0);
    WriteLinkDef(16);
    // 16 is not a valid length, so the report comes before any file is read.
    EXPECT_EQ(CheckNodeLinkDuplication(ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[The CodeLength = 16 is invalid !][Memory Error in BRN_CheckNodeLinkDuplication]"));
}

// There are two duplicate pairs, and Cancel is answered at the first box. No second box appears,
// both pairs are logged, and the step still returns 0.
TEST_F(ChecksTest, CancelAtADuplicateBoxStillFailsTheStep) {
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(5), 1, 1, {}), Point(C(5), 2, 2, {}), Point(C(6), 2, 2, {}),
                                                        Point(C(6), 2, 2, {})});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(7), C(5), C(6), 1, 1, 1)});
    // Scripts the answer for the first box only.
    plat::uitest::AnswerMessageBoxes({plat::IDCANCEL});
    EXPECT_EQ(CheckNodeLinkDuplication(ini_.c_str()), 0);
    auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);  // Cancel ends the boxes
    EXPECT_EQ(boxes[0].style, 0x2011u);
    EXPECT_EQ(boxes[0].caption, "道路点データの重複エラー");
    EXPECT_EQ(LogCount("が重複しています"), 2u);  // every pair is still logged
}

// Point 3 sits at (0,0) and point 4 is named by no section, so two of the four points are killed.
// Section 12 then loses end 3, and section 13 never had end 9.
TEST_F(ChecksTest, KillsUnusedPointsAndSectionsWithAMissingEnd) {
    SetSilent(true);
    NodeStore at_zero = Point(C(3), 0, 0, {C(12)});
    // A non-default pointType shows that killing keeps every field except the code and the twin.
    at_zero.pointType = 9;
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{Point(C(1), 10, 10, {C(11)}), Point(C(2), 20, 20, {C(11), C(12)}),
                                                        at_zero, Point(C(4), 40, 40, {}, C(1))});
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(1), C(2), 5, 1, 1), Section(C(12), C(2), C(3), 5, 1, 1),
                                                        Section(C(13), C(2), C(9), 5, 1, 1)});
    ASSERT_EQ(CheckNodeStoreFromLinkStore(ini_.c_str()), 1);
    auto nodes = ReadRecords<NodeStore>(kNodeStoreFile);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(V(nodes[0].nodeCode), 1);
    EXPECT_EQ(nodes[2].nodeCode, 0.0);  // at (0,0): code and twin gone, the rest kept
    EXPECT_EQ(nodes[2].pointType, 9);
    EXPECT_EQ(V(nodes[2].linkCode[0]), 12);
    EXPECT_EQ(nodes[3].nodeCode, 0.0);  // named by no section
    EXPECT_EQ(nodes[3].twinCode, 0.0);
    EXPECT_TRUE(LogHas("NodeStore=4, Killed Node=2, BRN_CheckNodeStoreFromLinkStore returns=OK"));

    int64_t count = 0;
    PageArray<double> index = MakeDrotenNodeIndex(&count, ini_.c_str());
    // Only points 1 and 2 remain in the index after the kills.
    ASSERT_EQ(count, 2);
    ASSERT_EQ(CheckLinkStore(count, index.get(), ini_.c_str()), 1);
    auto links = ReadRecords<LinkStore>(kLinkStoreFile);
    EXPECT_EQ(V(links[0].linkCode), 11);
    EXPECT_EQ(links[1].linkCode, 0.0);  // its end was killed
    EXPECT_EQ(links[2].linkCode, 0.0);  // its end never existed
    EXPECT_EQ(V(links[2].nodeCodeB), 9);
    EXPECT_TRUE(LogHas("LinkStore=3 Killed Links=2, BRN_CheckLinkStore returns=OK"));
}

// Runs twice at each code length. The first run appends one dummy and enters it into slot 1 of
// both twins; the second run finds that dummy and changes nothing.
TEST_F(ChecksTest, OneDummyLinkPerTwinPairAlsoOnASecondRun) {
    for (int32_t code_length : {kCodeLength14, kCodeLength18}) {
        WriteLinkDef(code_length);
        WriteTwins();
        ASSERT_EQ(MakeDummies(), 1);
        auto links = ReadRecords<LinkStore>(kLinkStoreFile);
        ASSERT_EQ(links.size(), 4u);
        const LinkStore &dummy = links[3];
        if (code_length == kCodeLength18)
            EXPECT_EQ(CodeBits(dummy.linkCode), 990000000000000001LL);
        else
            EXPECT_EQ(dummy.linkCode, 99000000000001.0);
        EXPECT_EQ(V(dummy.nodeCodeA), 101);  // the twin that comes first in the file
        EXPECT_EQ(V(dummy.nodeCodeB), 201);
        EXPECT_EQ(dummy.cityCode, 99000);
        EXPECT_EQ(dummy.roadClass, 99);
        EXPECT_EQ(dummy.widthClass, 99);
        // Speeds, length and flag stay zero, as in the value-initialised record.
        EXPECT_EQ(dummy.speedAB + dummy.speedBA + dummy.length + dummy.roadFlagCode, 0);
        auto nodes = ReadRecords<NodeStore>(kNodeStoreFile);
        EXPECT_TRUE(CodeEqual(nodes[0].linkCode[1], dummy.linkCode, code_length));
        EXPECT_TRUE(CodeEqual(nodes[2].linkCode[1], dummy.linkCode, code_length));

        // Again on the same files: no second dummy, no second entry.
        ASSERT_EQ(MakeDummies(), 1);
        // Still four sections, because the earlier dummy was listed and its pair was found.
        EXPECT_EQ(ReadRecords<LinkStore>(kLinkStoreFile).size(), 4u);
        auto again = ReadRecords<NodeStore>(kNodeStoreFile);
        // Slot 2 stays empty because EnterLinkCode found the code already held.
        EXPECT_EQ(again[0].linkCode[2], 0.0);
        EXPECT_EQ(again[2].linkCode[2], 0.0);
    }
}

// Point 101 has all eight slots taken, 102's twin does not exist, and 103's twin has a zero code.
// Only the 101 and 201 pair gets a dummy, and only 201 has room to take it.
TEST_F(ChecksTest, NoDummyForAKilledOrMissingTwinNorIntoFullSlots) {
    std::vector<double> full = {C(11), C(31), C(32), C(33), C(34), C(35), C(36), C(37)};
    WriteRecords(kNodeStoreFile, std::vector<NodeStore>{
                                     Point(C(101), 1, 1, full, C(201)),       // twin listed, all slots taken
                                     Point(C(201), 1, 1, {C(21)}, C(101)),    // gets the dummy
                                     Point(C(102), 2, 2, {C(11)}, C(999)),    // twin missing
                                     Point(0.0, 3, 3, {C(21)}, 0.0),          // killed
                                     Point(C(103), 4, 4, {C(21)}, C(104)),    // twin killed below
                                     Point(0.0, 4, 4, {}, C(103)),
                                 });
    WriteRecords(kLinkStoreFile, std::vector<LinkStore>{Section(C(11), C(101), C(102), 1, 1, 1),
                                                        Section(C(21), C(201), C(103), 1, 1, 1)});
    ASSERT_EQ(MakeDummies(), 1);
    auto links = ReadRecords<LinkStore>(kLinkStoreFile);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(V(links[2].nodeCodeA), 101);
    auto nodes = ReadRecords<NodeStore>(kNodeStoreFile);
    // The last slot still holds 37, so a full point is not overwritten.
    EXPECT_EQ(V(nodes[0].linkCode[7]), 37);
    EXPECT_EQ(nodes[1].linkCode[1], links[2].linkCode);
    EXPECT_EQ(nodes[2].linkCode[1], 0.0);
    EXPECT_EQ(nodes[4].linkCode[1], 0.0);
}

// Codes are written in descending order and spaced by 3, so sorting must reverse them and value ±
// 1 is never present. SearchCommonIndex must return each entry's original position i.
TEST_F(ChecksTest, CodeIndexSearchFindsEveryCodeAtEverySize) {
    for (int64_t count : {1, 2, 511, 512, 513, 1025, 5000}) {
        std::vector<double> codes;
        std::vector<CommonIndex> index;
        for (int64_t i = 0; i < count; ++i) {
            codes.push_back(C(1000 + 3 * (count - i)));
            index.push_back({codes.back(), static_cast<int32_t>(i), 0});
        }
        ASSERT_EQ(SortIndex(count, codes.data(), code_length_), 1);
        ASSERT_EQ(SortCommonIndex(count, index.data(), code_length_), 1);
        for (int64_t i = 0; i < count; ++i) {
            int64_t value = 1000 + 3 * (count - i);
            ASSERT_EQ(IsCodeInIndex(C(value), count, codes.data(), code_length_), 1) << count;
            ASSERT_EQ(SearchCommonIndex(C(value), count, index.data(), code_length_), i) << count;
            ASSERT_EQ(IsCodeInIndex(C(value + 1), count, codes.data(), code_length_), 0) << count;
            ASSERT_EQ(SearchCommonIndex(C(value - 1), count, index.data(), code_length_), -1) << count;
        }
    }
}

}  // namespace
}  // namespace kvr::test
