// Headless menus: a registry of menus and their items, and popup tracking through
// the responder.
#include "platform/ui_menu.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/last_error.h"
#include "platform/lasting.h"

namespace plat {
namespace {

// An item keeps only the five flag bits Build masks in; a nonzero popup is the registry handle of
// its submenu.
struct Item {
    UINT flags;  // MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    UINT id;
    std::string text;
    uintptr_t popup = 0;
};

struct Menu {
    std::vector<Item> items;
};

// Menu handles count up from far above the window ids, so that a menu is never
// taken for a window's system menu.
struct MenuState {
    // Guards the registry, the handle counter and the responder. Each public function locks it,
    // and the helpers below expect it to be held already.
    std::mutex mu;
    std::map<uintptr_t, Menu> menus;
    // Each Build takes the next value and increments it, so a handle is not reused after its menu
    // is destroyed.
    uintptr_t next = 0x40000000;
    PopupResponder responder;
};

MenuState &M() {
    static Lasting<MenuState> state;
    return *state;
}

// Returns null for an unknown handle, null included, which makes the callers fail with -1, null or
// FALSE.
Menu *FindMenu(HMENU menu) {
    auto it = M().menus.find(reinterpret_cast<uintptr_t>(menu));
    return it == M().menus.end() ? nullptr : &it->second;
}

// The parent's handle is taken before its popups are built, so the kBar menu gets n and its
// Colours popup gets n + 1. The menu is stored only after all its popups exist.
uintptr_t Build(const MenuTemplateItem *items, size_t count) {
    uintptr_t id = M().next++;
    Menu menu;
    for (size_t i = 0; i < count; ++i) {
        const MenuTemplateItem &t = items[i];
        Item item{t.flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP), t.id,
                  t.text ? t.text : ""};
        // An MF_POPUP item with a null template keeps the flag but no submenu.
        if ((t.flags & MF_POPUP) && t.popup) item.popup = Build(t.popup, t.popup_count);
        menu.items.push_back(std::move(item));
    }
    M().menus[id] = std::move(menu);
    return id;
}

// Ignores an unknown handle. The popup handles are copied out before the erase, since erasing
// invalidates the iterator; each popup is then destroyed in turn.
void Destroy(uintptr_t id) {
    auto it = M().menus.find(id);
    if (it == M().menus.end()) return;
    std::vector<uintptr_t> popups;
    for (const Item &item : it->second.items)
        if (item.popup) popups.push_back(item.popup);
    M().menus.erase(it);
    for (uintptr_t popup : popups) Destroy(popup);
}

// The item by command (searching popups too) or by position.
Item *FindItem(Menu *menu, UINT item, UINT flags) {
    if (!menu) return nullptr;
    if (flags & MF_BYPOSITION) return item < menu->items.size() ? &menu->items[item] : nullptr;
    for (Item &i : menu->items) {
        if (i.popup) {
            if (Item *inner = FindItem(FindMenu(reinterpret_cast<HMENU>(i.popup)), item, flags)) return inner;
        } else if (!(i.flags & MF_SEPARATOR) && i.id == item) {
            return &i;
        }
    }
    return nullptr;
}

}  // namespace

HMENU LoadMenuIndirect(const MenuTemplateItem *items, size_t count) {
    // A null template with count 0 passes this check and builds an empty menu.
    if (!items && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(M().mu);
    return reinterpret_cast<HMENU>(Build(items, count));
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard lock(M().mu);
    Menu *m = FindMenu(menu);
    // A position that is negative or out of range gives null, and so does an item with no popup
    // (popup 0).
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return reinterpret_cast<HMENU>(m->items[static_cast<size_t>(position)].popup);
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lock(M().mu);
    if (!FindMenu(menu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    Destroy(reinterpret_cast<uintptr_t>(menu));
    return TRUE_;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(M().mu);
    Item *i = FindItem(FindMenu(menu), item, flags);
    if (!i) return static_cast<DWORD>(-1);
    DWORD old = i->flags & MF_CHECKED;
    // Only the MF_CHECKED bit changes; the other bits of flags, such as MF_BYCOMMAND, are ignored.
    i->flags = (i->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(M().mu);
    Item *i = FindItem(FindMenu(menu), item, flags);
    return i ? i->flags : static_cast<UINT>(-1);
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(M().mu);
    Menu *m = FindMenu(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// The lock is released around SendMessage and around the responder call. The owner's
// WM_INITMENUPOPUP handler calls CheckMenuItem, which locks the same non-recursive mutex.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *) {
    {
        std::lock_guard lock(M().mu);
        if (!FindMenu(menu)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
    }
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    PopupRequest request{owner, POINT{x, y}, flags, {}};
    PopupResponder responder;
    {
        std::lock_guard lock(M().mu);
        Menu *m = FindMenu(menu);
        // The menu is looked up again, since it may have been destroyed while the lock was free.
        if (!m) return FALSE_;  // the owner destroyed it
        // The snapshot is taken after WM_INITMENUPOPUP, so it shows the check marks the owner has
        // just set.
        for (const Item &i : m->items) request.items.push_back({i.id, i.text, i.flags});
        // Copied so the responder runs without the lock held.
        responder = M().responder;
    }
    UINT pick = responder ? responder(request) : 0;
    bool enabled = false;
    {
        std::lock_guard lock(M().mu);
        Item *i = pick ? FindItem(FindMenu(menu), pick, MF_BYCOMMAND) : nullptr;
        // The pick must be a command found in this menu or its popups, and neither grayed,
        // disabled nor a popup. A pick of the grayed kLocked becomes 0 and nothing is posted.
        enabled = i && !(i->flags & (MF_GRAYED | MF_DISABLED | MF_POPUP));
    }
    if (!enabled) pick = 0;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(pick);
    // Posted rather than sent, so the owner gets WM_COMMAND later, through its own message loop.
    if (pick) PostMessage(owner, WM_COMMAND, MAKEWPARAM(pick, 0), 0);
    return TRUE_;
}

void SetPopupResponder(PopupResponder responder) {
    std::lock_guard lock(M().mu);
    M().responder = std::move(responder);
}

}  // namespace plat
