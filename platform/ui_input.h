// The keyboard state as the window calls see it: a thread's Shift key is down or
// up as the last input message it took from its queue says (a mouse message by
// its MK_SHIFT bit, a key message of VK_SHIFT by being a press or a release).
#pragma once

#include <cstdint>

#include "platform/ui.h"

namespace plat {

inline constexpr int VK_SHIFT = 0x10;

// Key bits of the mouse messages' wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

// The high bit is set while the key is down. Only VK_SHIFT is kept; any other key
// reads as up.
int16_t GetKeyState(int virtual_key);

}  // namespace plat
