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

constexpr plat::UINT_PTR kCloseTimer = 1910;
constexpr plat::UINT_PTR kImageTimer = 1911;
constexpr UINT kImageMs = 2000;
constexpr int kCloseCommand = 1002;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr int64_t kMaxBitmapFile = int64_t{256} << 20;
constexpr UINT kDrawBottom = 0x0008;  // DT_BOTTOM
constexpr char kFace[] = "ＭＳ Ｐゴシック";

const plat::DialogTemplate kOpeningDialogBox{0x908000C0, 0, 0, 0, 193, 159, nullptr, nullptr, 0};

// The window that runs; one at a time per process.
WeqOpeningParam *g_opening = nullptr;
bool g_image_timer = false;

uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t> &b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The bitmap file whole; false when it is missing, empty or larger than a bitmap can be.
bool ReadBitmapFile(const char *file, std::vector<uint8_t> *out) {
    const int64_t size = weq::FileSize(file);
    if (size <= 0 || size > kMaxBitmapFile) return false;
    out->resize(static_cast<size_t>(size));
    return weq::ReadFileAt(file, 0, out->data(), out->size());
}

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
        plat::SelectObject(dc, old);
        plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(big));
        plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(small));
    }
    plat::EndPaint(hwnd, &ps);
}

void StartTimer(HWND hwnd, plat::UINT_PTR id, UINT ms, const char *failure) {
    if (plat::SetTimer(hwnd, id, ms, nullptr) != 0) {
        if (id == kImageTimer) g_image_timer = true;
        return;
    }
    plat::MessageBeep(plat::MB_ICONSTOP);
    plat::MessageBox(hwnd, failure, "WEQ_OpeningDialog", plat::MB_ICONSTOP);
    plat::PostMessage(hwnd, plat::WM_COMMAND, kCloseCommand, 0);
}

void InitOpening(HWND hwnd, WeqOpeningParam *p) {
    int width = 400, height = 300;
    if (p != nullptr && WeqLoadBitmapFile(p->bitmap_file.c_str(), p)) {
        width = PictureWidth(*p) + 2 * plat::GetSystemMetrics(plat::SM_CXEDGE);
        height = PictureHeight(*p) + 2 * plat::GetSystemMetrics(plat::SM_CYEDGE);
    }
    plat::SetWindowPos(hwnd, nullptr, 0, 0, width, height, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW);
    WEQ_CenterMyself(hwnd);
    g_image_timer = false;
    StartTimer(hwnd, kCloseTimer, static_cast<UINT>(p != nullptr && p->display_ms > 0 ? p->display_ms : 0),
               "Unable to create the main weq timer!");
    StartTimer(hwnd, kImageTimer, kImageMs, "Unable to create the image timer!");
}

void NextPicture(HWND hwnd) {
    if (g_opening != nullptr && WeqCycleOpeningImage(g_opening)) plat::InvalidateRect(hwnd, nullptr, 0);
}

INT_PTR WeqOpeningDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case plat::WM_INITDIALOG: InitOpening(hwnd, reinterpret_cast<WeqOpeningParam *>(lparam)); return 0;
    case plat::WM_TIMER:
        if (wparam == kCloseTimer) plat::PostMessage(hwnd, plat::WM_COMMAND, kCloseCommand, 0);
        if (wparam == kImageTimer) NextPicture(hwnd);
        return 0;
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
        if ((wparam & 0xFFF0) == plat::SC_CLOSE) plat::PostMessage(hwnd, plat::WM_COMMAND, kCloseCommand, 0);
        return 0;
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

