/*
 * Builds the window from the receiver's layout table and keeps it in step with the WindowState.
 * Changes flow in through control_changed and window_visibility_changed, which read the state and
 * write to the controls. User actions flow out from the window procedure through handle and
 * on_command to the WindowCommands. A hook on the thread's message queue sees keystrokes before
 * the host dispatches them. The window may be destroyed before its object, so the entry points
 * from the receiver first check that it still exists.
 */
#include "platform/win32/monitor_window.h"

#include <array>
#include <string>

// After the object layer's headers: see comm_errors.h.
#include "platform/win32/module.h"
#include "platform/win32/window_class.h"
#include "platform/win32/window_icon.h"

namespace trevanqo::platform::win32 {

namespace {

using receiver::Control;
using receiver::ControlKind;
using receiver::ControlLayout;
using receiver::WindowState;
using receiver::pixels;

// Not WS_CLIPCHILDREN: a group box paints only its outline, so the window
// paints the background inside it.
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The tab order, from the top of the controls' z-order.
constexpr Control TAB_ORDER[] = {Control::LastSentence, Control::Button_HideGUI, Control::Button_Enable,
                                 Control::Button_Disable};

// The extra character is room for the terminator, and the count GetWindowTextW returns leaves it
// out again: "abc" needs a buffer of 4 and is cut back to 3. An empty window text gives an empty
// string.
std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Compares the class name, so the hook needs no list of windows. A name too long for the buffer is
// cut to 63 characters and cannot match the much shorter monitor class name.
bool is_monitor_window(HWND window) {
    wchar_t name[64];
    return GetClassNameW(window, name, 64) > 0 && std::wstring_view(name) == MONITOR_WINDOW_CLASS;
}

// Hands the monitor windows' keystrokes to IsDialogMessage (tab order,
// access keys) before the host's loop dispatches them.
LRESULT CALLBACK dialog_keys(int code, WPARAM removal, LPARAM message) {
    // A message only peeked at (PM_NOREMOVE) stays in the queue and comes past again, so acting on
    // it here would handle one key twice.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(message);
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->hwnd != nullptr) {
            // Keystrokes are addressed to the focused control, while IsDialogMessage needs the
            // top-level window around it.
            HWND root = GetAncestor(msg->hwnd, GA_ROOT);
            if (root != nullptr && is_monitor_window(root) && IsDialogMessageW(root, msg)) {
                // IsDialogMessage has already dealt with the key. As WM_NULL it means nothing to
                // the host's own translate and dispatch, nor to the hook of a second monitor
                // window on the same thread, which sees the same message next.
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
            }
        }
    }
    return CallNextHookEx(nullptr, code, removal, message);
}

// The view of one window, bound to the thread that creates it. A null window_ means that creation
// failed or the window is already gone, and the receiver's calls then do nothing.
class MonitorWindow final : public receiver::WindowView {
public:
    MonitorWindow(const WindowState& state, receiver::WindowCommands& commands);
    ~MonitorWindow() override;

    bool created() const { return window_ != nullptr; }
    void control_changed(Control c) override;
    void window_visibility_changed(bool visible) override;

private:
    static WindowClass& window_class();
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    void create_controls();
    HWND create_control(const ControlLayout& layout);
    void arrange_tab_order();
    void on_command(int id, int notification);
    void focus_first();

    HWND& control(Control c) { return controls_[WindowState::index(c)]; }

    // Both references are borrowed and used for as long as the view lives, so the state and the
    // commands must outlive it.
    const WindowState& state_;
    receiver::WindowCommands& commands_;
    HWND window_ = nullptr;
    std::array<HWND, receiver::CONTROL_COUNT> controls_{};
    HFONT value_font_ = nullptr;
    HICON icon_ = nullptr;
    HHOOK keys_hook_ = nullptr;
    // The control that had the focus when the window was last deactivated; null until then, and
    // focus_first falls back to the text box.
    HWND last_focus_ = nullptr;
    // True only while control_changed writes the text box. The EDIT control sends EN_CHANGE from
    // inside SetWindowTextW, and on_command must not report that as typing.
    bool writing_text_box_ = false;
};

WindowClass& MonitorWindow::window_class() {
    static WindowClass instance(MONITOR_WINDOW_CLASS, &MonitorWindow::procedure);
    return instance;
}

