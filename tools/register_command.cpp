// trevanqo register [LIB] / trevanqo unregister [LIB]: what a registration
// tool does with an in-process server library.
#include <algorithm>
#include <cstdio>
#include <string>

#include "automation/class_factory.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "tools/command.h"
#include "tools/server_library.h"
#include "tools/standard_output.h"

namespace trevanqo::tools {

namespace {

using namespace automation;

// The empty table leaves -h and --help, which the parser answers itself, as the only options.
const Usage REGISTER_USAGE{"register", "register [LIB]",
                           "Registers Trevanqo.GPS and Trevanqo.GPS_Reading for this user, served by LIB\n"
                           "(default: the libtrevanqo.so built or installed beside the program).\n",
                           {}};
const Usage UNREGISTER_USAGE{"unregister", "unregister [LIB]",
                             "Removes this user's registration of Trevanqo.GPS and Trevanqo.GPS_Reading\n"
                             "served by LIB (default: the libtrevanqo.so beside the program).\n",
                             {}};

// What left the store between `before` and `after`:
// "class Trevanqo.GPS (server /x/libtrevanqo.so), typelib {...}".
std::string removed_entries(const std::vector<StoreSection>& before, const std::vector<StoreSection>& after) {
    // Sections are matched by kind and name only, so one whose other values changed counts as
    // kept. The text stays empty when nothing was removed.
    std::string text;
    for (const StoreSection& s : before) {
        // A section without a kind is no entry to report.
        if (s.kind.empty()) continue;
        const bool kept = std::any_of(after.begin(), after.end(),
                                      [&](const StoreSection& a) { return a.kind == s.kind && a.name == s.name; });
        if (kept) continue;
        if (!text.empty()) text += ", ";
        text += s.kind + ' ' + s.name;
        // A section without a server, such as a type library's, gives a null pointer here and is
        // listed by kind and name alone.
        if (const std::string* server = s.value("server")) text += " (server " + *server + ")";
    }
    return text;
}

// Both commands share these steps; `registering` selects the usage, the library's entry point and
// the closing message. The result is the exit status: 2 for bad arguments, 1 when no library is
// found or an Error is thrown.
int run(std::span<char* const> args, bool registering) {
    const char* verb = registering ? "register" : "unregister";
    const Usage& usage = registering ? REGISTER_USAGE : UNREGISTER_USAGE;
    int status = 0;
    const auto parsed = parse_arguments(usage, args, status);
    // Help was printed or a bad argument reported already, and status holds the matching exit
    // code.
    if (!parsed) return status;
    const auto& operands = parsed->operands();
    // The second operand is the one named in the message, as the first would have been acceptable
    // alone.
    if (operands.size() > 1) return bad_argument(usage, operands[1], "only one library may be named");
    std::string library = operands.empty() ? default_server_library() : std::string(operands[0]);
    // Reached when the default search finds nothing, and also when the operand itself is an empty
    // string.
    if (library.empty()) {
        std::fprintf(stderr, "trevanqo %s: libtrevanqo.so was not found beside the program; name it\n", verb);
        return 1;
    }
    try {
        const RegistrationStore user_store;
        // The store must be read before the library's entry point runs, because afterwards the
        // removed sections can no longer be listed. Registering reports no difference and skips
        // the read.
        const std::vector<StoreSection> before = registering ? std::vector<StoreSection>{} : user_store.load();
        HRESULT hr;
        if (registering) {
            // The looked-up address carries no type, so the cast has to name the exact signature
            // the library exports. The call runs the library's own code inside this process.
            auto entry = reinterpret_cast<DllRegisterServerFn>(server_entry(library, "DllRegisterServer"));
            hr = entry();
        } else {
            auto entry = reinterpret_cast<DllUnregisterServerFn>(server_entry(library, "DllUnregisterServer"));
            hr = entry();
        }
        // S_FALSE is a success code and does not throw, so hr can still tell "nothing to remove"
        // from a real removal below.
        throw_if_failed(hr);
        std::string store = RegistrationStore::default_path().string();
        // After a removal the store is loaded a second time, and the difference from `before`
        // gives the list: with two classes before and none after, both are named.
        if (registering)
            std::printf("registered Trevanqo.GPS and Trevanqo.GPS_Reading from %s in %s\n", library.c_str(),
                        store.c_str());
        else if (hr == S_FALSE)
            std::printf("nothing to remove: %s is not registered in %s\n", library.c_str(), store.c_str());
        else
            std::printf("removed %s from %s\n", removed_entries(before, user_store.load()).c_str(), store.c_str());
        return finish_output(usage);
    } catch (const Error& e) {
        // An Error from any step of the try block ends here, with its description on stderr.
        std::fprintf(stderr, "trevanqo %s: %s\n", verb, e.description().c_str());
        return 1;
    }
}

// A plain function pointer carries no extra argument, so each command has its own function that
// fixes the flag for run.
int register_main(std::span<char* const> args) { return run(args, true); }
int unregister_main(std::span<char* const> args) { return run(args, false); }

const Command register_command{"register", "register libtrevanqo.so for this user", REGISTER_USAGE, &register_main};
const Command unregister_command{"unregister", "remove the registration of libtrevanqo.so", UNREGISTER_USAGE,
                                 &unregister_main};

}  // namespace

}  // namespace trevanqo::tools
