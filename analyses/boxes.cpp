/*
 * Formats texts into a bounded buffer and shows message boxes. ErrorBox is ShowBox's usual
 * beeping, owned error style, and OwnerOrForeground picks a window to own boxes when none is
 * given.
 */
#include "analyses/boxes.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_dialogs.h"

namespace kvr::analyses {

std::string FormatText(size_t room, const char *format, ...) {
    // A room of 0 still gets one zero byte, so the returned text is empty instead of reading an
    // empty buffer.
    std::vector<char> text(room > 0 ? room : 1, '\0');
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return text.data();
}

int ShowBox(HWND owner, const std::string &text, const char *caption, BoxStyle style) {
    if (style.beep) plat::MessageBeep(style.icon);
    UINT flags = plat::MB_OK | style.icon;
    if (style.task_modal) flags |= plat::MB_TASKMODAL;
    return plat::MessageBox(style.no_owner ? nullptr : owner, text.c_str(), caption, flags);
}

int ErrorBox(HWND owner, const std::string &text, const char *caption) {
    return ShowBox(owner, text, caption, {plat::MB_ICONHAND});
}

HWND OwnerOrForeground(HWND hwnd) { return hwnd != nullptr ? hwnd : plat::GetForegroundWindow(); }

}  // namespace kvr::analyses
