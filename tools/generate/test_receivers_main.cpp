// trevanqo-generate-receivers DIR: writes the recordings of
// tools/generate/test_receivers.h into DIR, for the tests that compare
// the daemon reports with gpsd's. Not committed: the tests write them.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/generate/test_receivers.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs("usage: trevanqo-generate-receivers DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& recording : trevanqo::generate::test_receivers()) {
        std::ofstream out(dir / recording.name, std::ios::binary | std::ios::trunc);
        out.write(recording.bytes.data(), static_cast<std::streamsize>(recording.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "trevanqo-generate-receivers: cannot write %s\n", (dir / recording.name).c_str());
            return 1;
        }
    }
    return 0;
}
