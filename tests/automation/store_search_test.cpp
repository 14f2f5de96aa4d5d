// The chain of registration stores CreateObject reads: the user's, the
// system's under $XDG_DATA_DIRS, then a host's own; relative server paths
// taken from the store's folder.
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
    // Writes <root>/<dir>/trevanqo/registry.ini registering Trevanqo.GPS with `server`.
    fs::path write_store(const std::string& dir, const std::string& server) {
        fs::path file = root_ / dir / "trevanqo" / "registry.ini";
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
    write_store("user", "/user-server.so");
    EXPECT_EQ(server_found(), "/user-server.so") << "a user's registration wins";
}

TEST_F(StoreChain, ARelativeServerIsTakenFromTheStoresFolder) {
    const fs::path store = write_store("usr", "../../lib/trevanqo/libtrevanqo.so");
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
    struct Row {
        const char* value;  // nullptr: unset
        std::vector<std::string> system_stores;
    };
    const Row rows[] = {
        {nullptr, {"/usr/local/share/trevanqo/registry.ini", "/usr/share/trevanqo/registry.ini"}},
        {"", {"/usr/local/share/trevanqo/registry.ini", "/usr/share/trevanqo/registry.ini"}},
        {"/opt/a:relative/b::/opt/c/", {"/opt/a/trevanqo/registry.ini", "/opt/c/trevanqo/registry.ini"}},
    };
    for (const Row& row : rows) {
        if (row.value)
            setenv("XDG_DATA_DIRS", row.value, 1);
        else
            unsetenv("XDG_DATA_DIRS");
        // The user's store, then the system stores; a host's own may follow.
        const std::vector<fs::path> stores = registration_stores();
        ASSERT_GE(stores.size(), 1 + row.system_stores.size());
        const std::vector<std::string> system(stores.begin() + 1, stores.begin() + 1 + row.system_stores.size());
        EXPECT_EQ(system, row.system_stores) << (row.value ? row.value : "(unset)");
        for (auto it = stores.begin() + 1 + row.system_stores.size(); it != stores.end(); ++it)
            EXPECT_EQ(it->string().find("/share/trevanqo/"), std::string::npos) << *it;
        EXPECT_EQ(registration_stores().front(), root_ / "user" / "trevanqo" / "registry.ini");
    }
}

TEST_F(StoreChain, ADamagedSystemStoreIsNamedInTheError) {
    const fs::path file = root_ / "local" / "trevanqo" / "registry.ini";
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
