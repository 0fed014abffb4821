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

#include "app/failure.h"
#include "graphics/raster.h"
#include "graphics/text_layer.h"
#include "graphics/tiny_font.h"
#include "platform/keys.h"
#include "platform/png_support.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::PngPicture;
using testing::readPng;

const char* const childMark = "TORVELIM_TEST_UNDER_XVFB";
// Room for the default window and for the test that makes it larger.
const char* const serverArguments = "-screen 0 2400x1800x24";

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
    std::string command = std::string(childMark) + "=1 xvfb-run -a -s '" + serverArguments + "' '" +
                          self + "' --gtest_filter=" + test->test_suite_name() + "." + test->name();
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

// The 4:3 picture inside a window of the given size, as the back end places it.
struct Rect {
    int x, y, w, h;
};
Rect pictureRect(int width, int height) {
    Rect rect{};
    if (width * 3 <= height * 4) {
        rect.w = width;
        rect.h = width * 3 / 4;
    } else {
        rect.h = height;
        rect.w = height * 4 / 3;
    }
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

// How many raster pixels the window shows wrongly: each is read at the middle of the screen
// pixels it covers (light means lit); -1 when the window cannot be read or has another size.
int pictureMismatches(const std::string& id, const Raster& raster, int width, int height,
                      std::string& seen) {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("torvelim-window-" + std::to_string(getpid()) + ".png"))
                           .string();
    output("import -window " + id + " png:" + file + " 2>/dev/null");
    PngPicture shot = readPng(file, true);
    std::filesystem::remove(file);
    seen =
        "a window picture of " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
    if (shot.width != width || shot.height != height) return -1;
    Rect rect = pictureRect(width, height);
    int wrong = 0;
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x) {
            int sx = rect.x + (2 * x + 1) * rect.w / (2 * Raster::width);
            int sy = rect.y + (2 * y + 1) * rect.h / (2 * Raster::height);
            int grey = (shot.at(sx, sy, 0) + shot.at(sx, sy, 1) + shot.at(sx, sy, 2)) / 3;
            // Sharp: light or dark, never a grey blended from neighbouring pixels.
            wrong += (grey > 128) != raster.lit(x, y) || (grey > 48 && grey < 208);
        }
    // The margins beside or above the picture are dark.
    for (int sy = 0; sy < rect.y; ++sy) wrong += shot.at(width / 2, sy) > 64;
    for (int sx = 0; sx < rect.x; ++sx) wrong += shot.at(sx, height / 2) > 64;
    return wrong;
}

// Shows the picture until the window shows it (the X server draws it a little later); gives
// up after a few seconds so that a broken back end fails rather than hangs.
::testing::AssertionResult showsRaster(Display& display, const std::string& id,
                                       const Raster& raster, int width, int height) {
    int wrong = -1;
    std::string seen;
    for (int attempt = 0; attempt < 20 && wrong != 0; ++attempt) {
        display.idle(raster);
        wrong = pictureMismatches(id, raster, width, height, seen);
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << seen << ", " << wrong << " pixels wrong, expected " << width << " x " << height;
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
    EXPECT_TRUE(showsRaster(*display, id, raster, 1280, 960));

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

TEST(WindowDisplay, AResizedWindowKeepsThePictureWholeAndCentred) {
    RUN_INSIDE_VIRTUAL_X_SERVER();
    auto display = makeWindowDisplay();
    display->setGraphicsMode();
    Raster raster = testPicture();
    display->idle(raster);
    std::string id = windowId();
    ASSERT_FALSE(id.empty());
    // Scale 3 across and 7.2 down, with dark bars of 80 rows above and below; moved to the
    // corner first, so that the whole window stays on the virtual screen.
    output("xdotool windowmove --sync " + id + " 0 0 windowsize --sync " + id + " 1920 1600");
    EXPECT_TRUE(showsRaster(*display, id, raster, 1920, 1600));
    // Wider than 4:3: bars at the sides, scale 2 across and 4.8 down.
    output("xdotool windowsize --sync " + id + " 1600 960");
    EXPECT_TRUE(showsRaster(*display, id, raster, 1600, 960));
}

// The top-left text cell read back from the window: 1 lit, 0 dark, -1 not read.
int cellInWindow(const std::string& id, const std::string& file) {
    output("import -window " + id + " png:" + file + " 2>/dev/null");
    PngPicture shot = readPng(file, true);
    if (shot.width != 1280 || shot.height != 960) return -1;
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
        "id=$(xdotool search --sync --onlyvisible --name '^TORVELIM$' | head -n 1); " +
        "xdotool windowfocus --sync \"$id\" key Return ctrl+c; wait $pid";
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 3) << raw;
    EXPECT_EQ(testing::readBytes("run.err"), "run broken off: Ctrl-C\n");
    EXPECT_EQ(testing::readBytes("DATA.DAT"), data);
    EXPECT_TRUE(testing::fileExists("TORVELIM.$$1"));
}

}  // namespace
}  // namespace torvelim
