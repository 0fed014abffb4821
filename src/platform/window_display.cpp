// The window back end (SDL2): shows the 640 x 200 raster as a 4:3 picture and turns the keys
// typed into the window into the program's keys.
//
// The window system is reached when the back end is made, before any file is touched, so that
// a missing display is one line at once; the window opens at the first graphics mode and closes
// at text mode. The raster is shown at whole-number scales across and down, the pair whose
// picture comes closest to the largest 4:3 picture the window could hold (a pixel about 2.4
// times taller than wide), centred with dark margins: every raster pixel covers the same block
// of screen pixels, so the 3 x 5 font stays sharp. Only a window too small for any such pair
// gets a picture scaled by fractions. Characters come from SDL's text input, so they are
// what the user typed (keypad digits, "+" and "-" included); the keys without a character come
// from the key events, which never carry a character, so no key arrives twice. Closing the
// window, Ctrl-C (in the window or in the terminal) or the loss of the X server breaks the run
// off.
//
// Each key acts as if it were typed after the screen had settled: after a poll that delivered
// a key the next poll delivers none, even when more keys wait, so that what a key leaves for the
// next pass of a loop (the move after ENTER) is done before the next key comes, however fast
// the keys were typed.
//
// The picture is drawn into the window's own surface, and after the first time only the 8 x 8
// pixel tiles of the raster that changed are drawn and sent to the window again: a blinking
// cursor then costs a few small rectangles rather than a whole frame, which keeps the program
// nearly idle while it waits for a key.
#include "platform/window_display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "base/failure.h"
#include "base/keys.h"
#include "graphics/raster.h"
#include "platform/x11_loss.h"

