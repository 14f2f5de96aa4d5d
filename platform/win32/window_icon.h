// The monitor window's icon, drawn from the same 32 by 32, 16-colour
// picture the Linux window shows (platform/icons/trevanqo.xpm, compiled in
// as text): an XPM is rows of characters, each naming a colour of its
// table, "None" for a transparent pixel.
#pragma once

#include <string_view>
#include <span>

#include <windows.h>

namespace trevanqo::platform::win32 {

// The icon of an XPM picture (one character a pixel); null when the
// picture cannot be read. The caller destroys it with DestroyIcon.
HICON icon_from_xpm(std::span<const char* const> xpm);

// The monitor window's icon, from the picture compiled in.
HICON create_monitor_icon();

}  // namespace trevanqo::platform::win32
