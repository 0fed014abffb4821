// The Xlib handler for a broken X connection, kept apart because Xlib's header defines names
// (Display, None, True) that clash with the program's.
#include "platform/x11_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/failure.h"

namespace torvelim {

namespace {

const char* const lostLine = "run broken off: display connection lost\n";

std::atomic<bool> endingQuietly{false};

// Xlib ends the program itself if this returns, so it never does.
int connectionLost(::Display*) {
    if (endingQuietly) _exit(exitSuccess);
    ssize_t written = write(STDERR_FILENO, lostLine, std::strlen(lostLine));
    (void)written;
    _exit(exitBreakOff);
}

XErrorHandler handlerBefore = nullptr;

// An error about a window that no longer exists (a request of SDL's still in flight while the
// window is taken down, or while it replaces a window it has just made) harms nothing, but
// Xlib's own handler would end the program on it with status 1 and leave the run unfinished.
// Every other error goes to the handler that was there before.
int staleWindowErrorPassed(::Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return handlerBefore ? handlerBefore(display, error) : 0;
}

}  // namespace

void breakOffWhenTheXServerIsLost() {
    endingQuietly = false;
    XSetIOErrorHandler(connectionLost);
    const XErrorHandler previous = XSetErrorHandler(staleWindowErrorPassed);
    if (previous != staleWindowErrorPassed) handlerBefore = previous;
}

void xServerLossEndsQuietly() {
    endingQuietly = true;
}

}  // namespace torvelim
