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
#include <set>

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
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        // Port 1 names a device that cannot exist, so Enable fails the same way everywhere.
        setenv("TREVANQO_PORT_1", "/nonexistent/ttyTREVANQO", 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("TREVANQO_PORT_1");
        fs::remove_all(dir_);
    }
    fs::path store_file() const { return dir_ / "trevanqo" / "registry.ini"; }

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
    EXPECT_EQ(description, "Invalid class string");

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

}  // namespace
}  // namespace trevanqo
