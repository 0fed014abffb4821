// The drawing state of the program: the raster, the cursor of the 80 x 25 text layer, the
// cursor of the tiny font and the back end that shows the picture and delivers keys.
// The drawing operations that work on it are declared in the graphics headers.
#pragma once

#include "base/display.h"
#include "graphics/raster.h"

namespace torvelim {

struct Screen {
    Raster raster;
    int cursorRow = 1;     // text layer, 1 to 25
    int cursorColumn = 1;  // text layer, 1 to 80; 81 just after a character in column 80
    int fontCol = 1;       // tiny font grid, 1 to 160
    int fontRow = 1;       // tiny font grid, 1 to 33
    Display* display = nullptr;
};

}  // namespace torvelim
