// The registration store under concurrent writers: THREADS threads of one
// process each call the server's DllRegisterServer and DllUnregisterServer
// ROUNDS times, while a reader loads the store without pause. Prints the
// failed calls, the loads that saw a partial store or lost another
// library's section, and the time taken.
//
//   build/bench/store_stress [THREADS [ROUNDS]]     (default 8 and 300)
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/error.h"
#include "automation/registry.h"

namespace fs = std::filesystem;
using namespace trevanqo::automation;

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 300;
    char pattern[] = "/tmp/trevanqo-store-stress-XXXXXX";
    // mkdtemp writes the final name into pattern itself, so the path is taken from it only
    // afterwards.
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    // Set before the library is loaded and any thread starts, since setenv must not run beside a
    // getenv in another thread.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    const fs::path store = dir / "trevanqo" / "registry.ini";
    fs::create_directories(store.parent_path());
    // The temporary stream closes at the end of this statement, so the section is written out
    // before the first load; its survival is what lost and only_other test.
    std::ofstream(store) << "[class Other.Thing]\nclsid = {00000000-0000-0000-0000-000000000001}\nserver = /x.so\n";

    void* server = dlopen(TREVANQO_SERVER, RTLD_NOW | RTLD_LOCAL);
    if (!server) return std::fprintf(stderr, "%s\n", dlerror()), 1;
    auto do_register = reinterpret_cast<HRESULT (*)()>(dlsym(server, "DllRegisterServer"));
    auto do_unregister = reinterpret_cast<HRESULT (*)()>(dlsym(server, "DllUnregisterServer"));

    std::atomic<long> failed_calls{0}, partial{0}, lost{0}, loads{0};
    // Starts at the full count, not at zero, so the reader cannot stop before the writers have
    // begun.
    std::atomic<int> running{threads};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&] {
            for (int r = 0; r < rounds; ++r) {
                // Registering must give exactly S_OK; unregistering is judged by failed(), so
                // another success code passes.
                failed_calls += do_register() != S_OK;
                failed_calls += failed(do_unregister());
            }
            --running;
        });
    while (running > 0) {
        try {
            // A load that throws an Error counts as partial and skips the check for lost, yet
            // still counts in loads.
            const auto sections = RegistrationStore(store).load();
            lost += std::none_of(sections.begin(), sections.end(),
                                 [](const StoreSection& s) { return s.name == "Other.Thing"; });
        } catch (const Error&) {
            ++partial;
        }
        ++loads;
    }
    for (std::thread& t : writers) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto left = RegistrationStore(store).load();
    // Each writer's last call unregisters, so after the joins only the seeded section may remain.
    const bool only_other = left.size() == 1 && left[0].name == "Other.Thing";
    // Each round makes two calls, so the defaults give 2 x 8 x 300 = 4800.
    std::printf("%d threads x %d rounds: %d calls, %ld failed; %ld loads, %ld partial, %ld without Other.Thing; "
                "store afterwards %s; %.2f s (%.0f calls/s)\n",
                threads, rounds, 2 * threads * rounds, failed_calls.load(), loads.load(), partial.load(), lost.load(),
                only_other ? "holds Other.Thing alone" : "WRONG", seconds, 2 * threads * rounds / seconds);
    fs::remove_all(dir);
    return failed_calls == 0 && partial == 0 && lost == 0 && only_other ? 0 : 1;
}
