/*
 * Runs a process memory dialog on a thread of its own and draws the address space as a coloured
 * strip. WEQ_ViewMemory starts WeqMemoryViewThreadProc, which picks the full or short template by
 * the current library and runs WeqMemoryViewProc modally on that thread. The dialog procedure
 * calls WeqMemoryViewPaint on paint, on resize and for each of the Update, Alloc and Free buttons.
 * Painting walks the address space with DrawRegion as the visitor, then fills the scale, processor
 * and status texts. The one piece of shared state is g_held, the test block that Alloc replaces
 * and that Free and closing the dialog release.
 */
#include "utility/export_guard.h"
#include "utility/memory_view.h"

#include <cstdio>
#include <cstdlib>

#include "WEQ40.h"
#include "platform/handle.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "platform/ui_gdi.h"
#include "utility/memory_status.h"
#include "utility/module_instance.h"
#include "utility/page_alloc.h"
#include "utility/window_services.h"

namespace weq {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// The whole strip width stands for 2^40 bytes. DrawRegion skips any region that starts beyond it,
// and the scale text reads "1024 GB".
constexpr uint64_t kMapBytes = uint64_t{1} << 40;  // the strip stands for the first TiB
constexpr int kStripHeight = 20;
// The paint always asks FormatProcessorLine for this line, whatever the machine.
constexpr uint32_t kArchitectureX64 = 9;

// kShortView drops the last two entries by count, so the processor and scale texts must stay at
// the end of this list.
const plat::DialogControl kViewControls[] = {
    {plat::WC_BUTTON, kMemoryUpdateId, "&Update", 0x50010000, 7, 7, 50, 14},
    {plat::WC_EDIT, kMemorySizeId, "", 0x50812000, 64, 7, 40, 14},
    {plat::WC_STATIC, -1, "MB", 0x50000000, 106, 10, 14, 8},
    {plat::WC_BUTTON, kMemoryAllocId, "&Alloc", 0x50010000, 124, 7, 50, 14},
    {plat::WC_BUTTON, kMemoryFreeId, "&Free", 0x50010000, 180, 7, 50, 14},
    {plat::WC_STATIC, kMemoryStatusId, "", 0x50000000, 7, 62, 250, 10},
    {plat::WC_STATIC, kMemoryProcessorId, "", 0x50000000, 7, 46, 150, 8},
    {plat::WC_STATIC, kMemoryScaleId, "", 0x50000000, 200, 46, 50, 8},
};

const plat::DialogTemplate kFullView{0x90C800C0, 0, 0, 0, 264, 80, "Process Memory View", kViewControls,
                                     std::size(kViewControls)};
// The host library's template stops after the status text.
const plat::DialogTemplate kShortView{0x90C800C0, 0, 0, 0, 264, 80, "Process Memory View", kViewControls,
                                      std::size(kViewControls) - 2};

// The view's test block; only the view's thread touches it.
void *g_held = nullptr;

// Clearing g_held after the free makes a second call do nothing. This matters because Free, Alloc
// and WM_DESTROY all call it.
void ReleaseHeld() {
    if (g_held != nullptr) weq::FreeMem(g_held);
    g_held = nullptr;
}

// The context DrawRegion receives from the walk: the device context, the strip's rectangle, the
// number of pages the strip stands for, the page size and the three brushes.
struct MapStrip {
    plat::HDC dc;
    RECT strip;
    uint64_t pages;
    uint64_t page_size;
    plat::HBRUSH read_write, execute, other;
};

// Turns a region's page range into an x span by x(page) = left + width * page / pages. With
// 4096-byte pages the strip stands for 2^28 pages, so on an 800-pixel strip a region starting at
// 512 GiB (page 2^27) begins 400 pixels in. The span ends one pixel past its last page, so even a
// one-page region gets a pixel. Read-write protection is checked before execute, and anything else
// uses the third brush.
void DrawRegion(const plat::MEMORY_BASIC_INFORMATION &region, void *context) {
    auto *map = static_cast<MapStrip *>(context);
    const uint64_t first = reinterpret_cast<uintptr_t>(region.BaseAddress) / map->page_size;
    if (first >= map->pages) return;
    const uint64_t count = region.RegionSize / map->page_size;
    // last is the region's final page; a region smaller than a page gives count 0 and is drawn at
    // its first page only.
    const uint64_t last = first + (count > 0 ? count - 1 : 0);
    const int64_t width = map->strip.right - map->strip.left;
    auto x = [&](uint64_t page) {
        return static_cast<int32_t>(map->strip.left + static_cast<int64_t>(
                                                          static_cast<double>(width) * static_cast<double>(page) /
                                                          static_cast<double>(map->pages)));
    };
    const DWORD protect = region.Protect;
    plat::HBRUSH brush = (protect & (plat::PAGE_READWRITE | plat::PAGE_EXECUTE_READWRITE)) ? map->read_write
                         : (protect & (plat::PAGE_EXECUTE_READ | plat::PAGE_EXECUTE)) ? map->execute
                                                                                       : map->other;
    RECT r{x(first), map->strip.top + 2, x(last) + 1, map->strip.bottom - 2};
    plat::FillRect(map->dc, &r, brush);
}

// Gives a child control's rectangle in the dialog's client coordinates by converting both screen
// corners.
RECT ChildRect(HWND dialog, int id) {
    RECT r{};
    plat::GetWindowRect(plat::GetDlgItem(dialog, id), &r);
    plat::POINT a{r.left, r.top}, b{r.right, r.bottom};
    plat::ScreenToClient(dialog, &a);
    plat::ScreenToClient(dialog, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

// Redraws the empty strip, then walks the address space drawing each non-free region, then updates
// the texts.
void WeqMemoryViewPaint(HWND dialog) {
    const RECT button = ChildRect(dialog, kMemoryUpdateId);
    RECT client{};
    plat::GetClientRect(dialog, &client);
    // The strip sits below the Update button by the button's top margin and keeps the button's
    // left margin on both sides. A button with left 7, top 7 and bottom 28 gives a strip from y 35
    // to 55.
    const RECT strip{button.left, button.bottom + button.top, client.right - button.left,
                     button.bottom + button.top + kStripHeight};
    // A strip under 10 pixels wide is not drawn at all, so the texts are not updated either.
    if (strip.right - strip.left < 10) return;
    SetWaitCursor();
    plat::HDC dc = plat::GetDC(dialog);
    plat::HBRUSH face = plat::CreateSolidBrush(plat::GetSysColor(plat::COLOR_BTNFACE));
    RECT around{strip.left - 2, strip.top - 2, strip.right + 2, strip.bottom + 2};
    plat::FillRect(dc, &around, face);
    RECT inner{strip.left, strip.top + 2, strip.right, strip.bottom - 2};
    plat::FillRect(dc, &inner, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH)));
    // Seven dividers split the strip into eighths, each standing for 128 GiB.
    for (int i = 1; i < 8; ++i) {
        const int x = strip.left + (strip.right - strip.left) * i / 8;
        plat::Rectangle(dc, x, strip.top, x + 2, strip.bottom);
    }

    plat::SYSTEM_INFO info{};
    plat::GetSystemInfo(&info);
    const uint64_t page_size = info.dwPageSize != 0 ? info.dwPageSize : 4096;
    plat::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    // A failed query zeroes the figures, so the walk gets a total of 0, draws no regions and
    // reports a zero summary.
    if (!plat::GlobalMemoryStatusEx(&status)) status = plat::MEMORYSTATUSEX{};
    // Blue marks read-write regions, green executable ones and red the rest.
    MapStrip map{dc,
                 strip,
                 kMapBytes / page_size,
                 page_size,
                 plat::CreateSolidBrush(plat::RGB(0, 0, 255)),
                 plat::CreateSolidBrush(plat::RGB(0, 255, 0)),
                 plat::CreateSolidBrush(plat::RGB(255, 0, 0))};
    const AddressSpaceSummary summary = WalkAddressSpace(page_size, status.ullTotalVirtual, DrawRegion, &map);
    plat::Rectangle(dc, strip.left, strip.top, strip.right, strip.bottom);

    char text[256];
    std::snprintf(text, sizeof text, "%.0lf GB", static_cast<double>(kMapBytes >> 30));
    // GetDlgItem finds no scale or processor control in the short template, so those steps are
    // skipped there. Both texts move to just below the strip, the scale flush right and the
    // processor flush left.
    if (HWND scale = plat::GetDlgItem(dialog, kMemoryScaleId)) {
        plat::SetWindowText(scale, text);
        const RECT r = ChildRect(dialog, kMemoryScaleId);
        plat::MoveWindow(scale, strip.right - (r.right - r.left), strip.bottom + 2, r.right - r.left,
                         r.bottom - r.top, 1);
    }
    if (HWND processor = plat::GetDlgItem(dialog, kMemoryProcessorId)) {
        FormatProcessorLine(kArchitectureX64, text, sizeof text);
        plat::SetWindowText(processor, text);
        const RECT r = ChildRect(dialog, kMemoryProcessorId);
        plat::MoveWindow(processor, strip.left, strip.bottom + 2, r.right - r.left, r.bottom - r.top, 1);
    }
    FormatMemoryViewStatus(summary, text, sizeof text);
    plat::SetDlgItemText(dialog, kMemoryStatusId, text);

    // Every brush made here is deleted and the device context released before the arrow cursor
    // replaces the wait cursor set above.
    for (plat::HBRUSH b : {face, map.read_write, map.execute, map.other}) plat::DeleteObject(b);
    plat::ReleaseDC(dialog, dc);
    plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_ARROW));
}

