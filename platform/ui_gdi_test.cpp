/*
 * Tests for the headless GDI layer. Each case opens device contexts on the screen or on windows
 * made with CreateWindowEx, draws or measures through the GDI calls, then reads back what was
 * journaled through the ...ForTest accessors and the uitest helpers. The checks pin down the fixed
 * font metrics, which calls leave a record and with which selected objects, which contexts keep no
 * record, and how handles fail once they are released or deleted.
 */
#include "platform/ui_gdi.h"

#include <gtest/gtest.h>

#include "platform/ui_driver.h"

namespace {

using namespace plat;

class UiGdi : public ::testing::Test {
protected:
    // Held for the whole of each test; the exact journal sizes asserted below expect each test to
    // start with empty journals.
    uitest::ScopedUi ui_;
};

TEST_F(UiGdi, FixedFontMeasuresCodePage932Text) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The previous font is kept so it can be put back at the end, where SelectObject must hand
    // back the font it replaces.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 12);
    EXPECT_EQ(tm.tmExternalLeading, 0);
    // The unit of the progress layouts: 12 + 0 + trunc(2.5 x 3).
    EXPECT_EQ(tm.tmHeight + tm.tmExternalLeading + static_cast<int>(2.5 * GetSystemMetrics(SM_CYDLGFRAME)), 19);

    struct Case {
        const char *text;
        int width;
    } cases[] = {{"", 0}, {"MessageBox", 60}, {"はい(&Y)", 2 * 12 + 4 * 6}, {"ﾌｫﾙﾀﾞ", 5 * 6}, {"表", 12}};
    for (const Case &c : cases) {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32(dc, c.text, -1, &size)) << c.text;
        EXPECT_EQ(size.cx, c.width) << c.text;
        EXPECT_EQ(size.cy, 12);
    }

    // A 9-point font at 96 dots per inch is 12 pixels high; a bigger one scales.
    EXPECT_EQ(MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72), 12);
    EXPECT_EQ(MulDiv(-7, 1, 2), -4);  // halves round away from zero
    // A zero divisor does not trap; it yields -1, as checked here.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    // A height of -24 asks for 24-pixel characters, so a full-width glyph is then 24 pixels wide,
    // as the DrawText check below relies on.
    HFONT big = CreateFont(-24, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 2, 0, "ＭＳ Ｐゴシック");
    SelectObject(dc, reinterpret_cast<HGDIOBJ>(big));
    RECT r{10, 20, 0, 0};
    // With DT_CALCRECT, DrawText returns the height and stretches r. "\r\n" counts as one break,
    // and the trailing "\n" opens an empty third line, so the height is 3 × 24. The width is that
    // of the widest line, three full-width glyphs at 24 each, measured from r.left = 10.
    EXPECT_EQ(DrawText(dc, "ab\r\nあいう\n", -1, &r, DT_CALCRECT | DT_EXPANDTABS), 3 * 24);
    EXPECT_EQ(r.right, 10 + 3 * 24);
    EXPECT_EQ(r.bottom, 20 + 72);
    // Putting the old font back returns big, which shows the CreateFont handle really was the
    // selected font.
    EXPECT_EQ(SelectObject(dc, old), reinterpret_cast<HGDIOBJ>(big));
    EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(big)));
    // Once a handle is deleted, a second delete of it fails.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(big)));
    EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));  // stock objects stay
    EXPECT_NE(GetStockObject(DEFAULT_GUI_FONT), nullptr);
    // Releasing the screen context returns 1. After that the handle is dead, so the metrics call
    // below fails.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_FALSE(GetTextMetrics(dc, &tm));  // released
}

TEST_F(UiGdi, PaintingRecordsTextAndDrawsNothing) {
    HWND w = CreateWindowEx(0, "HostWindow", "host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                            nullptr);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(w, &ps);
    ASSERT_NE(dc, nullptr);
    // The paint rectangle handed out by BeginPaint covers the whole client width.
    EXPECT_EQ(ps.rcPaint.right, uitest::ClientRect(w).right);
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    // Fills, polygons and icons succeed but are not text, so none of them shows up in
    // DrawnTextsForTest.
    EXPECT_TRUE(FillRect(dc, &ps.rcPaint, brush));
    POINT band[] = {{0, 10}, {0, 0}, {10, 0}};
    SelectObject(dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(Polygon(dc, band, 3));
    EXPECT_TRUE(DrawIcon(dc, 12, 12, LoadIcon(nullptr, IDI_QUESTION)));
    SetBkMode(dc, TRANSPARENT);
    RECT r = ps.rcPaint;
    DrawText(dc, "あと 5 秒で", -1, &r, DT_EXPANDTABS);
    // The count 7 cuts the string to its first seven bytes, and only those are recorded.
    TextOut(dc, 0, 0, "ver 4.0xyz", 7);
    EXPECT_TRUE(EndPaint(w, &ps));
    DeleteObject(brush);

    auto drawn = DrawnTextsForTest();
    // Only the DrawText and TextOut calls above give text records, in call order, each tagged with
    // the painted window.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].hwnd, w);
    EXPECT_EQ(drawn[0].text, "あと 5 秒で");
    EXPECT_EQ(drawn[1].text, "ver 4.0");
    // A handle that names no window gets no context, a null PAINTSTRUCT makes BeginPaint fail, and
    // LoadIcon yields null for an id it does not provide.
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(uintptr_t{0x4321})), nullptr);
    EXPECT_EQ(BeginPaint(w, nullptr), nullptr);
    EXPECT_EQ(LoadIcon(nullptr, 1), nullptr);
}

