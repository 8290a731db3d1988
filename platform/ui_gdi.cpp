// Headless drawing: device contexts and objects are ids in a small table.
#include "platform/ui_gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/ui_internal.h"

namespace plat {
namespace {

// SelectObject picks the slot of a context by this kind. Palettes never go through SelectObject,
// only through SelectPalette, and bitmaps go only into memory contexts.
enum class Kind { kFont, kBrush, kPen, kBitmap, kPalette };

// One entry of the object table. Each field means something only for the kinds named beside it.
struct Object {
    Kind kind;
    // FontHeight reads this as the font's cell height; CreateCompatibleBitmap stores the bitmap's
    // height here.
    int height = 12;  // fonts; bitmaps
    // DeleteObject answers TRUE for a stock object but keeps its entry, so GetStockObject keeps
    // working after a delete.
    bool stock = false;
    // NULL_BRUSH and NULL_PEN hold 0xFFFFFFFF, a value above any RGB colour (at most 0x00FFFFFF),
    // so records show them apart from black.
    COLORREF color = 0;  // brushes, pens
    // CreatePen clamps this to at least 1; only the stock NULL_PEN has 0.
    int width = 1;       // pens; bitmaps
    // RealizePalette returns this as the count of entries mapped.
    int entries = 0;     // palettes
};

// A device context. hwnd is null both for the screen (GetDC(nullptr)) and for memory contexts, and
// texts and shapes are journalled only when it is set.
struct Dc {
    HWND hwnd;
    // Ids into the object table. NewDc starts them at the stock font, white brush and black pen.
    uintptr_t font, brush, pen;
    // Only stored; SetBkMode hands back the former value.
    int bk_mode = OPAQUE;
    COLORREF text_color = 0;
    // Set only by CreateCompatibleDC; SelectObject refuses bitmaps unless it is set.
    bool memory = false;
    // 0 means none selected, which SelectObject and SelectPalette return as a null handle.
    uintptr_t bitmap = 0, palette = 0;
    // LineTo draws from this point and then moves it to its end point, so successive LineTo calls
    // chain into a polyline.
    POINT at{0, 0};  // the current position of the lines
};

// Stock objects take the ids 1..32 (index + 1); the rest count up from 0x1000.
struct GdiState {
    // Guards every member. Every public function here locks it; the helpers in this namespace
    // expect it already held.
    std::mutex mu;
    std::map<uintptr_t, Object> objects;
    std::map<uintptr_t, Dc> dcs;
    // One counter serves both the objects and the contexts, so a context handle never equals an
    // object handle.
    uintptr_t next = 0x1000;
    // Only texts drawn into window contexts, for DrawnTextsForTest.
    std::vector<DrawnText> drawn;
    std::vector<DrawnShape> shapes;
    // Drawing into any context, including memory contexts, in call order.
    std::vector<GdiRecord> records;
    std::vector<SoundRecord> sounds;
    // Armed by FailNextMemoryDcForTest and consumed by the next CreateCompatibleDC.
    bool fail_next_memory_dc = false;
    // A stock object's id is its index + 1, so WHITE_BRUSH (index 0) gets id 1 rather than a null
    // handle.
    GdiState() {
        objects[WHITE_BRUSH + 1] = {Kind::kBrush, 0, true, RGB(255, 255, 255)};
        objects[LTGRAY_BRUSH + 1] = {Kind::kBrush, 0, true, RGB(192, 192, 192)};
        objects[GRAY_BRUSH + 1] = {Kind::kBrush, 0, true, RGB(128, 128, 128)};
        objects[WHITE_PEN + 1] = {Kind::kPen, 0, true, RGB(255, 255, 255)};
        objects[BLACK_PEN + 1] = {Kind::kPen, 0, true, 0};
        objects[NULL_BRUSH + 1] = {Kind::kBrush, 0, true, 0xFFFFFFFF};
        objects[NULL_PEN + 1] = {Kind::kPen, 0, true, 0xFFFFFFFF, 0};
        objects[DEFAULT_GUI_FONT + 1] = {Kind::kFont, 12, true};
    }
};

// The single table shared by all threads; callers take its mu themselves.
GdiState &G() {
    static Lasting<GdiState> state;
    return *state;
}

// The pointer stays valid until the context is erased by ReleaseDC or DeleteDC, and only while mu
// is held.
Dc *FindDc(HDC dc) {
    auto it = G().dcs.find(reinterpret_cast<uintptr_t>(dc));
    return it == G().dcs.end() ? nullptr : &it->second;
}

// Falls back to 12 when the selected font's id is no longer in the table, for example after
// DeleteObject erased a font that was still selected.
int FontHeight(const Dc &dc) {
    auto it = G().objects.find(dc.font);
    return it == G().objects.end() ? 12 : it->second.height;
}

const Object *ObjectOf(uintptr_t id) {
    auto it = G().objects.find(id);
    return it == G().objects.end() ? nullptr : &it->second;
}

// 0 (black) when the id is unknown.
COLORREF ColorOf(uintptr_t id) {
    const Object *o = ObjectOf(id);
    return o ? o->color : 0;
}

// Fields the caller does not fill stay zero. The returned reference dies at the next push_back, so
// callers fill it at once under the same lock.
GdiRecord &Record(GdiRecord::Kind kind, HDC dc, const Dc &d) {
    GdiRecord r{};
    r.kind = kind;
    r.dc = dc;
    r.hwnd = d.hwnd;
    G().records.push_back(r);
    return G().records.back();
}

// Lead-byte ranges of code page 932, the double-byte encoding the fixed font measures.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Width of one line of text in the fixed font; tabs stop every 8 average characters.
int LineWidth(const char *text, size_t n, int height, bool tabs) {
    // At h = 12 a single-byte character is 6 wide and a double-byte one 12.
    int half = height / 2;
    int width = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t' && tabs) {
            // Tab stops every 8 half-cells: at h = 12 the stop is 48. Width 50 becomes
            // (50/48+1)*48 = 96, and width 48 also becomes 96, so a tab always advances. At
            // heights below 2 the stop is 0 and the tab adds nothing.
            int stop = 8 * half;
            width = stop ? (width / stop + 1) * stop : width;
        } else if (IsLeadByte(c) && i + 1 < n) {
            width += height;
            ++i;
        } else {
            width += half;
        }
    }
    return width;
}

