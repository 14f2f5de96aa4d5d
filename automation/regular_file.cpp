/*
 * Answers whether a path leads to a regular file, and reads such a file whole up to a byte limit.
 * The first check works on the path alone, while the reader opens the file first and examines the
 * open descriptor, so the file checked is the file read. Both word a wrong file type through the
 * same helpers. The reader reports failures in its result rather than by throwing a file error.
 */
#include "automation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace trevanqo::automation {

namespace {

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no ordinary file";
}

std::string not_regular(mode_t mode) { return "it is " + kind_of(mode) + ", not a regular file"; }

// Whole multiples of 1048576 print as MiB and others as plain bytes: 2097152 gives "2 MiB", 1500
// gives "1500 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::optional<std::string> why_not_regular_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return not_regular(st.st_mode);
    return std::nullopt;
}

FileRead read_regular_file(const std::string& path, std::size_t max_bytes) {
    FileRead result;
    // O_NONBLOCK: opening a FIFO for reading returns at once instead of
    // waiting for a writer; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return result;
        result.status = FileRead::Status::Refused;
        result.reason = std::strerror(errno);
        return result;
    }
    // Closes the descriptor on each return below, early or late.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    // Refused is set ahead of the checks, so an early return need only fill in the reason; the
    // status turns to Read at the very end.
    result.status = FileRead::Status::Refused;
    if (::fstat(fd, &st) != 0) {
        result.reason = std::strerror(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.reason = not_regular(st.st_mode);
        return result;
    }
    const std::string too_large = "it holds more than " + size_text(max_bytes);
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        result.reason = too_large;
        return result;
    }
    // The file may grow while it is read: stop one chunk past the bound.
    char chunk[8192];
    // A file of exactly max_bytes goes round once more and meets the end of file, so it is
    // accepted; text never passes the limit by more than one 8192-byte chunk.
    while (result.text.size() <= max_bytes) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.reason = std::strerror(errno);
            result.text.clear();
            return result;
        }
        if (n == 0) break;
        result.text.append(chunk, static_cast<std::size_t>(n));
    }
    if (result.text.size() > max_bytes) {
        result.reason = too_large;
        result.text.clear();
        return result;
    }
    result.status = FileRead::Status::Read;
    return result;
}

}  // namespace trevanqo::automation
