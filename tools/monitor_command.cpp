// trevanqo monitor: the desktop host. It creates Trevanqo.GPS by ProgID,
// as any host does, opens the port and prints every event as it comes.
//
// Events go to stdout, one line each; everything else (notices, hints, the
// reason a port cannot be opened) goes to stderr, so that --format json
// stays machine-readable. With --replay (and by default, with the bundled
// sample drive) a pseudo-terminal stands in for the receiver: the file is
// written to its master paced as a receiver sends it, and the real serial
// path runs end to end.
#include <glib-unix.h>
#include <glib.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "automation/class_factory.h"
#include "automation/connection_point.h"
#include "automation/create_object.h"
#include "automation/error.h"
#include "automation/late_bound.h"
#include "automation/registry.h"
#include "tools/command.h"
#include "tools/event_lines.h"
#include "tools/replay.h"
#include "tools/server_library.h"
#include "tools/source_options.h"

namespace trevanqo::tools {

namespace {

using namespace automation;
namespace fs = std::filesystem;

constexpr Guid EVENTS_IID{0x7D2015B7, 0x600D, 0x4615, {0xB6, 0x96, 0x3C, 0x20, 0x75, 0x3F, 0x9D, 0x77}};

constexpr std::array<Option, 3> MONITOR_OPTIONS{{
    {"format", 'f', "F", "text (default), json or xml: how each event is printed"},
    {"gui", 0, "", "show the receiver's window (default when a display is available)"},
    {"no-gui", 0, "", "no window, even with a display"},
}};
constexpr auto OPTIONS = join_options(SOURCE_OPTIONS, MONITOR_OPTIONS);

const Usage USAGE{"monitor", "monitor [OPTIONS]",
                  "Creates Trevanqo.GPS as any host does and prints every event it raises on stdout,\n"
                  "one line each; notices and hints go to stderr. With none of --port, --device,\n"
                  "--simulate and --replay, it replays the bundled sample drive.\n",
                  OPTIONS};

enum class Format { Text, Json, Xml };

struct Options {
    SourceOptions source;
    std::optional<bool> gui;
    Format format = Format::Text;
};

// Empty when the command must not run, with its exit status in `status`.
std::optional<Options> read_options(std::span<char* const> args, int& status) {
    const auto parsed = parse_arguments(USAGE, args, status);
    if (!parsed) return std::nullopt;
    if (!parsed->operands().empty()) {
        status = bad_argument(USAGE, parsed->operands().front(), "takes no operands");
        return std::nullopt;
    }
    Options o;
    if ((status = read_source_options(USAGE, *parsed, o.source)) != 0) return std::nullopt;
    for (const Arguments::Given& g : parsed->given()) {
        const std::string_view name = g.option->long_name;
        if (name == "gui") {
            o.gui = true;
        } else if (name == "no-gui") {
            o.gui = false;
        } else if (name == "format") {
            if (g.value == "text") o.format = Format::Text;
            else if (g.value == "json") o.format = Format::Json;
            else if (g.value == "xml") o.format = Format::Xml;
            else {
                status = bad_argument(USAGE, option_with_value(name, g.value), "must be text, json or xml");
                return std::nullopt;
            }
        }
    }
    return o;
}

void notice(const std::string& text) { std::fprintf(stderr, "trevanqo monitor: %s\n", text.c_str()); }

// Registers libtrevanqo.so for the user when Trevanqo.GPS is not registered,
// or its registration names a library that no longer exists.
void ensure_registered() {
    RegistrationStore store;
    std::optional<ClassRegistration> current = find_class(store, "Trevanqo.GPS");
    if (current && fs::exists(current->server)) return;
    std::string library = default_server_library();
    if (library.empty())
        throw Error(E_MOD_NOT_FOUND, std::string(LIBRARY_SOURCE),
                    "Trevanqo.GPS is not registered, and libtrevanqo.so was not found beside the program");
    auto entry = reinterpret_cast<DllRegisterServerFn>(server_entry(library, "DllRegisterServer"));
    throw_if_failed(entry());
    notice("registered " + library + " for this user (" + store.path().string() + ")");
}

// The bundled sample drive: samples/ of the source tree beside the build,
// or share/trevanqo/samples of an installation.
std::string bundled_sample() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        for (const fs::path& candidate :
             {dir / "samples" / "drive-raleigh.nmea", dir / "share" / "trevanqo" / "samples" / "drive-raleigh.nmea"})
            if (fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

std::string local_clock_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

std::string fixed4(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 4);
    return std::string(buf, r.ptr);
}

// The component's events, printed as they come.
class EventPrinter final : public RefCounted<Dispatch> {
public:
    explicit EventPrinter(Format format) : format_(format) {}

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (iid != IID_IDispatch && iid != EVENTS_IID) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<Dispatch*>(this);
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char*, std::size_t, DISPID* id) override {
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, std::uint16_t, Variant* args, std::size_t count, Variant*) override {
        return catch_to_hresult([&] {
            if (id == 1 && count == 1) print_reading(args[0]);
            else if (id == 2) print_bare("Unlocked");
            else if (id == 3) print_bare("NoData");
            return S_OK;
        });
    }

private:
    void print_reading(const Variant& position) {
        if (format_ == Format::Xml) return emit("NewReading " + get_property(position, "XML").string());
        ReadingValues r{get_property(position, "Latitude").to_r4(), get_property(position, "Longitude").to_r4(),
                        get_property(position, "Speed").to_r4(),    get_property(position, "Direction").to_r4(),
                        get_property(position, "GMT").to_date(),    get_property(position, "Locked").to_bool()};
        if (format_ == Format::Json) {
            std::string line;
            append_json_new_reading(line, r);
            return emit(std::move(line));
        }
        std::string gmt = iso_utc(r.gmt);
        gmt[10] = ' ';
        gmt.pop_back();
        emit(local_clock_text() + " NewReading " + fixed4(std::fabs(r.latitude)) + (r.latitude < 0 ? " S, " : " N, ") +
             fixed4(std::fabs(r.longitude)) + (r.longitude < 0 ? " W, " : " E, ") + shortest(r.speed) +
             " kn, course " + shortest(r.direction) + ", GMT " + gmt);
    }
    void print_bare(std::string_view name) {
        if (format_ == Format::Json) {
            std::string line;
            append_json_event(line, name);
            return emit(std::move(line));
        }
        if (format_ == Format::Xml) return emit(std::string(name));
        emit(local_clock_text() + " " + std::string(name));
    }
    void emit(std::string line) {
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    Format format_;
};

std::uint32_t connect_events(Dispatch& gps, Dispatch& sink, Ref<ConnectionPoint>& point) {
    void* raw = nullptr;
    throw_if_failed(gps.QueryInterface(ConnectionPointContainer::iid, &raw));
    Ref<ConnectionPointContainer> container =
        Ref<ConnectionPointContainer>::adopt(static_cast<ConnectionPointContainer*>(raw));
    ConnectionPoint* cp = nullptr;
    throw_if_failed(container->FindConnectionPoint(EVENTS_IID, &cp));
    point = Ref<ConnectionPoint>::adopt(cp);
    std::uint32_t cookie = 0;
    throw_if_failed(point->Advise(&sink, &cookie));
    return cookie;
}

void explain_port_error(const std::string& reason) {
    notice("the port did not open: " + reason);
    if (reason.find("ermission denied") != std::string::npos)
        notice("hint: add yourself to the dialout group (sudo usermod -aG dialout $USER), then log in again");
    else if (reason.find("busy") != std::string::npos || reason.find("already open") != std::string::npos)
        notice("hint: another program holds the port; close it, or choose another with --port or --device");
    else if (reason.find("No such file") != std::string::npos)
        notice("hint: name the receiver's device with --device PATH, or map a port with TREVANQO_PORT_<n>=PATH");
}

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

int monitor_main(std::span<char* const> args) {
    int status = 0;
    std::optional<Options> parsed = read_options(args, status);
    if (!parsed) return status;
    Options options = *parsed;
    SourceOptions& o = options.source;
    const bool default_run = o.sample_drive();
    if (default_run) {
        o.replay = bundled_sample();
        if (o.replay.empty()) {
            notice("the bundled sample drive was not found; name a file with --replay FILE");
            return 1;
        }
        notice("replaying the sample drive " + o.replay + " over a pseudo-terminal");
        notice("to use a real receiver: trevanqo monitor --device /dev/ttyUSB0 (or --port N)");
    }
    const std::string settings = o.settings.empty() ? "4800,N,8,1" : o.settings;

    std::unique_ptr<Replay> replay;
    try {
        if (!o.replay.empty()) {
            replay = std::make_unique<Replay>(o.replay, settings, o.speed);
            o.device = replay->device();
        }
        if (!o.device.empty()) setenv(("TREVANQO_PORT_" + std::to_string(o.port)).c_str(), o.device.c_str(), 1);

        ensure_registered();
        Ref<Dispatch> gps = CreateObject("Trevanqo.GPS");
        Ref<EventPrinter> printer = make_ref<EventPrinter>(options.format);
        Ref<ConnectionPoint> point;
        std::uint32_t cookie = connect_events(*gps, *printer, point);

        if (!o.settings.empty()) put_property(*gps, "Settings", Variant(o.settings));
        put_property(*gps, "CommPort", Variant(static_cast<std::int16_t>(o.port)));
        if (o.any_talker) put_property(*gps, "Accept_Any_Talker", Variant(true));
        // Simulating without a port of its own, the receiver is loaded with
        // Disable, which opens nothing; the mode is set after the load.
        const bool port_wanted = !o.simulate || o.port_given || !o.device.empty();
        call_method(*gps, port_wanted ? "Enable" : "Disable");
        if (o.simulate) put_property(*gps, "Mode", Variant(std::int32_t{1}));
        if (port_wanted) {
            std::string reason = get_property(*gps, "Last_Port_Error").string();
            if (!reason.empty()) explain_port_error(reason);
        }
        if (options.gui.value_or(display_available())) call_method(*gps, "Show_GUI");

        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        guint sigint = g_unix_signal_add(SIGINT, quit_loop, loop);
        guint sigterm = g_unix_signal_add(SIGTERM, quit_loop, loop);
        if (replay) replay->start([loop] { g_main_loop_quit(loop); });
        g_main_loop_run(loop);
        g_source_remove(sigint);
        g_source_remove(sigterm);
        g_main_loop_unref(loop);

        point->Unadvise(cookie);
        call_method(*gps, "Disable");
        return 0;
    } catch (const Error& e) {
        notice(e.description());
        return 1;
    }
}

const Command monitor_command{"monitor", "show a receiver's events (by default, replay the sample drive)", USAGE,
                              &monitor_main};

}  // namespace

}  // namespace trevanqo::tools
