// A sender faster than the loop: a thread writes good sentences into the
// pseudo-terminal as fast as it takes them, while the receiver's loop
// runs on the main thread. Nothing may be lost on the way: the control
// reads while its handler keeps up and leaves the rest in the device
// rather than dropping it, so every sentence gives its event, in order.
#include <gtest/gtest.h>

#include <poll.h>

#include <charconv>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "expected_events.h"
#include "nmea_text.h"
#include "platform/glib_main_loop.h"
#include "pty_receiver.h"

namespace trevanqo::robustness {
namespace {

using namespace std::chrono_literals;

constexpr int SENTENCES = 20000;

TEST(FastSender, EverySentenceWrittenFasterThanTheLoopGivesItsEvent) {
    std::string stream;
    std::vector<Event> expected;
    for (int i = 0; i < SENTENCES; ++i) {
        char digits[8];
        const std::string_view whole(digits, std::to_chars(digits, digits + sizeof digits, 10000 + i / 10).ptr - digits);
        const std::string speed = std::string(whole) + "." + static_cast<char>('0' + i % 10);  // 10000.0 ... 11999.9
        stream += line(with_checksum("GPRMC,123519,A,4807.038,N,01131.000,E," + speed + ",084.4,230394,003.1,W"));
        float value = 0;
        std::from_chars(speed.data(), speed.data() + speed.size(), value);
        Event event;
        event.speed = value;
        expected.push_back(event);
    }

    EventCheck check(expected);
    PtyReceiver rig(&check);
    ASSERT_TRUE(rig.port_shown_open()) << rig.receiver().Last_Port_Error();

    std::thread gps([&] {
        const int fd = rig.gps_descriptor();
        write_all(fd, stream, [fd] {
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, 100);
        });
    });
    const bool read_all = rig.await_read(stream.size(), 10s);
    gps.join();

    EXPECT_TRUE(read_all) << "the receiver read " << rig.bytes_read() << " of " << stream.size() << " bytes";
    EXPECT_TRUE(check.all_matched()) << check.report();
}

}  // namespace
}  // namespace trevanqo::robustness
