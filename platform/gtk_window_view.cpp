// The monitor window in GTK 4.
//
// The window mirrors a WindowState and owns nothing of its own: every
// caption, text and visibility it shows comes from the state, written
// whenever the state reports a change, and every user action goes to the
// WindowCommands, which decide what happens (the receiver hides the window
// on a close request, opens the port on Enable, ...). Only the user's own
// typing in the LastSentence text box lives in the widget until the
// receiver writes the box again.
//
// Layout. The controls sit at fixed places (GtkFixed) converted from the
// twips of the layout table, 15 twips to a pixel, and the window does not
// resize. A frame's children are placed relative to the frame's outer
// corner, as the table gives them: each frame is a fixed box holding the
// drawn GtkFrame and, on top of it, the frame's children. A value wider
// than its box (the fallback font is wider than "MS Sans Serif") widens
// its label to the right rather than being cut.
//
// Tab order: the text box first, the hide button second, then the port
// button. GTK's own focus order in this window is port button, text box,
// hide button and round again: the same ring, so the view only starts it
// at the text box.
#include "platform/gtk_window_view.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "platform/gtk_mnemonic.h"
#include "platform/gtk_startup.h"
#include "platform/gtk_style.h"

namespace trevanqo::platform {

namespace {

using receiver::Control;
using receiver::ControlKind;
using receiver::ControlLayout;
using receiver::WindowState;
using receiver::pixels;

class GtkWindowView final : public receiver::WindowView {
public:
    GtkWindowView(const WindowState& state, receiver::WindowCommands& commands);
    ~GtkWindowView() override;

    void control_changed(Control c) override;
    void window_visibility_changed(bool visible) override;

private:
    GtkWidget* make_control(const ControlLayout& layout);
    void apply_text(Control c);
    void show_window();

    static void on_clicked(GtkButton* button, gpointer self);
    static gboolean on_close_request(GtkWindow* window, gpointer self);
    static void on_text_changed(GtkEditable* editable, gpointer self);
    static void on_destroy(GtkWidget* window, gpointer self);

    GtkWidget*& widget(Control c) { return widgets_[WindowState::index(c)]; }

    const WindowState& state_;
    receiver::WindowCommands& commands_;
    GtkWindow* window_ = nullptr;
    // Each control's widget; for a frame, the box that holds it and its children.
    std::array<GtkWidget*, receiver::CONTROL_COUNT> widgets_{};
    std::array<GtkFrame*, receiver::CONTROL_COUNT> frames_{};
    bool writing_text_box_ = false;
};

GtkWindowView::GtkWindowView(const WindowState& state, receiver::WindowCommands& commands)
    : state_(state), commands_(commands) {
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window_, std::string(receiver::WINDOW_CAPTION).c_str());
    gtk_window_set_icon_name(window_, "trevanqo");
    gtk_window_set_resizable(window_, FALSE);
    gtk_widget_add_css_class(GTK_WIDGET(window_), detail::MONITOR_CSS_CLASS);

    GtkWidget* client = gtk_fixed_new();
    gtk_widget_set_size_request(client, pixels(receiver::CLIENT_WIDTH_TWIPS),
                                pixels(receiver::CLIENT_HEIGHT_TWIPS));
    gtk_window_set_child(window_, client);

    // Frames come before their children in the table, so a child's
    // container always exists when the child is placed.
    for (const ControlLayout& layout : receiver::window_layout()) {
        GtkWidget* control = make_control(layout);
        gtk_widget_set_name(control, std::string(layout.name).c_str());
        gtk_widget_set_size_request(control, pixels(layout.width), pixels(layout.height));
        GtkWidget* parent = layout.in_window ? client : widget(layout.container);
        gtk_fixed_put(GTK_FIXED(parent), control, pixels(layout.left), pixels(layout.top));
        widget(layout.id) = control;
        control_changed(layout.id);
    }

