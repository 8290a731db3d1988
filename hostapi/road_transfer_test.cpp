// The road-data transfer: host records against the work-file bytes at the
// offsets of the file layouts, text fields that fill all four bytes, refusals,
// appending and truncating, the files held against a second start, the node
// file open alone after a failed start, and no work folder.
#include "hostapi/road_transfer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "testing/temp_folders.h"

namespace kvr::host {
namespace {

// Bytes of a record written value by value at the offsets of the layout.
class Bytes {
public:
    // Zero-filled, so any offset that is never Put, such as padding, is expected to be zero, as
    // MakeNodeStr and MakeLinkStr zero their records.
    explicit Bytes(size_t size) : bytes_(size, '\0') {}
    template <class T>
    Bytes &Put(size_t offset, T value) {
        // Writes sizeof value bytes; the explicit template arguments at the call sites, such as
        // Put<int16_t>, fix the width of literals.
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }
    const std::string &str() const { return bytes_; }

private:
    std::string bytes_;
};

template <class T>
std::string AsBytes(const T &record) {
    // The raw bytes of the record, padding included, so a comparison also checks that the padding
    // is zero.
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

// Copies the text and its NUL, up to four bytes: "13" copies three bytes, "0013" fills all four
// with no NUL, and "" copies only the NUL.
void Text4(char (&field)[4], const char *text) { std::memcpy(field, text, std::min<size_t>(4, std::strlen(text) + 1)); }

DrotenRecord Droten(const char *pref, int32_t id, const char *twin_pref = "", int32_t twin_id = 0) {
    // Zeroed so that the link slots a case does not set hold 0, and the fields that follow the
    // text are known.
    DrotenRecord r;
    std::memset(&r, 0, sizeof r);
    Text4(r.szPref, pref);
    r.nId = id;
    Text4(r.szTwinPref, twin_pref);
    r.nTwinId = twin_id;
    // Both coordinates are exact binary fractions, so their bytes must match exactly.
    r.dX = 139.75;
    r.dY = 35.625;
    return r;
}

DkukanRecord Dkukan(int32_t id, const char *pref, const char *city, int32_t a, int32_t b) {
    DkukanRecord r;
    std::memset(&r, 0, sizeof r);
    r.nId = id;
    Text4(r.szPref, pref);
    Text4(r.szCity, city);
    Text4(r.szRoadClass, "3");
    Text4(r.szWidth, "2");
    r.unLength = 1234;
    r.unReserved1 = 0xBEEF;  // the two bytes after each 16-bit value are not read
    r.unSpeedAB = 400;
    r.unReserved2 = 0xBEEF;
    // 65535 is the largest 16-bit value, so the expected bytes show that the speed is copied
    // unsigned.
    r.unSpeedBA = 65535;
    r.unReserved3 = 0xBEEF;
    r.nNodeA = a;
    r.nNodeB = b;
    return r;
}

// The factor TransferCode uses, 10000.0 three times.
constexpr double kE12 = 1e12;

TEST(TransferRecords, RoadPointBytes) {
    struct Case {
        const char *name;
        DrotenRecord in;
        double code, twin_code;
        int16_t pref, twin_pref;
    };
    DrotenRecord slots = Droten("13", 5, "14", 0);
    // Slot 0 and slot -3 must come out as 0.0 in place, and 2147483647 as 13e12 + 2147483647.
    const int32_t ids[8] = {7, 0, -3, 9, 0, 0, 0, 2147483647};
    std::memcpy(slots.nLinkId, ids, sizeof ids);
    DrotenRecord full_text = Droten("0013", 0, "-7", 8);  // no NUL after "0013"
    full_text.nId = 0x39393939;                          // "9999" if the text ran on
    // "four-byte text" reads "-7" as twin prefecture -7, stored as it is with twin code 0.0;
    // "blanks and sign" reads " +47" as 47 and stops at the "x" of " 46x", giving 46.
    const Case cases[] = {
        {"no twin", Droten("13", 5), 13 * kE12 + 5, 0.0, 13, 0},
        {"twin prefecture 0", Droten("13", 5, "0", 7), 13 * kE12 + 5, 0.0, 13, 0},
        {"twin id 0, empty slots in place", slots, 13 * kE12 + 5, 14 * kE12, 13, 14},
        {"four-byte text", full_text, 13 * kE12 + 0x39393939, 0.0, 13, -7},
        {"blanks and sign", Droten(" +47", 1, " 46x", 2), 47 * kE12 + 1, 46 * kE12 + 2, 47, 46},
    };
    for (const Case &c : cases) {
        NodeStrRecord out;
        ASSERT_TRUE(MakeNodeStr(c.in, &out)) << c.name;
        // The 104-byte node layout: codes at 0 and 8, prefectures at 16 and 18, zero bytes 20 to
        // 23, coordinates at 24 and 32, and eight link codes from 40.
        Bytes want(104);
        want.Put(0, c.code).Put(8, c.twin_code).Put<int16_t>(16, c.pref).Put<int16_t>(18, c.twin_pref);
        want.Put(24, c.in.dX).Put(32, c.in.dY);
        for (int i = 0; i < 8; ++i)
            if (c.in.nLinkId[i] > 0) want.Put(40 + 8 * i, c.pref * kE12 + c.in.nLinkId[i]);
        EXPECT_EQ(AsBytes(out), want.str()) << c.name;
    }
}

TEST(TransferRecords, RoadSectionBytes) {
    // Prefecture, city and width fill their four bytes: read on, "0013" would
    // run into the city's "1234".
    DkukanRecord full_text = Dkukan(21, "0013", "1234", 1, 2);
    std::memcpy(full_text.szWidth, "5555", 4);
    const struct {
        const char *name;
        DkukanRecord in;
        int32_t city;
        int16_t width;
    } cases[] = {
        {"city 101", Dkukan(21, "13", "101", 1, 2), 13101, 2},
        {"four-byte texts", full_text, 13000 + 1234, 5555},
    };
    for (const auto &c : cases) {
        LinkStrRecord out;
        ASSERT_TRUE(MakeLinkStr(c.in, &out)) << c.name;
        // The 40-byte link layout: three codes, the city code at 24, then 16-bit prefecture,
        // speeds, length, road class and width.
        Bytes want(40);
        want.Put(0, 13 * kE12 + 21).Put(8, 13 * kE12 + 1).Put(16, 13 * kE12 + 2).Put<int32_t>(24, c.city);
        want.Put<int16_t>(28, 13).Put<uint16_t>(30, 400).Put<uint16_t>(32, 65535).Put<uint16_t>(34, 1234);
        want.Put<int16_t>(36, 3).Put<int16_t>(38, c.width);
        EXPECT_EQ(AsBytes(out), want.str()) << c.name;
    }
}

TEST(TransferRecords, Refusals) {
    NodeStrRecord node;
    // "0", "", "-13" and "x13" each give a prefecture below 1 ("x13" has no leading digits, so it
    // is 0), and ids 0 and -1 are below 1.
    for (const DrotenRecord &r : {Droten("0", 5), Droten("", 5), Droten("-13", 5), Droten("13", 0), Droten("13", -1),
                                  Droten("x13", 5)})
        EXPECT_FALSE(MakeNodeStr(r, &node)) << r.szPref << " " << r.nId;
    LinkStrRecord link;
    // Refused by the link id, node A, node B, the prefecture, a zero city and an empty city in
    // turn.
    for (const DkukanRecord &r : {Dkukan(0, "13", "101", 1, 2), Dkukan(21, "13", "101", 0, 2),
                                  Dkukan(21, "13", "101", 1, 0), Dkukan(21, "0", "101", 1, 2),
                                  Dkukan(21, "13", "0", 1, 2), Dkukan(21, "13", "", 1, 2)})
        EXPECT_FALSE(MakeLinkStr(r, &link)) << r.nId << " " << r.szCity;
}

class Transfer : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // folder_ is what the work-folder callback returns; a test that clears it makes the next
        // open see no folder.
        folder_ = root_;
    }
    void TearDown() override {
        // Ending here releases both handles even when a test fails midway, so the next test can
        // open the files.
        EndTransfer();
        TempFolderTest::TearDown();
    }
    int32_t Start(int32_t append) {
        // The lambda reads folder_ at each open, so a change made to folder_ after construction
        // still takes effect.
        return StartTransfer([this] { return folder_; }, append);
    }
    int64_t Size(const char *name) const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(Path(name), ec);
        // -1 when the file does not exist.
        return ec ? -1 : static_cast<int64_t>(size);
    }
    // n road points and n road sections.
    void Send(int n) {
        for (int i = 1; i <= n; ++i) {
            DrotenRecord p = Droten("13", i);
            DkukanRecord s = Dkukan(i, "13", "101", i, i + 1);
            // Road point i and road section i use ids that are all above 0, so every record is
            // accepted and both files grow by one record per call.
            EXPECT_EQ(SetDrotenRecord(&p), 1);
            EXPECT_EQ(SetDkukanRecord(&s), 1);
        }
    }
    std::string folder_;
    plat::uitest::ScopedUi ui_;
};

