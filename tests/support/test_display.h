// The display of the tests: keys come from a list ("" is a poll without a key), and the picture
// is kept as it stood at every idle and at every poll, so that a test can look at both phases of
// a blinking cursor and at what a display showed while it waited. When the keys are used up the
// run breaks off, as with a key script, so that a screen that does not end cannot hang a test.
// Drawing tests that never poll use it without keys.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/failure.h"
#include "graphics/raster.h"

namespace torvelim::testing {

class TestDisplay : public Display {
  public:
    explicit TestDisplay(std::vector<std::string> keys = {}) : keys_(keys.begin(), keys.end()) {}

    void add(const std::string& key) { keys_.push_back(key); }

    void setGraphicsMode() override { ++graphicsModes; }
    void setTextMode() override { ++textModes; }
    std::string readKey(const Raster& shown) override {
        if (onPoll) onPoll();
        atPoll.push_back(shown);
        if (keys_.empty()) throw BreakOff("key script ended");
        std::string key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void idle(const Raster& shown) override { atIdle.push_back(shown); }

    size_t keysLeft() const { return keys_.size(); }

    std::vector<Raster> atIdle;  // the picture at each idle, in order
    std::vector<Raster> atPoll;  // the picture at each poll, in order
    int graphicsModes = 0;
    int textModes = 0;
    std::function<void()> onPoll;  // called at each poll, before the key is handed out

  private:
    std::deque<std::string> keys_;
};

}  // namespace torvelim::testing
