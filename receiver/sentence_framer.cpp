#include "receiver/sentence_framer.h"

namespace trevanqo::receiver {

namespace {
constexpr std::string_view LINE_END = "\r\n";

// The one place where a complete line's sentence is chosen: from its first
// "$" to its end. Empty when the line has no "$".
std::optional<std::string_view> sentence_of(std::string_view line) {
    // A receiver's line begins with its "$": no search for it then.
    const std::size_t dollar = !line.empty() && line.front() == '$' ? 0 : line.find('$');
    if (dollar == std::string_view::npos) return std::nullopt;
    return line.substr(dollar);
}
}  // namespace

// Text already taken out goes before new text comes in, so the buffer
// holds at most the untaken lines plus one bounded line.
void SentenceFramer::compact() {
    if (head_ == 0) return;
    buffer_.erase(0, head_);
    erased_ += head_;
    line_start_ -= head_;
    head_ = 0;
}

// The text from `from` on has just come in.
void SentenceFramer::take_appended(std::size_t from) {
    if (discarding_) {
        // Still inside an overlong line, which was cut at `from`: its rest
        // goes, up to and including its CR LF.
        std::string_view fresh = std::string_view(buffer_).substr(from);
        const std::size_t arrived = fresh.size();
        discard_until_line_end(fresh);
        buffer_.erase(from, arrived - fresh.size());
    }
    if (buffer_.size() == from) return;
    bound_arriving_line(from);
}

// Drops the front of `chunk` that still belongs to an overlong line.
void SentenceFramer::discard_until_line_end(std::string_view& chunk) {
    if (chunk.empty()) return;
    if (discarded_cr_ && chunk.front() == '\n') {
        chunk.remove_prefix(1);
        discarding_ = false;
        discarded_cr_ = false;
        return;
    }
    const std::size_t end = chunk.find(LINE_END);
    if (end == std::string_view::npos) {
        discarded_cr_ = chunk.back() == '\r';
        chunk = {};
        return;
    }
    chunk.remove_prefix(end + LINE_END.size());
    discarding_ = false;
    discarded_cr_ = false;
}

// Finds where the line still arriving starts and cuts it off when it has
// grown past the bound.
void SentenceFramer::bound_arriving_line(std::size_t appended_from) {
    // A CR LF may straddle the old text and the new.
    const std::size_t search_from = appended_from > line_start_ ? appended_from - 1 : line_start_;
    const std::string_view fresh = std::string_view(buffer_).substr(search_from);
    const std::size_t last_end = fresh.rfind(LINE_END);
    if (last_end != std::string_view::npos) line_start_ = search_from + last_end + LINE_END.size();

    std::size_t arriving = buffer_.size() - line_start_;
    const bool ends_with_cr = arriving > 0 && buffer_.back() == '\r';
    if (ends_with_cr) --arriving;  // it may be the start of the line end
    if (arriving <= MAX_LINE) return;

    buffer_.resize(line_start_);
    discarding_ = true;
    discarded_cr_ = ends_with_cr;
    ++overlong_lines_;
    cut_lines_at_.push_back(erased_ + line_start_);
}

void SentenceFramer::count_dropped_lines_before(std::uint64_t position) {
    while (cut_lines_counted_ < cut_lines_at_.size() && cut_lines_at_[cut_lines_counted_] <= position) {
        ++lines_;
        ++cut_lines_counted_;
    }
    if (cut_lines_counted_ == cut_lines_at_.size()) {
        cut_lines_at_.clear();  // keeps its capacity
        cut_lines_counted_ = 0;
    }
}

std::optional<std::string_view> SentenceFramer::next_sentence() {
    const std::string_view all(buffer_);
    while (head_ < line_start_) {
        if (!cut_lines_at_.empty()) count_dropped_lines_before(erased_ + head_);
        const std::size_t end = all.find(LINE_END, head_);
        // Every line before line_start_ is complete.
        const std::string_view line = all.substr(head_, end - head_);
        head_ = end + LINE_END.size();
        ++lines_;
        if (line.size() > MAX_LINE) {
            ++overlong_lines_;
            continue;
        }
        const std::optional<std::string_view> sentence = sentence_of(line);
        if (!sentence) {
            ++lines_without_dollar_;
            continue;
        }
        line_number_ = lines_;
        return sentence;
    }
    if (!cut_lines_at_.empty()) count_dropped_lines_before(erased_ + head_);
    return std::nullopt;
}

}  // namespace trevanqo::receiver
