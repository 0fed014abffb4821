// Drawing on the raster: screen modes, pixels, lines, boxes and squeezed circles, and the hand-over
// of key polls and idle waits to the display back end.
//
// Coordinates may be anything a float holds (huge, infinite, NaN): they are rounded first and
// compared with the raster's range before any conversion to an integer, so no input can overflow,
// a line's end points are held within +-pixelLimit, and a line is cut to the raster before its
// pixels are stepped through, so a line with far-away end points costs no more than one across
// the screen.
#include "graphics/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/plot_frame.h"

namespace torvelim {

namespace {

bool lights(int colour) {
    return colour != 0;
}

using Int = int64_t;

Int floorDivide(Int numerator, Int denominator) {  // denominator > 0
    Int quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --quotient;
    return quotient;
}

// k * delta / steps rounded to the nearest integer, halves upwards (steps > 0).
Int roundedStep(Int k, Int delta, Int steps) {
    return floorDivide(2 * k * delta + steps, 2 * steps);
}

Int absolute(Int value) {
    return value < 0 ? -value : value;
}

bool patternBit(uint16_t pattern, Int k) {
    int bit = 15 - static_cast<int>(k % 16);
    return (pattern >> bit) & 1;
}

// The line from the start point (x0, y0) to (x1, y1), both included, with integer end points.
// Its pixels are numbered k = 0, 1, ... from the start along the axis on which it is longer;
// pixel k is drawn when the pattern bit of k is set. Only the numbers k whose pixel falls
// inside the raster are stepped through.
void drawIntegerLine(Raster& raster, Int x0, Int y0, Int x1, Int y1, bool on, uint16_t pattern) {
    const Int dx = x1 - x0, dy = y1 - y0;
    const Int steps = std::max(absolute(dx), absolute(dy));
    if (steps == 0) {
        if (patternBit(pattern, 0) && x0 >= 0 && x0 < Raster::width && y0 >= 0 &&
            y0 < Raster::height)
            raster.set(static_cast<int>(x0), static_cast<int>(y0), on);
        return;
    }
    const bool alongX = absolute(dx) >= absolute(dy);
    const Int start = alongX ? x0 : y0;
    const Int direction = (alongX ? dx : dy) < 0 ? -1 : 1;
    const Int limit = alongX ? Raster::width : Raster::height;
    // The numbers k for which start + direction * k lies in 0 .. limit - 1.
    Int first = direction > 0 ? -start : start - (limit - 1);
    Int last = direction > 0 ? limit - 1 - start : start;
    first = std::max<Int>(first, 0);
    last = std::min<Int>(last, steps);
    for (Int k = first; k <= last; ++k) {
        if (!patternBit(pattern, k)) continue;
        Int major = start + direction * k;
        Int minor = (alongX ? y0 : x0) + roundedStep(k, alongX ? dy : dx, steps);
        Int x = alongX ? major : minor, y = alongX ? minor : major;
        if (x >= 0 && x < Raster::width && y >= 0 && y < Raster::height)
            raster.set(static_cast<int>(x), static_cast<int>(y), on);
    }
}

// The pixel a coordinate falls on, or -1 when it falls outside 0 .. limit - 1 (NaN included).
int pixelIn(float coordinate, int limit) {
    float rounded = std::nearbyint(coordinate);
    if (!(rounded >= 0.0f && rounded < static_cast<float>(limit))) return -1;
    return static_cast<int>(rounded);
}

// A rounded coordinate pair of a box, clamped to 0 .. limit - 1; false when the box misses the
// range or a coordinate is NaN.
bool clampedSpan(float a, float b, int limit, int& low, int& high) {
    float ra = std::nearbyint(a), rb = std::nearbyint(b);
    if (std::isnan(ra) || std::isnan(rb)) return false;
    float lo = std::min(ra, rb), hi = std::max(ra, rb);
    if (hi < 0.0f || lo > static_cast<float>(limit - 1)) return false;
    low = static_cast<int>(std::max(lo, 0.0f));
    high = static_cast<int>(std::min(hi, static_cast<float>(limit - 1)));
    return true;
}

// The vertical offset of the circle squeezed to about 107/256 of its size.
long squeezed(long offset) {
    return (107 * offset + 128) / 256;
}

}  // namespace

void setGraphicsMode(Screen& screen) {
    screen.raster.clear();
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
    if (screen.display) screen.display->setGraphicsMode();
}

void clearScreen(Screen& screen) {
    screen.raster.clear();
    screen.cursorRow = 1;
    screen.cursorColumn = 1;
}

void setTextMode(Screen& screen) {
    if (screen.display) screen.display->setTextMode();
}

void plot(Screen& screen, float x, float y, int colour) {
    int px = pixelIn(x, Raster::width), py = pixelIn(y, Raster::height);
    if (px < 0 || py < 0) return;
    screen.raster.set(px, py, lights(colour));
}

void drawLine(Screen& screen, float x1, float y1, float x2, float y2, int colour,
              uint16_t pattern) {
    float ax = std::nearbyint(x1), ay = std::nearbyint(y1);
    float bx = std::nearbyint(x2), by = std::nearbyint(y2);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    // The plots hand over pixels within +-pixelLimit (pixelCoordinate); an end point beyond is
    // held there too, so that the stepping stays within 64-bit integers.
    const float limit = static_cast<float>(pixelLimit);
    for (float* c : {&ax, &ay, &bx, &by}) *c = std::clamp(*c, -limit, limit);
    // The pattern is counted from the end with the smaller x (the first end on a vertical line).
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    drawIntegerLine(screen.raster, static_cast<Int>(ax), static_cast<Int>(ay), static_cast<Int>(bx),
                    static_cast<Int>(by), lights(colour), pattern);
}

void drawBox(Screen& screen, float x1, float y1, float x2, float y2, int colour) {
    drawLine(screen, x1, y1, x2, y1, colour);
    drawLine(screen, x2, y1, x2, y2, colour);
    drawLine(screen, x2, y2, x1, y2, colour);
    drawLine(screen, x1, y2, x1, y1, colour);
}

void fillBox(Screen& screen, float x1, float y1, float x2, float y2, int colour) {
    int left, right, top, bottom;
    if (!clampedSpan(x1, x2, Raster::width, left, right)) return;
    if (!clampedSpan(y1, y2, Raster::height, top, bottom)) return;
    bool on = lights(colour);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) screen.raster.set(x, y, on);
}

