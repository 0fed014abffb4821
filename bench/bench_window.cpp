// The window back end while the program waits for a key, in an X server (run it with
// `xvfb-run -a build/bench_window`; without a display it reports an error and stops).
//
// IdleWhileBlinking: a loop shaped like the screens' polling loops (cursor on, idle, cursor off,
// poll) runs for a few seconds with no key; the counter cpu_percent is the processor time the
// process used in that time, in percent of one core (target: under 2).
// KeyToScreen: another thread types Down with xdotool at random moments while the loop runs;
// each iteration's time is from just before xdotool is started (so it includes xdotool's own
// start-up) to the moment the loop has put the picture answering the key into the window
// (target: under 20 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "base/display.h"
#include "graphics/raster.h"
#include "platform/window_display.h"

namespace {

using Clock = std::chrono::steady_clock;

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The arrow of the selection screen's cursor at grid cell `cell`.
void drawCursor(torvelim::Raster& raster, int cell, bool on) {
    int x = 40 * (cell / 30), y = 6 * (cell % 30) + 12;
    raster.set(x, y, on);
    raster.set(x + 1, y + 1, on);
    raster.set(x + 2, y + 2, on);
    raster.set(x + 1, y + 3, on);
    raster.set(x, y + 4, on);
}

std::unique_ptr<torvelim::Display> openWindow(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under xvfb-run -a");
        return nullptr;
    }
    auto display = torvelim::makeWindowDisplay();
    display->setGraphicsMode();
    return display;
}

void IdleWhileBlinking(benchmark::State& state) {
    auto display = openWindow(state);
    if (!display) return;
    torvelim::Raster raster;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        double cpuStart = processSeconds();
        auto start = Clock::now();
        while (Clock::now() - start < std::chrono::seconds(5)) {
            drawCursor(raster, 7, true);
            display->idle(raster);
            drawCursor(raster, 7, false);
            benchmark::DoNotOptimize(display->readKey(raster));
        }
        cpu += processSeconds() - cpuStart;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["cpu_percent"] = 100 * cpu / wall;
}
BENCHMARK(IdleWhileBlinking)->Iterations(2)->Unit(benchmark::kSecond);

void KeyToScreen(benchmark::State& state) {
    auto display = openWindow(state);
    if (!display) return;
    torvelim::Raster raster;
    display->idle(raster);
    std::system(
        "xdotool windowfocus --sync "
        "$(xdotool search --sync --onlyvisible --name '^TORVELIM$' | head -n 1)");
    std::mt19937 random(7);
    int cell = 0;
    for (auto _ : state) {
        std::atomic<bool> typed{false};
        Clock::time_point typedAt;
        int pause = 100 + static_cast<int>(random() % 400);
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            typedAt = Clock::now();
            typed = true;
            std::system("xdotool key Down");
        });
        for (;;) {
            drawCursor(raster, cell, true);
            display->idle(raster);
            drawCursor(raster, cell, false);
            if (!display->readKey(raster).empty()) break;
        }
        cell = (cell + 1) % 480;
        drawCursor(raster, cell, true);
        display->readKey(raster);  // no key waiting: puts the changed picture into the window
        auto shownAt = Clock::now();
        typist.join();
        state.SetIterationTime(typed ? std::chrono::duration<double>(shownAt - typedAt).count()
                                     : 0);
    }
}
BENCHMARK(KeyToScreen)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
