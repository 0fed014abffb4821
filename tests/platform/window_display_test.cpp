// The window back end in a real X server: each test runs itself again inside a virtual X server
// (xvfb-run), opens the window, compares the picture read back from the window with the raster,
// types keys with xdotool and checks what readKey delivers.
#include "platform/window_display.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/keys.h"
#include "graphics/raster.h"
#include "graphics/text_layer.h"
#include "graphics/tiny_font.h"
#include "platform/png_support.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::PngPicture;
using testing::readPng;

const char* const childMark = "TORVELIM_TEST_UNDER_XVFB";
// Room for the default window and for the test that makes it larger. Without -noreset the
// server resets when its last client leaves, and a window opened again in the same test can
// find it not yet answering.
const char* const serverArguments = "-screen 0 2400x1800x24 -noreset";

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Outside the virtual server: runs this one test again inside one and reports its result.
// Returns true in the outer run, false in the inner run, which does the work.
bool ranInsideVirtualServer() {
    if (std::getenv(childMark)) return false;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = std::string(childMark) + "=1 xvfb-run " +
                          testing::virtualServerNumberOptions() + " -s '" + serverArguments +
                          "' '" + self + "' --gtest_filter=" + test->test_suite_name() + "." +
                          test->name();
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed inside the virtual X server (its output is above)";
    return true;
}

#define RUN_INSIDE_VIRTUAL_X_SERVER()                                             \
    do {                                                                          \
        if (!std::getenv(childMark) && !onPath("xvfb-run"))                       \
            GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";    \
        if (ranInsideVirtualServer()) return;                                     \
        ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed (Debian package)";   \
        ASSERT_TRUE(onPath("import")) << "import is needed (Debian imagemagick)"; \
    } while (0)

// A picture that shows any misplaced pixel: pseudo-random pixels, a text and tiny-font labels.
Raster testPicture() {
    Screen screen;
    uint32_t state = 2024;
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x) {
            state = state * 1664525u + 1013904223u;
            screen.raster.set(x, y, (state >> 24) < 60);
        }
    placeCursor(screen, 12, 20);
    showText(screen, "Selecione (x) as amostras usando <ENTER>");
    drawTinyText(screen, "AB12-3A", 2, 30);
    return screen.raster;
}

// The X window of the back end; "" when there is none (after a few tries, since the X server
// maps a new window a little later).
std::string windowId(int tries = 50) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        std::string id = output("xdotool search --onlyvisible --name '^TORVELIM$' 2>/dev/null");
        if (!id.empty()) return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Where the picture must stand in a window: each raster pixel a block of `across` x `down`
// screen pixels, the whole picture's top-left corner at (x, y).
struct Placement {
    int width, height;  // of the window
    int across, down;
    int x, y;
};

// How many screen pixels of the window show the picture wrongly: every pixel of a raster
// pixel's block must be lit grey or dark as the raster pixel is, every pixel outside the
// picture the dark margin; -1 when the window cannot be read or has another size.
int pictureMismatches(const std::string& id, const Raster& raster, const Placement& place,
                      std::string& seen) {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("torvelim-window-" + std::to_string(getpid()) + ".png"))
                           .string();
    output("import -window " + id + " png:" + file + " 2>/dev/null");
    PngPicture shot = readPng(file, true);
    std::filesystem::remove(file);
    seen =
        "a window picture of " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
    if (shot.width != place.width || shot.height != place.height) return -1;
    int wrong = 0;
    for (int sy = 0; sy < place.height; ++sy)
        for (int sx = 0; sx < place.width; ++sx) {
            const int grey = shot.at(sx, sy, 0), x = sx - place.x, y = sy - place.y;
            const bool inside = x >= 0 && y >= 0 && x < Raster::width * place.across &&
                                y < Raster::height * place.down;
            if (!inside)
                wrong += grey > 64;
            else
                wrong += grey != (raster.lit(x / place.across, y / place.down) ? 0xE8 : 0);
        }
    return wrong;
}