TEST_F(UiGdi, EdgesAndPiesAreRecordedWithTheObjectsSelected) {
    HWND w = CreateWindowEx(0, "HostWindow", "host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                            nullptr);
    HDC dc = GetDC(w);
    RECT cell{2, 3, 40, 20};
    // An edge is recorded with its rectangle, edge kind and border flags.
    EXPECT_TRUE(DrawEdge(dc, &cell, EDGE_ETCHED, BF_RECT));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    // A pie record takes the brush and pen selected at the time of the call. The second pie swaps
    // both objects and its radial endpoints, to show that each record keeps its own.
    EXPECT_TRUE(Pie(dc, 10, 10, 50, 50, 30, 10, 50, 30));
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    EXPECT_TRUE(Pie(dc, 10, 10, 50, 50, 50, 30, 30, 10));
    ReleaseDC(w, dc);
    HDC screen = GetDC(nullptr);
    EXPECT_TRUE(DrawEdge(screen, &cell, EDGE_ETCHED, BF_RECT));  // the screen keeps no record
    ReleaseDC(nullptr, screen);
    EXPECT_FALSE(DrawEdge(dc, &cell, EDGE_ETCHED, BF_RECT));  // released

    auto shapes = DrawnShapesForTest();
    // There are three records: the window's edge and the two pies. The screen's edge and the edge
    // drawn after release add nothing.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].kind, DrawnShape::kEdge);
    EXPECT_EQ(shapes[0].hwnd, w);
    EXPECT_EQ(shapes[0].rect.right, 40);
    EXPECT_EQ(shapes[0].edge, EDGE_ETCHED);
    EXPECT_EQ(shapes[0].flags, BF_RECT);
    EXPECT_EQ(shapes[1].kind, DrawnShape::kPie);
    EXPECT_EQ(shapes[1].brush, GetStockObject(GRAY_BRUSH));
    EXPECT_EQ(shapes[1].pen, GetStockObject(NULL_PEN));
    EXPECT_EQ(shapes[1].from.x, 30);
    EXPECT_EQ(shapes[1].to.y, 30);
    EXPECT_EQ(shapes[2].brush, GetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(shapes[2].pen, GetStockObject(WHITE_PEN));
    // This clears the shape journal as well, despite the name.
    ClearDrawnTextsForTest();
    EXPECT_TRUE(DrawnShapesForTest().empty());
}

TEST_F(UiGdi, LinesInversionsAndFillsAreRecordedWithTheirContext) {
    HWND w = CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(w);
    // The pen's width and color become the line record's width and color.
    HPEN blue = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dc, blue);
    POINT before{};
    // MoveToEx only sets the current position. LineTo records the segment from that position to
    // its end point and then moves there.
    EXPECT_TRUE(MoveToEx(dc, 1, 9, nullptr));
    EXPECT_TRUE(LineTo(dc, 50, 9));
    // The previous position is returned through before, and LineTo left it at x = 50.
    EXPECT_TRUE(MoveToEx(dc, 0, 0, &before));
    EXPECT_EQ(before.x, 50);
    SelectObject(dc, old);
    DeleteObject(blue);
    const RECT r{2, 3, 40, 13};
    EXPECT_TRUE(InvertRect(dc, &r));
    // A FillRect record takes its color from the brush passed in; the light gray stock brush gives
    // RGB(192, 192, 192).
    EXPECT_TRUE(FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH))));
    HBRUSH pink = CreateSolidBrush(RGB(255, 192, 192));
    SelectObject(dc, pink);
    // Rectangle records the selected brush as its fill and the selected pen as its color. The blue
    // pen was swapped back out above, so the context's own pen is the one used.
    EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
    ReleaseDC(w, dc);
    // On a released context, drawing fails and leaves no record.
    EXPECT_FALSE(LineTo(dc, 1, 1));

    const auto records = GdiRecordsForTest();
    // The four records are the line, the inversion, the fill and the rectangle, in that order.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, GdiRecord::kLine);
    EXPECT_EQ(records[0].hwnd, w);
    EXPECT_EQ(records[0].width, 3);
    EXPECT_EQ(records[0].color, RGB(0, 0, 255));
    EXPECT_EQ(records[0].from.x, 1);
    EXPECT_EQ(records[0].to.x, 50);
    EXPECT_EQ(records[1].kind, GdiRecord::kInvert);
    EXPECT_EQ(records[1].rect.right, 40);
    EXPECT_EQ(records[2].color, RGB(192, 192, 192));
    EXPECT_EQ(records[3].kind, GdiRecord::kRectangle);
    EXPECT_EQ(records[3].fill, RGB(255, 192, 192));
    EXPECT_EQ(records[3].color, 0u);  // the black pen
    // Counting from mark 1 and keeping only this context's records leaves the last three. The
    // handle still matches them after its release.
    EXPECT_EQ(GdiRecordsOfDcForTest(1, dc).size(), 3u);
}

