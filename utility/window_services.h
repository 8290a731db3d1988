// Window services that the dialogs of every library share: enabling the windows
// that belong to an owner around a modal dialog, placing windows, and the
// bounded message pump.
#pragma once

#include "platform/ui.h"
#include "platform/win_types.h"

namespace weq {

// Enumeration callbacks for plat::EnumThreadWindows: `owner` points to a window
// handle; a window whose parent or owner is that window is enabled (disabled).
// Both always go on with the enumeration.
BOOL WeqEnableWindowProc(HWND hwnd, LPARAM owner);
BOOL WeqDisableWindowProc(HWND hwnd, LPARAM owner);

// Runs the callbacks above over the owner's thread; nothing for a NULL owner.
void DisableOwnedWindows(HWND owner);
void EnableOwnedWindows(HWND owner);

// One axis of the [CENTER] placement: 1 the first half, 2 the second half,
// anything else centred; screen and size in pixels.
int CenteredPosition(int setting, int screen, int size);

// Takes and handles at most `limit` waiting messages of the calling thread,
// offering each to the dialog's keyboard handling first (dialog may be NULL).
void PumpMessages(HWND dialog, int limit);

// The wait cursor that reports and busy dialogs show.
void SetWaitCursor();

// Enables or disables the windows associated with the owner.
int32_t EnableAssociatedWindows(HWND hWnd, int32_t bEnable);

// Moves the window, keeping its size, to the place that [CENTER] HPOS and VPOS
// of the toolkit's INI file choose on the work area (centred by default).
int32_t CenterMyself(HWND hWnd);

// Moves the window, keeping its size, to the middle of its parent (of the window
// under the cursor when it has none), kept inside the work area; 0 when there is
// no window to centre on.
int32_t CenterOnParent(HWND hWnd);

}  // namespace weq
