// The via-point order dialog and its point-record file: the file's round trip,
// the buttons, dragging, the boxes, OK and Cancel, and every failure, driven on a
// second thread as a host would run the modal export.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KVRDIS40.h"
#include "hostapi/host_dialogs.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "platform/ui_listview.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;
using kvr::host::QobPointRecord;

// A line as the dialog writes it.
std::string Line(int order, const std::string &name1, const char *arrive = "08:00", const char *depart = "08:30",
                 int no_highway = 0) {
    // Builds one TAB-separated record of 13 fields ending in CRLF, with its numbers derived from
    // the order. For example, Line(1, "P1") gives point id 101, waiting time "1.250000" and road
    // id 7001, which the round-trip test reads back as 1.25 and 7001.
    return std::to_string(order) + "\t13\t" + std::to_string(100 + order) + "\t" + name1 + "\tsub\t" + arrive + "\t" +
           depart + "\t12.5\t" + std::to_string(order) + ".250000\t1.000000\t13\t" + std::to_string(7000 + order) +
           "\t" + std::to_string(no_highway) + "\r\n";
}

// Orders 1 to 5, named P1 to P5; the dialog tests compare the file against this text to show that
// Cancel, Close and failures leave it untouched.
std::string FivePoints() {
    std::string text;
    for (int i = 1; i <= 5; ++i) text += Line(i, "P" + std::to_string(i));
    return text;
}

// Fixture for the reader and writer alone, working on files in a temporary folder, with no dialog
// involved.
class PointRecords : public weq::test::TempFoldersTest {
protected:
    // Reads the file as the dialog does: its count, then the records.
    std::vector<QobPointRecord> Read(const std::string &text, int32_t *ok) {
        weq::test::WriteText(Path("points.txt"), text);
        int32_t count = 0;
        // The count is the number of CR characters, plus one below for a final line with no line
        // end. The comma test's two CRLF-ended lines give a count of 2.
        for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1)) ++count;
        if (!text.empty() && text.back() != '\n') ++count;
        // The vector holds two records more than the count, and the resize below trims it back to
        // the counted records before they are checked.
        std::vector<QobPointRecord> records(static_cast<size_t>(count) + 2);
        *ok = kvr::host::QOB_SUB_ReadPointRecords(Path("points.txt").c_str(), records.data(), count);
        records.resize(static_cast<size_t>(count));
        return records;
    }
    // The writer must report 1; the file it wrote is returned whole so that tests can compare it
    // byte for byte.
    std::string Write(const std::vector<QobPointRecord> &records) {
        EXPECT_EQ(kvr::host::QOB_SUB_WritePointRecords(Path("out.txt").c_str(), records.data(),
                                                       static_cast<int32_t>(records.size())),
                  1);
        return weq::test::ReadAll(Path("out.txt"));
    }
};

TEST_F(PointRecords, RoundTripKeepsTheExactFormat) {
    int32_t ok = 0;
    // A multibyte name and a name holding commas and semicolons both have to survive the read and
    // the write unchanged.
    const std::string text = Line(1, "東京駅") + Line(2, "a,b;c", "09:00", "09:00", 1);
    auto records = Read(text, &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0].szName1, "東京駅");
    EXPECT_STREQ(records[1].szName1, "a,b;c");  // a TAB line splits at TABs only
    EXPECT_EQ(records[1].nNoHighway, 1);
    EXPECT_EQ(records[0].dWaitTime, 1.25);
    EXPECT_EQ(records[0].nRoadId, 7001);
    // Writing the records back must give the same bytes, including the number formats such as
    // "1.250000" and "12.5".
    EXPECT_EQ(Write(records), text);
}