MonitorWindow::MonitorWindow(const WindowState& state, receiver::WindowCommands& commands)
    : state_(state), commands_(commands) {
    // The layout gives the client area. AdjustWindowRectEx grows the rectangle outwards by caption
    // and borders, which makes left and top negative, so the outer size is taken as differences.
    RECT frame{0, 0, pixels(receiver::CLIENT_WIDTH_TWIPS), pixels(receiver::CLIENT_HEIGHT_TWIPS)};
    AdjustWindowRectEx(&frame, WINDOW_STYLE, FALSE, 0);
    const wchar_t* name = window_class().acquire();
    window_ = CreateWindowExW(0, name, widen(receiver::WINDOW_CAPTION).c_str(), WINDOW_STYLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              this_module(), this);
    if (window_ == nullptr) {
        window_class().release();
        return;
    }
    icon_ = create_monitor_icon();
    // A missing icon is not an error; the window just keeps the default one. WM_SETICON does not
    // hand over ownership, so the destructor destroys the icon once the window is gone.
    if (icon_ != nullptr) {
        SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
    HDC screen = GetDC(nullptr);
    // At 96 dots per inch the height below is 975 * 96 / 7200 = 13 pixels. The minus sign asks for
    // that character height instead of a cell height that includes internal leading.
    int dots_per_inch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // 9.75 pt is 975/7200 of an inch.
    value_font_ = CreateFontW(-MulDiv(975, dots_per_inch, 7200), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    // Needs both window_, as the parent, and value_font_, which create_control hands to the value
    // labels.
    create_controls();
    // The hook covers just this thread, and its procedure lies in this process, so no module
    // handle is passed.
    keys_hook_ = SetWindowsHookExW(WH_GETMESSAGE, &dialog_keys, nullptr, GetCurrentThreadId());
    // Comes last because showing the window moves the focus to a control, which has to exist by
    // then.
    window_visibility_changed(state_.window_visible());
}

MonitorWindow::~MonitorWindow() {
    if (keys_hook_ != nullptr) UnhookWindowsHookEx(keys_hook_);
    if (window_ != nullptr) {
        // DestroyWindow sends messages before it returns. With the pointer cleared they take the
        // default route, so WM_NCDESTROY does not reach handle and the class is released once,
        // below.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_class().release();
    }
    // The controls drew with this font, so it is deleted only after they were destroyed with their
    // parent.
    if (value_font_ != nullptr) DeleteObject(value_font_);
    if (icon_ != nullptr) DestroyIcon(icon_);
}

void MonitorWindow::create_controls() {
    // Frames come before their children in the table, so a child's
    // offset is always known when the child is placed.
    for (const ControlLayout& layout : receiver::window_layout()) {
        HWND child = create_control(layout);
        // The handle is stored first because control_changed looks it up there, and skips a
        // control whose handle is still null.
        control(layout.id) = child;
        control_changed(layout.id);
    }
    arrange_tab_order();
}

HWND MonitorWindow::create_control(const ControlLayout& layout) {
    const wchar_t* kind = L"STATIC";
    // WS_VISIBLE is left out: the control starts hidden and empty, and control_changed then gives
    // it the state's text and visibility.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD extended = 0;
    switch (layout.kind) {
    case ControlKind::Frame:
        kind = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
    case ControlKind::Label:
        style |= SS_NOPREFIX | (layout.right_aligned ? SS_RIGHT : SS_LEFT);
        break;
    case ControlKind::TextBox:
        kind = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        extended = WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Button:
        kind = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    }
    // Offsets are added in twips, before the conversion. A label at 240 in a frame at 120 lands at
    // 360 twips, which is 24 pixels.
    int left = layout.left, top = layout.top;
    if (!layout.in_window) {
        const ControlLayout& container = receiver::layout_of(layout.container);
        left += container.left;
        top += container.top;
    }
    HWND child = CreateWindowExW(extended, kind, L"", style, pixels(left), pixels(top), pixels(layout.width),
                                 pixels(layout.height), window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id(layout.id))),
                                 this_module(), nullptr);
    HGDIOBJ font = layout.value_font && value_font_ != nullptr ? value_font_ : GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// IsDialogMessage walks the controls in z-order: the tab stops go on top
// in their order, and the frames to the bottom, below the controls they
// hold.
void MonitorWindow::arrange_tab_order() {
    constexpr UINT ONLY_ORDER = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Each control is inserted right behind the one placed before it, so the z-order repeats
    // TAB_ORDER from the top down.
    HWND after = HWND_TOP;
    for (Control c : TAB_ORDER) {
        SetWindowPos(control(c), after, 0, 0, 0, 0, ONLY_ORDER);
        after = control(c);
    }
    for (const ControlLayout& layout : receiver::window_layout())
        if (layout.kind == ControlKind::Frame) SetWindowPos(control(layout.id), HWND_BOTTOM, 0, 0, 0, 0, ONLY_ORDER);
}

// Copies text and visibility from the state, whichever of the two changed, so repeated calls do no
// harm.
void MonitorWindow::control_changed(Control c) {
    if (window_ == nullptr) return;
    HWND child = control(c);
    if (child == nullptr) return;  // not created yet
    std::wstring text = widen(state_.text(c));
    if (receiver::layout_of(c).kind == ControlKind::TextBox) {
        // Rewriting what the user just typed would move the caret.
        if (text != window_text(child)) {
            writing_text_box_ = true;
            SetWindowTextW(child, text.c_str());
            writing_text_box_ = false;
        }
    } else {
        SetWindowTextW(child, text.c_str());
    }
    bool visible = state_.visible(c);
    // Reads the control's own style bit. IsWindowVisible would also say no whenever the parent
    // window is hidden. SW_SHOWNA shows the control without activating it.
    if (((GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0) != visible)
        ShowWindow(child, visible ? SW_SHOWNA : SW_HIDE);
}

void MonitorWindow::window_visibility_changed(bool visible) {
    if (window_ == nullptr) return;
    if (visible) {
        ShowWindow(window_, SW_SHOW);
        focus_first();
    } else {
        ShowWindow(window_, SW_HIDE);
    }
}

// Leaves the focus alone when a control of this window already has it, so calling it twice during
// one activation does not move it.
void MonitorWindow::focus_first() {
    HWND focus = GetFocus();
    if (focus == nullptr || !IsChild(window_, focus)) SetFocus(last_focus_ ? last_focus_ : control(Control::LastSentence));
}

LRESULT CALLBACK MonitorWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    auto* self = reinterpret_cast<MonitorWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // True before WM_NCCREATE has stored the pointer and after the destructor has cleared it.
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    try {
        return self->handle(window, message, wparam, lparam);
    } catch (...) {
        // Nothing may unwind through the system's dispatch.
        return 0;
    }
}

// Takes the window as a parameter because window_ is still null while CreateWindowExW sends its
// first messages, and null again after WM_NCDESTROY, yet DefWindowProcW needs the handle in both
// cases.
LRESULT MonitorWindow::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        // Refused: the window is never destroyed by a close request.
        commands_.close_request();
        return 0;
    case WM_COMMAND:
        on_command(LOWORD(wparam), HIWORD(wparam));
        return 0;
    case WM_ACTIVATE:
        // The focus a dialog keeps: given back when the window is active again.
        if (LOWORD(wparam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(window_, focus)) last_focus_ = focus;
        } else {
            focus_first();
        }
        return 0;
    case WM_NCDESTROY:
        // A host that destroys every window of its thread takes this one
        // with it; the view then stands empty.
        window_ = nullptr;
        // With these handles and window_ null, later state changes are ignored and the destructor
        // does not destroy the window again.
        controls_.fill(nullptr);
        window_class().release();
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Finds the control by its identifier. IDOK and IDCANCEL, sent for Enter and Escape, match no
// entry and are dropped.
void MonitorWindow::on_command(int id, int notification) {
    for (const ControlLayout& layout : receiver::window_layout()) {
        if (control_id(layout.id) != id) continue;
        if (layout.kind == ControlKind::Button && notification == BN_CLICKED) commands_.click(layout.id);
        if (layout.kind == ControlKind::TextBox && notification == EN_CHANGE && !writing_text_box_)
            commands_.text_edited(layout.id, narrow(window_text(control(layout.id))));
        return;
    }
}

}  // namespace

std::unique_ptr<receiver::WindowView> create_monitor_window(const receiver::WindowState& state,
                                                            receiver::WindowCommands& commands) {
    auto window = std::make_unique<MonitorWindow>(state, commands);
    // The constructor reports failure through created() and does not throw for it, so the empty
    // view is discarded here and the caller gets null.
    if (!window->created()) return nullptr;
    return window;
}

}  // namespace trevanqo::platform::win32
