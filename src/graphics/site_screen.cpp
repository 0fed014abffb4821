// The site screen on the 640 x 200 raster: the list of sites on the left, the equal-area net of
// the site under the cursor on the right, drawn with the net of the sample views.
#include "graphics/site_screen.h"

#include <algorithm>
#include <cmath>

#include "datafile/number_text.h"
#include "graphics/drawing.h"
#include "graphics/sample_views.h"
#include "graphics/text_layer.h"

namespace torvelim {

namespace {

// 288 x 120 pixels, as the net of the sample views, on the right half of the screen.
constexpr FrameCells siteNetCells{43, 4, 79, 19};
// The list ends on row 22, the row that also takes the message under the net; they stay apart
// because a list row ends at column 40 and the message starts at 44.
constexpr int listRow = 4;
constexpr int circlePoints = 72;

void line(Screen& screen, const NetPixel& from, const NetPixel& to, uint16_t pattern) {
    drawLine(screen, pixelCoordinate(from.x), pixelCoordinate(from.y), pixelCoordinate(to.x),
             pixelCoordinate(to.y), 1, pattern);
}

// At most `width` characters, padded with blanks to it.
std::string cell(std::string text, size_t width) {
    // resize() cuts as well as pads, so one byte fills one screen column; a character stored as
    // two bytes beyond ASCII shows as two question marks.
    text.resize(width, ' ');
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return text;
}

// Why a site has no mean, in the screen's words.
std::string noMeanText(const std::string& why) {
    // The reasons are matched as whole strings, so a changed wording of `why` falls through to the
    // plain "sem media".
    if (why == "planes only") return "sem media: so planos";
    if (why == "no directions") return "sem media: nenhuma direcao gravada";
    if (why == "the directions cancel out" || why == "the lines cancel out")
        return "sem media: direcoes opostas";
    if (why == "the mean stands at the pole of a plane") return "sem media: no polo de um plano";
    return "sem media";
}

// showText moves a text that does not fit into the rest of its row to the next row, so callers
// keep their texts short enough for the column they start in.
void showAt(Screen& screen, int row, int column, const std::string& text) {
    placeCursor(screen, row, column);
    showText(screen, text);
}

void drawList(Screen& screen, const std::vector<SiteScreenEntry>& sites, int cursor,
              int firstListed) {
    // Each heading ends above the last column of its values: 13, 20, 27, 34 and 40.
    showAt(screen, 3, 2, "Sitio      N   Dec.   Inc.      k   a95");
    const int end = std::min(static_cast<int>(sites.size()), firstListed + siteScreenRows);
    for (int i = firstListed; i < end; ++i) {
        const SiteScreenEntry& site = sites[static_cast<size_t>(i)];
        std::string row = (i == cursor ? ">" : " ") + cell(site.name, 9);
        // Capped because 3 - n.size() is unsigned: a four-digit count would wrap the padding to a
        // huge length.
        const std::string n = std::to_string(std::min(site.mean.n, 999));
        row += std::string(3 - n.size(), ' ') + n + ' ';
        row += siteListValue(site.mean.declination, false) + ' ';
        row += siteListValue(site.mean.inclination, false) + ' ';
        row += siteListValue(site.mean.precision, true);
        row += siteListValue(site.mean.alpha95, false);
        showAt(screen, listRow + i - firstListed, 1, row);
    }
}

// The alpha95 circle around the mean: each piece solid in the lower hemisphere, dotted in the
// upper, where the net shows it at its mirror.
void drawConfidenceCircle(Screen& screen, const PlotFrame& net, double declination,
                          double inclination, double alpha95) {
    const std::vector<Direction> points =
        circleAround(declination, inclination, alpha95, circlePoints);
    // Starting from the last point lets the first piece close the circle; back() needs at least
    // one point.
    NetPixel previous = equalAreaPixel(net, points.back().declination, points.back().inclination);
    bool previousLower = points.back().inclination >= 0;
    for (const Direction& d : points) {
        const NetPixel here = equalAreaPixel(net, d.declination, d.inclination);
        const bool lower = d.inclination >= 0;
        // A piece whose ends lie in different hemispheres is dotted.
        line(screen, previous, here, lower && previousLower ? solidPattern : dottedPattern);
        previous = here;
        previousLower = lower;
    }
}

void drawNet(Screen& screen, const SiteScreenEntry& site, SiteScreenLayout& layout) {
    PlotFrame& net = layout.netFrame;
    setFrameCells(net, siteNetCells);
    setFrameExtents(net, -1, 1, -1, 1);
    drawEqualAreaOutline(screen, net);
    for (const SiteDirection& d : site.directions) {
        // Planes leave no pixel, so linePixels does not run parallel to site.directions: a line, a
        // plane and a line give two pixels.
        if (d.plane) {
            drawEqualAreaGreatCircle(screen, net, d.declination, d.inclination);
            continue;
        }
        const NetPixel at = equalAreaPixel(net, d.declination, d.inclination);
        drawEqualAreaPoint(screen, at, d.inclination >= 0);
        layout.linePixels.push_back(at);
    }
    layout.pointCount = static_cast<int>(layout.linePixels.size());
    const SiteMean& mean = site.mean;
    // Without a mean, meanDrawn stays false and meanPixel keeps its default, so the flag has to be
    // tested before the pixel is used.
    if (!mean.declination || !mean.inclination) return;
    layout.meanPixel = equalAreaPixel(net, *mean.declination, *mean.inclination);
    layout.meanDrawn = true;
    drawEqualAreaLineMarker(screen, layout.meanPixel, *mean.inclination >= 0);
    if (mean.alpha95 && *mean.alpha95 > 0)
        drawConfidenceCircle(screen, net, *mean.declination, *mean.inclination, *mean.alpha95);
}

}  // namespace

std::string siteListValue(const std::optional<double>& value, bool whole) {
    if (!value || !std::isfinite(*value)) return "     -";
    if (!whole) {
        // A text longer than the six columns would push the rest of the row to the right, so a
        // percent sign stands in for it.
        const std::string text = oneDecimalText(*value);
        return text.size() == 6 ? text : "     %";
    }
    // 99999.4 still shows as 99999, while 99999.5 would round to 100000. The test also keeps huge
    // values away from lround, whose result must fit a long.
    if (*value >= 99999.5) return "  >1E5";
    const std::string digits = std::to_string(static_cast<long>(std::lround(*value)));
    // 123.4 gives "123" after three blanks; the min keeps the unsigned subtraction from wrapping
    // when a negative number has more than six characters.
    return std::string(6 - std::min<size_t>(6, digits.size()), ' ') + digits;
}

SiteScreenLayout drawSiteScreen(Screen& screen, const std::vector<SiteScreenEntry>& sites,
                                int cursor) {
    SiteScreenLayout layout;
    clearScreen(screen);
    showAt(screen, 1, 2, "Medias dos sitios (Fisher; retas e planos: McFadden e McElhinny)");
    if (sites.empty()) {
        showAt(screen, listRow, 2, "Nenhum sitio com amostras no arquivo");
    } else {
        cursor = std::clamp(cursor, 0, static_cast<int>(sites.size()) - 1);
        // Integer division picks whole pages: cursor 20 gives 20 / 19 * 19 = 19, so the list
        // starts at site 19 and the cursor stands on its second row.
        layout.firstListed = cursor / siteScreenRows * siteScreenRows;
        drawList(screen, sites, cursor, layout.firstListed);
        const SiteScreenEntry& site = sites[static_cast<size_t>(cursor)];
        // Left of the "N" above the net.
        showAt(screen, 2, 44, cell("Sitio " + site.name, 16));
        drawNet(screen, site, layout);
        if (!site.mean.declination) showAt(screen, 22, 44, cell(noMeanText(site.mean.why), 36));
    }
    // This text is exactly 80 characters long and fills row 24; a longer one would run on into row
    // 25.
    showAt(screen, 24, 1,
           "flechas: sitio  ponto: reta  circulo: plano  quadrado: media  outra tecla: volta");
    return layout;
}

}  // namespace torvelim
