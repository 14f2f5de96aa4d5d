// The soak's stream: lines drawn in a fixed pseudo-random order from a
// pool built once, each line knowing the event the receiver owes it.
//
// The pool mixes good RMC sentences (locked, with and without checksum,
// behind noise, and unlocked ones) with lines that must give nothing:
// other sentences, RMC sentences with a wrong checksum or a field that
// fails, noise lines of any byte (NUL and 8-bit included) without "$",
// empty lines and lines over the 4096-character bound. Every line ends
// with CR LF and no noise holds a "$" or a CR LF, so no line can swallow
// its neighbour and every good sentence owes exactly one event.
//
// The writer and the checker each draw with a Draw of the same seed, so
// the checker knows, event by event, which line gave it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace trevanqo::soak {

enum class Owed : std::uint8_t { Nothing, NewReading, Unlocked };

struct PoolLine {
    std::string bytes;  // the whole line, CR LF included
    Owed owed = Owed::Nothing;
    float speed = 0;  // the Single a NewReading must carry
};

class Pool {
public:
    explicit Pool(std::uint32_t seed);
    const PoolLine& operator[](std::size_t i) const { return lines_[i]; }
    std::size_t size() const { return lines_.size(); }

private:
    std::vector<PoolLine> lines_;
};

// One pass through the stream.
class Draw {
public:
    Draw(const Pool& pool, std::uint32_t seed) : pool_(pool), random_(seed) {}
    const PoolLine& next() { return pool_[random_() % pool_.size()]; }

private:
    const Pool& pool_;
    std::minstd_rand random_;
};

}  // namespace trevanqo::soak
