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

// std::nearbyint in the rounding mode the program runs in (to nearest, halves to even), without
// a call into the maths library for each coordinate: below 2^23 the sum with 2^23 has no
// fraction bits left, so adding and taking away 2^23 rounds the magnitude; at 2^23 and beyond a
// float is whole already, and infinities and NaN come back as they are.
float nearestWhole(float value) {
    const float magnitude = std::fabs(value);
    if (!(magnitude < 0x1p23f)) return value;
    const float shifted = magnitude + 0x1p23f;  // rounded to a whole number here
    return std::copysign(shifted - 0x1p23f, value);
}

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

// One pixel of the raster as the index of its byte and its bit in that byte, moved a pixel at
// a time: no multiplication, division or test against the raster's edges per pixel.
struct PixelCursor {
    int byte;
    unsigned mask;
    void moveX(int step) {
        if (step > 0) {
            mask >>= 1;
            if (mask == 0) {
                mask = 0x80;
                ++byte;
            }
        } else {
            mask <<= 1;
            if (mask == 0x100) {
                mask = 1;
                --byte;
            }
        }
    }
    void moveY(int step) { byte += step * Raster::bytesPerRow; }
};

// The counters of a line from its first pixel on the raster: the remainder of the rounded
// quotient of the other coordinate and what it moves by, the pattern's bits, the pixels left.
struct LineSteps {
    Int remainder = 0, twoDelta = 0, twoSteps = 0, carry = 0, count = 0;
    int majorStep = 1, minorStep = 1;
    unsigned bits = 0;
};

template <bool alongX, bool on>
void stepPixels(uint8_t* bytes, PixelCursor pixel, LineSteps line) {
    for (Int n = line.count; n > 0; --n) {
        if (line.bits & 0x8000u) {
            uint8_t& byte = bytes[pixel.byte];
            byte = on ? static_cast<uint8_t>(byte | pixel.mask)
                      : static_cast<uint8_t>(byte & ~pixel.mask);
        }
        line.bits = ((line.bits << 1) | (line.bits >> 15)) & 0xFFFFu;
        if (alongX)
            pixel.moveX(line.majorStep);
        else
            pixel.moveY(line.majorStep);
        line.remainder += line.twoDelta;
        if (line.remainder >= line.twoSteps || line.remainder < 0) {
            line.remainder += line.carry;
            if (alongX)
                pixel.moveY(line.minorStep);
            else
                pixel.moveX(line.minorStep);
        }
    }
}

// The pixels left .. right of row y, all on the raster, a byte at a time between the ends.
void drawRow(Raster& raster, int left, int right, int y, bool on) {
    const int firstByte = left / 8, lastByte = right / 8;
    for (int byte = firstByte; byte <= lastByte; ++byte) {
        unsigned mask = 0xFF;
        if (byte == firstByte) mask &= 0xFFu >> (left % 8);
        if (byte == lastByte) mask &= (0xFF00u >> (right % 8 + 1)) & 0xFFu;
        const auto bits = static_cast<uint8_t>(mask);
        raster.storeBits(byte * 8, y, on ? bits : uint8_t{0}, bits);
    }
}

// The first k in first .. last (first <= last) for which holds(k), or last + 1 when there is
// none; holds must be false up to some k and true from there on.
template <typename Holds>
Int firstHolding(Int first, Int last, const Holds& holds) {
    while (first < last) {
        const Int middle = first + (last - first) / 2;
        if (holds(middle))
            last = middle;
        else
            first = middle + 1;
    }
    return holds(first) ? first : first + 1;
}