TEST_F(PointRecords, CommaShortAndLongLines) {
    int32_t ok = 0;
    // Commas and semicolons separate a line without TABs; missing fields are empty or 0.
    auto records = Read("3,13;103,P3,sub,08:00,08:30,12.5,3.25,1,13,7003,0\r\n7.9,27\r\n", &ok);
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_STREQ(records[0].szName1, "P3");
    EXPECT_EQ(records[0].nPointId, 103);
    EXPECT_EQ(records[0].dWaitTime, 3.25);
    EXPECT_EQ(records[1].nOrder, 7);  // truncated
    EXPECT_STREQ(records[1].szPrefCode, "27");
    EXPECT_STREQ(records[1].szName1, "");
    // The comma line comes back in TAB form equal to Line(3, "P3"), with 3.25 and 1 written as
    // "3.250000" and "1.000000". The short line keeps only order 7 and code 27; its other texts
    // stay empty and its numbers are written as 0 or 0.000000.
    EXPECT_EQ(Write(records), Line(3, "P3").substr(0) +
                                  "7\t27\t0\t\t\t\t\t\t0.000000\t0.000000\t0\t0\t0\r\n");

    // Texts are cut to their fields: 9 bytes of the prefecture code, 49 of a name.
    const std::string long_name(60, 'n');
    // A 13-digit prefecture code and a 60-byte name check the cut: 9 and 49 bytes are kept.
    records = Read("1\t1234567890123\t5\t" + long_name + "\r\n", &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_STREQ(records[0].szPrefCode, "123456789");
    EXPECT_EQ(std::string(records[0].szName1), long_name.substr(0, 49));

    // A line longer than the line buffer is a damaged file, not the end of it.
    const std::string over = Line(1, "P1") + "2\t13\t1\t" + std::string(300, 'x') + "\r\n" + Line(3, "P3");
    // 300 x's in one field make the middle line longer than the reader's line buffer, so the whole
    // read reports 0.
    records = Read(over, &ok);
    EXPECT_EQ(ok, 0);
}

// Both names are filled to 49 bytes and the waiting time prints as a number about 200 digits long,
// which makes each line overflow.
TEST_F(PointRecords, AWrittenLineIsCutButKeepsItsLineEnd) {
    QobPointRecord r{};
    r.nOrder = 1;
    std::memset(r.szName1, 'a', 49);
    std::memset(r.szName2, 'b', 49);
    std::strcpy(r.szArriveTime, "08:00");
    r.dWaitTime = 1e200;  // far too wide for a line
    const std::string text = Write({r, r});
    const size_t first = text.find("\r\n");
    ASSERT_NE(first, std::string::npos);
    // Each written line is cut to 257 characters and then still ends in CRLF, so each line is 259
    // bytes and reading the file back finds exactly two records.
    EXPECT_EQ(first, 257u);
    EXPECT_EQ(text.size(), 2 * 259u);
    int32_t ok = 0;
    EXPECT_EQ(Read(text, &ok).size(), 2u);
    EXPECT_EQ(ok, 1);
}

// A missing file fails. A five-record file read with a count of 1 fails, and so does a null buffer
// with a count of 0.
TEST_F(PointRecords, MissingFileAndUncountedRecordsFail) {
    QobPointRecord r[3] = {};
    EXPECT_EQ(kvr::host::QOB_SUB_ReadPointRecords(Path("none.txt").c_str(), r, 1), 0);
    weq::test::WriteText(Path("points.txt"), FivePoints());
    EXPECT_EQ(kvr::host::QOB_SUB_ReadPointRecords(Path("points.txt").c_str(), r, 1), 0);
    EXPECT_EQ(kvr::host::QOB_SUB_ReadPointRecords(Path("points.txt").c_str(), nullptr, 0), 0);
}

// The dialog run by a host thread while the test drives it.
class PointDialog : public weq::test::TempFoldersTest {
protected:
    // A host window and a visible popup owned by it. The popup shows whether the modal dialog
    // disables the owner's windows while it runs.
    void SetUp() override {
        TempFoldersTest::SetUp();
        host_ = plat::CreateWindowEx(0, "Host", "host", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 800, 600,
                                     nullptr, nullptr, nullptr, nullptr);
        tool_ = plat::CreateWindowEx(0, "Tool", "tool", plat::WS_POPUP | plat::WS_VISIBLE, 10, 10, 50, 50, host_,
                                     nullptr, nullptr, nullptr);
        file_ = Path("points.txt");
        // The settings file where the dialog finds ADDWAITTIMEFLAG and the QOB check states, and
        // where it stores those check states.
        ini_ = CompanyLocal() + "/Velmoran/Velmoran.ini";
    }
    void TearDown() override {
        // If a test stopped with the dialog still open, it is cancelled and its thread joined. A
        // std::thread destroyed while still joinable would end the program.
        if (runner_.joinable()) {
            if (dialog_ != nullptr) ui::PressButton(dialog_, plat::IDCANCEL);
            runner_.join();
        }
        TempFoldersTest::TearDown();
    }
    void Ini(const std::string &text) {
        std::filesystem::create_directories(CompanyLocal() + "/Velmoran");
        weq::test::WriteText(ini_, text);
    }
    // Starts the dialog on a thread; false when it ended before showing.
    bool Open(const std::string &text) {
        weq::test::WriteText(file_, text);
        return Open();
    }
    bool Open() {
        finished_ = false;
        result_ = -1;
        // The dialog runs modally on this thread and blocks it until it ends. The result and the
        // finished flag are atomics because the test thread reads them.
        runner_ = std::thread([this] {
            tool_enabled_ = plat::IsWindowEnabled(tool_) != 0;
            result_ = QOBV2_PointRecModDlg(host_, file_.c_str());
            finished_ = true;
        });
        // Polls until the dialog is visible or the call has already returned. A failure that ends
        // the dialog before it shows makes Open return false.
        ui::WaitUntil([this] {
            dialog_ = ui::FindWindow(plat::WC_DIALOG, kvr::host::kPointDialogCaption);
            return (dialog_ != nullptr && plat::IsWindowVisible(dialog_)) || finished_.load();
        });
        return !finished_;
    }
    int32_t Finish() {
        runner_.join();
        // Clearing the handle keeps TearDown from pressing Cancel on a dialog that has already
        // ended.
        dialog_ = nullptr;
        return result_;
    }
    // A button pressed and handled before the call returns.
    void Press(int id) {
        // SendMessage blocks until the dialog's thread has handled the command, so a check made
        // right after this call sees the result.
        plat::SendMessage(dialog_, plat::WM_COMMAND, plat::MAKEWPARAM(static_cast<unsigned>(id), 0),
                          reinterpret_cast<LPARAM>(plat::GetDlgItem(dialog_, id)));
    }
    std::vector<std::string> Orders() {
        std::vector<std::string> out;
        // Only the order column is kept, so a test can see where rows moved.
        for (const auto &row : ui::ListRowsAsDrawn(dialog_, kvr::host::kPointList)) out.push_back(row.cells.at(0));
        return out;
    }
    // The edit boxes are numbered one after another from kPointArrive: 0 is arrival, 1 departure,
    // 2 the 12.5 field, 3 the waiting time and 4 the 1.0 field.
    std::string Box(int i) { return ui::ControlText(dialog_, kvr::host::kPointArrive + i); }

    ui::ScopedUi scoped_;
    HWND host_ = nullptr, tool_ = nullptr, dialog_ = nullptr;
    std::string file_, ini_;
    std::thread runner_;
    std::atomic<int32_t> result_{-1};
    std::atomic<bool> finished_{false}, tool_enabled_{true};
};

TEST_F(PointDialog, OpensWithTheRowsDrawnAndTheFirstSelected) {
    ASSERT_TRUE(Open(FivePoints()));
    EXPECT_FALSE(plat::IsWindowEnabled(tool_));  // the owner's windows wait
    const auto columns = ui::ListColumns(dialog_, kvr::host::kPointList);
    ASSERT_EQ(columns.size(), 6u);
    const char *titles[] = {"順番", "地点名１", "地点名２", "高速", "都道府県コード", "道路点ＩＤ"};
    const int widths[] = {40, 150, 150, 40, 40, 60};
    for (size_t c = 0; c < 6; ++c) {
        EXPECT_EQ(columns[c].text, titles[c]);
        EXPECT_EQ(columns[c].width, widths[c]);
        EXPECT_EQ(columns[c].format, plat::LVCFMT_CENTER);
    }
    const auto rows = ui::ListRowsAsDrawn(dialog_, kvr::host::kPointList);
    ASSERT_EQ(rows.size(), 5u);
    // The order cell has no leading space but the other cells do. The highway cell is empty for 0,
    // and the last column shows 101, the third field of the line.
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"1", " P1", " sub", "", " 13", " 101"}));
    EXPECT_TRUE(rows[0].selected);
    EXPECT_TRUE(rows[0].inverted);
    EXPECT_FALSE(rows[1].inverted);
    // The item data of row 3 is that record's order, 4.
    EXPECT_EQ(ui::ListItemData(dialog_, kvr::host::kPointList, 3), 4);
    EXPECT_EQ(Box(0), "08:00");
    EXPECT_EQ(Box(1), "08:30");
    EXPECT_EQ(Box(2), "12.5");
    EXPECT_EQ(Box(3), "");  // ADDWAITTIMEFLAG is off
    EXPECT_EQ(Box(4), "1.0");
    EXPECT_EQ(plat::ResourceName(ui::WindowIcon(dialog_, plat::ICON_SMALL)), "KVR_ICON");
    // Closing the window acts like Cancel: it returns 0, enables the owner's windows again and
    // leaves the file unchanged.
    ui::PressClose(dialog_);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(plat::IsWindowEnabled(tool_));
    EXPECT_EQ(weq::test::ReadAll(file_), FivePoints());
}

