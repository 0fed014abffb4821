// How the program ends early.
//
// A fatal failure (a missing file, a read past the end of a file, an arithmetic fault, a text
// position off the screen) stops the program at once with one line that names it; the files
// are left as they are at that moment. A break-off (the window closed, Ctrl-C, the key script
// used up) ends the run without the merge, so the saved fits stay in "TORVELIM.$$1" for the
// next run. Both travel as exceptions to main, which prints the line and sets the exit status.
#pragma once

#include <stdexcept>
#include <string>

namespace torvelim {

// Exit statuses of the program.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFatal = 1;
inline constexpr int exitUsage = 2;
inline constexpr int exitBreakOff = 3;

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BreakOff : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that names no valid form, reported before any file is touched.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Ends the program with a one-line message, e.g. "Input past end of file: DATA.DAT, record 12".
[[noreturn]] inline void fail(const std::string& message) {
    throw FatalError(message);
}

}  // namespace torvelim
