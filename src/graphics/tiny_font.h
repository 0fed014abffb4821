// Text in the 3 x 5 pixel font, in cells of 4 x 6 pixels: 160 columns x 33 rows from 1.
#pragma once

#include <string>

#include "graphics/screen.h"

namespace torvelim {

// Draws text from font cell (column, row) over what the raster holds (the font never erases);
// leaves screen.fontRow on the row after the text.
void drawTinyText(Screen& screen, const std::string& text, int column, int row);

}  // namespace torvelim
