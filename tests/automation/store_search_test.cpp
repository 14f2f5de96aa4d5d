// The chain of registration stores CreateObject reads: the user's, the
// installed ones (registry.d under $XDG_DATA_HOME and each of
// $XDG_DATA_DIRS), then a host's own; relative server paths taken from the
// store's folder.
#include "automation/store_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "automation/error.h"

namespace trevanqo::automation {
namespace {

namespace fs = std::filesystem;

constexpr const char* GPS_CLSID = "{FD2DF9A5-4ADA-4173-A8D2-A1246D84F0A6}";

// Builds a private tree in which "user" stands for the data home and "local" and "usr" for the two
// data directories, in that order. The tree starts empty, so each test sees only the stores it
// writes, and it is deleted after the test.
class StoreChain : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place with the name it
        // picked. The path is therefore taken from it only afterwards.
        char pattern[] = "/tmp/trevanqo-stores-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::umask(022);  // the stores written below must be the writer's alone
        setenv("XDG_DATA_HOME", (root_ / "user").c_str(), 1);
        setenv("XDG_DATA_DIRS", ((root_ / "local").string() + ":" + (root_ / "usr").string()).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        fs::remove_all(root_);
    }
    // Writes <root>/<dir>/trevanqo/registry.d/<name> (the user's own
    // registry.ini for dir "user" and no name) registering Trevanqo.GPS
    // with `server`, which is made to exist: an absolute "/x.so" stands
    // for <root>/servers/x.so, a relative one is taken from the store's folder.
    fs::path write_store(const std::string& dir, const std::string& server, const std::string& name = "trevanqo.ini",
                         const std::string& extra = "") {
        fs::path folder = root_ / dir / "trevanqo";
        fs::path file = dir == "user" && name.empty() ? folder / "registry.ini" : folder / "registry.d" / name;
        fs::create_directories(file.parent_path());
        // Looks at the first character, so `server` must not be empty.
        const bool absolute = server.front() == '/';
        // The leading slash is cut off because joining a path with an absolute one would discard
        // the left side, and the file would land outside the test's tree. A relative server is
        // joined to the folder of the store file itself, just as the lookup does it.
        const fs::path in_root = absolute ? servers() / server.substr(1) : file.parent_path() / server;
        fs::create_directories(in_root.parent_path());
        // An empty file is enough: the lookup needs the server to exist but does not load it.
        std::ofstream{in_root};
        // `extra` follows the server line and so still belongs to the same class section. The
        // stream is a temporary that closes at the end of the statement, so the store is complete
        // on disk before a lookup reads it.
        std::ofstream(file) << "[class Trevanqo.GPS]\nclsid = " << GPS_CLSID
                            << "\nserver = " << (absolute ? in_root.string() : server) << "\n" << extra;
        return file;
    }
    fs::path servers() const { return root_ / "servers"; }
    // The server found, an absolute one under servers() as "/x.so".
    std::string server_found() {
        std::optional<ClassRegistration> r = find_registered_class("Trevanqo.GPS");
        if (!r) return "(none)";
        const std::string prefix = servers().string();
        // Calling rfind with position 0 tests for a prefix. A server outside servers() comes back
        // with its full path.
        return r->server.rfind(prefix, 0) == 0 ? r->server.substr(prefix.size()) : r->server;
    }
    fs::path root_;
};

TEST_F(StoreChain, TheUserStoreThenEachDataDirInOrder) {
    EXPECT_EQ(server_found(), "(none)");
    // The stores are added from the lowest rank to the highest, so each new one has to overtake
    // all those before it, and the earlier ones are still present when it does.
    write_store("usr", "/usr-server.so");
    EXPECT_EQ(server_found(), "/usr-server.so");
    write_store("local", "/local-server.so");
    EXPECT_EQ(server_found(), "/local-server.so");
    write_store("user", "/user-installed-server.so");
    EXPECT_EQ(server_found(), "/user-installed-server.so") << "an installation under the data home comes first";
    // An empty name selects the user's own registry.ini, which ranks before the installed store in
    // the same data home.
    write_store("user", "/user-server.so", "");
    EXPECT_EQ(server_found(), "/user-server.so") << "a user's registration wins";
}

TEST_F(StoreChain, InstalledStoresOfOneFolderInNameOrderOnlyIni) {
    write_store("usr", "/b-server.so", "b.ini");
    // Sorts before b.ini, so it would win if the lookup went by name alone. Only names ending in
    // .ini are read.
    write_store("usr", "/not-a-store.so", "a.ini.dpkg-old");
    EXPECT_EQ(server_found(), "/b-server.so");
    // Written after b.ini and still found first: the order comes from the names, not from the time
    // of writing.
    write_store("usr", "/a-server.so", "a.ini");
    EXPECT_EQ(server_found(), "/a-server.so");
}

TEST_F(StoreChain, ARelativeServerIsTakenFromTheStoresFolder) {
    // The store lies in usr/trevanqo/registry.d, so the three steps up lead to the root of the
    // tree and the server is lib/trevanqo/libtrevanqo.so below it.
    const fs::path store = write_store("usr", "../../../lib/trevanqo/libtrevanqo.so");
    // The expected path has no dots left in it, so the lookup must tidy the joined path and not
    // just put the two parts together.
    EXPECT_EQ(server_found(), (root_ / "lib" / "trevanqo" / "libtrevanqo.so").string());
    EXPECT_TRUE(fs::path(server_found()).is_absolute()) << store;
}

TEST_F(StoreChain, AHostsOwnStoreComesLast) {
    const fs::path own = root_ / "module" / "registry.ini";
    fs::create_directories(own.parent_path());
    std::ofstream(own) << "[class Trevanqo.GPS]\nclsid = " << GPS_CLSID << "\nserver = libtrevanqo.so\n";
    std::ofstream{root_ / "module" / "libtrevanqo.so"};
    // Added twice on purpose: the second call must not list the store again, as the count below
    // checks.
    add_fallback_store(own);
    add_fallback_store(own);
    const auto stores = registration_stores();
    EXPECT_EQ(std::count(stores.begin(), stores.end(), own), 1);
    EXPECT_EQ(stores.back(), own);
    EXPECT_EQ(server_found(), (root_ / "module" / "libtrevanqo.so").string());
    // The fallback store is still registered at this point, so the change of result is due to rank
    // alone.
    write_store("usr", "/usr-server.so");
    EXPECT_EQ(server_found(), "/usr-server.so") << "a system store comes before a host's own";
}

TEST_F(StoreChain, DataDirsDefaultAndIgnoreRelativeEntries) {
    // Each row's folders hold an installed store under root_, so the chain
    // lists exactly those that were read.
    struct Row {
        std::string value;
        std::vector<std::string> read;
    };
    // The folder "relative" gets a store as well, so that only the rule against relative entries
    // can be what keeps it out of the chain.
    for (const char* dir : {"a", "c", "relative"}) write_store(dir, "/server.so");
    const std::string a = (root_ / "a").string(), c = (root_ / "c").string();
    const std::string no_store = (root_ / "none").string();
    // The first value mixes two good directories with a relative entry, a directory without a
    // store, an empty entry and a trailing slash; only a and c remain. The second swaps the two,
    // so the order must follow the variable and not the names.
    const Row rows[] = {
        {a + ":relative:" + no_store + "::" + c + "/", {a, c}},
        {c + ":" + a, {c, a}},
    };
    for (const Row& row : rows) {
        setenv("XDG_DATA_DIRS", row.value.c_str(), 1);
        const std::vector<fs::path> stores = registration_stores();
        // The user's own store heads the list even though this test never writes it, so a path in
        // the chain is no proof that the file exists.
        EXPECT_EQ(stores.front(), root_ / "user" / "trevanqo" / "registry.ini");
        std::vector<std::string> read;
        for (const fs::path& p : stores)
            if (p.filename() == "trevanqo.ini") read.push_back(p.parent_path().parent_path().parent_path().lexically_normal().string());
        // Drops the slash left over from the "c/" entry, so that the folder compares equal to the
        // plain name in the row.
        for (std::string& r : read)
            if (!r.empty() && r.back() == '/') r.pop_back();
        EXPECT_EQ(read, row.read) << row.value;
    }
    // Unset or empty: /usr/local/share then /usr/share, whatever they hold.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value)
            setenv("XDG_DATA_DIRS", value, 1);
        else
            unsetenv("XDG_DATA_DIRS");
        // What the machine has installed is unknown, so only the place of each store is checked. A
        // machine with no stores at all passes as well.
        for (const fs::path& p : registration_stores()) {
            const std::string text = p.string();
            // Passes over the stores of the test's own data home, which is still set and still
            // belongs to the chain.
            if (text.rfind(root_.string(), 0) == 0) continue;
            EXPECT_TRUE(text.rfind("/usr/local/share/trevanqo/registry.d/", 0) == 0 ||
                        text.rfind("/usr/share/trevanqo/registry.d/", 0) == 0)
                << text;
        }
    }
}