TEST_F(PointDialog, ButtonsMoveDeleteCopyAndSwitch) {
    struct Case {
        const char *what;
        int select, button;
        std::vector<std::string> orders;
        int selected;
    } cases[] = {
        {"up on the first", 0, kvr::host::kPointUp, {"1", "2", "3", "4", "5"}, 0},
        {"down on the last", 4, kvr::host::kPointDown, {"1", "2", "3", "4", "5"}, 4},
        {"up", 2, kvr::host::kPointUp, {"1", "3", "2", "4", "5"}, 1},
        {"down", 2, kvr::host::kPointDown, {"1", "2", "4", "3", "5"}, 3},
        {"delete the last", 4, kvr::host::kPointDelete, {"1", "2", "3", "4"}, 3},
        {"delete inside", 1, kvr::host::kPointDelete, {"1", "3", "4", "5"}, 1},
        {"copy record 3", 2, kvr::host::kPointCopy, {"1", "2", "3", "4", "5", "6"}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new dialog, because Cancel at the end of the case closes the one
        // before.
        ASSERT_TRUE(Open(FivePoints()));
        ASSERT_TRUE(ui::SelectListRow(dialog_, kvr::host::kPointList, c.select));
        Press(c.button);
        EXPECT_EQ(Orders(), c.orders);
        EXPECT_EQ(ui::SelectedListRows(dialog_, kvr::host::kPointList), std::vector<int>{c.selected});
        ui::PressButton(dialog_, plat::IDCANCEL);
        EXPECT_EQ(Finish(), 0);
        EXPECT_EQ(weq::test::ReadAll(file_), FivePoints());  // Cancel writes nothing
    }

    // The copy carries the record with its new number; the highway switch toggles.
    ASSERT_TRUE(Open(FivePoints()));
    ui::SelectListRow(dialog_, kvr::host::kPointList, 2);
    Press(kvr::host::kPointCopy);
    Press(kvr::host::kPointHighway);
    auto rows = ui::ListRowsAsDrawn(dialog_, kvr::host::kPointList);
    ASSERT_EQ(rows.size(), 6u);
    // The copy of P3 keeps its names and point 103 but gets order 6; the first press of the
    // highway switch shows "×".
    EXPECT_EQ(rows[5].cells, (std::vector<std::string>{"6", " P3", " sub", "×", " 13", " 103"}));
    Press(kvr::host::kPointHighway);
    EXPECT_EQ(ui::ListRowsAsDrawn(dialog_, kvr::host::kPointList)[5].cells[3], "");
    // Deleting every row leaves the boxes blank.
    for (int i = 0; i < 6; ++i) Press(kvr::host::kPointDelete);
    EXPECT_EQ(ui::ListItemCount(dialog_, kvr::host::kPointList), 0);
    EXPECT_EQ(Box(0), "");
    EXPECT_EQ(Box(4), "");
    // Pressing Up with no rows must not fail; OK then writes an empty file and returns 1.
    Press(kvr::host::kPointUp);  // nothing to move
    ui::PressButton(dialog_, plat::IDOK);
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(weq::test::ReadAll(file_), "");
}

TEST_F(PointDialog, DraggingARow) {
    struct Case {
        const char *what;
        ui::DropAt where;
        std::vector<std::string> orders;
        std::vector<int> selected;
    } cases[] = {
        {"lower half of row 2", ui::DropAt::kLowerHalf, {"2", "3", "1", "4", "5"}, {2}},
        {"upper half of row 2", ui::DropAt::kUpperHalf, {"2", "1", "3", "4", "5"}, {1}},
        {"straight outside", ui::DropAt::kOutside, {"1", "2", "3", "4", "5"}, {0}},
    };
    ASSERT_TRUE(Open(FivePoints()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the file's order: up to three drags, each on a fresh dialog.
        ui::PressButton(dialog_, plat::IDCANCEL);
        Finish();
        ASSERT_TRUE(Open());
        ASSERT_TRUE(ui::DragListRow(dialog_, kvr::host::kPointList, 0, 2, c.where));
        EXPECT_EQ(Orders(), c.orders);
        EXPECT_EQ(ui::SelectedListRows(dialog_, kvr::host::kPointList), c.selected);
        // Every drag has to release the mouse capture.
        EXPECT_EQ(plat::GetCapture(), nullptr);
    }
    const auto cursors = ui::CursorLog();
    ASSERT_FALSE(cursors.empty());
    // The first logged cursor is the HandCur resource. The last is IDC_NO, because the last case
    // ended outside the list.
    EXPECT_EQ(plat::ResourceName(cursors.front()), "HandCur");
    EXPECT_EQ(cursors.back(), plat::IDC_NO);  // the last drag ended outside
}

TEST_F(PointDialog, TheDraggedRowAndTheDropLineWhileDragging) {
    ASSERT_TRUE(Open(FivePoints()));
    HWND list = plat::GetDlgItem(dialog_, kvr::host::kPointList);
    RECT r0{}, r3{};
    plat::SendMessage(list, plat::LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
    plat::SendMessage(list, plat::LVM_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&r3));
    // The button goes down near the top of row 0, and a one-pixel move follows before the pointer
    // crosses to row 3.
    plat::SendMessage(list, plat::WM_LBUTTONDOWN, 1, plat::MAKELPARAM(5, static_cast<unsigned>(r0.top + 2)));
    plat::SendMessage(list, plat::WM_MOUSEMOVE, 1, plat::MAKELPARAM(6, static_cast<unsigned>(r0.top + 3)));
    plat::POINT over{5, r3.top + 1};  // the upper half of row 3
    plat::ClientToScreen(list, &over);
    ui::SendMouseMove(over, true);
    auto rows = ui::ListRowsAsDrawn(dialog_, kvr::host::kPointList);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].greyed);
    EXPECT_FALSE(rows[1].greyed);
    EXPECT_EQ(rows[3].drop_line, 1);
    EXPECT_FALSE(rows[3].inverted);
    EXPECT_EQ(Box(0), "08:00");  // the boxes keep the dragged record
    over = {5, r3.bottom - 2};
    plat::ClientToScreen(list, &over);
    ui::SendMouseMove(over, true);
    EXPECT_EQ(ui::ListRowsAsDrawn(dialog_, kvr::host::kPointList)[3].drop_line, 2);
    // Released outside the list: nothing moves and no row stays selected.
    RECT outside = ui::WindowRect(list);
    over = {outside.right + 10, outside.top + 10};
    ui::SendMouseMove(over, true);
    EXPECT_EQ(ui::CursorLog().back(), plat::IDC_NO);
    ui::SendMouseRelease(over);
    EXPECT_EQ(Orders(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(ui::SelectedListRows(dialog_, kvr::host::kPointList).empty());
    EXPECT_EQ(plat::GetCapture(), nullptr);
}

TEST_F(PointDialog, WaitingTimeShowsOnlyWhenAskedAndTheTimesDiffer) {
    struct Case {
        const char *flag;
        const char *depart;
        const char *box;
    } cases[] = {{"1", "08:30", "1.2"}, {"1", "08:00", ""}, {"0", "08:30", ""}, {"2", "08:30", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " " + c.depart);
        Ini(std::string("[CALCFIX]\r\nADDWAITTIMEFLAG=") + c.flag + "\r\n");
        ASSERT_TRUE(Open(Line(1, "P1", "08:00", c.depart)));
        EXPECT_EQ(Box(3), c.box);
        ui::PressButton(dialog_, plat::IDCANCEL);
        Finish();
    }
}

TEST_F(PointDialog, OkWritesTheFileThenTheChecks) {
    // The starting check states come from the QOB section: CLEAR and RECALC on, REDRAW off, where
    // REDRAW drives the renumber box.
    Ini("[QOB]\r\nCLEAR=1\r\nREDRAW=0\r\nRECALC=1\r\n");
    ASSERT_TRUE(Open(FivePoints()));
    EXPECT_TRUE(ui::IsChecked(dialog_, kvr::host::kPointClear));
    EXPECT_FALSE(ui::IsChecked(dialog_, kvr::host::kPointRenumber));
    EXPECT_TRUE(ui::IsChecked(dialog_, kvr::host::kPointRecalc));
    ui::ClickButton(dialog_, kvr::host::kPointClear);
    ui::ClickButton(dialog_, kvr::host::kPointRenumber);
    // ClickButton does not wait for the dialog to handle the click, so the test polls until the
    // box shows as checked.
    ASSERT_TRUE(ui::WaitUntil([this] { return ui::IsChecked(dialog_, kvr::host::kPointRenumber); }));
    ui::SelectListRow(dialog_, kvr::host::kPointList, 4);
    Press(kvr::host::kPointUp);
    ui::PressButton(dialog_, plat::IDOK);
    // With clear turned off and the other two boxes on, OK returns 1 with 4 and 8 added.
    EXPECT_EQ(Finish(), 1 | 4 | 8);
    EXPECT_EQ(weq::test::ReadAll(file_), Line(1, "P1") + Line(2, "P2") + Line(3, "P3") + Line(5, "P5") + Line(4, "P4"));
    char value[8];
    // After OK the new check states are stored as "0" and "1" under their keys.
    plat::GetPrivateProfileString("QOB", "CLEAR", "", value, sizeof value, ini_.c_str());
    EXPECT_STREQ(value, "0");
    plat::GetPrivateProfileString("QOB", "REDRAW", "", value, sizeof value, ini_.c_str());
    EXPECT_STREQ(value, "1");
    plat::GetPrivateProfileString("QOB", "RECALC", "", value, sizeof value, ini_.c_str());
    EXPECT_STREQ(value, "1");

    // An empty file: an empty list, and OK writes it back empty.
    ASSERT_TRUE(Open(""));
    EXPECT_EQ(ui::ListItemCount(dialog_, kvr::host::kPointList), 0);
    EXPECT_EQ(Box(0), "");
    ui::PressButton(dialog_, plat::IDOK);
    EXPECT_EQ(Finish(), 1 | 4 | 8);
    EXPECT_EQ(weq::test::ReadAll(file_), "");
}

TEST_F(PointDialog, FailuresEndTheDialogWithTheirBox) {
    Ini("[QOB]\r\nCLEAR=1\r\n");
    const std::string ini_before = weq::test::ReadAll(ini_);
    const std::string read_failure = "ファイルの読み込みに失敗しました。終了します！\r\n（ " + file_ + " ）";
    struct Case {
        const char *what;
        // "-" marks the case with no file at all; any other text is written to the points file
        // before the dialog opens.
        std::string text;  // nullopt-like: "-" for no file
    } cases[] = {
        {"missing", "-"},
        {"over-long line", Line(1, "P1") + "2\t" + std::string(400, 'x') + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ClearDialogJournals();
        // The file from the previous case is removed first, so the "-" case really has no file.
        std::filesystem::remove(file_);
        if (c.text != "-") weq::test::WriteText(file_, c.text);
        EXPECT_FALSE(Open());
        EXPECT_EQ(Finish(), 0);
        const auto boxes = ui::MessageBoxJournal();
        // Each failure shows exactly one stop box, captioned with the dialog's caption and naming
        // the file's path.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, read_failure);
        EXPECT_EQ(boxes[0].caption, kvr::host::kPointDialogCaption);
        EXPECT_EQ(boxes[0].style, plat::MB_ICONHAND);
        if (c.text != "-") {
            // A file that fails to read is left as it was.
            EXPECT_EQ(weq::test::ReadAll(file_), c.text);
        }
    }

    // A write that fails: its box, 0, and the check boxes are not written.
    ui::ClearDialogJournals();
    ASSERT_TRUE(Open(FivePoints()));
    // A write fault is injected before OK, so writing the points file fails.
    plat::InjectWriteFaults(1, 1);
    ui::PressButton(dialog_, plat::IDOK);
    EXPECT_EQ(Finish(), 0);
    plat::ClearWriteFaults();
    const auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ファイルの書き込みに失敗しました。終了します！\r\n（ " + file_ + " ）");
    // A failed write ends the dialog before the check states are stored, so the settings file
    // keeps its earlier text.
    EXPECT_EQ(weq::test::ReadAll(ini_), ini_before);

    // Both entry points return 0 when given null arguments.
    EXPECT_EQ(QOB_PointRecModDlg(nullptr), 0);
    EXPECT_EQ(QOBV2_PointRecModDlg(nullptr, nullptr), 0);
}

TEST_F(PointDialog, MemoryShortageEndsTheDialog) {
    const std::string shortage = "メモリが足りません。終了します！";
    // The first allocation fails, so the dialog ends with the shortage box before it is shown.
    plat::FailNextAllocationsForTest(1);
    EXPECT_FALSE(Open(FivePoints()));
    EXPECT_EQ(Finish(), 0);
    ASSERT_EQ(ui::MessageBoxJournal().size(), 1u);
    EXPECT_EQ(ui::MessageBoxJournal()[0].text, shortage);

    // 42 records fill two pages but for one copy; the second copy must grow the block.
    ui::ClearDialogJournals();
    std::string text;
    for (int i = 1; i <= 42; ++i) text += Line(i, "P" + std::to_string(i));
    ASSERT_TRUE(Open(text));
    Press(kvr::host::kPointCopy);
    EXPECT_EQ(ui::ListItemCount(dialog_, kvr::host::kPointList), 43);
    // The next allocation is made to fail, so the second copy cannot grow the block. The dialog
    // ends with 0 and the file is left with its 42 records.
    plat::FailNextAllocationsForTest(1);
    Press(kvr::host::kPointCopy);
    EXPECT_EQ(Finish(), 0);
    plat::FailNextAllocationsForTest(0);
    ASSERT_EQ(ui::MessageBoxJournal().size(), 1u);
    EXPECT_EQ(ui::MessageBoxJournal()[0].text, shortage);
    EXPECT_EQ(ui::MessageBoxJournal()[0].caption, kvr::host::kPointDialogCaption);
    EXPECT_EQ(weq::test::ReadAll(file_), text);
}

}  // namespace