// A negative length means the text is NUL-terminated; null text has length 0.
size_t Length(const char *text, int length) {
    if (!text) return 0;
    return length < 0 ? strlen(text) : static_cast<size_t>(length);
}

// Caller holds mu. The handle value is the table key.
HDC NewDc(HWND hwnd) {
    auto &g = G();
    uintptr_t id = g.next++;
    g.dcs[id] = Dc{hwnd, DEFAULT_GUI_FONT + 1, WHITE_BRUSH + 1, BLACK_PEN + 1};
    return reinterpret_cast<HDC>(id);
}

}  // namespace

// A null hwnd is accepted and gives a context with no window. The window check runs before the
// drawing lock is taken.
HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard lock(G().mu);
    return NewDc(hwnd);
}

// The window argument is ignored. Returns 0 for a context that is not live, so a second release
// gives 0.
int ReleaseDC(HWND, HDC dc) {
    std::lock_guard lock(G().mu);
    return G().dcs.erase(reinterpret_cast<uintptr_t>(dc)) ? 1 : 0;
}

// rcPaint is always the whole client area and fErase is always false. GetClientRect runs before
// the lock is taken.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT *paint) {
    if (!paint || !IsWindow(hwnd)) {
        SetLastError(paint ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    std::lock_guard lock(G().mu);
    *paint = PAINTSTRUCT{NewDc(hwnd), FALSE_, client};
    return paint->hdc;
}

// ReleaseDC takes the lock itself, so none is held here.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *paint) { return paint && ReleaseDC(hwnd, paint->hdc) ? TRUE_ : FALSE_; }

// Indices with no stock entry give null, as do negative ones.
HGDIOBJ GetStockObject(int index) {
    std::lock_guard lock(G().mu);
    uintptr_t id = static_cast<uintptr_t>(index) + 1;
    return index >= 0 && G().objects.count(id) ? reinterpret_cast<HGDIOBJ>(id) : nullptr;
}

// Returns the former object of the same kind. The first bitmap selected into a memory context
// returns null, because its slot starts at 0.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    auto it = G().objects.find(reinterpret_cast<uintptr_t>(object));
    if (!d || it == G().objects.end() || it->second.kind == Kind::kPalette) return nullptr;
    if (it->second.kind == Kind::kBitmap && !d->memory) return nullptr;
    uintptr_t *slot = it->second.kind == Kind::kFont    ? &d->font
                      : it->second.kind == Kind::kBrush ? &d->brush
                      : it->second.kind == Kind::kPen   ? &d->pen
                                                        : &d->bitmap;
    uintptr_t old = *slot;
    *slot = it->first;
    return reinterpret_cast<HGDIOBJ>(old);
}

