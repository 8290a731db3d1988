// Movable blocks as byte vectors in a table; the clipboard as a map of formats.
#include "platform/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/sync.h"

namespace plat {
namespace {

// One allocation. locks counts GlobalLock calls not yet matched by GlobalUnlock, and on_clipboard
// makes GlobalFree refuse the block once SetClipboardData has taken it.
struct Block {
    std::vector<char> bytes;
    int locks = 0;
    bool on_clipboard = false;
};

// Holds all clipboard and block state, guarded by mu; every helper below expects mu to be held.
// Handles are ids taken from next, which starts at 0x1000 so that no handle is null. formats keeps
// one block id per format.
struct ClipState {
    std::mutex mu;
    std::map<uintptr_t, Block> blocks;
    uintptr_t next = 0x1000;
    std::map<UINT, uintptr_t> formats;
    DWORD holder = 0;  // thread that holds the clipboard open, 0 none
};

ClipState &C() {
    static Lasting<ClipState> state;
    return *state;
}

// Returns the block for a handle id, or null when the id was never allocated or has been freed.
// The pointer is valid only while mu is held.
Block *FindBlock(uintptr_t id) {
    auto it = C().blocks.find(id);
    return it == C().blocks.end() ? nullptr : &it->second;
}

// Frees every block the clipboard holds, since the clipboard owns them, then forgets all formats.
void EmptyLocked() {
    for (auto &[format, id] : C().formats) C().blocks.erase(id);
    C().formats.clear();
}

// The zero test keeps a thread id of 0 from counting as the holder while the clipboard is closed.
bool HeldByMe() { return C().holder != 0 && C().holder == GetCurrentThreadId(); }

}  // namespace

// The flags are ignored. The bytes are allocated before mu is taken, so a failed allocation never
// holds the lock.
HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    if (bytes == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Block block;
    try {
        block.bytes.assign(bytes, '\0');  // zero-filled whatever the flags
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(C().mu);
    uintptr_t id = C().next++;
    C().blocks[id] = std::move(block);
    return reinterpret_cast<HGLOBAL>(id);
}

// The returned pointer points into the vector, which is never resized, so it stays usable until
// the block is freed.
void *GlobalLock(HGLOBAL block) {
    std::lock_guard lock(C().mu);
    Block *b = FindBlock(reinterpret_cast<uintptr_t>(block));
    if (!b) return nullptr;
    ++b->locks;
    return b->bytes.data();
}

// Returns TRUE while locks remain. After two GlobalLock calls, the first unlock gives TRUE and the
// second gives FALSE; a further unlock gives FALSE and changes nothing.
BOOL GlobalUnlock(HGLOBAL block) {
    std::lock_guard lock(C().mu);
    Block *b = FindBlock(reinterpret_cast<uintptr_t>(block));
    if (!b || b->locks == 0) return FALSE_;
    return --b->locks > 0 ? TRUE_ : FALSE_;
}

// Handing back the block itself signals failure, for an unknown id or a block owned by the
// clipboard. Outstanding locks do not prevent freeing.
HGLOBAL GlobalFree(HGLOBAL block) {
    std::lock_guard lock(C().mu);
    Block *b = FindBlock(reinterpret_cast<uintptr_t>(block));
    if (!b || b->on_clipboard) return block;
    C().blocks.erase(reinterpret_cast<uintptr_t>(block));
    return nullptr;
}

size_t GlobalSize(HGLOBAL block) {
    std::lock_guard lock(C().mu);
    Block *b = FindBlock(reinterpret_cast<uintptr_t>(block));
    return b ? b->bytes.size() : 0;
}

// Opening again from the holding thread succeeds, and a single CloseClipboard releases the
// clipboard.
BOOL OpenClipboard(HWND) {
    std::lock_guard lock(C().mu);
    DWORD me = GetCurrentThreadId();
    if (C().holder != 0 && C().holder != me) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    C().holder = me;
    return TRUE_;
}

BOOL CloseClipboard() {
    std::lock_guard lock(C().mu);
    if (!HeldByMe()) return FALSE_;
    C().holder = 0;
    return TRUE_;
}

BOOL EmptyClipboard() {
    std::lock_guard lock(C().mu);
    if (!HeldByMe()) return FALSE_;
    EmptyLocked();
    return TRUE_;
}

// A different block already under this format is freed first, so each format holds one block.
// Placing the same block again changes nothing.
HANDLE SetClipboardData(UINT format, HANDLE block) {
    std::lock_guard lock(C().mu);
    uintptr_t id = reinterpret_cast<uintptr_t>(block);
    Block *b = FindBlock(id);
    if (!HeldByMe() || !b) return nullptr;
    auto it = C().formats.find(format);
    if (it != C().formats.end() && it->second != id) C().blocks.erase(it->second);
    b->on_clipboard = true;
    C().formats[format] = id;
    return block;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard lock(C().mu);
    if (!HeldByMe()) return nullptr;
    auto it = C().formats.find(format);
    return it == C().formats.end() ? nullptr : reinterpret_cast<HANDLE>(it->second);
}

std::string ClipboardTextForTest() {
    std::lock_guard lock(C().mu);
    auto it = C().formats.find(CF_TEXT);
    if (it == C().formats.end()) return {};
    const Block *b = FindBlock(it->second);
    if (!b) return {};
    // strnlen bounds the text by the block size, so a block with no NUL yields all its bytes.
    return std::string(b->bytes.data(), strnlen(b->bytes.data(), b->bytes.size()));
}

// Clears the holder whichever thread holds it, so a test can start with a closed, empty clipboard.
void ResetClipboardForTest() {
    std::lock_guard lock(C().mu);
    EmptyLocked();
    C().holder = 0;
}

}  // namespace plat
