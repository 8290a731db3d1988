// Headless drawing: device contexts, fonts, brushes and pens that measure text
// with one fixed font and draw nothing. Text that would be drawn is recorded,
// so tests can read what a window painted.
//
// The fixed font: a character cell of height h (12 pixels unless the font was
// made with another height); a single-byte character is h/2 wide, a double-byte
// (code page 932) character h wide; no external leading.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace plat {

using HDC = struct HDC__ *;
using HGDIOBJ = struct HGDIOBJ__ *;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HICON = struct HICON__ *;
using HBITMAP = HGDIOBJ;
using HPALETTE = HGDIOBJ;

struct SIZE {
    int32_t cx;
    int32_t cy;
};

struct TEXTMETRIC {
    int32_t tmHeight;
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// Pens, raster operations, palettes and bitmaps.
inline constexpr int PS_SOLID = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr int RASTERCAPS = 38;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr uint8_t PC_NOCOLLAPSE = 0x04;

struct PALETTEENTRY {
    uint8_t peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];  // palNumEntries entries
};

// The bitmap file's information header and colour entries, as they lie in the file.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biClrUsed) == 32);
struct RGBQUAD {
    uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// Sounds.
inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_NODEFAULT = 0x0002;
inline constexpr DWORD SND_NOSTOP = 0x0010;
inline constexpr DWORD SND_NOWAIT = 0x00002000;
inline constexpr DWORD SND_FILENAME = 0x00020000;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int DEFAULT_GUI_FONT = 17;
// System colours.
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
// Device capabilities.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_EXTERNALLEADING = 0x0200;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// DrawEdge edges and borders.
inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
// System icons.
inline constexpr uintptr_t IDI_HAND = 32513;
inline constexpr uintptr_t IDI_QUESTION = 32514;
inline constexpr uintptr_t IDI_EXCLAMATION = 32515;
inline constexpr uintptr_t IDI_ASTERISK = 32516;

HDC GetDC(HWND hwnd);  // NULL hwnd: the screen
int ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *paint);

HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the former object of that kind
BOOL DeleteObject(HGDIOBJ object);              // stock objects stay
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                 DWORD quality, DWORD pitch_and_family, const char *face);
DWORD GetSysColor(int index);
int GetDeviceCaps(HDC dc, int index);
int MulDiv(int number, int numerator, int denominator);  // rounded; -1 on a zero denominator

BOOL GetTextMetrics(HDC dc, TEXTMETRIC *metrics);
BOOL GetTextExtentPoint32(HDC dc, const char *text, int length, SIZE *size);
// With DT_CALCRECT only measures (sets right and bottom); otherwise records the
// text as drawn. Returns the text height.
int DrawText(HDC dc, const char *text, int length, RECT *rect, UINT format);
BOOL TextOut(HDC dc, int x, int y, const char *text, int length);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);

// Drawing that leaves no trace.
BOOL FillRect(HDC dc, const RECT *rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT *points, int count);
// A system icon (NULL instance, its id), or an icon a library declared by name
// (AddNamedResource of ui.h: its instance, the name's address as the id).
HICON LoadIcon(HINSTANCE instance, uintptr_t id);

// Pens and lines, inverted areas (recorded, see GdiRecordsForTest).
HPEN CreatePen(int style, int width, COLORREF color);
BOOL MoveToEx(HDC dc, int x, int y, POINT *old);
BOOL LineTo(HDC dc, int x, int y);
BOOL InvertRect(HDC dc, const RECT *rect);

// Memory device contexts and their bitmaps; the screen is no palette device
// (GetDeviceCaps RASTERCAPS has no RC_PALETTE).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Copies rows of a device-independent bitmap into the context; the rows copied.
int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src,
                      UINT start_scan, UINT lines, const void *bits, const BITMAPINFO *info, UINT usage);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int x_src, int y_src, DWORD rop);
HPALETTE CreatePalette(const LOGPALETTE *palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);  // the former palette
UINT RealizePalette(HDC dc);  // the entries mapped

// Plays a wave file (SND_FILENAME) or stops the sound that plays (NULL).
BOOL PlaySound(const char *sound, HINSTANCE module, DWORD flags);

// Test hook: the next CreateCompatibleDC fails.
void FailNextMemoryDcForTest(bool fail = true);

// Drawing that is recorded (see DrawnShapesForTest).
BOOL DrawEdge(HDC dc, RECT *rect, UINT edge, UINT flags);
// The sector of the ellipse in the box from the ray toward (x1, y1) counter-clockwise
// to the ray toward (x2, y2), filled with the brush and outlined with the pen.
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// Test hooks: every text drawn into a window's device context, oldest first.
struct DrawnText {
    HWND hwnd;
    std::string text;
};
std::vector<DrawnText> DrawnTextsForTest();
void ClearDrawnTextsForTest();  // the drawn shapes, the drawing records and the sounds too

// Every edge and pie drawn into a window's device context, oldest first, with the
// brush and pen selected then (stock objects as GetStockObject gives them).
struct DrawnShape {
    enum Kind { kEdge, kPie } kind;
    HWND hwnd;
    RECT rect;           // the edge's rectangle, the pie's bounding box
    UINT edge, flags;    // DrawEdge
    POINT from, to;      // Pie: the points that set the two rays
    HGDIOBJ brush, pen;  // Pie
};
std::vector<DrawnShape> DrawnShapesForTest();

// Every drawing call that leaves a record, oldest first, into any context.
struct GdiRecord {
    enum Kind { kText, kLine, kInvert, kFill, kRectangle, kBlit, kDibits, kPalette } kind;
    HDC dc;
    HWND hwnd;        // the window of the context; NULL for a memory context
    RECT rect;        // text, invert, fill, rectangle: the rectangle; blit, dibits: the destination
    std::string text;
    COLORREF color;   // text: text colour; line, rectangle: pen colour; fill: brush colour
    COLORREF fill;    // rectangle: brush colour
    int width;        // line: pen width; palette: entries
    POINT from, to;   // line
    POINT source;     // blit, dibits: top-left of the source
    HDC source_dc;    // blit
};
std::vector<GdiRecord> GdiRecordsForTest();
size_t GdiRecordCountForTest();
// The records from position `from` on that were drawn into the context.
std::vector<GdiRecord> GdiRecordsOfDcForTest(size_t from, HDC dc);

struct SoundRecord {
    bool stop;  // PlaySound(NULL, ...)
    std::string sound;
    DWORD flags;
};
std::vector<SoundRecord> SoundJournalForTest();

}  // namespace plat
