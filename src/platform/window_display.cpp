// The window back end (SDL2): shows the 640 x 200 raster as a 4:3 picture and turns the keys
// typed into the window into the program's keys.
//
// The window opens at the first graphics mode and closes at text mode. The picture keeps its
// 4:3 shape (a pixel about 2.4 times taller than wide) at any window size, scaled without
// smoothing and centred with dark margins. Characters come from SDL's text input, so they are
// what the user typed (keypad digits, "+" and "-" included); the keys without a character come
// from the key events, which never carry a character, so no key arrives twice. Closing the
// window or Ctrl-C (in the window or in the terminal) breaks the run off.
#include "platform/window_display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "app/failure.h"
#include "graphics/raster.h"
#include "platform/keys.h"

namespace torvelim {

namespace {

constexpr int defaultWindowWidth = 1280;
constexpr int defaultWindowHeight = 960;
constexpr int smallestWindowWidth = 320;
constexpr int smallestWindowHeight = 240;
constexpr uint32_t blinkMilliseconds = 250;
constexpr uint32_t litColour = 0xFFE8E8E8;   // ARGB: light grey
constexpr uint32_t darkColour = 0xFF000000;  // the ground of the picture
constexpr uint8_t marginGrey = 0x18;         // the bars beside or above the picture
const char* const windowTitle = "TORVELIM";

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

class WindowDisplay : public Display {
  public:
    WindowDisplay() : pixels_(static_cast<size_t>(Raster::width) * Raster::height) {}
    ~WindowDisplay() override { closeWindow(); }
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    void setGraphicsMode() override { openWindow(); }
    void setTextMode() override { closeWindow(); }

    std::string readKey(const Raster& shown) override {
        openWindow();
        takeEvents();
        showIfChanged(shown);
        if (keys_.empty()) return "";
        std::string key = std::move(keys_.front());
        keys_.pop_front();
        return key;
    }

    void idle(const Raster& shown) override {
        openWindow();
        takeEvents();
        showIfChanged(shown);
        const uint64_t deadline = SDL_GetTicks64() + blinkMilliseconds;
        while (keys_.empty()) {
            uint64_t now = SDL_GetTicks64();
            if (now >= deadline) break;
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now))) {
                handle(event);
                takeEvents();
            }
            showIfChanged(shown);  // the window may have been uncovered or resized
        }
    }

  private:
    void openWindow() {
        if (window_) return;
        // A program that waits for its user lets the screen saver come on, and leaves any
        // compositor running.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            fail(std::string("Cannot open the window: ") + SDL_GetError());
        initialised_ = true;
        int width = defaultWindowWidth;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            // The default size unless it does not fit the screen; then 9/10 of what fits.
            SDL_Rect fitting = pictureRect(usable.w * 9 / 10, usable.h * 9 / 10);
            width = std::clamp(fitting.w, smallestWindowWidth, defaultWindowWidth);
        }
        window_ =
            SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             width * 3 / 4, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_)
            texture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  Raster::width, Raster::height);
        if (!texture_) {
            std::string reason = SDL_GetError();
            closeWindow();
            fail("Cannot open the window: " + reason);
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetWindowMinimumSize(window_, smallestWindowWidth, smallestWindowHeight);
        SDL_StartTextInput();
        mustRedraw_ = true;
        keys_.clear();
    }

    void closeWindow() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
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

    void showIfChanged(const Raster& shown) {
        if (!mustRedraw_ && shown.bits() == lastShown_) return;
        const auto& bits = shown.bits();
        for (size_t byte = 0; byte < bits.size(); ++byte)
            for (int bit = 0; bit < 8; ++bit)
                pixels_[byte * 8 + bit] = (bits[byte] >> (7 - bit)) & 1 ? litColour : darkColour;
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), Raster::width * sizeof(uint32_t));
        int outputWidth = 0, outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        SDL_Rect picture = pictureRect(outputWidth, outputHeight);
        SDL_SetRenderDrawColor(renderer_, marginGrey, marginGrey, marginGrey, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
        SDL_RenderPresent(renderer_);
        lastShown_ = bits;
        mustRedraw_ = false;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<uint32_t> pixels_;
    std::array<uint8_t, Raster::bytesPerRow * Raster::height> lastShown_{};
    bool mustRedraw_ = true;
    bool initialised_ = false;
    std::deque<std::string> keys_;
};

}  // namespace

std::unique_ptr<Display> makeWindowDisplay() {
    return std::make_unique<WindowDisplay>();
}

}  // namespace torvelim