// FALSE only for an unknown handle, so deleting a created object twice gives TRUE and then FALSE.
// Selection is not checked.
BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(G().mu);
    auto it = G().objects.find(reinterpret_cast<uintptr_t>(object));
    if (it == G().objects.end()) return FALSE_;
    if (!it->second.stock) G().objects.erase(it);
    return TRUE_;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard lock(G().mu);
    uintptr_t id = G().next++;
    G().objects[id] = {Kind::kBrush, 0, false, color};
    return reinterpret_cast<HBRUSH>(id);
}

// Only the height is used: -16 gives 16, and 0 gives the default 12.
HFONT CreateFont(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                 const char *) {
    std::lock_guard lock(G().mu);
    uintptr_t id = G().next++;
    G().objects[id] = {Kind::kFont, height ? std::abs(height) : 12, false};
    return reinterpret_cast<HFONT>(id);
}

// Only these three colours are known; any other index gives 0.
DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    default: return 0;
    }
}

// 96 dots per inch; no palette device (RASTERCAPS without RC_PALETTE).
int GetDeviceCaps(HDC, int index) { return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0; }

// Rounds the 64-bit product, e.g. MulDiv(7, 96, 72): 672 → (672+36)/72 = 9. MulDiv(5, 1, 2) = 3
// and MulDiv(-5, 1, 2) = -3. A negative denominator flips both signs first. A quotient outside int
// also gives -1.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t p = static_cast<int64_t>(number) * numerator;
    int64_t d = denominator;
    if (d < 0) {
        p = -p;
        d = -d;
    }
    // Halves round away from zero.
    int64_t q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
    return q > INT32_MAX || q < INT32_MIN ? -1 : static_cast<int>(q);
}

// At h = 12: ascent 10, descent 2, average width 6, maximum width 12, weight 400, and both
// leadings 0.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC *metrics) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !metrics) return FALSE_;
    int h = FontHeight(*d);
    *metrics = TEXTMETRIC{h, h - h / 6, h / 6, 0, 0, h / 2, h, 400};
    return TRUE_;
}

// Always one line high; newlines and tabs are measured as plain half-cell characters. Null text
// with a length of 0 or less measures 0 wide.
BOOL GetTextExtentPoint32(HDC dc, const char *text, int length, SIZE *size) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !size || (!text && length > 0)) return FALSE_;
    int h = FontHeight(*d);
    *size = SIZE{LineWidth(text ? text : "", Length(text, length), h, false), h};
    return TRUE_;
}

// Splits at \n, \r or \r\n (one break each), takes the widest line, and returns lines × h.
// DT_WORDBREAK does not wrap. Example at h = 12: "ab\r\ncd" gives 2 lines, width 12, height 24.
int DrawText(HDC dc, const char *text, int length, RECT *rect, UINT format) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !rect) return 0;
    size_t n = Length(text, length);
    int h = FontHeight(*d);
    int widest = 0, lines = 0;
    bool tabs = (format & DT_EXPANDTABS) != 0;
    // The loop runs at least once, so empty text still counts one line (height h), and a trailing
    // break adds one more empty line.
    for (size_t start = 0;;) {
        size_t end = start;
        if (format & DT_SINGLELINE)
            end = n;
        else
            while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
        widest = std::max(widest, LineWidth(text + start, end - start, h, tabs));
        ++lines;
        if (end >= n) break;
        start = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
    }
    int height = lines * h;
    // Measuring writes only right and bottom and records nothing.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
    } else {
        // The drawn journal takes only window contexts; the record takes any context.
        if (d->hwnd) G().drawn.push_back({d->hwnd, std::string(text ? text : "", n)});
        GdiRecord &r = Record(GdiRecord::kText, dc, *d);
        r.rect = *rect;
        r.text.assign(text ? text : "", n);
        r.color = d->text_color;
    }
    return height;
}

// The position is ignored; the record's rect stays zero.
BOOL TextOut(HDC dc, int, int, const char *text, int length) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || (!text && length > 0)) return FALSE_;
    if (d->hwnd) G().drawn.push_back({d->hwnd, std::string(text ? text : "", Length(text, length))});
    GdiRecord &r = Record(GdiRecord::kText, dc, *d);
    r.text.assign(text ? text : "", Length(text, length));
    r.color = d->text_color;
    return TRUE_;
}

// Returns the former mode, or 0 for an unknown context.
int SetBkMode(HDC dc, int mode) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d) return 0;
    return std::exchange(d->bk_mode, mode);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d) return 0xFFFFFFFF;  // CLR_INVALID
    return std::exchange(d->text_color, color);
}