TEST_F(Transfer, AppendAndTruncate) {
    ASSERT_EQ(Start(0), 1);
    Send(3);
    DrotenRecord refused = Droten("13", 0);
    // A refused record adds no bytes: the size check below still counts three records.
    EXPECT_EQ(SetDrotenRecord(&refused), 0);
    EXPECT_EQ(EndTransfer(), 1);
    EXPECT_EQ(Size("NODESTR.WRK"), 3 * 104);
    EXPECT_EQ(Size("LINKSTR.WRK"), 3 * 40);
    const std::string first = weq::test::ReadAll(Path("NODESTR.WRK"));

    ASSERT_EQ(Start(1), 1);
    Send(2);
    EXPECT_EQ(EndTransfer(), 1);
    EXPECT_EQ(Size("NODESTR.WRK"), 5 * 104);
    EXPECT_EQ(Size("LINKSTR.WRK"), 5 * 40);
    // Appending keeps the first three records at the front of the file.
    EXPECT_EQ(weq::test::ReadAll(Path("NODESTR.WRK")).substr(0, first.size()), first) << "appended after";

    ASSERT_EQ(Start(0), 1);
    // Truncating empties both files as soon as they are opened, before any record is sent.
    EXPECT_EQ(Size("NODESTR.WRK"), 0);
    EXPECT_EQ(Size("LINKSTR.WRK"), 0);
    Send(1);
    EXPECT_EQ(EndTransfer(), 1);
    // The same inputs give the same bytes, so one record equals the first record of the first run.
    EXPECT_EQ(weq::test::ReadAll(Path("NODESTR.WRK")), first.substr(0, 104));
    // No box was shown in any of the three transfers.
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
}

