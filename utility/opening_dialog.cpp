// The opening window: a borderless box with a picture, or the product name and
// version, that closes by itself after the display time and shows numbered
// companion pictures in turn.
#include "utility/export_guard.h"
#include "utility/opening_dialog.h"

#include <cstring>

#include "WEQ40.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_gdi.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/module_instance.h"
#include "utility/window_services.h"

namespace weq {
namespace {

// Two timer ids: the first ends the window when the display time runs out, and the second steps to
// the next picture every kImageMs.
constexpr plat::UINT_PTR kCloseTimer = 1910;
constexpr plat::UINT_PTR kImageTimer = 1911;
constexpr UINT kImageMs = 2000;
// The WM_COMMAND id posted to end the dialog. The command handler accepts 1001 as well.
constexpr int kCloseCommand = 1002;
constexpr UINT kDrawBottom = 0x0008;  // DT_BOTTOM
constexpr char kFace[] = "ＭＳ Ｐゴシック";

// An in-memory dialog template. InitOpening resizes and centres the window, so the size given here
// does not survive.
const plat::DialogTemplate kOpeningDialogBox{0x908000C0, 0, 0, 0, 193, 159, nullptr, nullptr, 0};

// The window that runs; one at a time per process.
WeqOpeningParam *g_opening = nullptr;
// Tracks whether the image timer is running, so the timer is killed only once and a double click
// stops the cycling for good.
bool g_image_timer = false;



// When a picture is loaded, nothing is drawn here. Otherwise the product is drawn in blue at
// one-eighth of the client height, sitting at the bottom of the upper half. The version is drawn
// in black at one-fifteenth of the height, starting h/15 below the middle. For h = 300 the fonts
// are 37 and 20 pixels, and the lower box starts at y = 170.
void PaintOpening(HWND hwnd) {
    plat::PAINTSTRUCT ps{};
    plat::HDC dc = plat::BeginPaint(hwnd, &ps);
    const WeqOpeningParam *p = g_opening;
    // A picture is copied to the device as it is; only the text form is drawn here.
    if (p != nullptr && p->header.empty()) {
        RECT client{};
        plat::GetClientRect(hwnd, &client);
        const int h = client.bottom;
        plat::SetBkMode(dc, plat::TRANSPARENT);
        // A negative height asks for that character height. Weight 700 is bold, and the following
        // 1 makes the font italic.
        plat::HFONT big = plat::CreateFont(-(h / 8), 0, 0, 0, 700, 1, 0, 0, 1, 0, 0, 2, 0, kFace);
        plat::HGDIOBJ old = plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(big));
        plat::SetTextColor(dc, plat::RGB(0, 0, 255));
        RECT upper{0, 0, client.right, h / 2};
        plat::DrawText(dc, p->product.c_str(), -1, &upper, plat::DT_CENTER | plat::DT_SINGLELINE | kDrawBottom);
        plat::HFONT small = plat::CreateFont(-(h / 15), 0, 0, 0, 700, 1, 0, 0, 1, 0, 0, 2, 0, kFace);
        plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(small));
        plat::SetTextColor(dc, plat::RGB(0, 0, 0));
        RECT lower{0, h / 2 + h / 15, client.right, h};
        plat::DrawText(dc, p->version.c_str(), -1, &lower, plat::DT_CENTER | plat::DT_SINGLELINE);
        // The original font is put back before both created fonts are deleted, so neither is still
        // selected into the device context when it is released.
        plat::SelectObject(dc, old);
        plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(big));
        plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(small));
    }
    plat::EndPaint(hwnd, &ps);
}

// If the timer cannot be created, the function beeps, reports the failure and posts the close
// command. The window then ends instead of waiting on a timer that will never fire.
void StartTimer(HWND hwnd, plat::UINT_PTR id, UINT ms, const char *failure) {
    if (plat::SetTimer(hwnd, id, ms, nullptr) != 0) {
        if (id == kImageTimer) g_image_timer = true;
        return;
    }
    plat::MessageBeep(plat::MB_ICONSTOP);
    plat::MessageBox(hwnd, failure, "WEQ_OpeningDialog", plat::MB_ICONSTOP);
    plat::PostMessage(hwnd, plat::WM_COMMAND, kCloseCommand, 0);
}

// The text form gets 400x300. A loaded picture sizes the window to the picture plus two edge
// widths each way. The close timer gets display_ms, and a value of zero or less becomes 0. The
// image timer starts even in the text form, where NextPicture finds no picture and does nothing.
void InitOpening(HWND hwnd, WeqOpeningParam *p) {
    int width = 400, height = 300;
    // A successful load makes the base file the current picture. A failed load leaves the text
    // form.
    if (p != nullptr && WeqLoadBitmapFile(p->bitmap_file.c_str(), p)) {
        width = PictureWidth(*p) + 2 * plat::GetSystemMetrics(plat::SM_CXEDGE);
        height = PictureHeight(*p) + 2 * plat::GetSystemMetrics(plat::SM_CYEDGE);
    }
    plat::SetWindowPos(hwnd, nullptr, 0, 0, width, height, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW);
    WEQ_CenterMyself(hwnd);
    // Cleared before StartTimer, which sets it only when the image timer is really created.
    g_image_timer = false;
    StartTimer(hwnd, kCloseTimer, static_cast<UINT>(p != nullptr && p->display_ms > 0 ? p->display_ms : 0),
               "Unable to create the main weq timer!");
    StartTimer(hwnd, kImageTimer, kImageMs, "Unable to create the image timer!");
}

