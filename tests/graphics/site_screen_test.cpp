// The site screen: where sample directions land on its equal-area net (pixels worked out by hand
// from r = sqrt(2) sin((90 - |I|) / 2) on the net of centre (484, 88) and radii 144 x 60, the
// text cells 43 to 79 and rows 4 to 19), the planes as great circles, the mean and its alpha95
// circle, the list's rows and pages, and sites without a mean.
#include "graphics/site_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/screen_fixture.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::litCount;
using testing::sameTextCells;
using testing::textPicture;

SiteScreenEntry siteOf(std::vector<SiteDirection> directions) {
    SiteScreenEntry site;
    site.name = "PB 5";
    site.directions = std::move(directions);
    site.mean = siteMean(site.directions);
    return site;
}

struct PixelCase {
    const char* what;
    double declination, inclination;
    double x, y;  // by hand
};

class SiteNetPixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(SiteNetPixel, PutsTheLineOnItsPixel) {
    const PixelCase& c = GetParam();
    Screen screen;
    const SiteScreenLayout layout =
        drawSiteScreen(screen, {siteOf({{false, c.declination, c.inclination}})}, 0);
    ASSERT_EQ(layout.pointCount, 1);
    EXPECT_NEAR(layout.linePixels[0].x, c.x, 1e-6);
    EXPECT_NEAR(layout.linePixels[0].y, c.y, 1e-6);
    // One direction is its own mean: the box of the mean stands on it.
    ASSERT_TRUE(layout.meanDrawn);
    EXPECT_NEAR(layout.meanPixel.x, c.x, 1e-6);
    EXPECT_NEAR(layout.meanPixel.y, c.y, 1e-6);
    const int x = static_cast<int>(std::lround(c.x)), y = static_cast<int>(std::lround(c.y));
    EXPECT_GT(litCount(screen.raster, x - 1, y - 1, x + 1, y + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, SiteNetPixel,
    ::testing::Values(PixelCase{"east horizontal", 90, 0, 628, 88},
                      PixelCase{"vertical down", 0, 90, 484, 88},
                      // r = sqrt 2 sin 30 = 0.70711: 60 r below the centre
                      PixelCase{"south at 30", 180, 30, 484, 88 + 60 * 0.7071067811865476},
                      // r = sqrt 2 sin 15 = 0.36603, to the west, at its mirror
                      PixelCase{"west upward at 60", 270, -60, 484 - 144 * 0.3660254037844386, 88}),
    testing::caseName<PixelCase>);

TEST(SiteScreen, DrawsTheAlpha95CircleAroundTheMean) {
    Screen screen;
    SiteScreenEntry site = siteOf({});
    // A mean straight down with alpha95 30: the circle is the inclination 60, r = sqrt 2 sin 15.
    site.mean.n = 3;
    site.mean.declination = 0;
    site.mean.inclination = 90;
    site.mean.alpha95 = 30;
    drawSiteScreen(screen, {site}, 0);
    const double r = 0.3660254037844386;
    const int east = static_cast<int>(std::lround(484 + 144 * r));
    const int south = static_cast<int>(std::lround(88 + 60 * r));
    EXPECT_GT(litCount(screen.raster, east - 1, 87, east + 1, 89), 0);
    EXPECT_GT(litCount(screen.raster, 483, south - 1, 485, south + 1), 0);
    // Halfway between the circle and the primitive nothing is drawn.
    const int between = static_cast<int>(std::lround(484 + 144 * 0.7));
    EXPECT_EQ(litCount(screen.raster, between - 2, 86, between + 2, 90), 0);
}

TEST(SiteScreen, DrawsAPlaneAsItsGreatCircle) {
    // The pole north and horizontal: the plane is the vertical east-west plane, the east-west
    // diameter of the net, which the outline's ticks and centre cross do not reach halfway out.
    Screen with, without;
    SiteScreenEntry plane = siteOf({{true, 0, 0}, {false, 0, 90}});
    SiteScreenEntry line = plane;
    line.directions = {{false, 0, 90}};
    drawSiteScreen(with, {plane}, 0);
    drawSiteScreen(without, {line}, 0);
    EXPECT_GT(litCount(with.raster, 555, 87, 557, 89), 0);
    EXPECT_EQ(litCount(without.raster, 555, 87, 557, 89), 0);
    EXPECT_GT(litCount(with.raster, 411, 87, 413, 89), 0);
}

TEST(SiteScreen, ListsEachSiteWithItsStatistics) {
    Screen screen;
    SiteScreenEntry a = siteOf({});
    a.mean.n = 4;
    a.mean.declination = 178.78;
    a.mean.inclination = -47.57;
    a.mean.precision = 106.24;
    a.mean.alpha95 = 9.49;
    SiteScreenEntry b = siteOf({{true, 10, 0}, {true, 100, 0}});
    b.name = "SR 21";
    drawSiteScreen(screen, {a, b}, 1);
    const Raster& shown = screen.raster;
    // By hand: the cursor mark, the name in 9, N in 3 and a blank, then dec, inc, k, a95.
    EXPECT_TRUE(sameTextCells(shown, textPicture(4, 1, " PB 5       4  178.8  -47.6    106   9.5"),
                              4, 1, 40));
    EXPECT_TRUE(sameTextCells(shown, textPicture(5, 1, ">SR 21      2      -      -      -     -"),
                              5, 1, 40));
    EXPECT_TRUE(sameTextCells(shown, textPicture(2, 44, "Sitio SR 21"), 2, 44, 59));
    EXPECT_TRUE(sameTextCells(shown, textPicture(22, 44, "sem media: so planos"), 22, 44, 79));
}

TEST(SiteScreen, ShowsThePageOfTheCursor) {
    std::vector<SiteScreenEntry> sites;
    for (int i = 0; i < 25; ++i) {
        sites.push_back(siteOf({{false, 0, 45}}));
        sites.back().name = "S" + std::to_string(i);
    }
    Screen screen;
    const SiteScreenLayout layout = drawSiteScreen(screen, sites, 20);
    EXPECT_EQ(layout.firstListed, 19);
    EXPECT_TRUE(sameTextCells(screen.raster, textPicture(4, 1, " S19"), 4, 1, 10));
    EXPECT_TRUE(sameTextCells(screen.raster, textPicture(5, 1, ">S20"), 5, 1, 10));
    // Rows after the last site of the page stay empty.
    EXPECT_EQ(litCount(screen.raster, 0, 8 * 10, 319, 8 * 22 - 1), 0);
}

TEST(SiteListValue, WritesSixCharacters) {
    struct Case {
        std::optional<double> value;
        bool whole;
        const char* text;
    };
    for (const Case& c : {Case{178.78, false, " 178.8"}, Case{-0.04, false, "  -0.0"},
                          Case{std::nullopt, false, "     -"}, Case{106.4, true, "   106"},
                          Case{99999.4, true, " 99999"}, Case{1e9, true, "  >1E5"},
                          Case{12345.0, false, "     %"}, Case{std::nan(""), true, "     -"}})
        EXPECT_EQ(siteListValue(c.value, c.whole), c.text);
}

TEST(SiteScreen, NoSiteAndBadDirectionsDrawWithoutAFailure) {
    Screen screen;
    drawSiteScreen(screen, {}, 0);
    EXPECT_TRUE(sameTextCells(screen.raster,
                              textPicture(4, 2, "Nenhum sitio com amostras no arquivo"), 4, 2, 40));
    SiteScreenEntry odd = siteOf({{false, 1e300, 400}, {true, std::nan(""), 0}});
    odd.name = std::string(40, '\x01');
    drawSiteScreen(screen, {odd}, 7);
}

}  // namespace
}  // namespace torvelim
