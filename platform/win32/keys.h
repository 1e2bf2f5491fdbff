// A key message as the shared input state knows the key: its scan code as identity and place,
// and what the current layout types with it.
//
// Owned by: platform (win32 backend). Any thread.
#pragma once

#include "input.h"

namespace plat::win {

// The key of a WM_KEYDOWN or WM_KEYUP message: `vk` its wParam, `flags` its lParam.
input::Key key_of(unsigned vk, long flags);

}  // namespace plat::win
