// The 80 x 25 text layer drawn into the raster: 8 x 8 cells counted from 1, each character
// replacing all 64 pixels of its cell.
#pragma once

#include <string>

#include "graphics/screen.h"

namespace torvelim {

// Row 1 to 25, column 1 to 80; outside, the program stops with "Illegal function call".
void placeCursor(Screen& screen, int row, int column);
void showText(Screen& screen, const std::string& text);
void showLine(Screen& screen, const std::string& text);  // showText, then column 1 of next row
void showNumber(Screen& screen, double value);           // the number item that writeNumber writes
void showNumber(Screen& screen, float value);            // the same at single precision
void showFixed(Screen& screen, double value);            // the "####.#" text

}  // namespace torvelim
