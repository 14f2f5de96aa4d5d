// The monitor window in Win32 controls.
//
// Like the GTK view, the window mirrors a WindowState and owns nothing of
// its own: each caption, text and visibility comes from the state when the
// state reports a change, and each user action goes to the WindowCommands
// (a close request is refused here and reported; the receiver hides the
// window). Only the user's own typing in the LastSentence box lives in the
// control until the receiver writes the box again.
//
// Controls: a frame is a BUTTON group box, a label a STATIC (no "&"
// prefix, right-aligned where the layout says), the text box a one-line
// EDIT, a command button a BUTTON whose "&" marks its access key. They sit
// at the layout's places, 15 twips to a pixel, a frame's children offset
// by the frame's corner (Win32 group boxes hold no children: every control
// is a child of the window, and a frame lies below its children). The
// value labels use "MS Sans Serif" 9.75 pt bold, the rest the system's
// dialog font. The window keeps its size; its icon is the Linux window's
// picture (window_icon.h).
//
// Keyboard: the host's message loop does not know the window, so a
// message hook of the owning thread hands the window's keystrokes to
// IsDialogMessage. That gives the access keys (Alt+H hides the window),
// and Tab through the text box, the hide button and the port button, in
// that order, the text box focused first.
#pragma once

#include <memory>

#include "receiver/platform_services.h"

namespace trevanqo::platform::win32 {

// The window's class name, for a host or test that looks for it.
inline constexpr const wchar_t* MONITOR_WINDOW_CLASS = L"Trevanqo.GPSMonitor";

// A control's child window identifier (GetDlgItem): its index from 100
// on, clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter
// and Escape.
constexpr int control_id(receiver::Control c) { return static_cast<int>(c) + 100; }

// Null when no window can be created (Wine without a display).
std::unique_ptr<receiver::WindowView> create_monitor_window(const receiver::WindowState& state,
                                                            receiver::WindowCommands& commands);

}  // namespace trevanqo::platform::win32
