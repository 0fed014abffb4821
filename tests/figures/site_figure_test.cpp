// The site and pole figures drawn on an image: each thing lands where the equal-area radius
// r = sqrt(2) sin((90 - |I|) / 2) or Snyder's orthographic formulas (evaluated by hand or in
// python3) put it, in its colour, filled or open as its hemisphere or polarity says; and the
// vector files parse and render.
#include "figures/site_figure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torvelim {
namespace {

struct Colour {
    int red = 0, green = 0, blue = 0;
};

// The figure drawn at twice its size on an image, read back pixel by pixel in page units.
class DrawnPage {
  public:
    template <typename Draw>
    DrawnPage(double width, double height, Draw draw)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width) * 2,
                                              static_cast<int>(height) * 2)) {
        cairo_t* cr = cairo_create(surface_);
        cairo_scale(cr, 2, 2);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
    }
    ~DrawnPage() { cairo_surface_destroy(surface_); }
    DrawnPage(const DrawnPage&) = delete;
    DrawnPage& operator=(const DrawnPage&) = delete;

    Colour at(double x, double y) const {
        const int column = static_cast<int>(x * 2), row = static_cast<int>(y * 2);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        std::uint32_t pixel;
        std::memcpy(&pixel, data + row * stride + column * 4, 4);
        return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                static_cast<int>(pixel & 0xff)};
    }
    // Whether any pixel within `reach` page units of (x, y) passes the test.
    template <typename Test>
    bool anyNear(PlotPoint p, double reach, Test test) const {
        for (double dx = -reach; dx <= reach; dx += 0.5)
            for (double dy = -reach; dy <= reach; dy += 0.5)
                if (test(at(p.x + dx, p.y + dy))) return true;
        return false;
    }

  private:
    cairo_surface_t* surface_;
};

bool dark(Colour c) {
    return c.red < 90 && c.green < 90 && c.blue < 90;
}
bool white(Colour c) {
    return c.red > 240 && c.green > 240 && c.blue > 240;
}
bool red(Colour c) {
    return c.red > 150 && c.green < 90 && c.blue < 90;
}
bool blue(Colour c) {
    return c.blue > 150 && c.red < 110;
}

// Directions placed apart on the net: a lower line east at I 30 (r = sqrt(2) sin 30 =
// 0.7071067812), an upper line west at I -30, a plane whose pole is D 45, I 0 (its circle is the
// NW-SE diameter, through D 135, I 45 at r = sqrt(2) sin 22.5 = 0.5411961001), and a mean at
// D 0, I 50 whose alpha95 of 10 reaches I 40 (r 0.5976724775) and I 60 (r 0.3660254038) on the
// meridian.
FigureSite knownSite() {
    FigureSite site;
    site.collection = "PB";
    site.site = "5";
    site.latitude = -23.5;
    site.longitude = -46.2;
    site.samples = 3;
    site.directions = {{false, 90, 30}, {false, 270, -30}, {true, 45, 0}};
    site.mean.n = 3;
    site.mean.lines = 2;
    site.mean.planes = 1;
    site.mean.declination = 0;
    site.mean.inclination = 50;
    site.mean.precision = 20;
    site.mean.alpha95 = 10;
    site.pole = VirtualPole{80, 30, 5, 8};
    return site;
}

TEST(SiteFigureTest, EachDirectionLandsWhereTheLambertRadiusPutsIt) {
    const FigureSite site = knownSite();
    const DrawnPage page(siteFigureWidth, siteFigureHeight,
                         [&](cairo_t* cr) { drawSiteFigure(cr, site); });
    const drawing::NetFrame net = drawing::netFrameOf(siteNetBox);
    // The lower line filled, the upper one open with its ring round it.
    EXPECT_TRUE(dark(page.at(net.toPage({0.7071067812, 0}).x, net.toPage({0.7071067812, 0}).y)));
    const PlotPoint west = net.toPage({-0.7071067812, 0});
    EXPECT_TRUE(white(page.at(west.x, west.y)));
    EXPECT_TRUE(page.anyNear(west, 3.5, dark));
    // The plane's great circle, and not elsewhere on the same ring of the net.
    EXPECT_TRUE(page.anyNear(net.toPage({0.3826834324, -0.3826834324}), 1, blue));
    EXPECT_FALSE(page.anyNear(net.toPage({-0.3826834324, -0.3826834324}), 1, blue));
    // The alpha95 circle at I 40 and I 60 on the meridian, not at I 30 or I 75 on it.
    EXPECT_TRUE(page.anyNear(net.toPage({0, 0.5976724775}), 1, red));
    EXPECT_TRUE(page.anyNear(net.toPage({0, 0.3660254038}), 1, red));
    EXPECT_FALSE(page.anyNear(net.toPage({0, 0.7071067812}), 1, red));
    EXPECT_FALSE(page.anyNear(net.toPage({0, 0.1845966}), 1, red)) << "r(75) = sqrt(2) sin 7.5";
    // The mean itself, r(50) = sqrt(2) sin 20 = 0.4836895253, as a filled square.
    const PlotPoint mean = net.toPage({0, 0.4836895253});
    EXPECT_TRUE(red(page.at(mean.x, mean.y)));
}