// Shows the picture until the window shows it (the X server draws it a little later); gives
// up after a few seconds so that a broken back end fails rather than hangs.
::testing::AssertionResult showsRaster(Display& display, const std::string& id,
                                       const Raster& raster, const Placement& place) {
    int wrong = -1;
    std::string seen;
    for (int attempt = 0; attempt < 20 && wrong != 0; ++attempt) {
        display.idle(raster);
        wrong = pictureMismatches(id, raster, place, seen);
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << seen << ", " << wrong << " pixels wrong, expected " << place.width << " x "
           << place.height << " at " << place.across << " x " << place.down;
}

// Polls as the program's loops do until `count` keys have arrived (or a few seconds passed),
// then polls a little longer to catch any key delivered twice.
std::vector<std::string> pollKeys(Display& display, const Raster& raster, size_t count) {
    std::vector<std::string> keys;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (keys.size() < count && std::chrono::steady_clock::now() < giveUp) {
        std::string key = display.readKey(raster);
        if (key.empty())
            display.idle(raster);
        else
            keys.push_back(key);
    }
    for (int extra = 0; extra < 3; ++extra) {
        display.idle(raster);
        for (std::string key; !(key = display.readKey(raster)).empty();) keys.push_back(key);
    }
    return keys;
}

TEST(WindowDisplay, ShowsTheRasterAndDeliversTypedKeysInOrder) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    auto display = makeWindowDisplay();
    display->setGraphicsMode();
    Raster raster = testPicture();
    display->idle(raster);
    std::string id = windowId();
    ASSERT_FALSE(id.empty()) << "no window named TORVELIM";
    // On a screen of 2400 x 1800 the window is 1280 wide and as tall as 2 x 5 needs.
    EXPECT_TRUE(showsRaster(*display, id, raster, {1280, 1000, 2, 5, 0, 0}));

    output("xdotool windowfocus --sync " + id);
    output(
        "xdotool key --delay 20 Right a A Return KP_Enter plus minus KP_Add KP_Subtract 7 "
        "Prior Next Up Down Left space c");
    std::vector<std::string> expected = {keyRight, "a", "A", keyEnter,  keyEnter,    "+",   "-",
                                         "+",      "-", "7", keyPageUp, keyPageDown, keyUp, keyDown,
                                         keyLeft,  " ", "c"};
    EXPECT_EQ(pollKeys(*display, raster, expected.size()), expected);
    EXPECT_EQ(display->readKey(raster), "");  // never waits, nothing left

    display->setTextMode();
    EXPECT_EQ(windowId(1), "") << "the window is still open after setTextMode";
}

// Keys typed faster than the program polls: each comes at a poll after one that gave no key,
// so that the pass after a key (the move ENTER leaves pending) runs before the next key.
TEST(WindowDisplay, KeysTypedQuicklyComeOneAPollWithAPollWithoutBetween) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    auto display = makeWindowDisplay();
    display->setGraphicsMode();
    Raster raster;
    display->idle(raster);
    std::string id = windowId();
    ASSERT_FALSE(id.empty());
    output("xdotool windowfocus --sync " + id + " key --delay 10 Return Down Down c");
    // All four keys wait in the window's queue before the first poll.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> polls;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t keys = 0;
    while (keys < 4 && std::chrono::steady_clock::now() < giveUp) {
        std::string key = display->readKey(raster);
        keys += !key.empty();
        // Runs of polls without a key count as one.
        if (!key.empty() || polls.empty() || !polls.back().empty()) polls.push_back(key);
        if (key.empty()) display->idle(raster);
    }
    if (!polls.empty() && polls.front().empty()) polls.erase(polls.begin());
    EXPECT_EQ(polls, (std::vector<std::string>{keyEnter, "", keyDown, "", keyDown, "", "c"}));
}

// Each window size with the scale pair worked out by hand: the largest 4:3 picture the window
// could hold is the target, and the pair whose widths and heights come closest to it (by
// ratio) wins.
class ResizedWindow : public ::testing::TestWithParam<Placement> {};

