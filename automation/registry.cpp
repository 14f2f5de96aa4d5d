/*
 * Keeps registrations in a text file of sections, each with a kind, a name and key = value lines.
 * A change goes through update, which takes a lock, loads the sections, lets the caller edit them
 * and saves the result. Saving writes a temporary file and renames it over the store, so a reader,
 * which takes no lock, finds either the old text or the new one. Lookups load the file anew each
 * time. Failures are thrown as Error with a read or a write code.
 */
#include "automation/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "automation/ascii.h"
#include "automation/error.h"
#include "automation/regular_file.h"

namespace trevanqo::automation {

namespace fs = std::filesystem;

namespace {

constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151);

constexpr std::string_view STORE_HEADER =
    "# Trevanqo registration store: classes and type libraries registered for this user.";

// A carriage return is dropped at the end only, which lets files with CRLF line ends parse like
// the rest.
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

// Returns null when the key is absent. The pointer refers into this section and is good only until
// its values change.
const std::string* StoreSection::value(std::string_view key) const {
    for (const auto& [k, v] : values)
        if (k == key) return &v;
    return nullptr;
}

// Replaces a value where it stands, so the order of lines survives an edit. When a file repeats a
// key, the last value wins at the place of the first.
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
    // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls through to HOME, and
    // without that the base is /.local/share.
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
    // A missing file is an empty store, as before the first registration. A refused read must
    // throw instead: taken as empty, it would let update save over registrations it could not see.
    if (read.status == FileRead::Status::Missing) return sections;
    if (read.status == FileRead::Status::Refused) throw store_error(REGDB_E_READREGDB, file_, read.reason);
    std::istringstream in(read.text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view text = trim(line);
        if (text.empty()) continue;
        if (text.front() == '#' || text.front() == ';') {
            if (sections.empty() && text == STORE_HEADER) continue;  // written again at each save
            // Comments ahead of the first section go into a section with an empty kind, and every
            // comment is stored under an empty key, so that a save can write them back in place.
            if (sections.empty()) sections.push_back({});
            sections.back().values.emplace_back(std::string(), std::string(text));
            continue;
        }
        auto damaged = [&](const char* what) {
            return store_error(REGDB_E_READREGDB, file_,
                               "damaged at line " + std::to_string(number) + ": " + what);
        };
        if (text.front() == '[') {
            if (text.back() != ']') throw damaged("a section header lacks its ']'");
            // For "[class  Foo.Bar ]" the inner text is "class  Foo.Bar"; the split at its first
            // space gives the kind "class" and, trimmed, the name "Foo.Bar". A tab does not
            // separate the two.
            std::string_view inner = trim(text.substr(1, text.size() - 2));
            auto space = inner.find(' ');
            if (space == std::string_view::npos) throw damaged("a section header needs a kind and a name");
            StoreSection s;
            s.kind = std::string(inner.substr(0, space));
            s.name = std::string(trim(inner.substr(space + 1)));
            if (s.name.empty()) throw damaged("a section has no name");
            sections.push_back(std::move(s));
            continue;
        }
        // Splits at the first '=', so a value may contain more of them: "server = /a=b" gives the
        // key "server" and the value "/a=b".
        auto eq = text.find('=');
        if (eq == std::string_view::npos) throw damaged("expected 'key = value'");
        if (sections.empty() || sections.back().kind.empty()) throw damaged("a value stands outside any section");
        std::string_view key = trim(text.substr(0, eq));
        if (key.empty()) throw damaged("a value has no key");
        sections.back().set(key, std::string(trim(text.substr(eq + 1))));
    }
    return sections;
}

namespace {

std::string store_text(const std::vector<StoreSection>& sections) {
    std::string text;
    if (sections.empty() || !sections.front().kind.empty())
        text = std::string(STORE_HEADER) + '\n';
    for (const StoreSection& s : sections) {
        if (!s.kind.empty()) text += "\n[" + s.kind + ' ' + s.name + "]\n";
        // An empty key marks a comment, which is written as it was read, without " = ".
        for (const auto& [k, v] : s.values) text += k.empty() ? v + '\n' : k + " = " + v + '\n';
    }
    return text;
}

// The file a save replaces: the store itself, or the file its chain of
// links ends at, so that renaming over it keeps the links.
fs::path link_target(fs::path file) {
    // The limit ends a cycle of links. A dangling link yields the missing file it names, so a save
    // creates that file and leaves the link alone.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(file, ec)) return file;
        const fs::path target = fs::read_symlink(file, ec);
        if (ec) return file;
        // A relative link counts from the folder that holds it: /a/reg pointing to ../b/reg
        // becomes /a/../b/reg.
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file;
}

// Owns a file descriptor and closes it on destruction; a negative one stands for none. release
// gives up ownership, so that a caller can close the descriptor itself and check the result.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A write may take only part of the text, so the rest is offered again until none is left. An
// interrupted call is retried, and a write of zero bytes counts as failure, which keeps the loop
// from spinning.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writers of one process take the mutex, then every writer the lock file.
// Each writer opens the lock file anew, so flock alone would order threads
// too; the mutex keeps them from queueing in the kernel, and still holds
// where a file system ignores flock.
std::mutex writers_in_this_process;

// Held for a whole read, edit and write. The mutex is declared before the lock file, so it is
// taken first and released last; if locking throws, the members already built let go of both.
class WritersLock {
public:
    explicit WritersLock(const fs::path& store) : in_process_(writers_in_this_process), file_(open_lock(store)) {
        while (::flock(file_.get(), LOCK_EX) != 0)
            if (errno != EINTR) throw store_error(REGDB_E_WRITEREGDB, store, std::string("cannot lock it: ") + std::strerror(errno));
    }
    // Closing the lock file releases the lock.

private:
    static int open_lock(const fs::path& store) {
        fs::path lock = store;
        // The lock needs a file of its own: a save replaces the store by rename, and a lock on the
        // old file would not hold back a writer that opens the new one.
        lock += ".lock";
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644);
        if (fd < 0)
            throw store_error(REGDB_E_WRITEREGDB, store,
                              "cannot open its lock file " + lock.string() + ": " + std::strerror(errno));
        return fd;
    }