// The line from the start point (x0, y0) to (x1, y1), both included, with integer end points.
// Its pixels are numbered k = 0, 1, ... from the start along the axis on which it is longer;
// pixel k is drawn when the pattern bit of k is set, and its other coordinate is that of the
// start plus k * delta / steps rounded to the nearest integer, halves upwards. Only the numbers
// k whose pixel falls inside the raster are stepped through: the range of k is cut to the
// raster on both axes first (the other coordinate moves monotonically with k), then the
// rounded quotient is carried from pixel to pixel by its remainder, without a division.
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
    if (first > last) return;
    // The same for the other coordinate, which never moves back along the line.
    const Int minorStart = alongX ? y0 : x0;
    const Int delta = alongX ? dy : dx;
    const Int minorLimit = alongX ? Raster::height : Raster::width;
    auto minorAt = [&](Int k) { return minorStart + roundedStep(k, delta, steps); };
    auto minorInside = [&](Int k) {
        const Int minor = k == 0 ? minorStart : k == steps ? minorStart + delta : minorAt(k);
        return minor >= 0 && minor < minorLimit;
    };
    if (minorInside(first) && minorInside(last)) {
        // The whole range lies on the raster already, as for nearly every line of a screen.
    } else if (delta >= 0) {
        first = firstHolding(first, last, [&](Int k) { return minorAt(k) >= 0; });
        if (first > last) return;
        last = firstHolding(first, last, [&](Int k) { return minorAt(k) >= minorLimit; }) - 1;
    } else {
        first = firstHolding(first, last, [&](Int k) { return minorAt(k) < minorLimit; });
        if (first > last) return;
        last = firstHolding(first, last, [&](Int k) { return minorAt(k) < 0; }) - 1;
    }
    if (first > last || !minorInside(first) || !minorInside(last)) return;

    if (delta == 0 && alongX && pattern == solidPattern) {
        const Int ends[2] = {start + direction * first, start + direction * last};
        drawRow(raster, static_cast<int>(std::min(ends[0], ends[1])),
                static_cast<int>(std::max(ends[0], ends[1])), static_cast<int>(minorStart), on);
        return;
    }
    // minor(k) = minorStart + floor((2 k delta + steps) / (2 steps)): numerator and remainder
    // move by 2 delta a pixel, and |delta| <= steps makes one carry at most.
    LineSteps line;
    line.twoSteps = 2 * steps;
    const Int numerator = 2 * first * delta + steps;
    const Int quotient = first == 0 ? 0 : floorDivide(numerator, line.twoSteps);
    line.remainder = numerator - quotient * line.twoSteps;  // 0 .. twoSteps - 1
    const Int major = start + direction * first, minor = minorStart + quotient;
    const int x = static_cast<int>(alongX ? major : minor);
    const int y = static_cast<int>(alongX ? minor : major);
    line.twoDelta = 2 * delta;
    line.carry = delta < 0 ? line.twoSteps : -line.twoSteps;
    line.majorStep = static_cast<int>(direction);
    line.minorStep = delta < 0 ? -1 : 1;
    line.count = last - first + 1;
    // Rotated left by k mod 16 places, the pattern holds the bit of pixel k in its high bit.
    const unsigned phase = static_cast<unsigned>(first % 16);
    line.bits = ((pattern << phase) | (pattern >> (16 - phase))) & 0xFFFFu;
    const PixelCursor pixel{y * Raster::bytesPerRow + x / 8, 0x80u >> (x % 8)};
    uint8_t* bytes = raster.drawingBytes();
    if (alongX)
        on ? stepPixels<true, true>(bytes, pixel, line)
           : stepPixels<true, false>(bytes, pixel, line);
    else
        on ? stepPixels<false, true>(bytes, pixel, line)
           : stepPixels<false, false>(bytes, pixel, line);
}

// The pixel a coordinate falls on, or -1 when it falls outside 0 .. limit - 1 (NaN included).
int pixelIn(float coordinate, int limit) {
    float rounded = nearestWhole(coordinate);
    if (!(rounded >= 0.0f && rounded < static_cast<float>(limit))) return -1;
    return static_cast<int>(rounded);
}

// A rounded coordinate pair of a box, clamped to 0 .. limit - 1; false when the box misses the
// range or a coordinate is NaN.
bool clampedSpan(float a, float b, int limit, int& low, int& high) {
    float ra = nearestWhole(a), rb = nearestWhole(b);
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
    float ax = nearestWhole(x1), ay = nearestWhole(y1);
    float bx = nearestWhole(x2), by = nearestWhole(y2);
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
    float cxf = nearestWhole(x), cyf = nearestWhole(y), rf = nearestWhole(radius);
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
    // A circle wholly on the raster needs no test per pixel.
    const bool whollyInside = cx - r >= 0 && cx + r < Raster::width && cy - verticalReach >= 0 &&
                              cy + verticalReach < Raster::height;
    auto set = [&](long px, long py) {
        if (whollyInside)
            screen.raster.setInside(static_cast<int>(px), static_cast<int>(py), on);
        else if (px >= 0 && px < Raster::width && py >= 0 && py < Raster::height)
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
