// Drawing on the raster: screen modes, pixels, lines, boxes and squeezed circles, and the hand-over
// of key polls and idle waits to the display back end.
//
// Coordinates may be anything a float holds (huge, infinite, NaN): they are rounded first and
// compared with the raster's range before any conversion to an integer, so no input can overflow,
// and a line is cut to the raster before its pixels are stepped through, so a line with far-away
// end points costs no more than one across the screen.
#include "graphics/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torvelim {

namespace {

// Integers wide enough for the exact pixel arithmetic of lines whose end points lie within
// +-2^60: the products of the stepping rule stay below 2^124.
__extension__ typedef __int128 Wide;
constexpr long double exactLineLimit = 0x1p60L;
// Within +-2^28 the same products stay below 2^60, so 64-bit integers do.
constexpr long double shortLineLimit = 0x1p28L;
// Lines reaching beyond the exact limit are first cut to this square, in extended precision.
constexpr long double farLineBox = 0x1p40L;

bool lights(int colour) {
    return colour != 0;
}

// The line arithmetic below works on any signed integer type: 64 bits for the lines of ordinary
// plots, 128 bits for end points far off the screen.
template <typename Int>
Int floorDivide(Int numerator, Int denominator) {  // denominator > 0
    Int quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --quotient;
    return quotient;
}

// k * delta / steps rounded to the nearest integer, halves upwards (steps > 0).
template <typename Int>
Int roundedStep(Int k, Int delta, Int steps) {
    return floorDivide(2 * k * delta + steps, 2 * steps);
}

template <typename Int>
Int absolute(Int value) {
    return value < 0 ? -value : value;
}

template <typename Int>
bool patternBit(uint16_t pattern, Int k, int phase) {
    int bit = 15 - static_cast<int>((k + phase) % 16);
    return (pattern >> bit) & 1;
}

// The line from the start point (x0, y0) to (x1, y1), both included, with integer end points.
// Its pixels are numbered k = 0, 1, ... from the start along the axis on which it is longer;
// pixel k is drawn when the pattern bit of k + phase is set. Only the numbers k whose pixel falls
// inside the raster are stepped through.
template <typename Int>
void drawIntegerLine(Raster& raster, Int x0, Int y0, Int x1, Int y1, bool on, uint16_t pattern,
                     int phase) {
    const Int dx = x1 - x0, dy = y1 - y0;
    const Int steps = std::max(absolute(dx), absolute(dy));
    if (steps == 0) {
        if (patternBit(pattern, 0, phase) && x0 >= 0 && x0 < Raster::width && y0 >= 0 &&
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
        if (!patternBit(pattern, k, phase)) continue;
        Int major = start + direction * k;
        Int minor = (alongX ? y0 : x0) + roundedStep(k, alongX ? dy : dx, steps);
        Int x = alongX ? major : minor, y = alongX ? minor : major;
        if (x >= 0 && x < Raster::width && y >= 0 && y < Raster::height)
            raster.set(static_cast<int>(x), static_cast<int>(y), on);
    }
}

// (value mod 16) of an integer-valued number, 0 to 15; exact however large the value is.
int residue16(long double value) {
    long double rest = std::fmod(value, 16.0L);
    if (rest < 0) rest += 16;
    return static_cast<int>(rest);
}

// A line with an end point beyond the exact limit: cut to a square around the raster (far larger
// than the raster, so the cut ends are off screen) and drawn from the cut ends, with the pattern
// still counted from the original start point.
void drawFarLine(Raster& raster, long double x0, long double y0, long double x1, long double y1,
                 bool on, uint16_t pattern) {
    const long double dx = x1 - x0, dy = y1 - y0;
    long double enter = 0, leave = 1;
    // Liang-Barsky: the part of the segment with -box <= x, y <= box.
    auto clip = [&](long double p, long double q) {
        if (p == 0) return q >= 0;
        long double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!clip(-dx, x0 + farLineBox) || !clip(dx, farLineBox - x0) || !clip(-dy, y0 + farLineBox) ||
        !clip(dy, farLineBox - y0))
        return;
    const long double cx0 = std::nearbyint(x0 + enter * dx), cy0 = std::nearbyint(y0 + enter * dy);
    const long double cx1 = std::nearbyint(x0 + leave * dx), cy1 = std::nearbyint(y0 + leave * dy);
    const bool alongX = std::fabs(dx) >= std::fabs(dy);
    const long double cutStart = alongX ? cx0 : cy0, start = alongX ? x0 : y0;
    const int direction = (alongX ? dx : dy) < 0 ? -1 : 1;
    int phase = (residue16(cutStart) - residue16(start)) * direction;
    phase = ((phase % 16) + 16) % 16;
    drawIntegerLine(raster, static_cast<Wide>(cx0), static_cast<Wide>(cy0), static_cast<Wide>(cx1),
                    static_cast<Wide>(cy1), on, pattern, phase);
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
    long double ax = std::nearbyint(x1), ay = std::nearbyint(y1);
    long double bx = std::nearbyint(x2), by = std::nearbyint(y2);
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return;
    // The pattern is counted from the end with the smaller x (the first end on a vertical line).
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    bool on = lights(colour);
    long double farthest = std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by)});
    if (farthest <= shortLineLimit)
        drawIntegerLine(screen.raster, static_cast<int64_t>(ax), static_cast<int64_t>(ay),
                        static_cast<int64_t>(bx), static_cast<int64_t>(by), on, pattern, 0);
    else if (farthest <= exactLineLimit)
        drawIntegerLine(screen.raster, static_cast<Wide>(ax), static_cast<Wide>(ay),
                        static_cast<Wide>(bx), static_cast<Wide>(by), on, pattern, 0);
    else
        drawFarLine(screen.raster, ax, ay, bx, by, on, pattern);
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
