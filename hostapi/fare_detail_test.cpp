// Rows of the fare detail file: names that fill their 32-byte fields end there
// instead of running into the next field; which segments write no row; the box
// shown when the file cannot be opened.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostapi/fare_walks.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "testing/temp_folders.h"

namespace kvr::host {
namespace {

// A baseline segment with every name and fare set. FareEtc and unICType are set too, but the
// expected row shows neither.
FareRecord Segment() {
    FareRecord r{};
    r.unICType = 7;
    std::strcpy(r.szEntryRoadName, "Road");
    std::strcpy(r.szEntryICName, "In");
    std::strcpy(r.szExitRoadName, "Road");
    std::strcpy(r.szExitICName, "Out");
    r.FareSS = 800;
    r.FareS = 1000;
    r.FareM = 1200;
    r.FareL = 1650;
    r.FareLL = 2750;
    r.FareEtc = 99;
    r.dDistance = 12.25;
    return r;
}

TEST(FareDetailRows, NamesAreBoundedByTheirFields) {
    // The row has four quoted names, the five fares FareSS to FareLL, and the distance to one
    // decimal. The distance 12.25 prints as 12.2.
    EXPECT_EQ(FareDetailRow(Segment()), "\"Road\",\"In\",\"Road\",\"Out\",800,1000,1200,1650,2750,12.2\r\n");
    // Every name fills its field: no NUL until the fares.
    FareRecord full = Segment();
    std::memset(full.szEntryRoadName, 'A', 32);
    std::memset(full.szEntryICName, 'B', 32);
    std::memset(full.szExitRoadName, 'C', 32);
    std::memset(full.szExitICName, 'D', 32);
    // The reserved bytes are filled as well, so nothing after the name fields can end a name by
    // chance.
    std::memset(full.ucReserved, 'E', sizeof full.ucReserved);
    const std::string q = "\"";
    EXPECT_EQ(FareDetailRow(full), q + std::string(32, 'A') + "\",\"" + std::string(32, 'B') + "\",\"" +
                                       std::string(32, 'C') + "\",\"" + std::string(32, 'D') +
                                       "\",800,1000,1200,1650,2750,12.2\r\n");
    // Totals carry no names; a huge distance still gives the whole row.
    FareRecord total{};
    // A 1e300 distance prints as more than 300 digits. The checks below want the row whole: it
    // starts with the blank names, zero fares and a leading 1, and ends in ".0" and CRLF.
    total.dDistance = 1e300;
    const std::string row = FareDetailRow(total);
    // rfind(..., 0) == 0 tests that the row starts with this text.
    EXPECT_EQ(row.rfind("\"\",\"\",\"\",\"\",0,0,0,0,0,1", 0), 0u);
    EXPECT_EQ(row.substr(row.size() - 4), ".0\r\n");
    EXPECT_GT(row.size(), 300u);
}

// A segment is skipped only when every name is blank and the IC kind and all five named fares are
// zero. FareEtc and the distance do not count.
TEST(FareDetailRows, SegmentsThatNameAndChargeNothingWriteNoRow) {
    struct Case {
        const char *what;
        void (*change)(FareRecord &);
        bool skipped;
    } cases[] = {
        {"all empty", [](FareRecord &) {}, true},
        {"blank names, ASCII and full-width",
         [](FareRecord &r) {
             std::strcpy(r.szEntryRoadName, "  ");
             std::strcpy(r.szExitICName, "\x81\x40 \x81\x40");
         },
         true},
        {"a fare", [](FareRecord &r) { r.FareLL = 10; }, false},
        {"the sixth fare does not count", [](FareRecord &r) { r.FareEtc = 10; }, true},
        {"a distance does not count", [](FareRecord &r) { r.dDistance = 3.0; }, true},
        {"an IC kind", [](FareRecord &r) { r.unICType = 3; }, false},
        {"a name", [](FareRecord &r) { std::strcpy(r.szExitRoadName, " x"); }, false},
        {"a full name field of blanks", [](FareRecord &r) { std::memset(r.szEntryICName, ' ', 32); }, true},
    };
    for (const Case &c : cases) {
        // Each case starts from a zeroed record, so only its own change decides the result.
        FareRecord r{};
        c.change(r);
        EXPECT_EQ(NamesAndChargesNothing(r), c.skipped) << c.what;
    }
}

// Temporary folders, plus a ScopedUi whose message boxes are recorded in MessageBoxJournal rather
// than shown.
class FareDetailFile : public weq::test::TempFoldersTest {
protected:
    plat::uitest::ScopedUi ui_;
};

TEST_F(FareDetailFile, FileThatCannotBeOpenedShowsTheBox) {
    // The folder does not exist, so the file cannot be created.
    const std::string path = Path("missing folder/detail.csv");
    EXPECT_EQ(CalcTollRoadFareDetail(13, 1, path.c_str()), 0);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].text, "Can't open the output file (" + path + ") !");
    EXPECT_EQ(boxes[0].caption, "File Error in KVR_DIS_CalcTollRoadFareDetail");
    EXPECT_EQ(boxes[0].style, plat::MB_ICONHAND | plat::MB_TASKMODAL);
    // An invalid pair touches no file and shows nothing.
    EXPECT_EQ(CalcTollRoadFareDetail(0, 1, path.c_str()), 0);
    EXPECT_EQ(plat::uitest::MessageBoxJournal().size(), 1u);
}

}  // namespace
}  // namespace kvr::host
