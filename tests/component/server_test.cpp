// The in-process server library as hosts meet it: registration into a
// temporary per-user store, creation by ProgID, every member reached by
// name and by dispatch identifier, unregistration, and the failures of
// CreateObject. Also the library's exported symbols.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "automation/class_factory.h"
#include "automation/create_object.h"
#include "automation/error.h"
#include "automation/late_bound.h"
#include "automation/registry.h"
#include "automation/type_info.h"
#include "tools/server_library.h"

namespace trevanqo {
namespace {

using namespace automation;
namespace fs = std::filesystem;

class TemporaryStore : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trevanqo-store-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::umask(022);  // stores that others may write are refused
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        // No system store either, whatever is installed on the machine.
        setenv("XDG_DATA_DIRS", (dir_ / "no-system-data").c_str(), 1);
        // Port 1 names a device that cannot exist, so Enable fails the same way everywhere.
        setenv("TREVANQO_PORT_1", "/nonexistent/ttyTREVANQO", 1);
    }
    void TearDown() override {
        if (home_) setenv("HOME", home_->c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        unsetenv("TREVANQO_PORT_1");
        fs::remove_all(dir_);
    }
    fs::path store_file() const { return dir_ / "trevanqo" / "registry.ini"; }
    const std::optional<std::string> home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME"))
                                                                  : std::nullopt;

    static HRESULT call(const char* entry) {
        auto fn = reinterpret_cast<HRESULT (*)()>(tools::server_entry(TREVANQO_SERVER, entry));
        return fn();
    }
    static HRESULT create_failure(std::string_view progid, std::string* description = nullptr) {
        try {
            CreateObject(progid);
        } catch (const Error& e) {
            if (description) *description = e.description();
            return e.number();
        }
        return S_OK;
    }

    fs::path dir_;
};

TEST(ServerLibrary, ExportsExactlyTheFourEntryPoints) {
    std::string command = std::string("nm -D --defined-only ") + TREVANQO_SERVER;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe)) {
        std::string text(line.data());
        if (!text.empty() && text.back() == '\n') text.pop_back();
        names.insert(text.substr(text.rfind(' ') + 1));
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"}));
}

TEST_F(TemporaryStore, RegisterCreateCallAndUnregister) {
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    ASSERT_TRUE(fs::exists(store_file()));

    Ref<Dispatch> reading = CreateObject("Trevanqo.GPS_Reading");
    Ref<Dispatch> other = CreateObject("Trevanqo.GPS_Reading");
    Ref<Dispatch> gps = CreateObject("Trevanqo.GPS");
    ASSERT_TRUE(reading && other && gps);

    // A reading created by ProgID starts with the defaults.
    EXPECT_EQ(get_property(*reading, "Id").i4(), -1);
    EXPECT_EQ(get_property(*reading, "GMT").date_value(), 37622.0);
    EXPECT_EQ(get_property(*reading, "xml").string(),
              "<GPS_READING><ID>-1</ID><GMT>1/1/2003</GMT><LATITUDE>0</LATITUDE><LONGITUDE>0</LONGITUDE>"
              "<SPEED>0</SPEED><DIRECTION>0</DIRECTION><LOCKED>False</LOCKED></GPS_READING>");

    // By name and by identifier reach the same members.
    put_property(*other, "Latitude", Variant(1.0f));
    Variant a(other);
    Variant by_name = call_method(*reading, "Distance_To", {&a, 1});
    Variant args[] = {Variant::by_ref(a)};
    Variant by_id;
    ASSERT_EQ(reading->Invoke(0x6003000A, DISPATCH_METHOD, args, 1, &by_id), S_OK);
    EXPECT_EQ(by_name.r4(), by_id.r4());
    EXPECT_FLOAT_EQ(by_id.r4(), 69.09406f);

    // Every member of both classes answers through dispatch.
    for (Dispatch* object : {reading.get(), gps.get()}) {
        const InterfaceInfo* info = object->GetTypeInfo();
        ASSERT_NE(info, nullptr);
        for (const MemberInfo& m : info->members) {
            DISPID id = 0;
            ASSERT_EQ(object->GetIDsOfNames(m.name.data(), m.name.size(), &id), S_OK) << m.name;
            EXPECT_EQ(id, m.id) << m.name;
            if (m.kind == MemberKind::PropertyPut) continue;
            std::vector<Variant> values;
            for (const ParamInfo& p : m.params) {
                if (p.optional) break;
                if (p.type.kind == TypeKind::Variant) values.emplace_back(other);
                else if (p.type.kind == TypeKind::String) values.emplace_back("4800,N,8,1");
                else values.emplace_back(0.0f);
            }
            std::vector<Variant> refs;
            for (Variant& v : values) refs.push_back(Variant::by_ref(v));
            Variant result;
            HRESULT hr = object->Invoke(m.id, m.kind == MemberKind::Method ? DISPATCH_METHOD : DISPATCH_PROPERTYGET,
                                        refs.data(), refs.size(), &result);
            clear_error_info();
            EXPECT_EQ(hr, S_OK) << info->name << "." << m.name;
        }
    }

    // The component's own members, by name.
    put_property(*gps, "CommPort", Variant(std::int16_t{1}));
    call_method(*gps, "Enable");
    EXPECT_NE(get_property(*gps, "Last_Port_Error").string().find("/nonexistent/ttyTREVANQO"), std::string::npos)
        << get_property(*gps, "Last_Port_Error").string();
    put_property(*gps, "Mode", Variant(std::int32_t{1}));
    EXPECT_EQ(get_property(*gps, "mode").i4(), 1);
    put_property(*gps, "Accept_Any_Talker", Variant(true));
    EXPECT_TRUE(get_property(*gps, "ACCEPT_ANY_TALKER").boolean());
    Variant copy = call_method(*gps, "Current_Reading");
    ASSERT_TRUE(copy.is_object());
    EXPECT_EQ(get_property(copy, "Id").i4(), -1);

    gps.reset();
    reading.reset();
    other.reset();
    ASSERT_EQ(call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(create_failure("Trevanqo.GPS"), CO_E_CLASSSTRING);
    EXPECT_EQ(call("DllUnregisterServer"), S_FALSE) << "nothing left to remove";
}

TEST_F(TemporaryStore, UnregisterRemovesOnlyItsOwnEntries) {
    fs::create_directories(store_file().parent_path());
    std::ofstream(store_file()) << "[class Other.Thing]\nclsid = {00000000-0000-0000-0000-000000000001}\nserver = /x.so\n";
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    ASSERT_EQ(call("DllUnregisterServer"), S_OK);
    RegistrationStore store(store_file());
    std::vector<StoreSection> left = store.load();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "Other.Thing");
}

