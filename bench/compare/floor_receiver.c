/* bench_floor_receiver --device PATH
 *
 * The floor of the serial path in bench/compare/run: what a receiver
 * cannot do with less. It opens the device raw and non-blocking, then
 * only polls and reads, and throws the bytes away: no framing, no
 * decoding. Like bench_compare_receiver, which prints a line for each
 * NewReading, it prints "R <monotonic-ns>" for each read that brings an
 * RMC sentence, so that both pay for the bench's own instrument alike and
 * the script can time the floor's latency too. It prints "ready" once the
 * device is open and, when its standard input reaches end of file,
 * "end BYTES". Whatever the real receiver spends beyond this program's
 * CPU time and system calls on the same stream is its own.
 */
#define _GNU_SOURCE /* memmem */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 || strcmp(argv[1], "--device") != 0) {
        fputs("usage: bench_floor_receiver --device PATH\n", stderr);
        return 2;
    }
    int fd = open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct termios raw;
    if (fd < 0 || tcgetattr(fd, &raw) != 0) {
        printf("error cannot open %s\n", argv[2]);
        return 1;
    }
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    puts("ready");
    fflush(stdout);

    struct pollfd watched[2] = {{.fd = fd, .events = POLLIN}, {.fd = STDIN_FILENO, .events = POLLIN}};
    char buffer[4096];
    unsigned long long bytes = 0;
    for (;;) {
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents) break; /* the script closed the pipe */
        if (watched[0].revents & (POLLHUP | POLLERR)) break;
        ssize_t n = read(fd, buffer, sizeof buffer); /* short: all there was */
        if (n <= 0) continue;
        bytes += (unsigned long long)n;
        if (memmem(buffer, (size_t)n, "$GPRMC", 6) != NULL) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            char line[32];
            int length = snprintf(line, sizeof line, "R %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            if (write(STDOUT_FILENO, line, (size_t)length) < 0) break;
        }
    }
    printf("end %llu\n", bytes);
    return 0;
}