TEST_F(StoreChain, ADamagedSystemStoreIsNamedInTheError) {
    const fs::path file = root_ / "local" / "trevanqo" / "registry.d" / "trevanqo.ini";
    fs::create_directories(file.parent_path());
    // The line is neither a section heading nor a key with a value.
    std::ofstream(file) << "not a store\n";
    try {
        find_registered_class("Trevanqo.GPS");
        FAIL() << "a damaged store was read as empty";
    } catch (const Error& e) {
        // The message must hold the full path, because several stores are read and the user has to
        // know which one to repair.
        EXPECT_NE(e.description().find(file.string()), std::string::npos) << e.description();
    }
}

// An entry whose server is gone, or of another release than this object
// layer, is passed over with one warning naming the store and the fix;
// the next store serves. With nothing left, the error says why.
TEST_F(StoreChain, StaleEntriesAreSkippedWithOneWarning) {
    // Written into every store that should pass the release check. In the row with the missing
    // server, the release then agrees and the missing file is the only reason left.
    const std::string this_release = "version = " + std::string(object_layer_version()) + "\n";
    struct Row {
        const char* legend;
        std::function<void()> make_user_store;
        std::string warning;
    };
    const fs::path user_store = root_ / "user" / "trevanqo" / "registry.ini";
    // The functions run once per row inside the loop, after the folders have been cleared, and not
    // while the table is built.
    const Row rows[] = {
        {"another release",
         [&] { write_store("user", "/old-release.so", "", "version = 0.0.1\n"); },
         "of release 0.0.1, this object layer of " + std::string(object_layer_version())},
        {"a server that is gone",
         [&] {
             write_store("user", "/gone.so", "", this_release);
             // write_store always creates the server, so it is taken away again afterwards to make
             // the entry stale.
             fs::remove(servers() / "gone.so");
         },
         "gone.so is missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Removes the stores of the previous row, so each row begins with one stale user store and
        // one good installed store.
        fs::remove_all(root_ / "user");
        fs::remove_all(root_ / "usr");
        row.make_user_store();
        write_store("usr", "/usr-server.so", "trevanqo.ini", this_release);
        // Both classes of the stale registration are asked for, twice.
        for (const fs::path& store : {user_store, root_ / "usr" / "trevanqo" / "registry.d" / "trevanqo.ini"}) {
            std::ifstream in(store);
            const std::string text(std::istreambuf_iterator<char>(in), {});
            std::string reading = text;
            // 12 is the length of "Trevanqo.GPS", and only the first occurrence, the section
            // heading, is changed. Each store then registers two classes that name the same
            // server.
            reading.replace(reading.find("Trevanqo.GPS"), 12, "Trevanqo.GPS_Reading");
            std::ofstream(store) << text << "\n" << reading;
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(server_found(), "/usr-server.so");
        EXPECT_EQ(server_found(), "/usr-server.so");
        // A second class from the same stale store is asked for, which must not bring a second
        // warning.
        EXPECT_TRUE(find_registered_class("Trevanqo.GPS_Reading"));
        const std::string warnings = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(warnings.find(row.warning), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(user_store.string()), std::string::npos) << warnings;
        EXPECT_NE(warnings.find("trevanqo unregister"), std::string::npos) << warnings;
        // The first and the last place of the word are the same, so it appears no more than once
        // in all three lookups.
        EXPECT_EQ(warnings.find("warning"), warnings.rfind("warning")) << "told once: " << warnings;

        // Leaves only the stale entry in the test's stores. The same reason that was a warning
        // before must now be part of the error.
        fs::remove_all(root_ / "usr");
        ::testing::internal::CaptureStderr();
        try {
            find_registered_class("Trevanqo.GPS");
            ADD_FAILURE() << "a stale entry served";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), E_MOD_NOT_FOUND);
            EXPECT_NE(e.description().find(row.warning), std::string::npos) << e.description();
        }
        ::testing::internal::GetCapturedStderr();
    }
}