// An upper mean's circle is dashed: along it, gaps of white between the red.
TEST(SiteFigureTest, AnUpperHemisphereCircleIsDashed) {
    FigureSite site = knownSite();
    site.directions.clear();
    site.mean.inclination = -50;
    const DrawnPage page(siteFigureWidth, siteFigureHeight,
                         [&](cairo_t* cr) { drawSiteFigure(cr, site); });
    const drawing::NetFrame net = drawing::netFrameOf(siteNetBox);
    int onRed = 0, offRed = 0;
    for (const NetPoint& p : smallCircle(0, -50, 10, 720)) {
        EXPECT_FALSE(p.lowerHemisphere);
        (red(page.at(net.toPage(p.at).x, net.toPage(p.at).y)) ? onRed : offRed) += 1;
    }
    EXPECT_GT(onRed, 200);
    EXPECT_GT(offRed, 100);
    // The mean open: white inside its square.
    const PlotPoint mean = net.toPage({0, 0.4836895253});
    EXPECT_TRUE(white(page.at(mean.x, mean.y)));
}

// A site without a mean still gets its net with the directions and no mean.
TEST(SiteFigureTest, ASiteWithoutAMeanShowsItsDirectionsOnly) {
    FigureSite site = knownSite();
    site.mean = SiteMean{};
    site.mean.n = 3;
    site.mean.planes = 3;
    site.mean.why = "planes only";
    site.pole.reset();
    const DrawnPage page(siteFigureWidth, siteFigureHeight,
                         [&](cairo_t* cr) { drawSiteFigure(cr, site); });
    const drawing::NetFrame net = drawing::netFrameOf(siteNetBox);
    EXPECT_FALSE(page.anyNear(net.toPage({0, 0.4836895253}), 4, red));
    EXPECT_TRUE(page.anyNear(net.toPage({0.3826834324, -0.3826834324}), 1, blue));
}

// A globe centred on the collection's pole at 30 N, 30 E (Snyder's formulas in python3):
// a VGP at 50 N 60 E at (0.3213938048, 0.3850787486); a reversed one at 40 S 250 E drawn open at
// its antipode 40 N 70 E, (0.4924038765, 0.2632583548); one at 10 N 230 E on the far side
// (cos c = -0.7146), where (-0.3368240888, 0.6130920224) stays empty; one at 20 N 10 E,
// (-0.3213938048, -0.1453129781), whose dp of 4 towards its site at 23.5 S 46.2 W reaches
// 17.6296458 N 6.5957145 E, (-0.3785608981, -0.1750244731); the pole's A95 of 10 reaches 40 N 30 E,
// (0, 0.1736481777).
std::vector<FigureCollection> knownCollections() {
    FigureCollection collection;
    collection.name = "PB";
    collection.poles = {{"1", -23.5, -46.2, {50, 60, std::nullopt, std::nullopt}},
                        {"2", -23.5, -46.2, {-40, 250, std::nullopt, std::nullopt}},
                        {"3", -23.5, -46.2, {10, 230, std::nullopt, std::nullopt}},
                        {"4", -23.5, -46.2, {20, 10, 4, 6}}};
    collection.pole.n = 4;
    collection.pole.reversed = 1;
    collection.pole.latitude = 30;
    collection.pole.longitude = 30;
    collection.pole.precision = 12;
    collection.pole.alpha95 = 10;
    return {collection};
}

