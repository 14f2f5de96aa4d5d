// The chain of registration stores CreateObject reads: the user's, the
// installed ones (registry.d under $XDG_DATA_HOME and each of
// $XDG_DATA_DIRS), then a host's own; relative server paths taken from the
// store's folder.
#include "automation/store_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "automation/error.h"

namespace trevanqo::automation {
namespace {

namespace fs = std::filesystem;

constexpr const char* GPS_CLSID = "{FD2DF9A5-4ADA-4173-A8D2-A1246D84F0A6}";

class StoreChain : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/trevanqo-stores-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("XDG_DATA_HOME", (root_ / "user").c_str(), 1);
        setenv("XDG_DATA_DIRS", ((root_ / "local").string() + ":" + (root_ / "usr").string()).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
        fs::remove_all(root_);
    }
    // Writes <root>/<dir>/trevanqo/registry.d/<name> (the user's own
    // registry.ini for dir "user" and no name) registering Trevanqo.GPS with `server`.
    fs::path write_store(const std::string& dir, const std::string& server, const std::string& name = "trevanqo.ini") {
        fs::path folder = root_ / dir / "trevanqo";
        fs::path file = dir == "user" && name.empty() ? folder / "registry.ini" : folder / "registry.d" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "[class Trevanqo.GPS]\nclsid = " << GPS_CLSID << "\nserver = " << server << "\n";
        return file;
    }
    std::string server_found() {
        std::optional<ClassRegistration> r = find_registered_class("Trevanqo.GPS");
        return r ? r->server : "(none)";
    }
    fs::path root_;
};

TEST_F(StoreChain, TheUserStoreThenEachDataDirInOrder) {
    EXPECT_EQ(server_found(), "(none)");
    write_store("usr", "/usr-server.so");
    EXPECT_EQ(server_found(), "/usr-server.so");
    write_store("local", "/local-server.so");
    EXPECT_EQ(server_found(), "/local-server.so");
    write_store("user", "/user-installed-server.so");
    EXPECT_EQ(server_found(), "/user-installed-server.so") << "an installation under the data home comes first";
    write_store("user", "/user-server.so", "");
    EXPECT_EQ(server_found(), "/user-server.so") << "a user's registration wins";
}

TEST_F(StoreChain, InstalledStoresOfOneFolderInNameOrderOnlyIni) {
    write_store("usr", "/b-server.so", "b.ini");
    write_store("usr", "/not-a-store.so", "a.ini.dpkg-old");
    EXPECT_EQ(server_found(), "/b-server.so");
    write_store("usr", "/a-server.so", "a.ini");
    EXPECT_EQ(server_found(), "/a-server.so");
}

TEST_F(StoreChain, ARelativeServerIsTakenFromTheStoresFolder) {
    const fs::path store = write_store("usr", "../../../lib/trevanqo/libtrevanqo.so");
    EXPECT_EQ(server_found(), (root_ / "lib" / "trevanqo" / "libtrevanqo.so").string());
    EXPECT_TRUE(fs::path(server_found()).is_absolute()) << store;
}

TEST_F(StoreChain, AHostsOwnStoreComesLast) {
    const fs::path own = root_ / "module" / "registry.ini";
    fs::create_directories(own.parent_path());
    std::ofstream(own) << "[class Trevanqo.GPS]\nclsid = " << GPS_CLSID << "\nserver = libtrevanqo.so\n";
    add_fallback_store(own);
    add_fallback_store(own);
    const auto stores = registration_stores();
    EXPECT_EQ(std::count(stores.begin(), stores.end(), own), 1);
    EXPECT_EQ(stores.back(), own);
    EXPECT_EQ(server_found(), (root_ / "module" / "libtrevanqo.so").string());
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
    for (const char* dir : {"a", "c", "relative"}) write_store(dir, "/server.so");
    const std::string a = (root_ / "a").string(), c = (root_ / "c").string();
    const std::string no_store = (root_ / "none").string();
    const Row rows[] = {
        {a + ":relative:" + no_store + "::" + c + "/", {a, c}},
        {c + ":" + a, {c, a}},
    };
    for (const Row& row : rows) {
        setenv("XDG_DATA_DIRS", row.value.c_str(), 1);
        const std::vector<fs::path> stores = registration_stores();
        EXPECT_EQ(stores.front(), root_ / "user" / "trevanqo" / "registry.ini");
        std::vector<std::string> read;
        for (const fs::path& p : stores)
            if (p.filename() == "trevanqo.ini") read.push_back(p.parent_path().parent_path().parent_path().lexically_normal().string());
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
        for (const fs::path& p : registration_stores()) {
            const std::string text = p.string();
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
    std::ofstream(file) << "not a store\n";
    try {
        find_registered_class("Trevanqo.GPS");
        FAIL() << "a damaged store was read as empty";
    } catch (const Error& e) {
        EXPECT_NE(e.description().find(file.string()), std::string::npos) << e.description();
    }
}

}  // namespace
}  // namespace trevanqo::automation