// A store names a library that the host loads: one that others may write
// is refused, as is one that another user owns.
TEST_F(StoreChain, AStoreOthersMayWriteIsRefused) {
    // Starts out acceptable, with mode 0644 under the fixture's umask and owned by the user who
    // runs the test. Each row then changes the same file.
    const fs::path store = write_store("user", "/server.so", "");
    struct Row {
        const char* legend;
        std::function<bool()> make;  // false: the row cannot be made here
        std::string reason;
    };
    // 0664 gives write access to the group and 0646 to everyone else. The third row first sets the
    // mode back to 0644, so that the owner is the only thing left to object to; without root it
    // stops before chown and returns false.
    const Row rows[] = {
        {"group-writable", [&] { return ::chmod(store.c_str(), 0664) == 0; }, "mode 0664"},
        {"world-writable", [&] { return ::chmod(store.c_str(), 0646) == 0; }, "mode 0646"},
        {"another user's",
         [&] { return ::chmod(store.c_str(), 0644) == 0 && ::geteuid() == 0 && ::chown(store.c_str(), 65534, 65534) == 0; },
         "belongs to user 65534"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // A row that cannot be set up is reported and passed over instead of failing the test, so
        // an ordinary user still gets the two mode rows checked.
        if (!row.make()) {
            std::printf("skipped: %s needs root to give the store away\n", row.legend);
            continue;
        }
        try {
            find_registered_class("Trevanqo.GPS");
            ADD_FAILURE() << "an untrusted store served";
        } catch (const Error& e) {
            EXPECT_NE(e.description().find(store.string()), std::string::npos) << e.description();
            // The reason is compared with the row, so a refusal left over from the previous row's
            // state would not count.
            EXPECT_NE(e.description().find(row.reason), std::string::npos) << e.description();
        }
    }
    // Puts owner and mode back and asks once more: the same file serves again, which shows that
    // the refusals came from its permissions and not from its contents.
    ASSERT_EQ(::chown(store.c_str(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    EXPECT_EQ(server_found(), "/server.so");
}

}  // namespace
}  // namespace trevanqo::automation
