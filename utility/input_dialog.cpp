// The one-line text input dialog.
#include <string>

#include "WEQ40.h"
#include "platform/ui.h"
#include "utility/export_guard.h"
#include "utility/library_strings.h"
#include "utility/module_instance.h"
#include "utility/progress.h"
#include "utility/text_walk.h"

namespace weq {
namespace {

// The edit and group ids are shared by the template and by the GetDlgItem and SetDlgItemText
// calls. OK and Cancel are told apart by LOWORD(wparam), and the close box posts kCancelId, so
// each id must match its row in kInputControls.
constexpr int kEditId = 1010;
constexpr int kGroupId = 1011;
constexpr int kOkId = 1001;
constexpr int kCancelId = 1002;

// The rows give an edit box, OK, Cancel and a group box; the group box frames the edit and shows
// the caller's label.
const plat::DialogControl kInputControls[] = {
    {plat::WC_EDIT, kEditId, "", 0x50810080, 12, 16, 202, 14},
    {plat::WC_BUTTON, kOkId, "&OK", 0x50010001, 116, 46, 50, 14},
    {plat::WC_BUTTON, kCancelId, "キャンセル", 0x50010000, 171, 46, 50, 14},
    {plat::WC_BUTTON, kGroupId, "", 0x50000007, 5, 3, 216, 35},
};

// The template lives in memory and goes to DialogBoxIndirectParam, so no resource is needed. Its
// control count comes from std::size, so adding a control takes only a new row.
const plat::DialogTemplate kSimpleInputDialogBox{0x80C800C0, 0, 0, 0, 226, 65, "Input",
                                                  kInputControls, std::size(kInputControls)};

// The open dialog's settings; one input dialog at a time.
struct InputState {
    // The caller's buffer size in bytes, read by TakeText when OK is pressed.
    int32_t size = 0;
    const char *caption = nullptr;
    const char *label = nullptr;
};
// The whole state is replaced on each WEQ_SimpleInputDialog call before the box opens.
InputState g_input;

// The entered text, at most size - 2 bytes and never half a double-byte
// character; a buffer of fewer than 2 bytes receives nothing.
void TakeText(HWND dialog, char *buffer) {
    // The buffer is the lparam kept in DWLP_USER, so it is null when the caller passed no text
    // pointer.
    if (buffer == nullptr || g_input.size < 2) return;
    HWND edit = plat::GetDlgItem(dialog, kEditId);
    // One byte more than the text length leaves room for the terminator that GetWindowText writes.
    std::string text(static_cast<size_t>(plat::GetWindowTextLength(edit)) + 1, '\0');
    plat::GetWindowText(edit, text.data(), static_cast<int>(text.size()));
    CopyCut(buffer, static_cast<size_t>(g_input.size) - 1, text.c_str());
}

INT_PTR WeqSimpleInputProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case plat::WM_INITDIALOG:
        // The caller's buffer is kept in the dialog's user slot for the OK handler. Its current
        // contents also become the initial edit text, so the one buffer serves as both input and
        // output.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lparam);
        if (lparam != 0) plat::SetDlgItemText(dialog, kEditId, reinterpret_cast<const char *>(lparam));
        if (g_input.caption != nullptr) plat::SetWindowText(dialog, g_input.caption);
        if (g_input.label != nullptr) plat::SetDlgItemText(dialog, kGroupId, g_input.label);
        // When Japanese texts are in use, the Cancel caption is taken from the string table.
        if (JapaneseTexts()) plat::SetDlgItemText(dialog, kCancelId, LibraryString(kStringCancel));
        // The dialog is centred after its texts are set.
        WEQ_CenterOnParent(dialog);
        return 1;
    case plat::WM_COMMAND:
        if (plat::LOWORD(wparam) == kOkId) {
            // The text is copied before EndDialog, while the edit control still exists.
            TakeText(dialog, reinterpret_cast<char *>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER)));
            // This 1 becomes DialogBoxIndirectParam's result; Cancel gives 0 and leaves the buffer
            // unchanged.
            plat::EndDialog(dialog, 1);
        } else if (plat::LOWORD(wparam) == kCancelId) {
            plat::EndDialog(dialog, 0);
        }
        return 1;
    case plat::WM_SYSCOMMAND:
        // The low four bits of a system-command code are masked off before the comparison. Other
        // system commands return 0 and get default handling.
        if ((wparam & 0xFFF0) != plat::SC_CLOSE) return 0;
        // The close box goes through the Cancel path, so it also ends the dialog with 0.
        plat::PostMessage(dialog, plat::WM_COMMAND, kCancelId, 0);
        return 1;
    default: return 0;
    }
}

}  // namespace
}  // namespace weq

extern "C" int32_t WEQ_SimpleInputDialog(HWND hWnd, char *lpszText, int32_t nSize, const char *lpszCaption,
                                         const char *lpszLabel) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // These settings must be in place before the modal box starts, because WM_INITDIALOG reads
        // them.
        weq::g_input = {nSize, lpszCaption, lpszLabel};
        return static_cast<int32_t>(plat::DialogBoxIndirectParam(weq::GetModuleInstance(), &weq::kSimpleInputDialogBox,
                                                                 hWnd, weq::WeqSimpleInputProc,
                                                                 reinterpret_cast<LPARAM>(lpszText)));
    });
}