// The colour comes from the brush argument, not from the selected brush; an unknown brush records
// 0.
BOOL FillRect(HDC dc, const RECT *rect, HBRUSH brush) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !rect) return FALSE_;
    GdiRecord &r = Record(GdiRecord::kFill, dc, *d);
    r.rect = *rect;
    r.color = ColorOf(reinterpret_cast<uintptr_t>(brush));
    return TRUE_;
}

// Records the colours of the pen and brush selected now; NULL_PEN and NULL_BRUSH record
// 0xFFFFFFFF.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d) return FALSE_;
    GdiRecord &r = Record(GdiRecord::kRectangle, dc, *d);
    r.rect = {left, top, right, bottom};
    r.color = ColorOf(d->pen);
    r.fill = ColorOf(d->brush);
    return TRUE_;
}

// The style is ignored; a width of 0 or below becomes 1.
HPEN CreatePen(int, int width, COLORREF color) {
    std::lock_guard lock(G().mu);
    uintptr_t id = G().next++;
    G().objects[id] = {Kind::kPen, 0, false, color, std::max(width, 1)};
    return reinterpret_cast<HPEN>(id);
}

BOOL MoveToEx(HDC dc, int x, int y, POINT *old) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d) return FALSE_;
    if (old) *old = d->at;
    d->at = {x, y};
    return TRUE_;
}

BOOL LineTo(HDC dc, int x, int y) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d) return FALSE_;
    GdiRecord &r = Record(GdiRecord::kLine, dc, *d);
    r.from = d->at;
    r.to = {x, y};
    const Object *pen = ObjectOf(d->pen);
    r.color = pen ? pen->color : 0;
    r.width = pen ? pen->width : 1;
    d->at = {x, y};
    return TRUE_;
}

BOOL InvertRect(HDC dc, const RECT *rect) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !rect) return FALSE_;
    Record(GdiRecord::kInvert, dc, *d).rect = *rect;
    return TRUE_;
}

// The source context is ignored. The exchange disarms the flag, so exactly one call fails per
// arming.
HDC CreateCompatibleDC(HDC) {
    std::lock_guard lock(G().mu);
    auto &g = G();
    if (std::exchange(g.fail_next_memory_dc, false)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HDC dc = NewDc(nullptr);
    FindDc(dc)->memory = true;
    return dc;
}

// Erases from the same table as ReleaseDC, so either call removes any context.
BOOL DeleteDC(HDC dc) {
    std::lock_guard lock(G().mu);
    return G().dcs.erase(reinterpret_cast<uintptr_t>(dc)) ? TRUE_ : FALSE_;
}

void FailNextMemoryDcForTest(bool fail) {
    std::lock_guard lock(G().mu);
    G().fail_next_memory_dc = fail;
}

// The context must be live; zero sizes are accepted.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    std::lock_guard lock(G().mu);
    if (!FindDc(dc) || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t id = G().next++;
    G().objects[id] = {Kind::kBitmap, height, false, 0, width};
    return reinterpret_cast<HBITMAP>(id);
}

// Nothing is copied. The return is the line count passed in, whatever the bits; start_scan and
// usage are ignored.
int SetDIBitsToDevice(HDC dc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src, UINT,
                      UINT lines, const void *bits, const BITMAPINFO *info, UINT) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !bits || !info) return 0;
    GdiRecord &r = Record(GdiRecord::kDibits, dc, *d);
    r.rect = {x_dest, y_dest, x_dest + static_cast<int>(width), y_dest + static_cast<int>(height)};
    r.source = {x_src, y_src};
    return static_cast<int>(lines);
}

// A null source is allowed; a non-null one must be a live context. The raster operation is
// ignored.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int x_src, int y_src, DWORD) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dest);
    if (!d || (source && !FindDc(source))) return FALSE_;
    GdiRecord &r = Record(GdiRecord::kBlit, dest, *d);
    r.rect = {x, y, x + width, y + height};
    r.source = {x_src, y_src};
    r.source_dc = source;
    return TRUE_;
}

// Requires version 0x300 and at least one entry. Its record has a null dc and hwnd, so
// GdiRecordsOfDcForTest for a context never returns it.
HPALETTE CreatePalette(const LOGPALETTE *palette) {
    std::lock_guard lock(G().mu);
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t id = G().next++;
    G().objects[id] = {Kind::kPalette, 0, false, 0, 0, palette->palNumEntries};
    GdiRecord r{};
    r.kind = GdiRecord::kPalette;
    r.width = palette->palNumEntries;
    G().records.push_back(r);
    return reinterpret_cast<HPALETTE>(id);
}

