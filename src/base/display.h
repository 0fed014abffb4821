// What the program needs from a display back end: show the raster, deliver keys.
//
// Keys are byte strings: one character for an ordinary key (ENTER is character 13), or a zero
// byte followed by the scan code for a key without a character (Up 72, Down 80, Left 75,
// Right 77, Page Up 73, Page Down 81). The core never includes a window system; it talks to
// a back end only through this interface.
#pragma once

#include <string>

namespace torvelim {

class Raster;

class Display {
  public:
    virtual ~Display() = default;
    // The graphics screen comes into use (a window opens, if it is not open yet).
    virtual void setGraphicsMode() = 0;
    // The ordinary text screen again: the end of the run (a window closes).
    virtual void setTextMode() = 0;
    // Never waits: "" when no key is waiting, otherwise the next key in the order typed (the
    // window holds a waiting key back for one poll after a poll that gave one, so that the
    // loops settle between keys). `shown` is the picture as it stands. Throws BreakOff when
    // the user ends the run.
    virtual std::string readKey(const Raster& shown) = 0;
    // Called by the polling loops between their drawing phases: shows the picture and waits a
    // short blink time or until a key is waiting, whichever comes first. A picture that a poll
    // without a key left on the screen (the other state of a blink) stays a blink time before
    // idle replaces it; after a key the new picture comes at once.
    virtual void idle(const Raster& shown) = 0;
};

}  // namespace torvelim
