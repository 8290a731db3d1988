// Message boxes and formatted texts of the analyses: every error box is preceded
// by a beep of its icon type unless said otherwise; texts are cut to the room
// the analysis gives them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win_types.h"

namespace kvr::analyses {

// printf into a text of at most room - 1 bytes.
std::string FormatText(size_t room, const char *format, ...) __attribute__((format(printf, 2, 3)));

struct BoxStyle {
    UINT icon;        // MB_ICONHAND, MB_ICONINFORMATION
    bool beep = true;
    bool task_modal = false;
    bool no_owner = false;
};

// Shows the box (owner may be null); its answer.
int ShowBox(HWND owner, const std::string &text, const char *caption, BoxStyle style);
// The usual error box: beep, error icon, owned.
int ErrorBox(HWND owner, const std::string &text, const char *caption);

// The owner of a long operation's boxes and progress window: the given window,
// or the foreground window when it is null.
HWND OwnerOrForeground(HWND hwnd);

}  // namespace kvr::analyses