    g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    window_visibility_changed(state_.window_visible());
}

GtkWidget* GtkWindowView::make_control(const ControlLayout& layout) {
    switch (layout.kind) {
    case ControlKind::Frame: {
        GtkWidget* box = gtk_fixed_new();
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_widget_set_size_request(frame, pixels(layout.width), pixels(layout.height));
        gtk_fixed_put(GTK_FIXED(box), frame, 0, 0);
        frames_[WindowState::index(layout.id)] = GTK_FRAME(frame);
        return box;
    }
    case ControlKind::Label: {
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(label), layout.right_aligned ? 1.0f : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
        if (layout.value_font) gtk_widget_add_css_class(label, detail::VALUE_CSS_CLASS);
        return label;
    }
    case ControlKind::TextBox: {
        GtkWidget* entry = gtk_entry_new();
        g_signal_connect(entry, "changed", G_CALLBACK(on_text_changed), this);
        return entry;
    }
    case ControlKind::Button: {
        GtkWidget* button = gtk_button_new();
        gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
        g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), this);
        return button;
    }
    }
    return nullptr;
}

GtkWindowView::~GtkWindowView() {
    if (window_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    for (GtkWidget* control : widgets_)
        if (control != nullptr) g_signal_handlers_disconnect_by_data(control, this);
    gtk_window_destroy(window_);
}

void GtkWindowView::control_changed(Control c) {
    if (window_ == nullptr) return;
    apply_text(c);
    gtk_widget_set_visible(widget(c), state_.visible(c));
}

void GtkWindowView::apply_text(Control c) {
    const std::string& text = state_.text(c);
    GtkWidget* control = widget(c);
    switch (receiver::layout_of(c).kind) {
    case ControlKind::Frame:
        gtk_frame_set_label(frames_[WindowState::index(c)], text.c_str());
        break;
    case ControlKind::Label:
        gtk_label_set_text(GTK_LABEL(control), text.c_str());
        break;
    case ControlKind::TextBox:
        // Rewriting what the user just typed would move the cursor.
        if (text != gtk_editable_get_text(GTK_EDITABLE(control))) {
            writing_text_box_ = true;
            gtk_editable_set_text(GTK_EDITABLE(control), text.c_str());
            writing_text_box_ = false;
        }
        break;
    case ControlKind::Button:
        gtk_button_set_label(GTK_BUTTON(control), detail::gtk_mnemonic_label(text).c_str());
        break;
    }
}

void GtkWindowView::window_visibility_changed(bool visible) {
    if (window_ == nullptr) return;
    if (visible)
        show_window();
    else
        gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
}

void GtkWindowView::show_window() {
    if (gtk_window_get_focus(window_) == nullptr)
        gtk_window_set_focus(window_, widget(Control::LastSentence));
    gtk_window_present(window_);
}

void GtkWindowView::on_clicked(GtkButton* button, gpointer self) {
    auto* view = static_cast<GtkWindowView*>(self);
    for (const ControlLayout& layout : receiver::window_layout())
        if (view->widget(layout.id) == GTK_WIDGET(button)) view->commands_.click(layout.id);
}

gboolean GtkWindowView::on_close_request(GtkWindow*, gpointer self) {
    static_cast<GtkWindowView*>(self)->commands_.close_request();
    return TRUE;  // refused: the window is never destroyed by a close request
}

void GtkWindowView::on_text_changed(GtkEditable* editable, gpointer self) {
    auto* view = static_cast<GtkWindowView*>(self);
    if (view->writing_text_box_) return;
    view->commands_.text_edited(Control::LastSentence, gtk_editable_get_text(editable));
}

// A host that destroys every toplevel (at its own quit) takes the window
// with it; the view then stands empty instead of touching freed widgets.
void GtkWindowView::on_destroy(GtkWidget*, gpointer self) {
    auto* view = static_cast<GtkWindowView*>(self);
    view->window_ = nullptr;
    view->widgets_.fill(nullptr);
    view->frames_.fill(nullptr);
}

}  // namespace

std::unique_ptr<receiver::WindowView> create_gtk_window_view(const receiver::WindowState& state,
                                                             receiver::WindowCommands& commands) {
    if (!detail::gtk_ready()) return nullptr;
    return std::make_unique<GtkWindowView>(state, commands);
}

}  // namespace trevanqo::platform
