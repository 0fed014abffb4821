// Pixels, lines, boxes and squeezed circles on the raster: rounding, clipping, the line pattern.
#include "graphics/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "support/test_support.h"

namespace torvelim {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Reads back the whole raster, so a test that compares this set also fails on a stray pixel far
// from the shape it drew.
Pixels litPixels(const Raster& raster) {
    Pixels pixels;
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x)
            if (raster.lit(x, y)) pixels.insert({x, y});
    return pixels;
}

// Both ends are inclusive, but toX is in the set only when the step lands on it: 1 to 15 by 2 ends
// at 15, while 0 to 639 by 16 ends at 624.
Pixels rowPixels(int y, int fromX, int toX, int step = 1) {
    Pixels pixels;
    for (int x = fromX; x <= toX; x += step) pixels.insert({x, y});
    return pixels;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// ---- plot and rounding ----

struct RoundingCase {
    float coordinate;
    // The pixel is the one expected along x. The test derives the expectation along y from it,
    // because the raster is less high than wide.
    int pixel;  // -1: not drawn
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct.
void PrintTo(const RoundingCase& c, std::ostream* out) {
    *out << "at " << c.coordinate;
}

class PlotRounding : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(PlotRounding, HalvesGoToTheEvenPixelAndOutsideIsNotDrawn) {
    const auto [coordinate, pixel] = GetParam();
    // The same coordinate goes once into x and once into y, with the other held at 7, so both axes
    // are held to one rounding rule.
    Screen across, down;
    plot(across, coordinate, 7);
    plot(down, 7, coordinate);
    Pixels expectedAcross, expectedDown;
    if (pixel >= 0) expectedAcross.insert({pixel, 7});
    // A pixel can be on the raster across and off it down: 639.4 gives x = 639 but lights nothing
    // as a y, since the rows end at 199.
    if (pixel >= 0 && pixel < Raster::height) expectedDown.insert({7, pixel});
    EXPECT_EQ(litPixels(across.raster), expectedAcross);
    EXPECT_EQ(litPixels(down.raster), expectedDown);
}

// The values sit on both sides of each decision. -0.5 rounds to the even pixel 0 and is drawn,
// while -0.51 goes to -1 and is not; 639.5 goes to the even 640, one past the last column.
// 2147483648 is the first whole value above the range of a 32-bit int, so it has to be rejected
// before any conversion to int.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, PlotRounding,
    ::testing::Values(RoundingCase{10.5f, 10}, RoundingCase{11.5f, 12}, RoundingCase{0.5f, 0},
                      RoundingCase{-0.5f, 0}, RoundingCase{2.5f, 2}, RoundingCase{10.49f, 10},
                      RoundingCase{10.51f, 11}, RoundingCase{-0.51f, -1}, RoundingCase{198.5f, 198},
                      RoundingCase{639.4f, 639}, RoundingCase{639.5f, -1}, RoundingCase{1e30f, -1},
                      RoundingCase{-1e30f, -1}, RoundingCase{2147483648.0f, -1},
                      RoundingCase{inf, -1}, RoundingCase{-inf, -1}, RoundingCase{nan, -1}),
    testing::printedName<RoundingCase>);

TEST(Plot, ColourZeroErasesAndEveryOtherColourLights) {
    Screen screen;
    // 2 and 1 << 30 have a zero lowest bit and -1 is negative, so a test of the low bit or of
    // colour > 0 in plot would fail here.
    const int colours[] = {1, 2, -1, 255, 1 << 30};
    for (int colour : colours) {
        plot(screen, 3, 4, colour);
        EXPECT_TRUE(screen.raster.lit(3, 4)) << colour;
        plot(screen, 3, 4, 0);
        EXPECT_FALSE(screen.raster.lit(3, 4)) << colour;
    }
}

// ---- lines ----

TEST(DrawLine, ARowThroughTheWholeRasterIsClippedAtBothSides) {
    Screen screen;
    drawLine(screen, -10, 5, 700, 5);
    EXPECT_EQ(litPixels(screen.raster), rowPixels(5, 0, 639));
}

TEST(DrawLine, EndPointsFarBeyondTheRasterStillGiveTheClippedLine) {
    // These ends do not fit in an int, and -3e38 is close to the lowest finite float, so the ends
    // must be limited before any whole-number arithmetic on them.
    Screen across, down;
    drawLine(across, -1e30f, 5, 1e30f, 5);
    drawLine(down, 5, 1e30f, 5, -3e38f);
    EXPECT_EQ(litPixels(across.raster), rowPixels(5, 0, 639));
    Pixels column;
    for (int y = 0; y < Raster::height; ++y) column.insert({5, y});
    EXPECT_EQ(litPixels(down.raster), column);
}

TEST(DrawLine, NonFiniteEndPointsDrawNothing) {
    // Each value is tried once as the first x and once as the last y. Both calls share one screen,
    // which must still equal an untouched raster.
    const float bad[] = {nan, inf, -inf};
    for (float value : bad) {
        Screen screen;
        drawLine(screen, value, 5, 10, 5);
        drawLine(screen, 5, 5, 10, value);
        EXPECT_EQ(screen.raster, Raster()) << value;
    }
}

TEST(DrawLine, DottedPatternLeavesTheFirstPixelAndDrawsTheSecond) {
    // Drawn from 15 to 0 or from 0 to 15, the pattern starts at x = 0, so the odd pixels 1, 3 ...
    // 15 are lit both times.
    for (bool reversed : {false, true}) {
        Screen screen;
        if (reversed)
            drawLine(screen, 15, 3, 0, 3, 1, dottedPattern);
        else
            drawLine(screen, 0, 3, 15, 3, 1, dottedPattern);
        EXPECT_EQ(litPixels(screen.raster), rowPixels(3, 1, 15, 2)) << reversed;
    }
}

TEST(DrawLine, PatternCountsFromTheEndWithTheSmallerX) {
    Screen screen;
    // The second end has the smaller x, so pixel 0 is (3, 9). The line has 8 pixels, too few for
    // the 16-bit pattern to come round again.
    drawLine(screen, 10, 2, 3, 9, 1, 0x8000);  // only pixel 0 of the pattern is drawn
    EXPECT_EQ(litPixels(screen.raster), (Pixels{{3, 9}}));
}

TEST(DrawLine, VerticalLinePatternCountsFromTheFirstEndPoint) {
    // With equal x neither end is the smaller, and the order of the arguments decides where the
    // pattern starts: at y = 2 going down, at y = 10 going up.
    Screen downwards, upwards;
    drawLine(downwards, 7, 2, 7, 10, 1, 0x8000);
    drawLine(upwards, 7, 10, 7, 2, 1, 0x8000);
    EXPECT_EQ(litPixels(downwards.raster), (Pixels{{7, 2}}));
    EXPECT_EQ(litPixels(upwards.raster), (Pixels{{7, 10}}));
}

TEST(DrawLine, PatternStartsAfreshWithEveryCall) {
    Screen screen;
    // The first line lights its pixels 0 and 16, the second its own 0 and 16, at x = 21 and 37. A
    // pattern carried on from the first call would have lit x = 32 instead.
    drawLine(screen, 0, 0, 20, 0, 1, 0x8000);
    drawLine(screen, 21, 0, 40, 0, 1, 0x8000);
    EXPECT_EQ(litPixels(screen.raster), (Pixels{{0, 0}, {16, 0}, {21, 0}, {37, 0}}));
}

TEST(DrawLine, PatternZeroBitsLeaveThePixelsAsTheyWere) {
    Screen screen;
    drawLine(screen, 0, 4, 15, 4);
    // Erasing goes by the set bits of the pattern: the odd pixels are cleared and the even ones,
    // under zero bits, stay lit from the solid line.
    drawLine(screen, 0, 4, 15, 4, 0, dottedPattern);  // erases the odd pixels only
    EXPECT_EQ(litPixels(screen.raster), rowPixels(4, 0, 14, 2));
}

TEST(DrawLine, ClippedLineKeepsThePatternPhaseOfItsOffScreenStart) {
    // Pixel k of the line is x = -999997 + k; 999997 = 13 (mod 16), so the pattern's first
    // bit falls on x = 3, 19, ...
    Screen screen;
    drawLine(screen, -999997, 50, 1000, 50, 1, 0x8000);
    EXPECT_EQ(litPixels(screen.raster), rowPixels(50, 3, 639, 16));
    // An end point beyond the pixel limit is held at -1000000, a multiple of 16.
    Screen far;
    drawLine(far, -1e30f, 60, 1e30f, 60, 1, 0x8000);
    EXPECT_EQ(litPixels(far.raster), rowPixels(60, 0, 639, 16));
    Screen farOdd;
    drawLine(farOdd, -1e30f, 70, 1000, 70, 1, 0x4000);  // bit 1: x = -1000000 + 1 + 16 n
    EXPECT_EQ(litPixels(farOdd.raster), rowPixels(70, 1, 639, 16));
}

struct LineCase {
    float x1, y1, x2, y2;
    // Cases in LightsBothEndPointsAndOnePixelPerStepEitherWay leave this at 0, because that test
    // draws with the default pattern and never reads the field.
    uint16_t pattern;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << "from " << c.x1 << " " << c.y1 << " to " << c.x2 << " " << c.y2;
}

// A line partly off the raster lights exactly the pixels of the same line shifted on screen,
// shifted back: clipping changes neither the pixels nor the pattern phase.
class ClippedLine : public ::testing::TestWithParam<std::pair<LineCase, std::pair<int, int>>> {};

TEST_P(ClippedLine, MatchesTheSameLineDrawnWhollyOnScreen) {
    const auto [line, shift] = GetParam();
    const auto [dx, dy] = shift;
    Screen clipped, whole;
    drawLine(clipped, line.x1, line.y1, line.x2, line.y2, 1, line.pattern);
    // The shift must bring the whole line onto the raster, or this drawing would be clipped too
    // and prove nothing. For instance (-100, 20) to (300, 120) moved by 150 becomes (50, 20) to
    // (450, 120). Whole-number shifts of whole coordinates leave the rounding as it was.
    drawLine(whole, line.x1 + dx, line.y1 + dy, line.x2 + dx, line.y2 + dy, 1, line.pattern);
    Pixels expected;
    for (auto [x, y] : litPixels(whole.raster))
        if (Raster::inside(x - dx, y - dy)) expected.insert({x - dx, y - dy});
    EXPECT_EQ(litPixels(clipped.raster), expected);
    // Guards against a case whose line misses the raster or whose pattern lights nothing there:
    // two empty sets would compare equal.
    EXPECT_FALSE(expected.empty());
}

// Between them the lines cross all four edges, shallow and steep. The second is the first with its
// ends exchanged, which must not move the start of the pattern. A new case needs a shift that puts
// both ends on the raster.
INSTANTIATE_TEST_SUITE_P(
    Lines, ClippedLine,
    ::testing::Values(std::pair{LineCase{-100, 20, 300, 120, 0xF0F3}, std::pair{150, 0}},
                      std::pair{LineCase{300, 120, -100, 20, 0x1234}, std::pair{150, 0}},
                      std::pair{LineCase{600, 10, 800, 90, 0xFFFF}, std::pair{-300, 0}},
                      std::pair{LineCase{-3, -50, 10, 100, 0xAAAB}, std::pair{10, 50}},
                      std::pair{LineCase{20, 250, 5, 60, 0x0F0F}, std::pair{0, -60}},
                      std::pair{LineCase{-50, 180, 120, -10, 0xC3C3}, std::pair{60, 10}},
                      std::pair{LineCase{-300, 150, 100, 40, 0x5555}, std::pair{310, 10}}),
    testing::printedName<ClippedLine::ParamType>);

TEST(DrawLine, LightsBothEndPointsAndOnePixelPerStepEitherWay) {
    // A single point, a shallow line and its reverse, a steep line, a long shallow one and an
    // exact diagonal.
    const LineCase lines[] = {{3, 4, 3, 4, 0},   {10, 10, 50, 23, 0},   {50, 23, 10, 10, 0},
                              {5, 190, 9, 2, 0}, {100, 5, 611, 199, 0}, {7, 7, 30, 30, 0}};
    for (const auto& line : lines) {
        Screen forwards, backwards;
        drawLine(forwards, line.x1, line.y1, line.x2, line.y2);
        drawLine(backwards, line.x2, line.y2, line.x1, line.y1);
        Pixels pixels = litPixels(forwards.raster);
        // The longer axis gives the count: (10, 10) to (50, 23) runs 40 across and 13 down, so 41
        // pixels. The single point has 0 steps and 1 pixel.
        int steps =
            static_cast<int>(std::max(std::fabs(line.x2 - line.x1), std::fabs(line.y2 - line.y1)));
        EXPECT_EQ(pixels.size(), static_cast<size_t>(steps + 1)) << line.x1 << "," << line.y1;
        EXPECT_TRUE(pixels.count({static_cast<int>(line.x1), static_cast<int>(line.y1)}));
        EXPECT_TRUE(pixels.count({static_cast<int>(line.x2), static_cast<int>(line.y2)}));
        // Holds because the two ends differ in x or coincide in these cases, and because ties
        // between two pixels must fall the same way from either end.
        EXPECT_EQ(pixels, litPixels(backwards.raster));
        // Every pixel lies within half a pixel of the ideal line, across its main direction.
        double lx = line.x2 - line.x1, ly = line.y2 - line.y1;
        for (auto [x, y] : pixels) {
            // Stays 0 for the single point, where both branches would divide by zero. Otherwise
            // the distance is measured across the main direction: at x = 20 on the line from (10,
            // 10) to (50, 23) the ideal y is 13.25, so pixel 13 is 0.25 off.
            double offLine = 0;
            if (std::fabs(lx) >= std::fabs(ly) && lx != 0)
                offLine = line.y1 + (x - line.x1) * ly / lx - y;
            else if (ly != 0)
                offLine = line.x1 + (y - line.y1) * lx / ly - x;
            // The bound includes 0.5, since an ideal position midway between two pixels is exactly
            // that far from either.
            EXPECT_LE(std::fabs(offLine), 0.5) << x << "," << y;
        }
    }
}

// The line as drawing.h describes it, pixel by pixel: the end points rounded to the nearest
// pixel (halves to the even one) and held within +-1e6, the pattern counted from the end with
// the smaller x, pixel k of the longer axis at k * delta / steps of the other, rounded to the
// nearest pixel with halves upwards; every k of the line stepped through, every pixel tested
// against the raster on its own.
void referenceLine(Raster& raster, float x1, float y1, float x2, float y2, bool on,
                   uint16_t pattern) {
    // Rounds first, then clamps, and converts last, so a value such as 1e30 never reaches the
    // conversion to an integer. nearbyint takes halves to even under the default rounding mode.
    // NaN is not handled here and the random segments do not produce it.
    auto end = [](float c) {
        return static_cast<long long>(std::clamp(std::nearbyint(c), -1e6f, 1e6f));
    };
    long long ax = end(x1), ay = end(y1), bx = end(x2), by = end(y2);
    // The comparison is strict, so a vertical line keeps its first end point as pixel 0.
    if (bx < ax) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // After the swap dx is never negative, while dy can have either sign.
    const long long dx = bx - ax, dy = by - ay;
    const long long steps = std::max(std::llabs(dx), std::llabs(dy));
    // An exact diagonal counts as running along x.
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    // C++ division truncates towards zero, which would round negative offsets the wrong way. For
    // -3 over 2 this gives -((3 + 1) / 2) = -2, where plain division gives -1. The denominator has
    // to be positive.
    auto floorOf = [](long long numerator, long long denominator) {
        return numerator >= 0 ? numerator / denominator
                              : -((-numerator + denominator - 1) / denominator);
    };
    for (long long k = 0; k <= steps; ++k) {
        // Bit 15 belongs to pixel 0 and bit 0 to pixel 15, then the pattern repeats. A zero bit
        // skips the pixel, so erasing leaves it lit as well.
        if (!((pattern >> (15 - k % 16)) & 1)) continue;
        long long x = ax, y = ay;
        // A single point has no direction and steps of 0 would be a zero divisor below, so it
        // stays at the first end.
        if (steps > 0) {
            const long long along = alongX ? dx : dy, across = alongX ? dy : dx;
            // The sign matters for steep lines that go up the screen, where dy is negative; along
            // x the direction is already made positive.
            const long long major = (along < 0 ? -k : k);
            // Adding half a step before the floor rounds k * across / steps with halves upwards.
            // With steps 4 and k 1, across 2 gives floor(8 / 8) = 1 for an offset of 0.5, and
            // across -2 gives floor(0 / 8) = 0 for -0.5. The product can reach 2 * 2000000 *
            // 2000000, beyond 32 bits, hence long long.
            const long long minor = floorOf(2 * k * across + steps, 2 * steps);
            x += alongX ? major : minor;
            y += alongX ? minor : major;
        }
        // Tested while still long long, so the narrowing to int sees raster coordinates alone.
        if (x >= 0 && x < Raster::width && y >= 0 && y < Raster::height)
            raster.set(static_cast<int>(x), static_cast<int>(y), on);
    }
}

// Random segments of every slope on the raster, across its edges and from far off it, drawn
// lighting on a dark raster and erasing on a lit one, with random patterns: each gives exactly
// the pixels of the reference.
TEST(DrawLine, EveryPixelMatchesTheReferenceLineOverRandomSegments) {
    // The seed is fixed, so a failing segment comes back on the next run with the same standard
    // library.
    std::mt19937 random(20261224);
    struct Range {
        float low, high;
        int lines;
        // Chooses between quarter steps and whole numbers, and is read only when the lambda is
        // told to round.
        bool fractions;
    };
    // The reference walks all pixels of a line, up to 2000001 when the ends are held at the
    // limits, so the widest range has just a dozen lines.
    const Range ranges[] = {
        {0, 639, 1500, false},      // on the raster
        {-60, 700, 1500, true},     // across its edges, halves and fractions
        {-3000, 3000, 300, false},  // mostly far off, some crossing
        {-3e6f, 3e6f, 12, false},   // beyond the limit of the end points
    };
    // Unrounded coordinates too, around the raster and up to where floats are all whole.
    const Range unrounded[] = {{-20, 660, 600, false}, {-1.2e7f, 1.2e7f, 12, false}};
    // Fills each screen pair from the same starting state and compares the whole raster. All
    // ranges draw from one generator, so changing the line count of one changes the segments of
    // those after it.
    auto each = [&](const Range& range, bool rounded) {
        std::uniform_real_distribution<float> coordinate(range.low, range.high);
        std::uniform_int_distribution<int> anyPattern(0, 0xFFFF), half(0, 3);
        for (int line = 0; line < range.lines; ++line) {
            float c[4];
            for (float& value : c) {
                value = coordinate(random);
                if (rounded)
                    value = range.fractions ? std::round(value * 4) / 4 : std::round(value);
            }
            // A share of the lines is axis-parallel or diagonal, where ties decide the pixels.
            if (line % 7 == 1) c[3] = c[1];
            // Remainders 2 and 3 force vertical lines and 45 degree diagonals. Remainder 4 gives a
            // slope of about one half, shifted by 0 to 1.5 in half steps, so the ideal line often
            // passes midway between two pixels.
            if (line % 7 == 2) c[2] = c[0];
            if (line % 7 == 3) c[3] = c[1] + (c[2] - c[0]);
            if (line % 7 == 4) c[3] = c[1] + std::round((c[2] - c[0]) / 2) + 0.5f * half(random);
            const uint16_t pattern =
                line % 3 == 0 ? solidPattern : static_cast<uint16_t>(anyPattern(random));
            // Each segment is drawn both ways. On the lit raster a pixel wrongly erased shows up,
            // as one wrongly lit does on the dark raster.
            for (bool on : {true, false}) {
                Screen drawn, expected;
                if (!on) {
                    fillBox(drawn, 0, 0, 639, 199);
                    fillBox(expected, 0, 0, 639, 199);
                }
                drawLine(drawn, c[0], c[1], c[2], c[3], on ? 1 : 0, pattern);
                referenceLine(expected.raster, c[0], c[1], c[2], c[3], on, pattern);
                // ASSERT_TRUE returns from the lambda alone: the first mismatch ends this range
                // and the remaining ranges still run.
                ASSERT_TRUE(drawn.raster == expected.raster)
                    << "from " << c[0] << " " << c[1] << " to " << c[2] << " " << c[3]
                    << " pattern " << pattern << (on ? " lighting" : " erasing");
            }
        }
    };
    for (const Range& range : ranges) each(range, true);
    for (const Range& range : unrounded) each(range, false);
}

// ---- boxes ----

TEST(DrawBox, LightsTheFourSidesOnlyWhateverTheCornerOrder) {
    // The corners are inserted by both loops, which a set absorbs.
    Pixels outline;
    for (int x = 10; x <= 30; ++x) outline.insert({x, 20}), outline.insert({x, 25});
    for (int y = 20; y <= 25; ++y) outline.insert({10, y}), outline.insert({30, y});
    Screen a, b;
    drawBox(a, 10, 20, 30, 25);
    drawBox(b, 30, 25, 10, 20);
    EXPECT_EQ(litPixels(a.raster), outline);
    EXPECT_EQ(litPixels(b.raster), outline);
}

TEST(FillBox, LightsEveryPixelBorderIncludedAndClipsToTheRaster) {
    Screen screen;
    fillBox(screen, 12, 4, 10.5f, 3);  // 10.5 rounds to 10
    Pixels expected{{10, 3}, {11, 3}, {12, 3}, {10, 4}, {11, 4}, {12, 4}};
    EXPECT_EQ(litPixels(screen.raster), expected);

    Screen corner;
    // The box is cut to columns 0 to 3 and rows 0 to 2, 4 * 3 = 12 pixels.
    fillBox(corner, -5, -1e30f, 3, 2);
    EXPECT_EQ(litPixels(corner.raster).size(), 12u);
    EXPECT_TRUE(corner.raster.lit(0, 0) && corner.raster.lit(3, 2));
}

TEST(FillBox, InfiniteBoxFillsEverythingAndNaNOrMissingBoxNothing) {
    Screen all, none;
    // Unlike drawLine, which draws nothing for an infinite end, fillBox takes infinite corners as
    // reaching past the edges.
    fillBox(all, -inf, -inf, inf, inf);
    EXPECT_EQ(litPixels(all.raster).size(), 640u * 200u);
    fillBox(all, 0, 0, 639, 199, 0);
    EXPECT_EQ(all.raster, Raster());
    fillBox(none, nan, 0, 5, 5);
    // This box begins at column 640, one past the right edge, and the next ends at row -1, one
    // above the top, so clipping that is off by one pixel would light something.
    fillBox(none, 640, 0, 700, 5);
    fillBox(none, 0, -20, 5, -1);
    EXPECT_EQ(none.raster, Raster());
}

// ---- circles ----

TEST(DrawEllipse, RadiusTwoLightsExactlyTheEightPixelsAndLeavesTheCentre) {
    // The ring is 5 wide but 3 high, because the vertical radius is squeezed to about 107 / 256 of
    // the horizontal one: 2 becomes 0.84 and rounds to 1.
    const Pixels ring{{98, 50},  {102, 50}, {99, 49},  {100, 49},
                      {101, 49}, {99, 51},  {100, 51}, {101, 51}};
    // The three radii must give one ring: 2.4 goes down to 2, and the half at 1.5 goes up to the
    // even 2.
    for (float radius : {2.0f, 2.4f, 1.5f}) {
        Screen dark;
        drawEllipse(dark, 100, 50, radius);
        EXPECT_EQ(litPixels(dark.raster), ring) << radius;
        Screen lit;
        // Lighting the centre beforehand tells a centre left alone from one that is erased.
        plot(lit, 100, 50);
        drawEllipse(lit, 100, 50, radius);
        Pixels withCentre = ring;
        withCentre.insert({100, 50});
        EXPECT_EQ(litPixels(lit.raster), withCentre) << radius;
    }
}

TEST(DrawEllipse, LargerRadiusIsSqueezedVerticallyAndSymmetric) {
    Screen screen;
    drawEllipse(screen, 300, 100, 10);
    Pixels pixels = litPixels(screen.raster);
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (auto [x, y] : pixels) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
        // Mirror images about the centre (300, 100): x goes to 600 - x and y to 200 - y.
        EXPECT_TRUE(pixels.count({600 - x, y}) && pixels.count({x, 200 - y})) << x << "," << y;
    }
    EXPECT_EQ(left, 290);
    EXPECT_EQ(right, 310);
    // Integer arithmetic: (1070 + 128) / 256 = 4, so the top is row 96, and the bottom at 104
    // mirrors it.
    EXPECT_EQ(top, 100 - (107 * 10 + 128) / 256);
    EXPECT_EQ(bottom, 104);
    EXPECT_TRUE(pixels.count({300, 96}) && pixels.count({290, 100}));
}