TEST_P(ResizedWindow, ShowsEveryPixelAsAWholeBlockCentred) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    const Placement& place = GetParam();
    auto display = makeWindowDisplay();
    display->setGraphicsMode();
    Raster raster = testPicture();
    display->idle(raster);
    std::string id = windowId();
    ASSERT_FALSE(id.empty());
    // Moved to the corner first, so that the whole window stays on the virtual screen.
    output("xdotool windowmove --sync " + id + " 0 0 windowsize --sync " + id + " " +
           std::to_string(place.width) + " " + std::to_string(place.height));
    EXPECT_TRUE(showsRaster(*display, id, raster, place));
    const bool small = place.width < 640 || place.height < 600;
    EXPECT_EQ(output("xdotool getwindowname " + id),
              small ? "TORVELIM: window too small, 640 x 600 at least\n" : "TORVELIM\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizedWindow,
    ::testing::Values(
        // Target 1920 x 1440: 3 x 7 (1920 x 1400) beats 3 x 8 (1600 high).
        Placement{1920, 1600, 3, 7, 0, 100},
        // Wider than 4:3, target 1280 x 960: 2 x 4, margins at the sides and above and below.
        Placement{1600, 960, 2, 4, 160, 80},
        // Target 920 x 690: 1 x 3 rather than 1 x 2; the 3 x 5 font stays whole here.
        Placement{921, 690, 1, 3, 140, 45},
        // Too small for 1 x 3: the title says so, and 1 x 2 still shows the picture.
        Placement{700, 500, 1, 2, 30, 50}),
    [](const auto& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

// The top-left text cell read back from the window: 1 lit, 0 dark, -1 not read.
int cellInWindow(const std::string& id, const std::string& file) {
    output("import -window " + id + " png:" + file + " 2>/dev/null");
    PngPicture shot = readPng(file, true);
    if (shot.width != 1280 || shot.height != 1000) return -1;
    int grey = shot.at(8, 19);
    return grey > 200 ? 1 : grey < 50 ? 0 : -1;
}

TEST(WindowDisplay, ACursorDrawnOnceAPassIsSeenOnAndOff) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    auto display = makeWindowDisplay();
    display->setGraphicsMode();
    Raster on, off;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) on.set(x, y, true);
    display->idle(off);
    std::string id = windowId();
    ASSERT_FALSE(id.empty());
    // The loops of the screens: cursor on, idle, cursor off, poll. The window is read back
    // meanwhile from another thread until it has been seen in both states.
    std::atomic<bool> seenOn{false}, seenOff{false}, stop{false};
    std::thread watcher([&] {
        std::string file = (std::filesystem::temp_directory_path() /
                            ("torvelim-blink-" + std::to_string(getpid()) + ".png"))
                               .string();
        while (!stop && !(seenOn && seenOff)) {
            int cell = cellInWindow(id, file);
            if (cell >= 0) (cell ? seenOn : seenOff) = true;
        }
        std::filesystem::remove(file);
    });
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(seenOn && seenOff) && std::chrono::steady_clock::now() < giveUp) {
        display->idle(on);
        EXPECT_EQ(display->readKey(off), "");
    }
    stop = true;
    watcher.join();
    EXPECT_TRUE(seenOn) << "the cursor was never seen lit";
    EXPECT_TRUE(seenOff) << "the cursor was never seen dark";
}

TEST(WindowDisplay, CtrlCInTheWindowOrTheTerminalAndClosingBreakTheRunOff) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    Raster raster;
    auto expectBreakOff = [&](Display& display, const std::string& line) {
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        try {
            while (std::chrono::steady_clock::now() < giveUp) {
                display.readKey(raster);
                display.idle(raster);
            }
            ADD_FAILURE() << "no break-off, expected " << line;
        } catch (const BreakOff& end) {
            EXPECT_EQ(std::string(end.what()), line);
        }
    };
    {
        auto display = makeWindowDisplay();
        display->setGraphicsMode();
        display->idle(raster);
        std::string id = windowId();
        output("xdotool windowfocus --sync " + id + " key ctrl+c");
        expectBreakOff(*display, "run broken off: Ctrl-C");
    }
    {
        auto display = makeWindowDisplay();
        display->setGraphicsMode();
        display->idle(raster);
        std::raise(SIGINT);  // what Ctrl-C in the terminal sends
        expectBreakOff(*display, "run broken off: interrupted");
    }
    {
        auto display = makeWindowDisplay();
        display->setGraphicsMode();
        display->idle(raster);
        // What the window manager's close button makes SDL report.
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
        expectBreakOff(*display, "run broken off: window closed");
    }
}

