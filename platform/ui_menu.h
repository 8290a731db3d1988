// Headless menus: menus made from an in-code template, check marks, and popup
// menus tracked by TrackPopupMenu. Nothing is shown: a tracked popup asks the
// popup responder (a test hook) which item the user picks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace plat {

// Item flags (MF_BYCOMMAND, MF_GRAYED and MF_DISABLED are in ui.h).
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// One item of an in-code menu template. A popup item (MF_POPUP) carries its own
// items; the others carry a command id. A separator has neither text nor id.
struct MenuTemplateItem {
    UINT flags;
    UINT id;
    const char *text;
    const MenuTemplateItem *popup;  // MF_POPUP only
    size_t popup_count;
};

// Makes a menu (with its popups) from the template; null for a null template.
HMENU LoadMenuIndirect(const MenuTemplateItem *items, size_t count);
// The popup at the position of the menu; null when that item is no popup.
HMENU GetSubMenu(HMENU menu, int position);
// Destroys a menu made by LoadMenuIndirect and all its popups.
BOOL DestroyMenu(HMENU menu);
// Sets the check mark of an item (by command or by position); the former state
// (MF_CHECKED or MF_UNCHECKED), or -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP), or -1 when
// there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for an unknown menu

// Tracks a popup menu for the owner window on the calling thread (which must own
// the window): sends WM_INITMENUPOPUP to the owner, then asks the popup responder
// for the pick. A pick of an enabled command item is posted to the owner as
// WM_COMMAND (or returned with TPM_RETURNCMD); no pick (or no responder) leaves
// the menu without a command. Returns TRUE (without TPM_RETURNCMD) when the menu
// was tracked, or the picked id (0 for none) with it.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect);

// Test hooks ----------------------------------------------------------------------

// What a tracked popup showed: its owner, where, and its items as they stood
// once the owner had handled WM_INITMENUPOPUP.
struct PopupItem {
    UINT id;
    std::string text;
    UINT flags;  // MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP
};
struct PopupRequest {
    HWND owner;
    POINT at;
    UINT flags;
    std::vector<PopupItem> items;
};
// The responder picks a command id, or 0 to dismiss the menu.
using PopupResponder = std::function<UINT(const PopupRequest &)>;
// Replaces the responder for the whole process; an empty function dismisses every menu.
void SetPopupResponder(PopupResponder responder);

}  // namespace plat
