/* bench_floor_receiver --device PATH
 *
 * The floor of the serial path in bench/compare/run: what a receiver
 * cannot do with less. It opens the device raw and non-blocking, then
 * only polls and reads, and throws the bytes away. No framing, no
 * decoding, no output per sentence. It prints "ready" once the device is
 * open and, when its standard input reaches end of file, "end BYTES".
 * Whatever the real receiver spends beyond this program's CPU time and
 * system calls on the same stream is its own.
 */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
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
        if (n > 0) bytes += (unsigned long long)n;
    }
    printf("end %llu\n", bytes);
    return 0;
}
