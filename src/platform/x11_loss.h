// What the program does when the connection to the X server breaks under the window.
#pragma once

namespace torvelim {

// From now on a broken connection ends the run as broken off: one line and exit status 3, the
// files as they are (keys are read only while no file is open, and every saved fit is on disk
// already), instead of Xlib's own message and status 1.
void breakOffWhenTheXServerIsLost();

// The window closes at the end of the run: a connection broken now costs nothing, and the
// program ends with status 0 and no line.
void xServerLossEndsQuietly();

}  // namespace torvelim
