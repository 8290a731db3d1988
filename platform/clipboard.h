// Movable memory blocks and a process-local text clipboard.
//
// A block from GlobalAlloc is a handle to bytes of its own; GlobalLock gives
// their address. The clipboard holds at most one block per format, placed there
// by SetClipboardData between OpenClipboard and CloseClipboard; only one thread
// holds the clipboard open at a time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win_types.h"

namespace plat {

using HGLOBAL = struct HGLOBAL__ *;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;

inline constexpr UINT CF_TEXT = 1;

// Null when the size is 0 or cannot be had.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void *GlobalLock(HGLOBAL block);   // null for an unknown block
BOOL GlobalUnlock(HGLOBAL block);  // FALSE once no lock is left
HGLOBAL GlobalFree(HGLOBAL block);  // null when freed, the block when not (unknown or on the clipboard)
size_t GlobalSize(HGLOBAL block);   // 0 for an unknown block

// FALSE when another thread holds the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees what the clipboard holds; only while this thread holds it open.
BOOL EmptyClipboard();
// The clipboard takes the block over (freed by the next EmptyClipboard); null
// when this thread does not hold it open or the block is unknown.
HANDLE SetClipboardData(UINT format, HANDLE block);
// The block of that format, or null; while this thread holds the clipboard open.
HANDLE GetClipboardData(UINT format);

// Test hooks: the CF_TEXT block up to its first NUL (empty when there is none),
// and the clipboard emptied and closed.
std::string ClipboardTextForTest();
void ResetClipboardForTest();

}  // namespace plat