TEST(DrawEllipse, ColourZeroErasesTheSamePixels) {
    Screen screen;
    fillBox(screen, 90, 40, 110, 60);
    drawEllipse(screen, 100, 50, 2, 0);
    // The filled box has 21 columns and 21 rows, and the ring takes its 8 pixels out of it,
    // leaving 433.
    EXPECT_EQ(litPixels(screen.raster).size(), 21u * 21u - 8u);
    EXPECT_FALSE(screen.raster.lit(98, 50));
    EXPECT_TRUE(screen.raster.lit(100, 50));
}

TEST(DrawEllipse, EdgesClipAndDegenerateInputsAreHarmless) {
    Screen corner;
    drawEllipse(corner, 0, 0, 2);
    // Of the eight ring pixels about (0, 0), the five with a negative x or y are cut away.
    EXPECT_EQ(litPixels(corner.raster), (Pixels{{2, 0}, {0, 1}, {1, 1}}));

    Screen point;
    drawEllipse(point, 5, 5, 0);
    EXPECT_EQ(litPixels(point.raster), (Pixels{{5, 5}}));

    Screen none;
    drawEllipse(none, 100, 50, -3);
    drawEllipse(none, 100, 50, nan);
    drawEllipse(none, nan, 50, 2);
    drawEllipse(none, 1e30f, 50, 2);
    drawEllipse(none, 320, 100, 1e30f);  // held at radius 32767: wholly outside
    drawEllipse(none, 320, -inf, 5);
    EXPECT_EQ(none.raster, Raster());
}

