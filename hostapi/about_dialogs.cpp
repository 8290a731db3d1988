// The about boxes: the versions of the three libraries (a double-click opens the
// process memory view), and the animated box with a still image, a strip that
// scrolls through it and a sound, all read from files beside the library.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_dialogs.h"
#include "hostapi/host_state.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_gdi.h"
#include "utility/bitmap_file.h"
#include "utility/export_guard.h"
#include "utility/memory_view.h"
#include "utility/module_instance.h"
#include "utility/paths.h"
#include "utility/window_services.h"

// Bound from the road-network library when KVRDIS40 is loaded. Weak, so that a
// test program carrying the export layer without that library still links (the
// version then reads 0).
extern "C" int32_t KVR_ADMN_GetLibVersion(char *lpszVersion) __attribute__((weak));

namespace kvr::host {
namespace {

// Size of the version text buffer. The extra text, its line end and the terminator must all fit
// within it.
constexpr size_t kVersionText = 2048;
// Fixed version numbers. The middle line is asked of the road-network library at run time instead.
constexpr int32_t kDisVersion = 20170304;
constexpr int32_t kWeqVersion = 5005;

const plat::DialogControl kAboutControls[] = {
    {plat::WC_BUTTON, plat::IDOK, "OK", plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 76, 108, 50, 14},
    {plat::WC_STATIC, kAboutProduct, "距離計算パッケージ", plat::WS_VISIBLE, 10, 8, 183, 10},
    {plat::WC_STATIC, kAboutVersions, "system information", plat::WS_VISIBLE, 10, 24, 183, 78},
};
// 203 x 129 dialog units, font ＭＳ Ｐゴシック 9 pt (the layer has one fixed font).
const plat::DialogTemplate AboutVelmoranDialogBox{plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME, 0,
                                     0, 0, 203, 129, kAboutCaption, kAboutControls, std::size(kAboutControls)};

// The static picture frame, which OnDemoInit resizes around the still image, and the close button
// under it.
const plat::DialogControl kDemoControls[] = {
    {plat::WC_STATIC, kDemoFrame, "", plat::WS_VISIBLE, 7, 7, 209, 127},
    {plat::WC_BUTTON, plat::IDOK, "閉じる(&C)", plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 86, 142,
     50, 14},
};
// 223 x 163 dialog units, font ＭＳ Ｐゴシック 10 pt.
const plat::DialogTemplate ABOUTDM_AboutDemoDialogBox{plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME, 0, 0,
                                    0, 223, 163, "", kDemoControls, std::size(kDemoControls)};

// --- The version box ------------------------------------------------------------

INT_PTR AboutProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    // At WM_INITDIALOG, lparam is the extra-text pointer that AboutVelmoran passes through
    // DialogBoxIndirectParam. No other message reads it.
    switch (msg) {
    case plat::WM_INITDIALOG: {
        char text[kVersionText];
        // The weak symbol's address is null when the library is not bound, and the line then shows
        // 0.
        std::snprintf(text, sizeof text, "KvrDis40.dll Version %d\r\nKvrLib40.dll Version %d\r\nWEQ40.dll Version %d\r\n",
                      kDisVersion, KVR_ADMN_GetLibVersion != nullptr ? KVR_ADMN_GetLibVersion(nullptr) : 0,
                      kWeqVersion);
        // The extra text goes after a line end only when the whole still fits the buffer.
        const char *extra = reinterpret_cast<const char *>(lparam);
        // Needs strlen(text) + 2 + strlen(extra) < 2048, leaving room for the terminator. A total
        // of exactly 2047 characters is accepted; one more leaves the version lines alone. An
        // empty extra adds no line end.
        if (extra != nullptr && *extra != '\0' && std::strlen(text) + 2 + std::strlen(extra) < sizeof text) {
            std::strcat(text, "\r\n");
            std::strcat(text, extra);
        }
        plat::SetDlgItemText(dialog, kAboutVersions, text);
        weq::CenterMyself(dialog);
        return 1;
    }
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDBLCLK: {
        // The memory view runs on a thread of its own, with no owner.
        HANDLE thread = plat::CreateThread(nullptr, 0, weq::WeqMemoryViewThreadProc, nullptr, 0, nullptr);
        if (thread != nullptr) plat::CloseHandle(thread);
        return 1;
    }
    case plat::WM_COMMAND:
        if (plat::LOWORD(wparam) == plat::IDOK) plat::EndDialog(dialog, 1);
        return 1;
    // Closing the window goes through the same IDOK path, so EndDialog always gets 1.
    case plat::WM_CLOSE: plat::PostMessage(dialog, plat::WM_COMMAND, plat::IDOK, 0); return 1;
    // Returning 0 leaves every other message to the default dialog handling.
    default: return 0;
    }
}

// --- The animated box -----------------------------------------------------------

struct Canvas {
    // A memory device context with the bitmap selected into it. old_bitmap is kept so FreeCanvas
    // can restore it before DeleteDC. palette is null when the image has no colour table.
    plat::HDC dc = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ old_bitmap = nullptr;
    plat::HPALETTE palette = nullptr;
    int32_t width = 0, height = 0;
};

// The animated box's state: one such box at a time in the process.
struct DemoState {
    // Set by AboutDemo before the box runs, and carried over when OnDemoInit resets the rest of
    // the state.
    std::string folder;
    weq::WeqBitmap image;  // the image being read, released once drawn
    Canvas still, strip;
    int32_t frames = 0;  // the strip's height
    // Tick counter; Tick keeps it within 1..frames-1.
    int32_t frame = 0;
    // True only when SetTimer succeeded, so OnDemoDestroy kills only a timer that exists.
    bool timer = false;
    plat::POINT frame_at{0, 0};  // the picture frame's top-left in the dialog
};
// File-scope state shared by every handler of the animated box.
DemoState g_demo;

// When BitmapColours gives 0, as for a 24-bit image without a table, the result is null and no
// palette is made.
plat::HPALETTE ABOUTDM_CreatePalette(const weq::WeqBitmap &image) {
    const uint32_t entries = weq::BitmapColours(image);
    if (entries == 0) return nullptr;
    std::vector<uint8_t> block(sizeof(plat::LOGPALETTE) + entries * sizeof(plat::PALETTEENTRY));
    auto *palette = reinterpret_cast<plat::LOGPALETTE *>(block.data());
    // 0x300 is the LOGPALETTE version GDI expects.
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<uint16_t>(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        // The colour table is read from byte 40 of the header data, one four-byte entry per
        // colour.
        const uint8_t *quad = image.header.data() + 40 + 4 * i;  // blue, green, red, reserved
        // PC_NOCOLLAPSE asks GDI to give each entry a slot of its own, not merge it with a
        // matching system colour.
        palette->palPalEntry[i] = plat::PALETTEENTRY{quad[2], quad[1], quad[0], plat::PC_NOCOLLAPSE};
    }
    return plat::CreatePalette(palette);
}

void UsePalette(plat::HDC dc, plat::HPALETTE palette) {
    // A null palette leaves the context unchanged.
    if (palette == nullptr) return;
    // Selected as a foreground palette, then realized so its colours are mapped into the system
    // palette before drawing.
    plat::SelectPalette(dc, palette, 0);
    plat::RealizePalette(dc);
}

bool ABOUTDM_ReadBitmapFile(HWND dialog, const char *name) {
    const std::string path = weq::JoinPath(g_demo.folder, name);
    // Cleared first, so a failed read leaves no image from an earlier file behind.
    g_demo.image = weq::WeqBitmap{};
    if (weq::WeqLoadBitmapFile(path.c_str(), &g_demo.image)) return true;
    char text[600];
    std::snprintf(text, sizeof text, "Can't read the bitmap file header (%s) !", path.c_str());
    plat::MessageBeep(plat::MB_ICONHAND);
    plat::MessageBox(dialog, text, "File Error", plat::MB_OK);
    // Callers skip the canvas on false. The box still opens without that image.
    return false;
}

// Draws the image just read into a memory context of its own size.
void MakeCanvas(HWND dialog, Canvas *canvas, const char *failure) {
    canvas->width = weq::PictureWidth(g_demo.image);
    canvas->height = weq::PictureHeight(g_demo.image);
    plat::HDC screen = plat::GetDC(dialog);
    canvas->dc = plat::CreateCompatibleDC(screen);
    // The bitmap is made compatible with the screen context, not the memory one, whose default
    // bitmap is monochrome.
    canvas->bitmap = canvas->dc != nullptr ? plat::CreateCompatibleBitmap(screen, canvas->width, canvas->height) : nullptr;
    plat::ReleaseDC(dialog, screen);
    // On failure the canvas keeps its width and height but has no context, so PaintDemo and Tick
    // skip it.
    if (canvas->dc == nullptr || canvas->bitmap == nullptr) {
        plat::MessageBeep(plat::MB_ICONHAND);
        plat::MessageBox(dialog, failure, "About Demo Dialog Box", plat::MB_ICONHAND);
        if (canvas->dc != nullptr) plat::DeleteDC(canvas->dc);
        canvas->dc = nullptr;
        g_demo.image = weq::WeqBitmap{};
        return;
    }
    canvas->old_bitmap = plat::SelectObject(canvas->dc, canvas->bitmap);
    canvas->palette = ABOUTDM_CreatePalette(g_demo.image);
    UsePalette(canvas->dc, canvas->palette);
    // Copies every scan line, starting at row 0. The header buffer serves as the BITMAPINFO
    // because the colour table follows it.
    plat::SetDIBitsToDevice(canvas->dc, 0, 0, static_cast<DWORD>(canvas->width), static_cast<DWORD>(canvas->height),
                            0, 0, 0, static_cast<UINT>(canvas->height), g_demo.image.bits.data(),
                            reinterpret_cast<const plat::BITMAPINFO *>(g_demo.image.header.data()),
                            plat::DIB_RGB_COLORS);
    // The image is released on both paths, so g_demo.image never outlives one canvas.
    g_demo.image = weq::WeqBitmap{};
}

// The original bitmap is selected back first, so the bitmap is not in a context when it is
// deleted. The reset makes a second call do nothing.
void FreeCanvas(Canvas *canvas) {
    if (canvas->dc != nullptr) {
        plat::SelectObject(canvas->dc, canvas->old_bitmap);
        plat::DeleteDC(canvas->dc);
    }
    if (canvas->bitmap != nullptr) plat::DeleteObject(canvas->bitmap);
    if (canvas->palette != nullptr) plat::DeleteObject(canvas->palette);
    *canvas = Canvas{};
}

// A control's rectangle in the dialog's client coordinates: the top-left is converted and the size
// kept.
RECT RectIn(HWND dialog, int id) {
    RECT r{};
    plat::GetWindowRect(plat::GetDlgItem(dialog, id), &r);
    plat::POINT at{r.left, r.top};
    plat::ScreenToClient(dialog, &at);
    return RECT{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
}

// All state is reset except the folder AboutDemo set.
void OnDemoInit(HWND dialog) {
    const std::string folder = g_demo.folder;
    g_demo = DemoState{};
    g_demo.folder = folder;
    const RECT frame = RectIn(dialog, kDemoFrame);
    const RECT button = RectIn(dialog, plat::IDOK);
    const int fx = frame.left, fy = frame.top;
    const int button_w = button.right - button.left, button_h = button.bottom - button.top;
    g_demo.frame_at = {fx, fy};
    RECT screen_frame{};
    plat::GetWindowRect(plat::GetDlgItem(dialog, kDemoFrame), &screen_frame);
    // Fallback size when the still image cannot be read: the frame's screen rectangle plus one
    // pixel each way.
    int width = screen_frame.right - screen_frame.left + 1;
    int height = screen_frame.bottom - screen_frame.top + 1;
    if (ABOUTDM_ReadBitmapFile(dialog, "demo01.xpb")) {
        const int w = weq::PictureWidth(g_demo.image), h = weq::PictureHeight(g_demo.image);
        // Image plus a 2-pixel border on each side, then margin and edge on both sides. For a 20 x
        // 3 image with edges 2, margin 10, caption 23 and button height 21: width 24 + 2 x 12 =
        // 48, height 23 + 24 + 4 + 3 + 21 + 10 = 85.
        width = w + 4 + 2 * (plat::GetSystemMetrics(plat::SM_CXEDGE) + fx);
        height = plat::GetSystemMetrics(plat::SM_CYCAPTION) + 2 * (plat::GetSystemMetrics(plat::SM_CYEDGE) + fy) + 4 +
                 h + button_h + fy;
        plat::MoveWindow(plat::GetDlgItem(dialog, kDemoFrame), fx, fy, w + 4, h + 4, 0);
        // The button is right-aligned to the margin, under the frame: x = width - button_w - fx -
        // edge, y = h + 2 fy + 4.
        plat::MoveWindow(plat::GetDlgItem(dialog, plat::IDOK), width - button_w - fx - plat::GetSystemMetrics(plat::SM_CXEDGE),
                         h + 2 * fy + 4, button_w, button_h, 0);
        MakeCanvas(dialog, &g_demo.still, "Can't create the first memory canvus!");
        // The picture keeps the image's size even when its canvas could not be made.
        g_demo.still.width = w;
        g_demo.still.height = h;
    }
    // Centred on the screen; a 48-pixel box on a 1920 screen gets x = 936.
    plat::MoveWindow(dialog, (plat::GetSystemMetrics(plat::SM_CXSCREEN) - width) / 2,
                     (plat::GetSystemMetrics(plat::SM_CYSCREEN) - height) / 2, width, height, 0);
    if (ABOUTDM_ReadBitmapFile(dialog, "demo02.xpb")) {
        MakeCanvas(dialog, &g_demo.strip, "Can't create the second memory canvus!");
        // frames stays 0 when the strip canvas failed, and Tick then returns at once.
        if (g_demo.strip.dc != nullptr) g_demo.frames = g_demo.strip.height;
    }
    // Played asynchronously. SND_NOSTOP does not interrupt a sound already playing; the result is
    // ignored.
    plat::PlaySound(weq::JoinPath(g_demo.folder, "demo11.xpw").c_str(), nullptr,
                    plat::SND_FILENAME | plat::SND_ASYNC | plat::SND_NODEFAULT | plat::SND_NOSTOP | plat::SND_NOWAIT);
    g_demo.frame = 0;
    if (plat::SetTimer(dialog, kDemoTimer, kDemoTimerMs, nullptr) != 0) {
        g_demo.timer = true;
        return;
    }
    plat::MessageBeep(plat::MB_ICONHAND);
    plat::MessageBox(dialog, "Unable to create the image timer!", "About Deno Dialog", plat::MB_ICONHAND);
    // Without a timer the box closes itself through the IDOK path, after the message.
    plat::PostMessage(dialog, plat::WM_COMMAND, plat::IDOK, 0);
}

// Palettes are selected only on palette-based displays.
bool PaletteDevice(plat::HDC dc) { return (plat::GetDeviceCaps(dc, plat::RASTERCAPS) & plat::RC_PALETTE) != 0; }

void PaintDemo(HWND dialog) {
    plat::PAINTSTRUCT ps{};
    plat::HDC dc = plat::BeginPaint(dialog, &ps);
    if (g_demo.still.dc != nullptr) {
        if (PaletteDevice(dc)) UsePalette(dc, g_demo.still.palette);
        // Drawn at the frame's position plus 2, inside its border.
        plat::BitBlt(dc, g_demo.frame_at.x + 2, g_demo.frame_at.y + 2, g_demo.still.width, g_demo.still.height,
                     g_demo.still.dc, 0, 0, plat::SRCCOPY);
    }
    plat::EndPaint(dialog, &ps);
}

// One tick: the strip moves up one row through the picture.
void Tick(HWND dialog) {
    // Nothing moves without a strip.
    if (g_demo.strip.dc == nullptr || g_demo.frames <= 0) return;
    // Cycles 1..frames-1. A 6-row strip gives 1, 2, 3, 4, 5, 1; a 1-row strip stays at 1.
    g_demo.frame = g_demo.frame + 1 >= g_demo.frames ? 1 : g_demo.frame + 1;
    const int h = g_demo.still.height;
    const int x = g_demo.frame_at.x + 2;
    plat::HDC dc = plat::GetDC(dialog);
    if (PaletteDevice(dc)) UsePalette(dc, g_demo.strip.palette);
    // While frame is below the picture height h, the strip's top `frame` rows go to the picture's
    // bottom. After that, a whole h rows are copied from strip row frame - h. With h 3, frame 2
    // draws 2 rows at top + 1 and frame 4 draws from row 1. h comes from the still image's size
    // even when its canvas failed.
    if (g_demo.frame < h)
        plat::BitBlt(dc, x, g_demo.frame_at.y + 2 + h - g_demo.frame, g_demo.still.width, g_demo.frame,
                     g_demo.strip.dc, 0, 0, plat::SRCCOPY);
    else
        plat::BitBlt(dc, x, g_demo.frame_at.y + 2, g_demo.still.width, h, g_demo.strip.dc, 0, g_demo.frame - h,
                     plat::SRCCOPY);
    plat::ReleaseDC(dialog, dc);
}

void OnDemoDestroy(HWND dialog) {
    g_demo.image = weq::WeqBitmap{};
    // The timer goes before the canvases, so no tick reaches a freed context.
    if (g_demo.timer) plat::KillTimer(dialog, kDemoTimer);
    g_demo.timer = false;
    FreeCanvas(&g_demo.still);
    FreeCanvas(&g_demo.strip);
    // A null sound stops the one started in OnDemoInit.
    plat::PlaySound(nullptr, nullptr, 0);
}

INT_PTR DemoProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM) {
    switch (msg) {
    case plat::WM_INITDIALOG: OnDemoInit(dialog); return 1;
    case plat::WM_PAINT: PaintDemo(dialog); return 1;
    case plat::WM_TIMER:
        // Timer ids other than the demo's are ignored.
        if (wparam == kDemoTimer) Tick(dialog);
        return 1;
    case plat::WM_COMMAND:
        if (plat::LOWORD(wparam) == plat::IDOK) plat::EndDialog(dialog, 1);
        return 1;
    case plat::WM_CLOSE: plat::PostMessage(dialog, plat::WM_COMMAND, plat::IDOK, 0); return 1;
    case plat::WM_DESTROY: OnDemoDestroy(dialog); return 1;
    default: return 0;
    }
}

// The folder of the library file itself.
std::string LibraryFolder() {
    char path[plat::MAX_PATH] = {};
    // The file name of this library's module, not the host's executable.
    plat::GetModuleFileName(weq::GetModuleInstance(), path, sizeof path);
    std::string folder;
    weq::SplitPath(path, &folder, nullptr);
    return folder;
}

// Runs a box modally, the owner's windows disabled meanwhile.
void RunBox(HWND owner, const plat::DialogTemplate &box, plat::DLGPROC proc, LPARAM param) {
    DeclareHostResources();
    // With no owner given, the foreground window is used.
    if (owner == nullptr) owner = plat::GetForegroundWindow();
    // The owner's windows stay disabled for the whole modal run and are re-enabled after it
    // returns.
    weq::DisableOwnedWindows(owner);
    plat::DialogBoxIndirectParam(weq::GetModuleInstance(), &box, owner, proc, param);
    weq::EnableOwnedWindows(owner);
}

}  // namespace

// Always returns 1; the text is only read while the box initialises.
int32_t AboutVelmoran(HWND owner, const char *extra_text) {
    RunBox(owner, AboutVelmoranDialogBox, AboutProc, reinterpret_cast<LPARAM>(extra_text));
    return 1;
}

int32_t AboutDemo(HWND owner, const std::string &folder) {
    // Must be set before the box runs, because OnDemoInit reads it.
    g_demo.folder = folder;
    RunBox(owner, ABOUTDM_AboutDemoDialogBox, DemoProc, 0);
    return 1;
}

}  // namespace kvr::host

extern "C" {

int32_t KVR_DIS_AboutVelmoran(HWND hWnd, const char *lpszExtraText) {
    return weq::Guarded(__func__, 1, [&]() -> int32_t { return kvr::host::AboutVelmoran(hWnd, lpszExtraText); });
}

int32_t KVR_DIS_AboutDemo(HWND hWnd) {
    return weq::Guarded(__func__, 1, [&]() -> int32_t {
        // Images and sound are looked up in the folder of the library file.
        return kvr::host::AboutDemo(hWnd, kvr::host::LibraryFolder());
    });
}

}  // extern "C"
