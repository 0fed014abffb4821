// The E screen of a sample: where known directions land on the equal-area net (pixels worked out
// by hand from r = sqrt(2) sin((90 - |I|) / 2) on the net of centre (164, 88) and radii 144 x
// 60), the decay values, the markers of the two hemispheres, the fit's line and plane, and bad
// input drawn without a crash or a coordinate that is not finite.
#include "graphics/sample_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/screen.h"
#include "graphics/tiny_font.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::caseName;

// A series of steps given as (declination, inclination, intensity), then the origin entry.
StepSeries seriesOf(const std::vector<std::array<double, 3>>& steps) {
    StepSeries series;
    for (const auto& step : steps) {
        StepEntry& entry = series.entry(++series.pointCount);
        entry.label = std::to_string(10 * series.pointCount);
        entry.declination = step[0];
        entry.inclination = static_cast<float>(step[1]);
        entry.intensity = step[2];
    }
    series.entry(++series.pointCount).label = "CENTRO";
    return series;
}

struct NetCase {
    const char* what;
    double declination, inclination;
    double x, y;  // the pixel, by hand
};

void PrintTo(const NetCase& test, std::ostream* out) {
    *out << test.what;
}

class EqualAreaNet : public ::testing::TestWithParam<NetCase> {};

TEST_P(EqualAreaNet, PutsTheDirectionOnItsPixel) {
    const NetCase& test = GetParam();
    Screen screen;
    StepSeries steps = seriesOf({{test.declination, test.inclination, 1}});
    SampleViewsLayout layout = drawSampleViews(screen, steps, nullptr);
    ASSERT_EQ(layout.stepCount, 1);
    EXPECT_NEAR(layout.netPixels[0].x, test.x, 1e-6);
    EXPECT_NEAR(layout.netPixels[0].y, test.y, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, EqualAreaNet,
    ::testing::Values(NetCase{"east_horizontal_on_the_primitive", 90, 0, 308, 88},
                      NetCase{"down_at_the_centre", 0, 90, 164, 88},
                      NetCase{"up_at_the_centre", 0, -90, 164, 88},
                      NetCase{"south_30_down", 180, 30, 164, 130.426407},
                      NetCase{"northeast_60_up_mirrored", 45, -60, 201.269942, 72.470857},
                      NetCase{"west_45_down", 270, 45, 86.067762, 88},
                      NetCase{"negative_declination_is_west", -90, 45, 86.067762, 88},
                      NetCase{"declination_past_360", 450, 0, 308, 88},
                      NetCase{"southeast_10_down", 135, 10, 256.561416, 126.567257}),
    caseName<NetCase>);

TEST(EqualAreaNet, IsEqualAreaNotStereographic) {
    // Inclination 0 at radius 1, 30 at sqrt(2) sin 30, 60 at sqrt(2) sin 15.
    EXPECT_NEAR(std::hypot(projectEqualArea(10, 0).east, projectEqualArea(10, 0).north), 1, 1e-9);
    EXPECT_NEAR(projectEqualArea(0, 30).north, 0.707106781, 1e-9);
    EXPECT_NEAR(projectEqualArea(0, -60).north, 0.366025404, 1e-9);
}

struct DecayCase {
    const char* what;
    std::vector<double> intensities;
    std::vector<double> decay;
};

void PrintTo(const DecayCase& test, std::ostream* out) {
    *out << test.what;
}

class IntensityDecay : public ::testing::TestWithParam<DecayCase> {};

TEST_P(IntensityDecay, DividesByTheFirstStep) {
    const DecayCase& test = GetParam();
    std::vector<std::array<double, 3>> steps;
    for (double intensity : test.intensities) steps.push_back({0, 45, intensity});
    std::vector<double> decay = intensityDecay(seriesOf(steps));
    ASSERT_EQ(decay.size(), test.decay.size());
    for (size_t k = 0; k < decay.size(); ++k) EXPECT_NEAR(decay[k], test.decay[k], 1e-12) << k;
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Steps, IntensityDecay,
    ::testing::Values(DecayCase{"falling", {2, 1.5, 0.5, 0}, {1, 0.75, 0.25, 0}},
                      DecayCase{"rising_then_falling", {4, 5, 1}, {1, 1.25, 0.25}},
                      DecayCase{"one_step", {3e-5}, {1}},
                      DecayCase{"first_zero_takes_the_largest", {0, 8, 2}, {0, 1, 0.25}},
                      DecayCase{"all_zero", {0, 0, 0}, {0, 0, 0}},
                      DecayCase{
                          "not_finite_values_become_zero", {2, nan, infinity, 1}, {1, 0, 0, 0.5}}),
    caseName<DecayCase>);

TEST(IntensityDecay, StepsStandEvenlyAndTheFirstAtTheTop) {
    // Decay frame: pixels 364 .. 628 across, 28 (ratio 1) .. 148 (ratio 0) down.
    Screen screen;
    StepSeries steps = seriesOf({{0, 45, 2}, {0, 45, 1.5}, {0, 45, 0.5}, {0, 45, 0}});
    SampleViewsLayout layout = drawSampleViews(screen, steps, nullptr);
    const double x[] = {364, 452, 540, 628}, y[] = {28, 58, 118, 148};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(layout.decayPixels[k].x, x[k], 1e-9) << k;
        EXPECT_NEAR(layout.decayPixels[k].y, y[k], 1e-9) << k;
    }
}

