#include "automation/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "automation/ascii.h"
#include "automation/error.h"
#include "automation/regular_file.h"

namespace trevanqo::automation {

namespace {

constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

Error store_error(HRESULT number, const std::filesystem::path& file, const std::string& reason) {
    return Error(number, std::string(LIBRARY_SOURCE),
                 "registration store " + file.string() + ": " + reason);
}

}  // namespace

const std::string* StoreSection::value(std::string_view key) const {
    for (const auto& [k, v] : values)
        if (k == key) return &v;
    return nullptr;
}

void StoreSection::set(std::string_view key, std::string v) {
    for (auto& [k, old] : values) {
        if (k == key) {
            old = std::move(v);
            return;
        }
    }
    values.emplace_back(std::string(key), std::move(v));
}

RegistrationStore::RegistrationStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path RegistrationStore::default_path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] ? home : "/") / ".local" / "share";
    }
    return base / "trevanqo" / "registry.ini";
}

std::vector<StoreSection> RegistrationStore::load() const {
    std::vector<StoreSection> sections;
    const FileRead read = read_regular_file(file_.string(), MAX_STORE_BYTES);
    if (read.status == FileRead::Status::Missing) return sections;
    if (read.status == FileRead::Status::Refused) throw store_error(REGDB_E_READREGDB, file_, read.reason);
    std::istringstream in(read.text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view text = trim(line);
        if (text.empty() || text.front() == '#' || text.front() == ';') continue;
        auto damaged = [&](const char* what) {
            return store_error(REGDB_E_READREGDB, file_,
                               "damaged at line " + std::to_string(number) + ": " + what);
        };
        if (text.front() == '[') {
            if (text.back() != ']') throw damaged("a section header lacks its ']'");
            std::string_view inner = trim(text.substr(1, text.size() - 2));
            auto space = inner.find(' ');
            if (space == std::string_view::npos) throw damaged("a section header needs a kind and a name");
            StoreSection s;
            s.kind = std::string(inner.substr(0, space));
            s.name = std::string(trim(inner.substr(space + 1)));
            if (s.kind != "class" && s.kind != "typelib") throw damaged("unknown section kind");
            if (s.name.empty()) throw damaged("a section has no name");
            sections.push_back(std::move(s));
            continue;
        }
        auto eq = text.find('=');
        if (eq == std::string_view::npos) throw damaged("expected 'key = value'");
        if (sections.empty()) throw damaged("a value stands outside any section");
        std::string_view key = trim(text.substr(0, eq));
        if (key.empty()) throw damaged("a value has no key");
        sections.back().set(key, std::string(trim(text.substr(eq + 1))));
    }
    return sections;
}

void RegistrationStore::save(const std::vector<StoreSection>& sections) const {
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) throw store_error(REGDB_E_WRITEREGDB, file_, "cannot create its folder: " + ec.message());

    std::ostringstream text;
    text << "# Trevanqo registration store: classes and type libraries registered for this user.\n";
    for (const StoreSection& s : sections) {
        text << "\n[" << s.kind << ' ' << s.name << "]\n";
        for (const auto& [k, v] : s.values) text << k << " = " << v << '\n';
    }

    std::filesystem::path temporary = file_;
    temporary += ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) throw store_error(REGDB_E_WRITEREGDB, file_, std::strerror(errno));
        out << text.str();
        out.flush();
        if (!out) {
            int saved = errno;
            std::filesystem::remove(temporary, ec);
            throw store_error(REGDB_E_WRITEREGDB, file_, std::strerror(saved));
        }
    }
    std::filesystem::rename(temporary, file_, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw store_error(REGDB_E_WRITEREGDB, file_, ec.message());
    }
}

std::optional<ClassRegistration> find_class(const RegistrationStore& store, std::string_view progid) {
    for (const StoreSection& s : store.load()) {
        if (s.kind != "class" || !iequals(s.name, progid)) continue;
        const std::string* clsid = s.value("clsid");
        const std::string* server = s.value("server");
        std::optional<Guid> guid = clsid ? Guid::parse(*clsid) : std::nullopt;
        if (!guid || !server || server->empty())
            throw store_error(REGDB_E_READREGDB, store.path(),
                              "the class " + std::string(progid) + " lacks a valid clsid or server");
        const std::string* threading = s.value("threading");
        return ClassRegistration{s.name, *guid, *server, threading ? *threading : "Apartment"};
    }
    return std::nullopt;
}

}  // namespace trevanqo::automation
