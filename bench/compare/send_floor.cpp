// bench_compare_send_floor --device PATH --port PORT
//
// The floor of serving JSON clients, for bench/compare/serve_path.py: a
// server that does nothing but the unavoidable. It reads the receiver's
// pseudo-terminal with poll() and read(), and for each RMC line sends one
// TPV-sized report, carrying that RMC's time, to every client with one
// send() each, in a plain loop: no parsing of requests (a client is
// greeted with VERSION and never read), no queues, no main loop. What a
// real server spends per client per report beyond this is its own.
//
// It runs until it is killed (the script's SIGTERM).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view VERSION =
    "{\"class\":\"VERSION\",\"release\":\"floor\",\"rev\":\"floor\",\"proto_major\":3,\"proto_minor\":14}\r\n";

int fail(const char* what) {
    std::fprintf(stderr, "bench_compare_send_floor: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// A report as long as trevanqo serve's, with the RMC's time of day
// ("hhmmss.ss" or "hhmmss.sss").
std::string report_for(std::string_view rmc) {
    const std::size_t start = rmc.find(',') + 1;
    const std::size_t end = rmc.find(',', start);
    if (start == 0 || end == std::string_view::npos || end - start < 8) return {};
    const std::string_view t = rmc.substr(start, end - start);
    std::string fraction(t.substr(7, 3));
    fraction.resize(3, '0');
    std::string out = "{\"class\":\"TPV\",\"device\":\"/dev/pts/0\",\"mode\":2,\"time\":\"2024-06-14T";
    out.append(t.substr(0, 2)).append(":").append(t.substr(2, 2)).append(":").append(t.substr(4, 2));
    out.append(".").append(fraction);
    out += "Z\",\"lat\":35.733866667,\"lon\":-78.747783333,\"track\":3.0000,\"speed\":6.431}\r\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* device = nullptr;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--device") == 0) device = argv[i + 1];
        else if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    }
    if (device == nullptr || port <= 0) {
        std::fprintf(stderr, "usage: bench_compare_send_floor --device PATH --port PORT\n");
        return 2;
    }
    const int tty = open(device, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (tty < 0) return fail(device);
    termios mode{};
    tcgetattr(tty, &mode);
    cfmakeraw(&mode);
    tcsetattr(tty, TCSANOW, &mode);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("bind");
    if (listen(listener, SOMAXCONN) != 0) return fail("listen");

    std::vector<int> clients;
    std::string line;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{tty, POLLIN, 0}, {listener, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) {
            for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                send(fd, VERSION.data(), VERSION.size(), MSG_NOSIGNAL);
                clients.push_back(fd);
            }
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t count = read(tty, buffer, sizeof buffer);
        if (count <= 0) continue;
        line.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end; (end = line.find('\n')) != std::string::npos; line.erase(0, end + 1)) {
            const std::string_view sentence(line.data(), end);
            if (sentence.substr(3, 4) != "RMC,") continue;
            const std::string report = report_for(sentence);
            for (const int fd : clients) send(fd, report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
}