TEST(PolesFigureTest, EachPoleLandsWhereTheOrthographicProjectionPutsIt) {
    const auto collections = knownCollections();
    const GlobeView view = polesViewOf(collections);
    EXPECT_NEAR(view.latitude, 30, 1e-9);
    EXPECT_NEAR(view.longitude, 30, 1e-9);
    const DrawnPage page(polesFigureWidth, polesFigureHeight,
                         [&](cairo_t* cr) { drawPolesFigure(cr, collections); });
    const drawing::NetFrame globe = polesGlobeFrame(collections.size());
    auto colourAt = [&](PlotPoint p) {
        const PlotPoint onPage = globe.toPage(p);
        return page.at(onPage.x, onPage.y);
    };
    EXPECT_TRUE(dark(colourAt({0, 0}))) << "the collection's pole, a filled square";
    EXPECT_TRUE(dark(colourAt({0.3213938048, 0.3850787486})));
    EXPECT_TRUE(white(colourAt({0.4924038765, 0.2632583548})));
    EXPECT_TRUE(page.anyNear(globe.toPage({0.4924038765, 0.2632583548}), 3, dark));
    EXPECT_FALSE(page.anyNear(globe.toPage({-0.3368240888, 0.6130920224}), 3, dark));
    EXPECT_TRUE(dark(colourAt({-0.3213938048, -0.1453129781})));
    EXPECT_TRUE(page.anyNear(globe.toPage({-0.3785608981, -0.1750244731}), 1, dark));
    EXPECT_TRUE(page.anyNear(globe.toPage({0, 0.1736481777}), 1, dark));
    EXPECT_FALSE(page.anyNear(globe.toPage({0, 0.26}), 1, dark)) << "inside the A95 circle";
}

TEST(PolesFigureTest, TheViewFallsBackOnTheVgpsThenOnTheNorthPole) {
    auto collections = knownCollections();
    collections[0].pole = CollectionPole{};
    collections[0].poles = {{"1", 0, 0, {-60, 200, std::nullopt, std::nullopt}}};
    const GlobeView fromVgp = polesViewOf(collections);
    EXPECT_NEAR(fromVgp.latitude, 60, 1e-6) << "taken at its antipode";
    EXPECT_NEAR(fromVgp.longitude, 20, 1e-6);
    collections[0].poles.clear();
    EXPECT_NEAR(polesViewOf(collections).latitude, 90, 1e-9);
    EXPECT_NEAR(polesViewOf({}).latitude, 90, 1e-9);
}

struct FileCase {
    const char* name;
    FigureFormat format;
    const char* check;  // a shell command that must succeed on the file (SVG, PDF)
};

class FigureFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FigureFileTest, SiteAndPolesFilesParseAndRender) {
    testing::ScratchFolder folder;
    FigureSite bare;  // no direction, no mean, no location
    const std::vector<std::string> files = {
        renderSiteFigure(knownSite(), GetParam().format), renderSiteFigure(bare, GetParam().format),
        renderPolesFigure(knownCollections(), GetParam().format),
        renderPolesFigure({}, GetParam().format)};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(files[i].empty());
        const std::string name = std::string("f") + std::to_string(i) + "." + GetParam().name;
        testing::writeBytes(name, files[i]);
        if (GetParam().format == FigureFormat::png) {
            // cairo reads it back as an image of twice the page's size.
            cairo_surface_t* image = cairo_image_surface_create_from_png(name.c_str());
            EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
            EXPECT_EQ(cairo_image_surface_get_width(image),
                      static_cast<int>(i < 2 ? siteFigureWidth : polesFigureWidth) * 2);
            cairo_surface_destroy(image);
        } else {
            EXPECT_EQ(
                testing::shell(std::string(GetParam().check) + " " + name + " >/dev/null 2>&1"), 0);
        }
        if (GetParam().format != FigureFormat::svg) continue;
        for (const char* bad : {"nan", "NaN", "inf"})
            EXPECT_EQ(files[i].find(bad), std::string::npos) << bad;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FigureFileTest,
                         ::testing::Values(FileCase{"svg", FigureFormat::svg, "xmllint --noout"},
                                           FileCase{"pdf", FigureFormat::pdf,
                                                    "pdftoppm -r 20 -png -singlefile"},
                                           FileCase{"png", FigureFormat::png, ""}));

}  // namespace
}  // namespace torvelim
