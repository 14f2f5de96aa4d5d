// The monitor window's state: the caption or text and the visibility of
// every control, and the window's own visibility.
//
// This state is the source of truth. The receiver writes it (the display
// procedures, the port status, the framing's last sentence) and reads it
// back (the no-data caption "--"); a view, when one exists, mirrors it.
// The layout is a constant table in twips (15 to a pixel).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace trevanqo::receiver {

inline constexpr std::string_view WINDOW_CAPTION = "GPS Monitor";
inline constexpr int CLIENT_WIDTH_TWIPS = 11565;
inline constexpr int CLIENT_HEIGHT_TWIPS = 2115;
inline constexpr int TWIPS_PER_PIXEL = 15;

// A length of the layout in whole pixels, rounded to the nearest.
constexpr int pixels(int twips) { return (twips + TWIPS_PER_PIXEL / 2) / TWIPS_PER_PIXEL; }

enum class Control : std::uint8_t {
    Position,
    lblLat,
    txtLatitude,
    label_Speed,
    text_speed,
    lblGMT,
    txtGMT,
    lblLon,
    txtLongitude,
    lblHeading,
    txtHeading,
    label_locked,
    text_Locked,
    framePort,
    label_COM_ID,
    Button_Enable,
    Button_Disable,
    Label_last_message,
    LastSentence,
    Button_HideGUI,
};
inline constexpr std::size_t CONTROL_COUNT = 20;

enum class ControlKind : std::uint8_t { Frame, Label, TextBox, Button };

struct ControlLayout {
    Control id;
    std::string_view name;
    ControlKind kind;
    bool in_window;        // true: placed in the window; false: in `container`
    Control container;     // the frame that holds it, when not in_window
    int left, top, width, height;  // twips, relative to the container
    std::string_view initial_text; // "&" marks a button's access key
    bool right_aligned;
    bool value_font;       // bold "MS Sans Serif" 9.75 pt
    bool initially_visible;
};

// The controls in the order of the layout table.
std::span<const ControlLayout> window_layout();
const ControlLayout& layout_of(Control c);

class WindowStateObserver {
public:
    virtual void control_changed(Control c) = 0;
    virtual void window_visibility_changed(bool visible) = 0;

protected:
    ~WindowStateObserver() = default;
};

// The user's actions in the window, delivered to the receiver.
class WindowCommands {
public:
    virtual void click(Control button) = 0;
    // A close request (close box, window manager): always refused.
    virtual void close_request() = 0;
    // The user edited the one-line LastSentence text box.
    virtual void text_edited(Control control, std::string text) = 0;

protected:
    ~WindowCommands() = default;
};

// A text that the state formats only when it is read. The receiver writes
// the display at the rate sentences arrive, while a window reads it when it
// shows a change, and a receiver without one never needs most texts at all.
// The source belongs to the writer, which keeps it alive and unchanged
// until it writes the control again.
class TextSource {
public:
    virtual void format(std::string& out) const = 0;

protected:
    ~TextSource() = default;
};

class WindowState {
public:
    WindowState();

    // The control's text, formatted first when it was written as a source.
    const std::string& text(Control c) const {
        const std::size_t i = index(c);
        if (sources_[i]) {
            sources_[i]->format(texts_[i]);
            sources_[i] = nullptr;
        }
        return texts_[i];
    }
    // Reuses the control's storage: no allocation once it has held a text as long.
    void set_text(Control c, std::string_view text);
    // The text that `source` will format when it is read.
    void set_text(Control c, const TextSource& source);
    bool visible(Control c) const { return visible_[index(c)]; }
    void set_visible(Control c, bool visible);
    bool window_visible() const { return window_visible_; }
    void set_window_visible(bool visible);

    // At most one observer: the view. Null detaches it.
    void set_observer(WindowStateObserver* observer) { observer_ = observer; }

    static constexpr std::size_t index(Control c) { return static_cast<std::size_t>(c); }

private:
    mutable std::array<std::string, CONTROL_COUNT> texts_;
    mutable std::array<const TextSource*, CONTROL_COUNT> sources_{};
    std::array<bool, CONTROL_COUNT> visible_{};
    bool window_visible_ = false;
    WindowStateObserver* observer_ = nullptr;
};

}  // namespace trevanqo::receiver