TEST_F(TemporaryStore, CreateObjectFailsCleanly) {
    std::string description;
    EXPECT_EQ(create_failure("Trevanqo.GPS", &description), CO_E_CLASSSTRING);
    EXPECT_EQ(description, "Invalid class string: Trevanqo.GPS is not registered for this user in " +
                               store_file().string() + "; run `trevanqo register`");

    fs::create_directories(store_file().parent_path());
    std::ofstream(store_file()) << "[class Trevanqo.GPS]\nclsid = {FD2DF9A5-4ADA-4173-A8D2-A1246D84F0A6}\n"
                                   "server = /nonexistent/libtrevanqo.so\n";
    EXPECT_EQ(create_failure("Trevanqo.GPS", &description), E_MOD_NOT_FOUND);
    EXPECT_NE(description.find("/nonexistent/libtrevanqo.so"), std::string::npos) << description;

    std::ofstream(store_file()) << "[class Trevanqo.GPS\nclsid\n";
    EXPECT_EQ(create_failure("Trevanqo.GPS", &description), hresult(0x80040150));
    EXPECT_NE(description.find("line 1"), std::string::npos) << description;
}

TEST_F(TemporaryStore, RegistrationFailsClearlyWhenTheStoreCannotBeWritten) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "trevanqo") << "a file where the folder should be";
    HRESULT hr = call("DllRegisterServer");
    EXPECT_TRUE(failed(hr));
    Error e = take_error_info(hr);
    EXPECT_NE(e.description().find("registry.ini"), std::string::npos) << e.description();
}