// The window is repainted only when another picture was loaded, and the background is not erased
// first.
void NextPicture(HWND hwnd) {
    if (g_opening != nullptr && WeqCycleOpeningImage(g_opening)) plat::InvalidateRect(hwnd, nullptr, 0);
}

INT_PTR WeqOpeningDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case plat::WM_INITDIALOG: InitOpening(hwnd, reinterpret_cast<WeqOpeningParam *>(lparam)); return 0;
    case plat::WM_TIMER:
        // The close goes through WM_COMMAND, like every other close path.
        if (wparam == kCloseTimer) plat::PostMessage(hwnd, plat::WM_COMMAND, kCloseCommand, 0);
        if (wparam == kImageTimer) NextPicture(hwnd);
        return 0;
    // A double click stops the automatic cycling and steps one picture by hand. Later double
    // clicks keep stepping.
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDBLCLK:
        if (g_image_timer) {
            plat::KillTimer(hwnd, kImageTimer);
            g_image_timer = false;
        }
        NextPicture(hwnd);
        return 0;
    case plat::WM_COMMAND:
        if (plat::LOWORD(wparam) == 1001 || plat::LOWORD(wparam) == kCloseCommand) plat::EndDialog(hwnd, 1);
        return 1;
    case plat::WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before it is compared.
        if ((wparam & 0xFFF0) == plat::SC_CLOSE) plat::PostMessage(hwnd, plat::WM_COMMAND, kCloseCommand, 0);
        return 0;
    // The image timer is killed only if it is still running; a double click may already have
    // killed it.
    case plat::WM_DESTROY:
        plat::KillTimer(hwnd, kCloseTimer);
        if (g_image_timer) plat::KillTimer(hwnd, kImageTimer);
        g_image_timer = false;
        return 0;
    case plat::WM_PAINT: PaintOpening(hwnd); return 0;
    default: return 0;
    }
}

}  // namespace

// Returns 0 when no picture has been loaded yet. A number below 1 means the sequence wrapped, so
// the base file is reloaded and counting starts again at 1. Otherwise <base>N.bmp is loaded and N
// advances. If that file is missing, the sequence restarts at the base file, unless N is 1, which
// means there are no numbered files. With logo1 and logo2 present, successive calls load logo1,
// logo2, logo, logo1, and so on.
int WeqCycleOpeningImage(WeqOpeningParam *p) {
    if (p == nullptr || p->header.empty()) return 0;
    if (p->image_number < 1) {
        p->image_number = 1;
        return WeqLoadBitmapFile(p->bitmap_file.c_str(), p);
    }
    std::string base = p->bitmap_file;
    size_t cut = std::string::npos;
    // Only the last four characters are searched, and the first '.' among them is the cut. A name
    // without one there cannot be numbered.
    for (size_t i = base.size() >= 4 ? base.size() - 4 : 0; i < base.size(); ++i)
        if (base[i] == '.' && cut == std::string::npos) cut = i;
    if (cut == std::string::npos) return 0;
    base.resize(cut);
    const std::string numbered = base + std::to_string(p->image_number) + ".bmp";
    if (weq::IsFileExist(numbered.c_str())) {
        // After 9 the number becomes 0, so a <base>10.bmp is never looked for and the next call
        // reloads the base file.
        p->image_number = p->image_number + 1 >= 10 ? 0 : p->image_number + 1;  // stops at 9
        return WeqLoadBitmapFile(numbered.c_str(), p);
    }
    // Returning 0 leaves the current picture in place.
    if (p->image_number == 1) return 0;
    p->image_number = 1;
    return WeqLoadBitmapFile(p->bitmap_file.c_str(), p);
}

bool HasOpeningDialog(Library library) { return library != Library::KVRDIS40; }

// Null strings become empty. g_opening points at this frame's param only while the modal dialog
// runs and is cleared as soon as it returns. The foreground window's owned windows are disabled
// for that time and enabled again afterwards.
int32_t OpeningDialog(const char *lpszProduct, const char *lpszVersion, const char *lpszBitmapFile, int32_t nTime) {
    if (!HasOpeningDialog(CurrentProfile().library)) return 0;
    WeqOpeningParam param;
    param.product = lpszProduct != nullptr ? lpszProduct : "";
    param.version = lpszVersion != nullptr ? lpszVersion : "";
    param.bitmap_file = lpszBitmapFile != nullptr ? lpszBitmapFile : "";
    param.display_ms = nTime;
    HWND owner = plat::GetForegroundWindow();
    DisableOwnedWindows(owner);
    g_opening = &param;
    plat::DialogBoxIndirectParam(GetModuleInstance(), &kOpeningDialogBox, owner, WeqOpeningDialogProc,
                                 reinterpret_cast<LPARAM>(&param));
    g_opening = nullptr;
    EnableOwnedWindows(owner);
    return 0;
}

}  // namespace weq

// The call is passed to weq::Guarded together with this function's name and 0.
extern "C" int32_t WEQ_OpeningDialog(const char *lpszProduct, const char *lpszVersion, const char *lpszBitmapFile,
                                     int32_t nTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::OpeningDialog(lpszProduct, lpszVersion, lpszBitmapFile, nTime);
    });
}