void drawEllipse(Screen& screen, float x, float y, float radius, int colour) {
    float cxf = std::nearbyint(x), cyf = std::nearbyint(y), rf = std::nearbyint(radius);
    if (!(rf >= 0.0f)) return;  // negative or NaN
    const long r = static_cast<long>(std::min(rf, 32767.0f));
    const long verticalReach = squeezed(r);
    // Circles entirely off the raster (NaN centres too) are not stepped through.
    if (!(cxf >= static_cast<float>(-r) && cxf <= static_cast<float>(Raster::width - 1 + r)))
        return;
    if (!(cyf >= static_cast<float>(-verticalReach) &&
          cyf <= static_cast<float>(Raster::height - 1 + verticalReach)))
        return;
    const long cx = static_cast<long>(cxf), cy = static_cast<long>(cyf);
    const bool on = lights(colour);
    auto set = [&](long px, long py) {
        if (px >= 0 && px < Raster::width && py >= 0 && py < Raster::height)
            screen.raster.set(static_cast<int>(px), static_cast<int>(py), on);
    };
    // Midpoint circle over one eighth, mirrored; every vertical offset squeezed.
    long a = 0, b = r, decision = 1 - r;
    while (a <= b) {
        long sa = squeezed(a), sb = squeezed(b);
        set(cx + a, cy + sb);
        set(cx - a, cy + sb);
        set(cx + a, cy - sb);
        set(cx - a, cy - sb);
        set(cx + b, cy + sa);
        set(cx - b, cy + sa);
        set(cx + b, cy - sa);
        set(cx - b, cy - sa);
        if (decision < 0) {
            decision += 2 * a + 3;
        } else {
            decision += 2 * (a - b) + 5;
            --b;
        }
        ++a;
    }
}

std::string readKey(Screen& screen) {
    if (!screen.display) return "";
    return screen.display->readKey(screen.raster);
}

void idle(Screen& screen) {
    if (screen.display) screen.display->idle(screen.raster);
}

void drawCursorArrow(Screen& screen, float x, float y, int colour) {
    plot(screen, x, y, colour);
    plot(screen, x + 1, y + 1, colour);
    plot(screen, x + 2, y + 2, colour);
    plot(screen, x + 1, y + 3, colour);
    plot(screen, x, y + 4, colour);
}

void drawXMark(Screen& screen, float x, float y, int colour) {
    plot(screen, x, y + 1, colour);
    plot(screen, x, y + 3, colour);
    plot(screen, x + 1, y + 2, colour);
    plot(screen, x + 2, y + 1, colour);
    plot(screen, x + 2, y + 3, colour);
}

}  // namespace torvelim