// Automation hosts match ProgIDs without regard to case, and so does a
// new registration when it replaces an old one.
TEST_F(TemporaryStore, ProgIdsMatchInAnyCase) {
    fs::create_directories(store_file().parent_path());
    std::ofstream(store_file()) << "[class trevanqo.gps]\nclsid = {00000000-0000-0000-0000-000000000001}\n"
                                   "server = /old/libtrevanqo.so\n";
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    int classes = 0;
    for (const StoreSection& s : RegistrationStore(store_file()).load()) classes += s.kind == "class";
    EXPECT_EQ(classes, 2) << "the old registration in another case is replaced";

    for (const char* progid : {"trevanqo.gps", "TREVANQO.GPS", "Trevanqo.Gps"}) {
        Ref<Dispatch> gps = CreateObject(progid);
        ASSERT_TRUE(gps) << progid;
        EXPECT_EQ(gps->GetTypeInfo()->name, "_GPS") << progid;
    }
    EXPECT_EQ(CreateObject("trevanqo.gps_reading")->GetTypeInfo()->name, "_GPS_Reading");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif

// Runs `body` in a child process with a time and memory limit, so that a
// call that blocks or reads without end fails the test instead of hanging
// or exhausting the machine.
::testing::AssertionResult finishes_in_a_child(const std::function<::testing::AssertionResult()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return ::testing::AssertionFailure() << "pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::alarm(10);
        // AddressSanitizer reserves terabytes of address space, so the
        // limit holds only in ordinary builds (see UNDER_ASAN below).
        if (!UNDER_ASAN) {
            const rlimit memory{512u << 20, 512u << 20};
            ::setrlimit(RLIMIT_AS, &memory);
        }
        const ::testing::AssertionResult r = body();
        const std::string message = r ? "" : r.message();
        (void)!::write(pipe_fds[1], message.data(), message.size());
        ::_exit(r ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string message;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(status) << " (blocked or ran out of memory)";
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << message;
    return ::testing::AssertionSuccess();
}

// The store and the server library must be regular files once links are
// followed: a FIFO would block the reader, a device would never end. Each
// is refused at once with a reason that says what the path is.
TEST_F(TemporaryStore, StoreAndServerMustBeRegularFilesCheckedWithoutBlocking) {
    const fs::path folder = store_file().parent_path();
    const fs::path fifo = dir_ / "fifo";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Row {
        const char* legend;
        std::function<void()> make_store;
        HRESULT create_fails_with;
        std::string reason;  // in the description
    };
    const auto link_store_to = [&](const fs::path& target) {
        return [&, target] {
            fs::remove(store_file());
            fs::create_symlink(target, store_file());
        };
    };
    const Row rows[] = {
        {"a FIFO", link_store_to(fifo), hresult(0x80040150), "it is a FIFO, not a regular file"},
        {"/dev/zero", link_store_to("/dev/zero"), hresult(0x80040150), "it is a character device, not a regular file"},
        {"a directory", link_store_to(dir_), hresult(0x80040150), "it is a directory, not a regular file"},
        {"a store over 1 MiB",
         [&] {
             fs::remove(store_file());
             std::ofstream(store_file()) << std::string(RegistrationStore::MAX_STORE_BYTES, '#') << "\n";
         },
         hresult(0x80040150), "it holds more than 1 MiB"},
        {"a store of exactly 1 MiB",
         [&] {
             fs::remove(store_file());
             std::ofstream(store_file()) << std::string(RegistrationStore::MAX_STORE_BYTES - 1, '#') << "\n";
         },
         CO_E_CLASSSTRING, "not registered"},
        {"a server that is a FIFO",
         [&] {
             fs::remove(store_file());
             std::ofstream(store_file()) << "[class Trevanqo.GPS]\nclsid = {FD2DF9A5-4ADA-4173-A8D2-A1246D84F0A6}\n"
                                            "server = " << fifo.string() << "\n";
         },
         E_MOD_NOT_FOUND, fifo.string() + " (it is a FIFO, not a regular file)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Without a memory limit, a store that reads without end would
        // take the machine's memory: that row runs in ordinary builds only.
        if (UNDER_ASAN && std::string_view(row.legend) == "/dev/zero") continue;
        row.make_store();
        EXPECT_TRUE(finishes_in_a_child([&]() -> ::testing::AssertionResult {
            std::string description;
            const HRESULT hr = create_failure("Trevanqo.GPS", &description);
            if (hr != row.create_fails_with || description.find(row.reason) == std::string::npos)
                return ::testing::AssertionFailure() << std::hex << hr << ": " << description;
            return ::testing::AssertionSuccess();
        }));
    }
    // Registration reads the store first, and refuses it the same way.
    link_store_to(fifo)();
    EXPECT_TRUE(finishes_in_a_child([&]() -> ::testing::AssertionResult {
        const HRESULT hr = call("DllRegisterServer");
        const Error e = take_error_info(hr);
        if (!failed(hr) || e.description().find("FIFO") == std::string::npos)
            return ::testing::AssertionFailure() << e.description();
        return ::testing::AssertionSuccess();
    }));
    // A registration tool handed a FIFO as the library refuses it at once.
    EXPECT_TRUE(finishes_in_a_child([&]() -> ::testing::AssertionResult {
        try {
            tools::server_entry(fifo.string(), "DllRegisterServer");
        } catch (const Error& e) {
            if (e.number() == E_MOD_NOT_FOUND && e.description().find("FIFO") != std::string::npos)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << e.description();
        }
        return ::testing::AssertionFailure() << "a FIFO loaded as a library";
    }));
}

// A link to a regular file serves, for the store and for the library
// (a library is often a link to its versioned name).
TEST_F(TemporaryStore, LinksToRegularFilesServe) {
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
    const fs::path real_store = dir_ / "real-registry.ini";
    fs::rename(store_file(), real_store);
    fs::create_symlink(real_store, store_file());

    std::vector<StoreSection> sections = RegistrationStore(store_file()).load();
    const fs::path library_link = dir_ / "libtrevanqo.so.0";
    fs::create_symlink(TREVANQO_SERVER, library_link);
    for (StoreSection& s : sections)
        if (s.kind == "class") s.set("server", library_link.string());
    RegistrationStore(real_store).save(sections);

    EXPECT_EQ(CreateObject("Trevanqo.GPS")->GetTypeInfo()->name, "_GPS");
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The save is atomic and safe: its temporary file has a fresh name (a
// link or FIFO planted at a guessable name is never followed or opened),
// the store's mode is 0644 whatever the umask, a link to the store stays
// a link to the file written, and the user's comments and sections of
// kinds this release does not know survive.
TEST_F(TemporaryStore, SavingIsSafeAndKeepsWhatItDoesNotOwn) {
    const fs::path folder = store_file().parent_path();
    fs::create_directories(folder);
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "untouched\n";
    const std::string mine =
        "# my own notes\n[class Other.Thing]\n; about Other.Thing\nclsid = {00000000-0000-0000-0000-000000000001}\n"
        "server = /x.so\n\n[future Something]\nkey = value\n";
    const fs::path real_store = dir_ / "elsewhere" / "real.ini";
    fs::create_directories(real_store.parent_path());
    std::ofstream(real_store) << mine;
    fs::create_symlink(real_store, store_file());
    // The names an earlier release used for its temporary file.
    const std::string guessed = store_file().string() + ".tmp." + std::to_string(::getpid());
    fs::create_symlink(victim, guessed);
    ASSERT_EQ(::mkfifo((guessed + "0").c_str(), 0600), 0);

    const mode_t old_umask = ::umask(0);
    EXPECT_TRUE(finishes_in_a_child([&]() -> ::testing::AssertionResult {
        if (call("DllRegisterServer") != S_OK) return ::testing::AssertionFailure() << "register failed";
        return ::testing::AssertionSuccess();
    }));
    ::umask(old_umask);

    EXPECT_EQ(file_text(victim), "untouched\n");
    EXPECT_TRUE(fs::is_symlink(store_file())) << "the link stays";
    const std::string text = file_text(real_store);
    for (const char* kept : {"# my own notes", "; about Other.Thing", "[future Something]", "key = value",
                             "[class Trevanqo.GPS]", "version = "})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
    struct stat st {};
    ASSERT_EQ(::stat(real_store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    for (const auto& entry : fs::directory_iterator(real_store.parent_path()))
        EXPECT_TRUE(entry.path() == real_store || entry.path().extension() == ".lock") << "left behind: " << entry.path();

    ASSERT_EQ(call("DllUnregisterServer"), S_OK);
    const std::string left = file_text(real_store);
    EXPECT_EQ(left.find("Trevanqo.GPS"), std::string::npos) << left;
    EXPECT_NE(left.find("# my own notes\n\n[class Other.Thing]\n; about Other.Thing\n"), std::string::npos) << left;
}

// A store that could not be read back is never written.
TEST_F(TemporaryStore, RegistrationRefusesToGrowTheStorePastWhatIsRead) {
    fs::create_directories(store_file().parent_path());
    const std::string big = "[class Other.Thing]\nnote = " + std::string(RegistrationStore::MAX_STORE_BYTES - 200, 'x') + "\n";
    std::ofstream(store_file()) << big;
    const HRESULT hr = call("DllRegisterServer");
    EXPECT_EQ(hr, hresult(0x80040151));
    const Error e = take_error_info(hr);
    EXPECT_NE(e.description().find("more than the 1 MiB"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("nothing was written"), std::string::npos) << e.description();
    EXPECT_EQ(file_text(store_file()), big);
}

// Threads of one process registering and unregistering at once: no call
// fails, a reader never sees a partial store, and another library's
// section is never lost. (bench/store_stress runs this at full length.)
TEST_F(TemporaryStore, ConcurrentRegistrationLosesNothing) {
    fs::create_directories(store_file().parent_path());
    std::ofstream(store_file()) << "[class Other.Thing]\nclsid = {00000000-0000-0000-0000-000000000001}\nserver = /x.so\n";
    constexpr int THREADS = 8, ROUNDS = 6;
    std::atomic<int> failures{0}, torn{0}, running{THREADS};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < ROUNDS; ++r) {
                failures += call("DllRegisterServer") != S_OK;
                failures += failed(call("DllUnregisterServer"));
            }
            --running;
        });
    while (running > 0) {
        try {
            const auto sections = RegistrationStore(store_file()).load();
            torn += std::none_of(sections.begin(), sections.end(),
                                 [](const StoreSection& s) { return s.name == "Other.Thing"; });
        } catch (const Error&) {
            ++torn;
        }
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    const auto sections = RegistrationStore(store_file()).load();
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "Other.Thing");
}

}  // namespace
}  // namespace trevanqo