namespace torvelim {

namespace {

constexpr int defaultWindowWidth = 1280;
constexpr int smallestWindowWidth = 320;
constexpr int smallestWindowHeight = 240;
// The smallest window that shows the picture at whole-number scales near 4:3: 1 across, 3 down.
constexpr int smallestSharpWidth = 640;
constexpr int smallestSharpHeight = 600;
constexpr uint32_t blinkMilliseconds = 250;
constexpr uint8_t litGrey = 0xE8;     // lit pixels
constexpr uint8_t darkGrey = 0x00;    // the ground of the picture
constexpr uint8_t marginGrey = 0x18;  // the bars beside or above the picture
// Beyond this many changed runs of tiles the whole window is sent at once.
constexpr size_t mostChangedRects = 64;
constexpr int tileSize = 8;
const char* const windowTitle = "TORVELIM";
const char* const smallWindowTitle = "TORVELIM: window too small, 640 x 600 at least";

// The largest 4:3 rectangle centred in an output of the given size.
SDL_Rect pictureRect(int outputWidth, int outputHeight) {
    SDL_Rect rect;
    if (static_cast<long>(outputWidth) * 3 <= static_cast<long>(outputHeight) * 4) {
        rect.w = outputWidth;
        rect.h = outputWidth * 3 / 4;
    } else {
        rect.h = outputHeight;
        rect.w = outputHeight * 4 / 3;
    }
    rect.x = (outputWidth - rect.w) / 2;
    rect.y = (outputHeight - rect.h) / 2;
    return rect;
}

// The key of a key event for the keys without a character; "" for the others.
std::string keyWithoutCharacter(const SDL_Keysym& key) {
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return keyEnter;
        case SDLK_UP:
            return keyUp;
        case SDLK_DOWN:
            return keyDown;
        case SDLK_LEFT:
            return keyLeft;
        case SDLK_RIGHT:
            return keyRight;
        case SDLK_PAGEUP:
            return keyPageUp;
        case SDLK_PAGEDOWN:
            return keyPageDown;
        case SDLK_F1:
            return keyF1;
        case SDLK_HOME:
            return scanKey(71);
        case SDLK_END:
            return scanKey(79);
        case SDLK_INSERT:
            return scanKey(82);
        case SDLK_DELETE:
            return scanKey(83);
        case SDLK_ESCAPE:
            return std::string(1, '\x1b');
        case SDLK_BACKSPACE:
            return std::string(1, '\b');
        case SDLK_TAB:
            return std::string(1, '\t');
        default:
            break;
    }
    // Without Num Lock the keypad's digits are the cursor keys of its labels.
    if (!numLock) {
        switch (key.sym) {
            case SDLK_KP_8:
                return keyUp;
            case SDLK_KP_2:
                return keyDown;
            case SDLK_KP_4:
                return keyLeft;
            case SDLK_KP_6:
                return keyRight;
            case SDLK_KP_9:
                return keyPageUp;
            case SDLK_KP_3:
                return keyPageDown;
            default:
                break;
        }
    }
    return "";
}

using Bits = std::array<uint8_t, Raster::bytesPerRow * Raster::height>;

bool bitAt(const Bits& bits, int x, int y) {
    return (bits[y * Raster::bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
}

// Whole-number scales of the raster: each raster pixel becomes across x down screen pixels.
struct WholeScale {
    int across = 0, down = 0;  // 0 when no whole-number scale fits
};

// The whole-number scales whose picture fits width x height, the pair whose picture comes
// closest to target (the sum of the ratios of widths and of heights, each taken the larger
// over the smaller, on a logarithmic scale); of pairs equally close the larger.
WholeScale closestWholeScale(int width, int height, int targetWidth, int targetHeight) {
    WholeScale best;
    double bestDistance = 0;
    for (int across = 1; across * Raster::width <= width; ++across)
        for (int down = 1; down * Raster::height <= height; ++down) {
            double distance = std::fabs(std::log(double(across * Raster::width) / targetWidth)) +
                              std::fabs(std::log(double(down * Raster::height) / targetHeight));
            if (best.across == 0 || distance < bestDistance - 1e-12 ||
                (distance < bestDistance + 1e-12 && across * down > best.across * best.down)) {
                best = {across, down};
                bestDistance = distance;
            }
        }
    return best;
}

// The scale pair for a window of the given size: closest to its largest 4:3 picture.
WholeScale wholeScaleFor(int width, int height) {
    SDL_Rect target = pictureRect(width, height);
    if (target.w <= 0 || target.h <= 0) return {};
    return closestWholeScale(width, height, target.w, target.h);
}

// Where the raster's pixels fall in a window surface of a given size: raster column x covers
// the surface columns columnEdge[x] to columnEdge[x + 1] - 1, row y likewise.
struct PictureGeometry {
    int surfaceWidth = -1, surfaceHeight = -1;
    SDL_Rect picture{};
    std::array<int, Raster::width + 1> columnEdge{};
    std::array<int, Raster::height + 1> rowEdge{};

    void fit(int width, int height) {
        surfaceWidth = width;
        surfaceHeight = height;
        WholeScale scale = wholeScaleFor(width, height);
        if (scale.across > 0) {
            picture.w = scale.across * Raster::width;
            picture.h = scale.down * Raster::height;
            picture.x = (width - picture.w) / 2;
            picture.y = (height - picture.h) / 2;
        } else {
            picture = pictureRect(width, height);  // too small: fractions rather than nothing
        }
        for (int x = 0; x <= Raster::width; ++x)
            columnEdge[x] = picture.x + x * picture.w / Raster::width;
        for (int y = 0; y <= Raster::height; ++y)
            rowEdge[y] = picture.y + y * picture.h / Raster::height;
    }
    // The surface rectangle of the raster pixels x0..x1 - 1, y0..y1 - 1.
    SDL_Rect cover(int x0, int y0, int x1, int y1) const {
        return {columnEdge[x0], rowEdge[y0], columnEdge[x1] - columnEdge[x0],
                rowEdge[y1] - rowEdge[y0]};
    }
};

// SDL's choice of video driver when none is asked for: the window systems whose variable names
// a display. Without one SDL would pick a driver that shows nothing and wait for keys forever.
struct WindowSystem {
    const char* driver;
    const char* variable;
};
const WindowSystem windowSystems[] = {{"x11", "DISPLAY"}, {"wayland", "WAYLAND_DISPLAY"}};

class WindowDisplay : public Display {
  public:
    WindowDisplay() { connect(); }
    ~WindowDisplay() override { closeWindow(); }
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    void setGraphicsMode() override { openWindow(); }
    void setTextMode() override {
        xServerLossEndsQuietly();
        closeWindow();
    }

    std::string readKey(const Raster& shown) override {
        openWindow();
        takeEvents();
        if (mustRedraw_) redraw();
        // A key only at a poll after one without: the answer to the last key is complete.
        if (!keys_.empty() && settled_) {
            std::string key = std::move(keys_.front());
            keys_.pop_front();
            keyTakenSinceShown_ = true;
            settled_ = false;
            return key;
        }
        settled_ = true;
        if (shown.bits() != onScreen_) show(shown.bits());
        return "";
    }

    // A loop that draws the two states of a blink with one idle between them shows the second
    // state only at its poll; that picture stays a blink time before idle replaces it with the
    // first state, so the blink is seen whether a loop idles once or twice a pass. After a key,
    // the new picture comes at once.
    void idle(const Raster& shown) override {
        openWindow();
        takeEvents();
        if (mustRedraw_) redraw();
        if (!keys_.empty()) return;
        if (shown.bits() != onScreen_) {
            if (!keyTakenSinceShown_ && !waitForKey(shownAt_ + blinkMilliseconds)) return;
            show(shown.bits());
        }
        waitForKey(SDL_GetTicks64() + blinkMilliseconds);
    }

  private:
    static void setHints() {
        // A program that waits for its user lets the screen saver come on, and leaves any
        // compositor running.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // The window's own pixels, sent in changed rectangles; no 3-D driver in between.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    // Reaches the window system, or ends the program with one line when there is none.
    void connect() {
        if (initialised_) return;
        setHints();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (asked && *asked) {
            if (SDL_Init(SDL_INIT_VIDEO) != 0)
                fail(std::string("Cannot open the window: ") + SDL_GetError());
        } else {
            std::string named;  // the displays named but not reached
            for (const WindowSystem& system : windowSystems) {
                const char* display = std::getenv(system.variable);
                if (!display || !*display) continue;
                SDL_SetHint(SDL_HINT_VIDEODRIVER, system.driver);
                if (SDL_Init(SDL_INIT_VIDEO) == 0) break;
                SDL_Quit();  // which clears the hints too
                setHints();
                named +=
                    std::string(named.empty() ? " at " : " or ") + system.variable + "=" + display;
            }
            if (!SDL_WasInit(SDL_INIT_VIDEO))
                fail("Cannot open the window: no display" + named +
                     "; torvelim --keys runs without one");
        }
        initialised_ = true;
        if (std::string(SDL_GetCurrentVideoDriver()) == "x11") breakOffWhenTheXServerIsLost();
    }

    void openWindow() {
        if (window_) return;
        connect();
        int width = defaultWindowWidth, height = defaultWindowWidth * 3 / 4;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            // The default size unless it does not fit the screen; then 9/10 of what fits.
            SDL_Rect fitting = pictureRect(usable.w * 9 / 10, usable.h * 9 / 10);
            width = std::clamp(fitting.w, smallestWindowWidth, defaultWindowWidth);
            height = width * 3 / 4;
            // As tall as the whole-number picture nearest to that 4:3 one needs, when the
            // screen has the room, so that it starts without margins.
            WholeScale scale =
                closestWholeScale(width, std::max(height, usable.h * 9 / 10), width, height);
            if (scale.across > 0) height = std::max(height, scale.down * Raster::height);
        }
        window_ = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width, height, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            std::string reason = SDL_GetError();
            closeWindow();
            fail("Cannot open the window: " + reason);
        }
        SDL_SetWindowMinimumSize(window_, smallestWindowWidth, smallestWindowHeight);
        SDL_StartTextInput();
        geometry_ = PictureGeometry();
        onScreen_.fill(0);
        mustRedraw_ = true;
        keyTakenSinceShown_ = true;
        settled_ = true;
        keys_.clear();
    }

    void closeWindow() {
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (initialised_) SDL_Quit();
        initialised_ = false;
    }

    // Takes every event that is waiting, so that the keys queue up in the order typed.
    void takeEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:  // Ctrl-C or a termination signal
                throw BreakOff("run broken off: interrupted");
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    throw BreakOff("run broken off: window closed");
                mustRedraw_ = true;  // exposed, resized, shown again: draw it afresh
                break;
            case SDL_TEXTINPUT:
                // Printable ASCII only: the bytes of other characters mean nothing here.
                for (const char* c = event.text.text; *c; ++c)
                    if (*c >= ' ' && *c < 127) keys_.emplace_back(1, *c);
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& key = event.key.keysym;
                if ((key.mod & KMOD_CTRL) && key.sym == SDLK_c)
                    throw BreakOff("run broken off: Ctrl-C");
                std::string mapped = keyWithoutCharacter(key);
                if (!mapped.empty()) keys_.push_back(std::move(mapped));
                break;
            }
            default:
                break;
        }
    }

    // Waits for a key until the deadline (SDL ticks), redrawing the picture when the window
    // needs it; true when the deadline passed without a key.
    bool waitForKey(uint64_t deadline) {
        while (keys_.empty()) {
            uint64_t now = SDL_GetTicks64();
            if (now >= deadline) return true;
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now))) {
                handle(event);
                takeEvents();
            }
            if (mustRedraw_) redraw();
        }
        return false;
    }

    // The window's surface, with the geometry fitted to its size; nullptr while there is none.
    SDL_Surface* windowSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return nullptr;
        if (surface->w != geometry_.surfaceWidth || surface->h != geometry_.surfaceHeight) {
            geometry_.fit(surface->w, surface->h);
            mustRedraw_ = true;
            const bool small = surface->w < smallestSharpWidth || surface->h < smallestSharpHeight;
            SDL_SetWindowTitle(window_, small ? smallWindowTitle : windowTitle);
        }
        return surface;
    }

    // Draws raster row y, columns x0..x1 - 1, of `bits`, one rectangle per run of equal pixels.
    void drawRow(SDL_Surface* surface, const Bits& bits, int y, int x0, int x1) {
        const Uint32 lit = SDL_MapRGB(surface->format, litGrey, litGrey, litGrey);
        const Uint32 dark = SDL_MapRGB(surface->format, darkGrey, darkGrey, darkGrey);
        for (int x = x0; x < x1;) {
            bool on = bitAt(bits, x, y);
            int end = x + 1;
            while (end < x1 && bitAt(bits, end, y) == on) ++end;
            SDL_Rect run = geometry_.cover(x, y, end, y + 1);
            if (run.w > 0 && run.h > 0) SDL_FillRect(surface, &run, on ? lit : dark);
            x = end;
        }
    }

    // Draws the whole window: margins and picture.
    void redraw() {
        SDL_Surface* surface = windowSurface();
        if (!surface) return;
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGB(surface->format, marginGrey, marginGrey, marginGrey));
        for (int y = 0; y < Raster::height; ++y) drawRow(surface, onScreen_, y, 0, Raster::width);
        SDL_UpdateWindowSurface(window_);
        mustRedraw_ = false;
    }

    bool tileChanged(const Bits& bits, int band, int column) const {
        for (int y = band * tileSize; y < (band + 1) * tileSize; ++y)
            if (bits[y * Raster::bytesPerRow + column] !=
                onScreen_[y * Raster::bytesPerRow + column])
                return true;
        return false;
    }

    // Puts a new picture into the window, drawing and sending only the tiles that changed.
    void show(const Bits& bits) {
        shownAt_ = SDL_GetTicks64();
        keyTakenSinceShown_ = false;
        SDL_Surface* surface = windowSurface();
        if (!surface || mustRedraw_) {
            onScreen_ = bits;
            redraw();
            return;
        }
        constexpr int bands = Raster::height / tileSize, columns = Raster::bytesPerRow;
        std::vector<SDL_Rect> changed;
        for (int band = 0; band < bands; ++band)
            for (int column = 0; column < columns;) {
                if (!tileChanged(bits, band, column)) {
                    ++column;
                    continue;
                }
                int end = column + 1;
                while (end < columns && tileChanged(bits, band, end)) ++end;
                int x0 = column * tileSize, x1 = end * tileSize, y0 = band * tileSize;
                for (int y = y0; y < y0 + tileSize; ++y) drawRow(surface, bits, y, x0, x1);
                changed.push_back(geometry_.cover(x0, y0, x1, y0 + tileSize));
                column = end;
            }
        onScreen_ = bits;
        if (changed.size() > mostChangedRects)
            SDL_UpdateWindowSurface(window_);
        else if (!changed.empty())
            SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
    }

    SDL_Window* window_ = nullptr;
    bool initialised_ = false;
    PictureGeometry geometry_;
    Bits onScreen_{};                 // the picture the window shows
    uint64_t shownAt_ = 0;            // when it was put there (SDL ticks)
    bool keyTakenSinceShown_ = true;  // a key was read since: the next picture is its answer
    bool settled_ = true;             // the last poll delivered no key
    bool mustRedraw_ = true;
    std::deque<std::string> keys_;
};

}  // namespace

std::unique_ptr<Display> makeWindowDisplay() {
    return std::make_unique<WindowDisplay>();
}

}  // namespace torvelim
