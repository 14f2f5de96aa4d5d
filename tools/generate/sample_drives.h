// The sample drives in samples/: what each contains, built here from a
// fixed route, a fixed sky and a fixed random seed, so that the generator
// writes the same bytes on every run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trevanqo::generate {

struct SampleFile {
    std::string_view name;  // file name inside samples/
    std::string bytes;
};

// About ten minutes of a GPS-only receiver (GP talker) at 4800 baud near
// Raleigh, NC, with one loss of fix, one 90 s silence and a little line noise.
std::string raleigh_drive();

// A clean minute of a GPS + GLONASS receiver (GN talker) in downtown Raleigh.
std::string short_gn_drive();

std::vector<SampleFile> all_samples();

}  // namespace trevanqo::generate