int WeqLoadBitmapFile(const char *file, WeqOpeningParam *param) {
    std::vector<uint8_t> data;
    if (file == nullptr || param == nullptr || !ReadBitmapFile(file, &data)) return 0;
    const uint64_t size = data.size();
    if (size < kFileHeaderSize + kInfoHeaderSize) return 0;
    const uint32_t off_bits = U32(data, 10);
    const uint32_t info_size = U32(data, 14);
    const int32_t width = static_cast<int32_t>(U32(data, 18));
    const int32_t height = static_cast<int32_t>(U32(data, 22));
    const uint16_t bit_count = U16(data, 28);
    const uint32_t compression = U32(data, 30);
    const uint32_t size_image = U32(data, 34);
    const uint32_t colours_used = U32(data, 46);
    if (info_size < kInfoHeaderSize || kFileHeaderSize + uint64_t{info_size} > size) return 0;
    if (width <= 0 || height == 0 || height == INT32_MIN) return 0;
    if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
        return 0;
    uint32_t colours = colours_used != 0 ? colours_used : (bit_count <= 8 ? 1u << bit_count : 0u);
    if (colours > 256) colours = 256;
    const uint64_t table_at = kFileHeaderSize + uint64_t{info_size};
    if (table_at + 4 * uint64_t{colours} > size) return 0;
    // Uncompressed rows are padded to 4 bytes; that is what painting reads.
    const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    const uint64_t stride = (static_cast<uint64_t>(width) * bit_count + 31) / 32 * 4;
    const uint64_t image = compression == 0 ? stride * rows : size_image;
    const uint64_t bits_at = off_bits != 0 ? off_bits : table_at + 4 * uint64_t{colours};
    if (image == 0 || bits_at < table_at + 4 * uint64_t{colours} || bits_at > size || image > size - bits_at) return 0;

    std::vector<uint8_t> header(kInfoHeaderSize + 4 * size_t{colours});
    std::memcpy(header.data(), data.data() + kFileHeaderSize, kInfoHeaderSize);
    Put32(header, 0, kInfoHeaderSize);
    Put32(header, 20, static_cast<uint32_t>(image));
    Put32(header, 32, colours);
    std::memcpy(header.data() + kInfoHeaderSize, data.data() + table_at, 4 * size_t{colours});
    param->header = std::move(header);
    param->bits.assign(data.begin() + static_cast<ptrdiff_t>(bits_at),
                       data.begin() + static_cast<ptrdiff_t>(bits_at + image));
    return 1;
}

int WeqCycleOpeningImage(WeqOpeningParam *p) {
    if (p == nullptr || p->header.empty()) return 0;
    if (p->image_number < 1) {
        p->image_number = 1;
        return WeqLoadBitmapFile(p->bitmap_file.c_str(), p);
    }
    std::string base = p->bitmap_file;
    size_t cut = std::string::npos;
    for (size_t i = base.size() >= 4 ? base.size() - 4 : 0; i < base.size(); ++i)
        if (base[i] == '.' && cut == std::string::npos) cut = i;
    if (cut == std::string::npos) return 0;
    base.resize(cut);
    const std::string numbered = base + std::to_string(p->image_number) + ".bmp";
    if (weq::IsFileExist(numbered.c_str())) {
        p->image_number = p->image_number >= 10 ? 0 : p->image_number + 1;
        return WeqLoadBitmapFile(numbered.c_str(), p);
    }
    if (p->image_number == 1) return 0;
    p->image_number = 1;
    return WeqLoadBitmapFile(p->bitmap_file.c_str(), p);
}

int32_t PictureWidth(const WeqOpeningParam &p) {
    return p.header.size() >= kInfoHeaderSize ? static_cast<int32_t>(U32(p.header, 4)) : 0;
}

int32_t PictureHeight(const WeqOpeningParam &p) {
    if (p.header.size() < kInfoHeaderSize) return 0;
    const int32_t h = static_cast<int32_t>(U32(p.header, 8));
    return h < 0 ? -h : h;
}

bool HasOpeningDialog(Library library) { return library != Library::KVRDIS40; }

}  // namespace weq

extern "C" int32_t WEQ_OpeningDialog(const char *lpszProduct, const char *lpszVersion, const char *lpszBitmapFile,
                                     int32_t nTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        using namespace weq;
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
    });
}
