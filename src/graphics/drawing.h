// Drawing on the raster: screen modes, pixels, lines, boxes, squeezed circles, and the keys.
//
// Coordinates arrive as single-precision numbers and are rounded to the nearest pixel, halves
// to the even pixel; whatever falls outside the 640 x 200 raster is not drawn. Colour 0 erases,
// any other colour lights.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/screen.h"

namespace torvelim {

inline constexpr uint16_t solidPattern = 0xFFFF;
inline constexpr uint16_t dottedPattern = 0x5555;

void setGraphicsMode(Screen& screen);  // all pixels dark, text cursor at row 1, column 1
void clearScreen(Screen& screen);      // all pixels dark, text cursor at row 1, column 1
void setTextMode(Screen& screen);      // the ordinary text screen again, at the end of the run

void plot(Screen& screen, float x, float y, int colour = 1);
void drawLine(Screen& screen, float x1, float y1, float x2, float y2, int colour = 1,
              uint16_t pattern = solidPattern);
void drawBox(Screen& screen, float x1, float y1, float x2, float y2, int colour = 1);
void fillBox(Screen& screen, float x1, float y1, float x2, float y2, int colour = 1);
void drawEllipse(Screen& screen, float x, float y, float radius, int colour = 1);

// The two 5-pixel marks of a mark cell, whose top-left pixel is (x, y): the arrow cursor pointing
// right (the selection screen's and the step list's) and the x mark of a selected or marked entry.
void drawCursorArrow(Screen& screen, float x, float y, int colour);
void drawXMark(Screen& screen, float x, float y, int colour);

// Never waits: "" when no key is waiting (keys as in platform/keys.h).
std::string readKey(Screen& screen);
// Between the drawing phases of a polling loop: shows the picture and waits a short blink
// time (about a quarter of a second) or until a key arrives. One idle a pass, between the two
// states of a blinking cursor, is enough for both states to be seen; a wait for a key is
// `while ((key = readKey(screen)).empty()) idle(screen);`. Headless, idle takes no time.
void idle(Screen& screen);

}  // namespace torvelim