TEST_F(Transfer, SecondStartFailsWhileTheFirstGoesOn) {
    ASSERT_EQ(Start(0), 1);
    Send(1);
    for (int32_t append : {0, 1}) {
        // While the first transfer holds the files, the node open fails in both modes, with one
        // box and one beep each, and the first transfer's files are left as they were.
        EXPECT_EQ(Start(append), 0);
        const auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Can't open NODESTR.WRK(" + Path("NODESTR.WRK") + ") !");
        EXPECT_EQ(boxes[0].caption, "File Error");
        EXPECT_EQ(boxes[0].style & plat::MB_ICONMASK, plat::MB_ICONSTOP);
        EXPECT_EQ(plat::uitest::Beeps().size(), 1u);
        plat::uitest::Reset();
    }
    Send(1);
    EXPECT_EQ(EndTransfer(), 1);
    EXPECT_EQ(Size("NODESTR.WRK"), 2 * 104) << "the refused start truncated nothing";
    EXPECT_EQ(Size("LINKSTR.WRK"), 2 * 40);
    // Both handles were reset by the first EndTransfer.
    EXPECT_EQ(EndTransfer(), 0) << "ended twice";
}

TEST_F(Transfer, ClosedOrAbsent) {
    DrotenRecord p = Droten("13", 1);
    DkukanRecord s = Dkukan(1, "13", "101", 1, 2);
    EXPECT_EQ(SetDrotenRecord(&p), 0);
    EXPECT_EQ(SetDkukanRecord(&s), 0);
    EXPECT_EQ(EndTransfer(), 0);
    ASSERT_EQ(Start(0), 1);
    EXPECT_EQ(SetDrotenRecord(nullptr), 0);
    EXPECT_EQ(SetDkukanRecord(nullptr), 0);
    EXPECT_EQ(EndTransfer(), 1);
}

TEST_F(Transfer, NodeFileOpenAloneAfterTheLinkFileFailed) {
    // A directory under the link file's name makes the link open fail after the node open has
    // succeeded.
    std::filesystem::create_directory(Path("LINKSTR.WRK"));  // cannot be opened as a file
    EXPECT_EQ(Start(0), 0);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't open LINKSTR.WRK(" + Path("LINKSTR.WRK") + ") !");
    DrotenRecord p = Droten("13", 1);
    DkukanRecord s = Dkukan(1, "13", "101", 1, 2);
    EXPECT_EQ(SetDrotenRecord(&p), 1);
    EXPECT_EQ(SetDkukanRecord(&s), 0);
    // 0 because only the node file was open, but that file is closed anyway, which lets the next
    // start open it.
    EXPECT_EQ(EndTransfer(), 0);
    EXPECT_EQ(Size("NODESTR.WRK"), 104);
    std::filesystem::remove(Path("LINKSTR.WRK"));
    EXPECT_EQ(Start(1), 1) << "the node file was closed";
    EXPECT_EQ(EndTransfer(), 1);
}

TEST_F(Transfer, NoWorkFolderWritesNothing) {
    const std::string cwd = std::filesystem::current_path().string();
    // The working folder is set to the temp root, so a file opened with no folder would land where
    // Size looks for it; -1 below shows that none was created.
    std::filesystem::current_path(root_);
    folder_.clear();
    EXPECT_EQ(Start(0), 0);
    std::filesystem::current_path(cwd);
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    // The path in the text is the bare name, because no folder was joined to it.
    EXPECT_EQ(boxes[0].text, "Can't open NODESTR.WRK(NODESTR.WRK) !");
    EXPECT_EQ(Size("NODESTR.WRK"), -1);
    DrotenRecord p = Droten("13", 1);
    EXPECT_EQ(SetDrotenRecord(&p), 0);
    EXPECT_EQ(EndTransfer(), 0);
}

TEST_F(Transfer, FailedWriteIsReported) {
    ASSERT_EQ(Start(0), 1);
    DrotenRecord p = Droten("13", 1);
    // The injected fault makes the next write report failure; the size check below shows that the
    // failed write added no bytes.
    plat::InjectWriteFaults(0, 1);
    EXPECT_EQ(SetDrotenRecord(&p), 0);
    plat::ClearWriteFaults();
    EXPECT_EQ(SetDrotenRecord(&p), 1);
    EXPECT_EQ(EndTransfer(), 1);
    EXPECT_EQ(Size("NODESTR.WRK"), 104);
}

}  // namespace
}  // namespace kvr::host
