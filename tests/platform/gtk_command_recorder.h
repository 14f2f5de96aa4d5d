// A spy on the window's commands: every click, close request and edit as a
// line of text, in order. Like the receiver, it hides the window on a close
// request and on the hide button, so the tests can see the view follow.
#pragma once

#include <string>
#include <vector>

#include "receiver/window_state.h"

namespace trevanqo::test {

class CommandRecorder final : public receiver::WindowCommands {
public:
    explicit CommandRecorder(receiver::WindowState& state) : state_(state) {}

    void click(receiver::Control button) override {
        log.push_back("click " + std::string(receiver::layout_of(button).name));
        if (button == receiver::Control::Button_HideGUI) state_.set_window_visible(false);
    }
    void close_request() override {
        log.push_back("close_request");
        state_.set_window_visible(false);
    }
    void text_edited(receiver::Control control, std::string text) override {
        log.push_back("text_edited " + std::string(receiver::layout_of(control).name) + " " + text);
    }

    std::vector<std::string> log;

private:
    receiver::WindowState& state_;
};

}  // namespace trevanqo::test