    std::lock_guard<std::mutex> in_process_;
    Descriptor file_;
};

void create_folder(const fs::path& store) {
    std::error_code ec;
    fs::create_directories(store.parent_path(), ec);
    if (ec) throw store_error(REGDB_E_WRITEREGDB, store, "cannot create its folder: " + ec.message());
}

}  // namespace

// Takes no lock itself, so a caller that loads, edits and saves should go through update, or
// another writer's change in between is lost.
void RegistrationStore::save(const std::vector<StoreSection>& sections) const {
    const std::string text = store_text(sections);
    if (text.size() > MAX_STORE_BYTES)
        throw store_error(REGDB_E_WRITEREGDB, file_,
                          "it would hold " + std::to_string(text.size()) + " bytes, more than the " +
                              std::to_string(MAX_STORE_BYTES / (1024 * 1024)) +
                              " MiB it may hold to be read again; nothing was written");
    const fs::path target = link_target(file_);
    create_folder(target);
    auto fail = [&](const std::string& what) {
        return store_error(REGDB_E_WRITEREGDB, file_, what + ": " + std::strerror(errno));
    };

    // mkstemp makes a name of its own with O_CREAT | O_EXCL: nothing
    // planted at a guessed name is followed or written.
    std::string name = target.filename().string();
    name.insert(name.begin(), '.');  // not "." + name: GCC 12 warns falsely of overlap in that form
    name += ".XXXXXX";
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // mkostemp fills in the X's in this very string, so later uses name the file actually made.
    std::string temporary = (target.parent_path() / name).string();
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) throw fail("cannot create a temporary file beside it");
    auto discard = [&](const std::string& what) {
        // The error is built before unlink, which may overwrite the errno that it reports.
        const Error e = fail(what);
        ::unlink(temporary.c_str());
        return e;
    };
    // The store names a library that hosts load: readable by all, written by its owner alone, whatever the umask.
    if (::fchmod(out.get(), 0644) != 0) throw discard("cannot set the mode of " + temporary);
    if (!write_all(out.get(), text)) throw discard("cannot write " + temporary);
    // The contents must reach the disk before the rename, or a crash could leave the store's name
    // on an incomplete file.
    if (::fsync(out.get()) != 0) throw discard("cannot flush " + temporary);
    // release comes first so that the destructor does not close the same number again. close can
    // still report a failed write, so its result is checked before the old store is replaced.
    if (::close(out.release()) != 0) throw discard("cannot write " + temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) throw discard("cannot replace it");
    // The rename is on disk once the folder is.
    Descriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new store is already in place here, so a failure to flush the folder is not reported.
    if (folder.get() >= 0) ::fsync(folder.get());
}

// Returns false, with the store left as it was, when edit declines. The edit must not call update
// itself: the mutex is not recursive, and the thread would wait for itself.
bool RegistrationStore::update(const std::function<bool(std::vector<StoreSection>&)>& edit) const {
    const fs::path target = link_target(file_);
    create_folder(target);
    // Locks the file the links end at, so that writers coming through different links to one store
    // share a lock.
    WritersLock lock(target);
    std::vector<StoreSection> sections = load();
    if (!edit(sections)) return false;
    save(sections);
    return true;
}

// The first class section whose name matches, by iequals, decides. No match gives nullopt, while a
// match with a bad clsid or no server throws, so a damaged entry is not mistaken for an
// unregistered class.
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
        const std::string* version = s.value("version");
        // The name comes back as the store spells it, not as the caller typed it. Threading and
        // version are optional, with "Apartment" and an empty string in their place.
        return ClassRegistration{s.name, *guid, *server, threading ? *threading : "Apartment",
                                 version ? *version : std::string()};
    }
    return std::nullopt;
}

}  // namespace trevanqo::automation
