// trevanqo-generate-samples [DIR]: writes the sample drives into DIR
// (default: samples, under the current directory). The files are committed;
// run this after changing the generator, and commit what it writes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/generate/nmea_sentence.h"
#include "tools/generate/sample_drives.h"

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fputs("usage: trevanqo-generate-samples [DIR]\n", stderr);
        return 2;
    }
    const std::filesystem::path dir = argc == 2 ? argv[1] : "samples";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    for (const auto& sample : trevanqo::generate::all_samples()) {
        const std::filesystem::path path = dir / sample.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(sample.bytes.data(), static_cast<std::streamsize>(sample.bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "trevanqo-generate-samples: cannot write %s\n", path.c_str());
            return 1;
        }
        std::string note = "wrote " + path.string() + " (";
        trevanqo::generate::append_integer(note, static_cast<long long>(sample.bytes.size()));
        note += " bytes)\n";
        std::fputs(note.c_str(), stderr);
    }
    return 0;
}