// Returns the former palette, which is null the first time.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    const Object *o = ObjectOf(reinterpret_cast<uintptr_t>(palette));
    if (!d || !o || o->kind != Kind::kPalette) return nullptr;
    return reinterpret_cast<HPALETTE>(std::exchange(d->palette, reinterpret_cast<uintptr_t>(palette)));
}

// The entry count of the selected palette; 0 when none is selected or it was deleted.
UINT RealizePalette(HDC dc) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    const Object *o = d ? ObjectOf(d->palette) : nullptr;
    return o ? static_cast<UINT>(o->entries) : 0;
}

// A null sound is recorded as a stop. Always succeeds.
BOOL PlaySound(const char *sound, HINSTANCE, DWORD flags) {
    std::lock_guard lock(G().mu);
    G().sounds.push_back({sound == nullptr, sound ? sound : "", flags});
    return TRUE_;
}

std::vector<GdiRecord> GdiRecordsForTest() {
    std::lock_guard lock(G().mu);
    return G().records;
}

size_t GdiRecordCountForTest() {
    std::lock_guard lock(G().mu);
    return G().records.size();
}

// Start from an index taken earlier with GdiRecordCountForTest to see only the drawing since then;
// a start past the end gives an empty result.
std::vector<GdiRecord> GdiRecordsOfDcForTest(size_t from, HDC dc) {
    std::lock_guard lock(G().mu);
    std::vector<GdiRecord> out;
    for (size_t i = from; i < G().records.size(); ++i)
        if (G().records[i].dc == dc) out.push_back(G().records[i]);
    return out;
}

std::vector<SoundRecord> SoundJournalForTest() {
    std::lock_guard lock(G().mu);
    return G().sounds;
}

// Draws and records nothing; it only checks for a live context and at least two points.
BOOL Polygon(HDC dc, const POINT *points, int count) {
    std::lock_guard lock(G().mu);
    return FindDc(dc) && points && count >= 2 ? TRUE_ : FALSE_;
}

// A system icon's handle is its id; a named icon's is its entry in the resource table.
HICON LoadIcon(HINSTANCE instance, uintptr_t id) {
    // Ids above 0xFFFF are the address of a resource name, looked up under the UI state's lock
    // instead of the drawing lock.
    if (instance && id > 0xFFFF) {
        std::lock_guard lock(ui_detail::S().mu);
        uintptr_t handle =
            ui_detail::FindNamedResource(instance, ResourceKind::kIcon, reinterpret_cast<const char *>(id));
        if (!handle) SetLastError(ERROR_RESOURCE_NOT_FOUND);
        return reinterpret_cast<HICON>(handle);
    }
    // A system icon needs a null instance and an id from IDI_HAND-1 to IDI_ASTERISK+1; the id
    // itself becomes the handle.
    if (instance || id < IDI_HAND - 1 || id > IDI_ASTERISK + 1) {
        SetLastError(ERROR_RESOURCE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HICON>(id);
}

// Records nothing.
BOOL DrawIcon(HDC dc, int, int, HICON icon) {
    std::lock_guard lock(G().mu);
    return FindDc(dc) && icon ? TRUE_ : FALSE_;
}

// Only window contexts are journalled, and into shapes, not records.
BOOL DrawEdge(HDC dc, RECT *rect, UINT edge, UINT flags) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d || !rect) return FALSE_;
    if (d->hwnd) G().shapes.push_back({DrawnShape::kEdge, d->hwnd, *rect, edge, flags, {}, {}, nullptr, nullptr});
    return TRUE_;
}

// The brush and pen are stored as the selected ids, so stock objects compare equal to what
// GetStockObject returns.
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
    std::lock_guard lock(G().mu);
    Dc *d = FindDc(dc);
    if (!d) return FALSE_;
    if (d->hwnd)
        G().shapes.push_back({DrawnShape::kPie, d->hwnd, RECT{left, top, right, bottom}, 0, 0, POINT{x1, y1},
                              POINT{x2, y2}, reinterpret_cast<HGDIOBJ>(d->brush), reinterpret_cast<HGDIOBJ>(d->pen)});
    return TRUE_;
}

std::vector<DrawnShape> DrawnShapesForTest() {
    std::lock_guard lock(G().mu);
    return G().shapes;
}

std::vector<DrawnText> DrawnTextsForTest() {
    std::lock_guard lock(G().mu);
    return G().drawn;
}

// Also disarms the memory-context failure. Objects and contexts stay live.
void ClearDrawnTextsForTest() {
    std::lock_guard lock(G().mu);
    G().drawn.clear();
    G().shapes.clear();
    G().records.clear();
    G().sounds.clear();
    G().fail_next_memory_dc = false;
}

}  // namespace plat