TEST(IntensityDecay, StepLabelsStandCentredUnderTheirSteps) {
    // Labels "10" .. "40" under x = 364, 452, 540, 628: font columns 91, 113, 135 and 157 of
    // the 4-pixel cells, font row 27 (pixels 156 .. 160).
    Screen screen;
    StepSeries steps = seriesOf({{0, 45, 2}, {0, 45, 1.5}, {0, 45, 0.5}, {0, 45, 0}});
    drawSampleViews(screen, steps, nullptr);
    Screen expected;
    const char* labels[] = {"10", "20", "30", "40"};
    const int columns[] = {91, 113, 135, 157};
    for (int k = 0; k < 4; ++k) drawTinyText(expected, labels[k], columns[k], 27);
    for (int y = 156; y < 162; ++y)
        for (int x = 340; x < Raster::width; ++x)
            ASSERT_EQ(screen.raster.lit(x, y), expected.raster.lit(x, y)) << x << "," << y;
}

TEST(SampleViews, LowerHemisphereFilledUpperOpen) {
    Screen screen;
    // East 30 down at (164 + 144 sqrt(2) sin 30, 88) = (265.82, 88), rounded to 266; west 30 up
    // at 62.18, rounded to 62.
    StepSeries steps = seriesOf({{90, 30, 1}, {270, -30, 0.5}});
    drawSampleViews(screen, steps, nullptr);
    EXPECT_TRUE(screen.raster.lit(266, 88));
    EXPECT_TRUE(screen.raster.lit(265, 87));
    EXPECT_FALSE(screen.raster.lit(62, 88));
    EXPECT_FALSE(screen.raster.lit(61, 88));
    EXPECT_TRUE(screen.raster.lit(64, 88));  // the ring of the open marker
}

TEST(SampleViews, TheFitsLineIsABoxAndItsPlaneAGreatCircle) {
    StepSeries steps = seriesOf({{90, 30, 1}, {100, 40, 0.5}});
    Screen without;
    drawSampleViews(without, steps, nullptr);
    // Line straight down: a filled box at the centre. Pole north and horizontal: the plane is
    // the vertical east-west one, the diameter from (20, 88) to (308, 88).
    SampleViewFit fit;
    fit.line = {0, 90, 2};
    fit.plane = {0, 0, 3, 2};
    Screen with;
    drawSampleViews(with, steps, &fit);
    for (int x : {160, 168}) {
        EXPECT_FALSE(without.raster.lit(x, 86)) << x;
        EXPECT_TRUE(with.raster.lit(x, 86)) << x;
    }
    for (int x : {60, 120, 290}) {
        EXPECT_FALSE(without.raster.lit(x, 88)) << x;
        EXPECT_TRUE(with.raster.lit(x, 88)) << x;
        EXPECT_FALSE(with.raster.lit(x, 80)) << x;
    }
}

TEST(SampleViews, BadInputDrawsWithFinitePixels) {
    const std::vector<std::vector<std::array<double, 3>>> cases = {
        {},
        {{10, 20, 1}},
        {{0, 90, 0}, {0, -90, 0}, {720, 90, 0}},
        {{-1e300, 1e30, 1e308}, {1e300, -1e30, 1e-308}},
        {{nan, nan, nan}, {nan, 0, 1}},
        {{0, 45, 1}, {0, 45, 1}, {0, 45, 1}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        Screen screen;
        SampleViewFit fit;
        fit.line = {nan, 90, 0};
        fit.plane = {0, 90, 0, 0};
        SampleViewsLayout layout = drawSampleViews(screen, seriesOf(cases[c]), &fit);
        ASSERT_EQ(layout.stepCount, static_cast<int>(cases[c].size())) << c;
        EXPECT_TRUE(std::isfinite(layout.decayTop)) << c;
        for (int k = 0; k < layout.stepCount; ++k) {
            EXPECT_TRUE(std::isfinite(layout.netPixels[k].x) &&
                        std::isfinite(layout.netPixels[k].y))
                << c;
            EXPECT_TRUE(std::isfinite(layout.decayPixels[k].x) &&
                        std::isfinite(layout.decayPixels[k].y))
                << c;
        }
    }
}

}  // namespace
}  // namespace torvelim
