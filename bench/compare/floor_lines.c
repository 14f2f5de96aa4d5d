/* bench_floor_lines < FILE
 *
 * The floor of decoding in bench/compare/run: read() in 64 KiB blocks and
 * memchr() to each LF, counting lines, which is the least any line-based
 * decoder must do with its input. Prints the count.
 */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void) {
    static char buffer[64 * 1024];
    unsigned long long lines = 0;
    ssize_t n;
    while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
        const char* at = buffer;
        const char* end = buffer + n;
        while ((at = memchr(at, '\n', (size_t)(end - at))) != NULL) {
            ++lines;
            ++at;
        }
    }
    if (n < 0) {
        perror("bench_floor_lines");
        return 1;
    }
    printf("%llu\n", lines);
    return 0;
}
