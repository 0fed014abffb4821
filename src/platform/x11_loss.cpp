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

}  // namespace

void breakOffWhenTheXServerIsLost() {
    endingQuietly = false;
    XSetIOErrorHandler(connectionLost);
}

void xServerLossEndsQuietly() {
    endingQuietly = true;
}

}  // namespace torvelim
