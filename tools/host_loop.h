// The main loop of a command that hosts the component (monitor, serve):
// it runs until stop() says so (the session ended, --count was reached,
// stdout failed) or SIGINT or SIGTERM arrives. A stop before run() is
// kept, so run() then returns at once: a quit of GLib's own before its
// loop runs would be lost.
#pragma once

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

namespace trevanqo::tools {

class HostLoop {
public:
    HostLoop() : loop_(g_main_loop_new(nullptr, FALSE)) {}
    ~HostLoop() { g_main_loop_unref(loop_); }
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    // The first stop wins; a signal stops with 0.
    void stop(int status) {
        if (stopped_) return;
        stopped_ = true;
        status_ = status;
        g_main_loop_quit(loop_);
    }
    bool stopped() const { return stopped_; }
    int status() const { return status_; }
    // The signal that stopped the loop (SIGINT, SIGTERM), or 0.
    int stop_signal() const { return signal_; }

    // Runs the thread-default main context until stopped.
    void run() {
        if (stopped_) return;
        const guint sigint = g_unix_signal_add(SIGINT, on_sigint, this);
        const guint sigterm = g_unix_signal_add(SIGTERM, on_sigterm, this);
        g_main_loop_run(loop_);
        g_source_remove(sigint);
        g_source_remove(sigterm);
    }

private:
    static gboolean on_sigint(gpointer self) { return static_cast<HostLoop*>(self)->on_signal(SIGINT); }
    static gboolean on_sigterm(gpointer self) { return static_cast<HostLoop*>(self)->on_signal(SIGTERM); }
    gboolean on_signal(int signal) {
        if (!stopped_) signal_ = signal;
        stop(0);
        return G_SOURCE_CONTINUE;
    }

    GMainLoop* loop_;
    int status_ = 0;
    int signal_ = 0;
    bool stopped_ = false;
};

}  // namespace trevanqo::tools
