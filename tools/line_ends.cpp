/*
 * Scans each piece with memchr, copies only once an LF lacks its CR, and carries the last byte's
 * kind to the next call, so pieces must come in input order.
 */
#include "tools/line_ends.h"

#include <cstring>

namespace trevanqo::tools {

std::string_view LineEndMender::mend(std::string_view piece, std::string& scratch) {
    if (piece.empty()) return piece;
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    // A CR that ended the previous piece is judged here, since the loop below skips a piece's last
    // byte.
    if (last_was_cr_ && *begin != '\n') ++lone_crs_;
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\r', end - at))) != nullptr; ++at)
        if (at + 1 < end && at[1] != '\n') ++lone_crs_;
    bool mended = false;
    const char* copied = begin;  // the bytes before it are in scratch once mended
    for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr; ++at) {
        const bool after_cr = at == begin ? last_was_cr_ : at[-1] == '\r';
        if (after_cr) continue;
        if (!mended) {
            scratch.clear();
            scratch.reserve(piece.size() + piece.size() / 16 + 1);
            mended = true;
        }
        // For a, LF, LF, b this appends a, then the first LF, each followed by a CR; LF and b
        // follow after the loop.
        scratch.append(copied, at);
        scratch.push_back('\r');
        copied = at;  // the LF itself goes with the next stretch
        ++lf_only_;
    }
    last_was_cr_ = end[-1] == '\r';
    last_was_lf_ = end[-1] == '\n';
    if (!mended) return piece;
    scratch.append(copied, end);
    return scratch;
}

std::string_view LineEndMender::end_of_input() {
    if (last_was_lf_) return {};
    ++unterminated_;
    const bool after_cr = last_was_cr_;
    last_was_cr_ = false;
    // Makes a repeated call return empty and count nothing more.
    last_was_lf_ = true;
    return after_cr ? "\n" : "\r\n";
}

}  // namespace trevanqo::tools