TEST(WindowDisplay, TheProgramBrokenOffInItsWindowEndsWithStatus3AndKeepsTheFiles) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    testing::ScratchFolder folder;
    const std::string data =
        "COL, PB, 1, Serra\r\nAMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n"
        "LAV, NRM, 195.7, 68.2, 5.0\r\nLAV, 10, 190.4, 67.6, 5.3\r\nFIM, 0\r\n";
    testing::writeBytes("DATA.DAT", data);
    std::string command =
        std::string("'") + TORVELIM_BINARY + "' DATA.DAT 2>run.err & pid=$!; " +
        // A window found while it is still being mapped can be gone again (BadWindow) by the
        // time the keys are sent; then it is looked up afresh.
        "for try in 1 2 3 4 5 6 7 8 9 10; do "
        "id=$(xdotool search --sync --onlyvisible --name '^TORVELIM$' | head -n 1); "
        "xdotool windowfocus --sync \"$id\" key Return ctrl+c 2>/dev/null && break; sleep 0.5; "
        "done; wait $pid";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 3) << raw;
    EXPECT_EQ(testing::readBytes("run.err"), "run broken off: Ctrl-C\n");
    EXPECT_EQ(testing::readBytes("DATA.DAT"), data);
    EXPECT_TRUE(testing::fileExists("TORVELIM.$$1"));
}

// Without a display the program says so at once and touches nothing, instead of running on
// a driver that shows nothing (timeout(1) stops a run that waits anyway: status 124).
TEST(WindowProgram, NoDisplayIsOneLineAndStatus1BeforeAnyFile) {
    testing::ScratchFolder folder;
    const std::string data =
        "COL, PB, 1, Serra\r\nAMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n"
        "LAV, NRM, 195.7, 68.2, 5.0\r\nFIM, 0\r\n";
    testing::writeBytes("DATA.DAT", data);
    // A display number that no server listens on.
    int unused = 97;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    struct Case {
        std::string environment;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
         "Cannot open the window: no display; torvelim --keys runs without one\n"},
        {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:" + std::to_string(unused),
         "Cannot open the window: no display at DISPLAY=:" + std::to_string(unused) +
             "; torvelim --keys runs without one\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.environment);
        std::string command = test.environment + " timeout 20 '" + TORVELIM_BINARY +
                              "' DATA.DAT >run.out 2>run.err </dev/null";
        int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        EXPECT_EQ(testing::readBytes("run.err"), test.line);
        EXPECT_EQ(testing::readBytes("DATA.DAT"), data);
        EXPECT_FALSE(testing::fileExists("TORVELIM.$$1"));
    }
}

// The X server killed under a run that has saved a fit: a break-off (status 3, one line), the
// data file as it was and the fit kept for the next run.
TEST(WindowProgram, AKilledXServerBreaksTheRunOffAndKeepsTheFits) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed (Debian package)";
    testing::ScratchFolder folder;
    const std::string data =
        "COL, PB, 1, Serra\r\nAMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n"
        "LAV, NRM, 195.7, 68.2, 5.0\r\nLAV, 10, 190.4, 67.6, 5.3\r\n"
        "LAV, 20, 185.0, 61.8, 5.9\r\nLAV, 30, 184.0, 57.4, 4.9\r\n"
        "LAV, 40, 181.9, 56.5, 3.2\r\nFIM, 0\r\n";
    testing::writeBytes("DATA.DAT", data);
    testing::writeBytes(
        "run.sh",
        "exec 3>display.number\n"
        "Xvfb -displayfd 3 -screen 0 1280x1024x24 >/dev/null 2>&1 & server=$!\n"
        "exec 3>&-\n"
        "for i in $(seq 100); do [ -s display.number ] && break; sleep 0.1; done\n"
        "export DISPLAY=:$(cat display.number)\n"
        "\"$1\" DATA.DAT >program.out 2>program.err & pid=$!\n"
        "id=$(xdotool search --sync --onlyvisible --name '^TORVELIM$' | head -n 1)\n"
        "xdotool windowfocus --sync \"$id\" key --delay 40 Return c a r g\n"
        // The fit is on disk before the server goes.
        "for i in $(seq 100); do [ -s 'TORVELIM.$$1' ] && break; sleep 0.1; done\n"
        "kill $server\n"
        "wait $pid\n");
    std::string command =
        std::string("timeout 120 sh run.sh '") + TORVELIM_BINARY + "' >script.out 2>&1";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 3) << raw << testing::readBytes("script.out");
    EXPECT_EQ(testing::readBytes("program.err"), "run broken off: display connection lost\n");
    EXPECT_EQ(testing::readBytes("DATA.DAT"), data);
    const std::string saved = testing::readBytes("TORVELIM.$$1");
    EXPECT_EQ(saved.rfind("\"PB0-1A\" ", 0), 0u) << saved;
    EXPECT_EQ(saved.find("\r\n"), saved.size() - 2) << saved;
}

}  // namespace
}  // namespace torvelim