TEST_F(UiGdi, MemoryContextsBitmapsPalettesAndBlits) {
    HWND w = CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HDC screen = GetDC(w);
    // The window context reports no palette capability.
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);  // no palette device
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_NE(memory, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 4);
    ASSERT_NE(bitmap, nullptr);
    // Selecting a bitmap into a memory context returns the one it replaces, which is not the new
    // bitmap.
    EXPECT_NE(SelectObject(memory, bitmap), bitmap);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);  // a bitmap goes only into a memory context

    struct {
        LOGPALETTE head;
        PALETTEENTRY more[2];
    } pal{{0x300, 3, {{1, 2, 3, PC_NOCOLLAPSE}}}, {}};
    HPALETTE palette = CreatePalette(&pal.head);
    ASSERT_NE(palette, nullptr);
    SelectPalette(memory, palette, FALSE_);
    // Realizing returns the palette's 3 entries, and the palette record keeps that count in width.
    EXPECT_EQ(RealizePalette(memory), 3u);
    pal.head.palVersion = 0x200;
    // With any other version in the header, creation fails.
    EXPECT_EQ(CreatePalette(&pal.head), nullptr);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    const uint8_t bits[128] = {};
    // The call returns the 4 scan lines set. Its record carries a null hwnd because the memory
    // context belongs to no window.
    EXPECT_EQ(SetDIBitsToDevice(memory, 0, 0, 8, 4, 0, 0, 0, 4, bits, &info, DIB_RGB_COLORS), 4);
    // The blit journal keeps the target as a rectangle: origin (10, 20), size 8 × 2, so right 18
    // and bottom 22. It also keeps the source point (0, 2) and the source context.
    EXPECT_TRUE(BitBlt(screen, 10, 20, 8, 2, memory, 0, 2, SRCCOPY));
    EXPECT_TRUE(DeleteDC(memory));
    // After DeleteDC, the memory context can no longer be a blit source.
    EXPECT_FALSE(BitBlt(screen, 10, 20, 8, 2, memory, 0, 2, SRCCOPY));
    ReleaseDC(w, screen);

    const auto records = GdiRecordsForTest();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, GdiRecord::kPalette);
    EXPECT_EQ(records[0].width, 3);
    EXPECT_EQ(records[1].kind, GdiRecord::kDibits);
    EXPECT_EQ(records[1].hwnd, nullptr);
    EXPECT_EQ(records[1].rect.bottom, 4);
    // Blits go to their own journal, apart from GdiRecordsForTest.
    const auto blits = uitest::Blits();
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].hwnd, w);
    EXPECT_EQ(blits[0].rect.left, 10);
    EXPECT_EQ(blits[0].rect.bottom, 22);
    EXPECT_EQ(blits[0].source.y, 2);
    EXPECT_EQ(blits[0].source_dc, memory);

    // The failure hook takes one memory context.
    uitest::FailNextMemoryContext();
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    // Only the one call after the hook fails; the next memory context is made as usual.
    HDC again = CreateCompatibleDC(nullptr);
    EXPECT_NE(again, nullptr);
    DeleteDC(again);
}

TEST_F(UiGdi, SoundsAreJournaled) {
    // The call succeeds, and the name and flags are journaled exactly as passed.
    EXPECT_TRUE(PlaySound("/lib/demo11.xpw", nullptr, SND_FILENAME | SND_ASYNC));
    // A null sound is journaled as a stop entry.
    EXPECT_TRUE(PlaySound(nullptr, nullptr, 0));
    const auto sounds = uitest::Sounds();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_FALSE(sounds[0].stop);
    EXPECT_EQ(sounds[0].sound, "/lib/demo11.xpw");
    EXPECT_EQ(sounds[0].flags, SND_FILENAME | SND_ASYNC);
    EXPECT_TRUE(sounds[1].stop);
    // Reset empties the sound journal.
    uitest::Reset();
    EXPECT_TRUE(uitest::Sounds().empty());
}

}  // namespace