// Holds as many MiB as the platform gives, up to the size in the edit.
void AllocateHeld(HWND dialog) {
    char text[64] = {};
    plat::GetDlgItemText(dialog, kMemorySizeId, text, sizeof text);
    // Text that is not a number parses as 0, so nothing is held and "0" is written back.
    uint64_t mb = std::strtoull(text, nullptr, 10);
    // The old block is freed before a new one is sought, so Alloc replaces it. Each failed
    // allocation then lowers the request by 1 MiB until one succeeds or the count reaches 0, and
    // the edit shows the size actually held.
    ReleaseHeld();
    while (mb > 0 && (g_held = weq::AllocMem(mb * kMiB)) == nullptr) --mb;
    std::snprintf(text, sizeof text, "%.0lf", static_cast<double>(mb));
    plat::SetDlgItemText(dialog, kMemorySizeId, text);
}

// Returns 1 for the messages it handles and 0 to leave the rest to the dialog manager.
INT_PTR WeqMemoryViewProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM) {
    switch (msg) {
    case plat::WM_INITDIALOG:
        plat::SendMessage(dialog, plat::WM_SETICON, plat::ICON_SMALL,
                          reinterpret_cast<LPARAM>(plat::LoadIcon(nullptr, plat::IDI_EXCLAMATION)));
        // Each view starts with no block held.
        g_held = nullptr;
        plat::SetDlgItemText(dialog, kMemorySizeId, "2048");
        return 1;
    case plat::WM_PAINT: {
        plat::PAINTSTRUCT ps{};
        plat::BeginPaint(dialog, &ps);
        WeqMemoryViewPaint(dialog);
        plat::EndPaint(dialog, &ps);
        return 1;
    }
    // A resize redraws at once, so the strip follows the new client width.
    case plat::WM_SIZE: WeqMemoryViewPaint(dialog); return 1;
    case plat::WM_COMMAND:
        // A nonzero high word is a control notification, such as an edit change, not a button
        // press, so it is ignored.
        if (plat::HIWORD(wparam) != 0) return 0;
        switch (plat::LOWORD(wparam)) {
        case kMemoryUpdateId: WeqMemoryViewPaint(dialog); return 1;
        case kMemoryAllocId:
            AllocateHeld(dialog);
            WeqMemoryViewPaint(dialog);
            return 1;
        case kMemoryFreeId:
            ReleaseHeld();
            WeqMemoryViewPaint(dialog);
            return 1;
        case plat::IDCANCEL: plat::EndDialog(dialog, 1); return 1;
        default: return 0;
        }
    case plat::WM_SYSCOMMAND:
        // The low four bits of the system command are masked off before comparing. Close is posted
        // as IDCANCEL, so it ends the dialog by the same route as the Cancel command.
        if ((wparam & 0xFFF0) != plat::SC_CLOSE) return 0;
        plat::PostMessage(dialog, plat::WM_COMMAND, plat::IDCANCEL, 0);
        return 1;
    // The held block is freed when the dialog goes away, so it does not outlive the view.
    case plat::WM_DESTROY: ReleaseHeld(); return 0;
    default: return 0;
    }
}

}  // namespace

// Only the KVRDIS40 library gets the short template.
bool MemoryViewHasDetails(Library library) { return library != Library::KVRDIS40; }

// Runs the dialog with no owner; DialogBoxIndirectParam blocks this thread until the dialog ends.
DWORD WeqMemoryViewThreadProc(void *) {
    const plat::DialogTemplate &tmpl = MemoryViewHasDetails(CurrentProfile().library) ? kFullView : kShortView;
    plat::DialogBoxIndirectParam(GetModuleInstance(), &tmpl, nullptr, WeqMemoryViewProc, 0);
    return 1;
}

}  // namespace weq

extern "C" int32_t WEQ_ViewMemory(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The thread handle is closed at once because nothing waits on the thread. The call
        // returns before the view appears: 1 when the thread started, 0 when it could not be
        // created.
        HANDLE thread = plat::CreateThread(nullptr, 0, weq::WeqMemoryViewThreadProc, nullptr, 0, nullptr);
        if (thread == nullptr) return 0;
        plat::CloseHandle(thread);
        return 1;
    });
}
