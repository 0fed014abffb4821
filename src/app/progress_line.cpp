/*
 * Throttles a counter line: advance records each count but draws only when enough time has passed,
 * and finish draws the last count if the line lags behind it.
 */
#include "app/progress_line.h"

#include <ostream>
#include <utility>

namespace torvelim {

ProgressLine::ProgressLine(std::ostream& out, std::string what, std::size_t total,
                           ProgressTiming timing, Clock now)
    : out_(out), what_(std::move(what)), total_(total), timing_(timing), now_(std::move(now)) {
    start_ = now_();
}

void ProgressLine::advance(std::size_t count) {
    count_ = count;
    const auto at = now_();
    // The wait runs from start_ until the first drawing, then from the last one: by default, calls
    // at 0.9, 1.0 and 1.1 s draw only at 1.0.
    if (shown_ ? at - lastShown_ < timing_.every : at - start_ < timing_.after) return;
    lastShown_ = at;
    show(count);
}

void ProgressLine::finish() {
    if (!shown_) return;
    if (shownCount_ != count_) show(count_);
    out_ << '\n';
    out_.flush();
}

void ProgressLine::show(std::size_t count) {
    // The count only grows, so the new text covers the old one.
    out_ << (shown_ ? "\r" : "") << what_ << ' ' << count << '/' << total_;
    out_.flush();
    shown_ = true;
    shownCount_ = count;
}

}  // namespace torvelim