// ---- modes and keys without a display ----

TEST(ScreenModes, GraphicsModeAndClearDarkenAllAndHomeTheCursor) {
    for (bool viaGraphicsMode : {false, true}) {
        Screen screen;
        fillBox(screen, 0, 0, 639, 199);
        // The cursor starts away from home, so the checks for row 1 and column 1 fail if the call
        // leaves it alone.
        screen.cursorRow = 9;
        screen.cursorColumn = 33;
        if (viaGraphicsMode)
            setGraphicsMode(screen);
        else
            clearScreen(screen);
        EXPECT_EQ(screen.raster, Raster());
        EXPECT_EQ(screen.cursorRow, 1);
        EXPECT_EQ(screen.cursorColumn, 1);
    }
}

TEST(Keys, ReadKeyWithoutABackEndHasNoKeyWaiting) {
    Screen screen;
    // With no display set, an empty string stands for no key. The idle call after it has no result
    // to check; it just has to return.
    EXPECT_EQ(readKey(screen), "");
    idle(screen);
}

}  // namespace
}  // namespace torvelim

// ---- the marks of a mark cell ----

namespace torvelim {
namespace {

struct CellMarkCase {
    const char* name;
    // The arguments are the screen, the x and y of the cell's top left corner, and the colour,
    // where 0 erases.
    void (*draw)(Screen&, float, float, int);
    float x, y;
    // Absolute raster pixels, not offsets from x and y, so moving a case means moving these too.
    Pixels lit;
};

class CellMarkTest : public ::testing::TestWithParam<CellMarkCase> {};

TEST_P(CellMarkTest, LightsItsFivePixelsAndErasesThemAgain) {
    const CellMarkCase& c = GetParam();
    Screen screen;
    c.draw(screen, c.x, c.y, 1);
    EXPECT_EQ(litPixels(screen.raster), c.lit);
    // Surrounds the mark with lit pixels, 6 columns by 7 rows, so that erasing too much is noticed
    // as well as erasing too little.
    fillBox(screen, c.x - 1, c.y - 1, c.x + 4, c.y + 5, 1);
    c.draw(screen, c.x, c.y, 0);
    // The box less the mark: 42 - 5 = 37 pixels for the arrow at (40, 8). At the origin row -1 and
    // column -1 are off the raster, which leaves 30 - 5 = 25.
    Pixels box;
    for (int y = static_cast<int>(c.y) - 1; y <= static_cast<int>(c.y) + 5; ++y)
        for (int x = static_cast<int>(c.x) - 1; x <= static_cast<int>(c.x) + 4; ++x)
            if (x >= 0 && y >= 0 && !c.lit.count({x, y})) box.insert({x, y});
    EXPECT_EQ(litPixels(screen.raster), box);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, CellMarkTest,
    ::testing::Values(
        // The arrow: a ">" of five pixels in the left three columns of the cell.
        CellMarkCase{"Arrow", drawCursorArrow, 40, 8,
                     Pixels{{40, 8}, {41, 9}, {42, 10}, {41, 11}, {40, 12}}},
        // The x: two diagonals crossing at the middle of rows 1 to 3.
        CellMarkCase{"XMark", drawXMark, 120, 30,
                     Pixels{{120, 31}, {120, 33}, {121, 32}, {122, 31}, {122, 33}}},
        CellMarkCase{"XMarkAtTheOrigin", drawXMark, 0, 0,
                     Pixels{{0, 1}, {0, 3}, {1, 2}, {2, 1}, {2, 3}}}),
    [](const ::testing::TestParamInfo<CellMarkCase>& info) {
        // GoogleTest appends this to the test name, so the names must be unique and made of
        // letters, digits or underscores.
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace torvelim
