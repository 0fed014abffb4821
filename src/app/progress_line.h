// A progress line on standard error for work on many items that takes a while: "figures
// 120/480", rewritten in place with a carriage return, shown only once the work has taken
// longer than `after` and rewritten at most once every `every`, so that a terminal shows it
// moving and a log collects a few bytes a second; a shown line is ended with a line feed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace torvelim {

struct ProgressTiming {
    std::chrono::steady_clock::duration after = std::chrono::seconds(1);
    std::chrono::steady_clock::duration every = std::chrono::milliseconds(250);
};

class ProgressLine {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The clock starts now.
    ProgressLine(std::ostream& out, std::string what, std::size_t total, ProgressTiming timing = {},
                 Clock now = std::chrono::steady_clock::now);
    // `count` items are done.
    void advance(std::size_t count);
    // The work is over: a shown line gets its final count and its line feed.
    void finish();

  private:
    void show(std::size_t count);
    std::ostream& out_;
    std::string what_;
    std::size_t total_;
    ProgressTiming timing_;
    Clock now_;
    std::chrono::steady_clock::time_point start_, lastShown_;
    bool shown_ = false;
    std::size_t count_ = 0, shownCount_ = 0;
};

}  // namespace torvelim
