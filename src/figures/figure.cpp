/*
 * Draws paleomagnetic samples as page figures with cairo and returns the finished SVG, PDF or PNG
 * as bytes in memory. renderFigures hands one callback per page to drawing::renderPages, which
 * owns the cairo surface; the callback runs drawFigure, which paints the background and then
 * places the caption, vector diagram, equal-area net and decay plot in fixed boxes. The parts
 * share nothing but the cairo context, so colour, line width, dashes and font left by one carry
 * into the next, and each part sets what it relies on. Text from the data file is converted to
 * UTF-8 before cairo sees it.
 */
#include "figures/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "figures/figure_drawing.h"

namespace torvelim {

namespace {

const char* const fontFamily = "DejaVu Sans";

// The words of the figure in each language; Portuguese is written without accents, as the
// program's screens are.
struct FigureWords {
    // The two tables below fill these fields by position, so a field added or moved here must be
    // added or moved at the same place in both; since all fields are const char*, the compiler
    // would accept swapped words.
    const char* north;
    const char* east;
    const char* south;
    const char* west;
    const char* up;
    const char* down;
    // The caption under the diagram is joined from this text, northSouth or eastWest, and
    // vectorDiagramEnd, so the spaces at the joins belong to the words.
    const char* vectorDiagram;  // then "N-S" or "E-W"
    const char* vectorDiagramEnd;
    const char* northSouth;
    const char* eastWest;
    const char* equalArea;
    const char* decay;
    const char* sample;
    const char* noFit;
    const char* line;
    const char* planePole;
    const char* stepsFitted;
    const char* steps;
    const char* fromListedSteps;
    const char* fromDefaultMarks;
    const char* fromLastFit;
    const char* fromSaved;
    const char* fromNothing;
    const char* record;
    const char* unreadable;
    const char* more;
};

const FigureWords englishWords = {"N",
                                  "E",
                                  "S",
                                  "W",
                                  "Up",
                                  "Down",
                                  "Vector diagram: horizontal (solid), vertical ",
                                  " (open); units of the file",
                                  "N-S",
                                  "E-W",
                                  "Equal-area: lower hemisphere solid, upper open",
                                  "Intensity / first step's intensity",
                                  "Sample ",
                                  "No fit",
                                  "Line",
                                  "Plane pole",
                                  "steps fitted",
                                  "steps",
                                  "fit of the listed steps",
                                  "no saved line or plane: fit of the default marks",
                                  "last fit of this run",
                                  "saved lines and planes",
                                  "no fit of this run and no saved line or plane",
                                  "Record",
                                  "cannot be read",
                                  "more"};

const FigureWords portugueseWords = {"N",
                                     "L",
                                     "S",
                                     "O",
                                     "Cima",
                                     "Baixo",
                                     "Diagrama vetorial: horizontal (cheio), vertical ",
                                     " (vazio); unidades do arquivo",
                                     "N-S",
                                     "L-O",
                                     "Igual area: hemisferio inferior cheio, superior vazio",
                                     "Intensidade / intensidade da primeira etapa",
                                     "Amostra ",
                                     "Sem ajuste",
                                     "Reta",
                                     "Polo do plano",
                                     "etapas ajustadas",
                                     "etapas",
                                     "ajuste das etapas indicadas",
                                     "nenhuma reta ou plano gravado: ajuste das marcas iniciais",
                                     "ultima regressao desta execucao",
                                     "retas e planos gravados",
                                     "nenhuma regressao nesta execucao e nenhuma reta ou plano "
                                     "gravado",
                                     "Registro",
                                     "ilegivel",
                                     "mais"};

// Any language other than Portuguese gets the English words.
const FigureWords& wordsOf(const FigureSample& sample) {
    return sample.language == FigureLanguage::portuguese ? portugueseWords : englishWords;
}

// The colour of the fits of this run and of the saved ones.
void fitColour(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.8, 0, 0);
}
void savedColour(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0.3, 0.8);
}

// Three significant digits, so 1234 becomes "1.23e+03". Values below 1e-300 in size, negative zero
// among them, are written as "0".
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", std::fabs(value) < 1e-300 ? 0.0 : value);
    return text;
}

// Angles in degrees to a tenth, as the saved records hold them.
std::string angleText(double degrees) {
    // "%.1f" writes every digit before the point, so a huge value would be cut off by the 32
    // characters of the buffer; such values, infinities and NaN go to the exponent form of
    // numberText.
    if (!std::isfinite(degrees) || std::fabs(degrees) > 1e6) return numberText(degrees);
    char text[32];
    // What would round to zero is set to zero first, so -0.04 gives "0.0" and not "-0.0".
    std::snprintf(text, sizeof text, "%.1f", std::fabs(degrees) < 0.05 ? 0.0 : degrees);
    return text;
}

// The bytes of a text of the data file as UTF-8 for cairo, which refuses anything else and
// would then draw nothing more: each byte above 127 is taken as the Latin-1 character of it.
std::string utf8Of(const std::string& bytes) {
    std::string utf8;
    for (const char c : bytes) {
        // A plain char may be signed; without the cast, bytes above 127 could be negative and fail
        // the comparison and the shifts below.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
            continue;
        }
        // Two bytes hold the character: the top two bits go in the first and the low six in the
        // second, so 0xe9 becomes 0xc3 0xa9. Text that is already UTF-8 must not come through
        // here, or its characters above 127 would be encoded twice.
        utf8 += static_cast<char>(0xc0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3f));
    }
    return utf8;
}

// Draws the UTF-8 text and returns its advance.
double utf8Text(cairo_t* cr, double x, double y, const std::string& shown, double size,
                double alignX = 0, double alignY = 0) {
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, shown.c_str(), &extents);
    // alignX is the share of the inked width that lies left of x: 0 starts the ink at x, 0.5
    // centres it, 1 ends it there. Subtracting x_bearing removes the gap before the first glyph.
    // alignY moves the baseline down by that share of the inked height, so 0 keeps the baseline at
    // y and 0.5 roughly centres the text on it.
    cairo_move_to(cr, x - alignX * extents.width - extents.x_bearing, y + alignY * extents.height);
    cairo_show_text(cr, shown.c_str());
    // The advance, unlike the inked width, counts trailing space, so it tells where following text
    // may start.
    return extents.x_advance;
}

// Draws a text that holds bytes of the data file and returns its advance.
double text(cairo_t* cr, double x, double y, const std::string& words, double size,
            double alignX = 0, double alignY = 0) {
    return utf8Text(cr, x, y, utf8Of(words), size, alignX, alignY);
}

// Draws a circle of radius size. A filled one takes the current colour; an open one is filled
// white, which hides the path beneath it, and leaves the source black whatever it was before, so
// markers are to be drawn while black is the current colour.
void marker(cairo_t* cr, double x, double y, bool filled, double size = 3) {
    // cairo_arc joins the current point to the start of the arc, and showing text leaves a current
    // point behind; a new sub-path prevents that stray line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, size, 0, 2 * PI);
    if (filled) {
        cairo_fill_preserve(cr);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
    cairo_stroke(cr);
}

// Keeps the order of the steps, so index i here is also index i of sample.steps.
std::vector<Vector3> vectorsOf(const FigureSample& sample) {
    std::vector<Vector3> vectors;
    for (const FigureStep& step : sample.steps) vectors.push_back(step.vector);
    return vectors;
}

// The two ends of a fitted line on the vector diagram: the line through the centre of its steps
// along its direction, as long as the steps reach along it.
std::optional<std::pair<Vector3, Vector3>> lineSegment(const std::vector<Vector3>& points,
                                                       double declination, double inclination) {
    if (points.empty()) return std::nullopt;
    const Vector3 along = directionToVector(declination, inclination, 1);
    Vector3 centre;
    for (const Vector3& p : points) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    const double count = static_cast<double>(points.size());
    centre = {centre.x / count, centre.y / count, centre.z / count};
    double low = 0, high = 0;
    for (const Vector3& p : points) {
        // The distance of the step from the centre, measured along the direction. Steps at -2, 0.5
        // and 1.5 give a segment from 2 units behind the centre to 1.5 ahead of it. A single step
        // gives two equal ends.
        const double t =
            (p.x - centre.x) * along.x + (p.y - centre.y) * along.y + (p.z - centre.z) * along.z;
        low = std::min(low, t);
        high = std::max(high, t);
    }
    auto at = [&](double t) {
        return Vector3{centre.x + t * along.x, centre.y + t * along.y, centre.z + t * along.z};
    };
    return std::pair{at(low), at(high)};
}

// Picks the steps by their fitted flag, the same flag captionTextsOf counts, so the drawn segment
// and the number in the caption speak of the same steps.
std::vector<Vector3> fittedPoints(const FigureSample& sample) {
    std::vector<Vector3> points;
    for (const FigureStep& step : sample.steps)
        if (step.fitted) points.push_back(step.vector);
    return points;
}

// Strips spaces at both ends and upper-cases the rest, so " nrm " becomes "NRM". Spaces inside
// stay, tabs are not stripped, and a label of spaces alone gives an empty key.
std::string labelKey(const std::string& label) {
    const size_t start = label.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    std::string key = label.substr(start, label.find_last_not_of(' ') - start + 1);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// The steps a saved line names, the origin for CENTRO; labels are compared upper-cased.
std::vector<Vector3> namedPoints(const FigureSample& sample, const SavedFigureFit& fit) {
    std::vector<Vector3> points;
    for (const std::string& name : fit.steps) {
        // CENTRO is tested before the labels, so a step with that label is not looked up. A name
        // that matches no step is skipped, and where labels repeat the first step wins.
        const std::string key = labelKey(name);
        if (key == "CENTRO") {
            points.push_back({0, 0, 0});
            continue;
        }
        for (const FigureStep& step : sample.steps)
            if (labelKey(step.label) == key) {
                points.push_back(step.vector);
                break;
            }
    }
    return points;
}

}  // namespace

// Plots each vector twice on one pair of axes, as its horizontal and its vertical projection, then
// lays the fitted and saved lines over them. The order matters: axes, paths and markers are drawn
// in black first, the coloured lines last.
void drawVectorDiagram(cairo_t* cr, const Box& box, const FigureSample& sample) {
    const std::vector<Vector3> vectors = vectorsOf(sample);
    // The plane chosen for the sample wins; otherwise it is derived from the vectors. Every
    // vertical projection below must use this same plane, or the points, the lines and the axis
    // labels would disagree.
    const VerticalPlane plane = sample.vertical.value_or(verticalPlaneFor(vectors));
    // One common scale: the range covers both projections and the origin.
    double low = 0, high = 0;
    for (const Vector3& v : vectors)
        for (const PlotPoint p : {horizontalProjection(v), verticalProjection(v, plane)}) {
            low = std::min({low, p.x, p.y});
            high = std::max({high, p.x, p.y});
        }
    const AxisScale scale = axisScaleFor(low, high);
    const double margin = 30;
    // The plot is a square, so a unit is as long across as up and angles are not distorted. The
    // margin leaves room for the labels; the lower limit of 1 keeps a tiny box from giving a
    // negative side.
    const double side = std::max(1.0, std::min(box.width, box.height) - 2 * margin);
    // Needs scale.high above scale.low, also for a sample without steps, whose range is 0 to 0.
    const double perUnit = side / (scale.high - scale.low);
    // Page y grows downward, so y is measured from the top of the scale. With a scale of -2 to 4,
    // a side of 360 and the box at (10, 60), a unit is 60 long and the origin lands at (160, 330).
    auto toPage = [&](PlotPoint p) {
        return PlotPoint{box.x + margin + (p.x - scale.low) * perUnit,
                         box.y + margin + (scale.high - p.y) * perUnit};
    };
    const PlotPoint origin = toPage({0, 0});
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    const PlotPoint left = toPage({scale.low, 0}), right = toPage({scale.high, 0});
    const PlotPoint bottom = toPage({0, scale.low}), top = toPage({0, scale.high});
    cairo_move_to(cr, left.x, origin.y);
    cairo_line_to(cr, right.x, origin.y);
    cairo_move_to(cr, origin.x, bottom.y);
    cairo_line_to(cr, origin.x, top.y);
    cairo_stroke(cr);
    for (int k = 0; k <= tickCountOf(scale); ++k) {
        const double t = scale.low + k * scale.tick;
        // The origin gets no tick or number. The test allows half a tick because a sum such as low
        // + k * tick need not come out as exactly 0.
        if (std::fabs(t) < scale.tick / 2) continue;
        const PlotPoint h = toPage({t, 0}), v = toPage({0, t});
        cairo_move_to(cr, h.x, origin.y - 3);
        cairo_line_to(cr, h.x, origin.y + 3);
        cairo_move_to(cr, origin.x - 3, v.y);
        cairo_line_to(cr, origin.x + 3, v.y);
        cairo_stroke(cr);
        text(cr, h.x, origin.y + 12, numberText(t), 7, 0.5);
        text(cr, origin.x + 5, v.y, numberText(t), 7, 0, 0.5);
    }
    // Both projections share the axes, so an axis may carry two names. With the N-S plane the
    // upward axis is north for both and the rightward one is east or down; with the E-W plane the
    // rightward axis is east for both and the upward one is north or up.
    const bool ns = plane == VerticalPlane::northSouth;
    const FigureWords& words = wordsOf(sample);
    const std::string north = words.north, east = words.east;
    text(cr, top.x, top.y - 6, ns ? north : north + ", " + words.up, 9, 0.5);
    text(cr, right.x + 4, origin.y, ns ? east + ", " + words.down : east, 9, 0, 0.5);
    text(cr, box.x + margin, box.y + box.height - 4,
         std::string(words.vectorDiagram) + (ns ? words.northSouth : words.eastWest) +
             words.vectorDiagramEnd,
         8);
    // The paths from step to step, then the markers over them.
    for (int projection = 0; projection < 2; ++projection) {
        for (size_t i = 0; i < vectors.size(); ++i) {
            const PlotPoint p = toPage(projection == 0 ? horizontalProjection(vectors[i])
                                                       : verticalProjection(vectors[i], plane));
            if (i == 0)
                cairo_move_to(cr, p.x, p.y);
            else
                cairo_line_to(cr, p.x, p.y);
        }
        cairo_stroke(cr);
        for (const Vector3& v : vectors) {
            const PlotPoint p =
                toPage(projection == 0 ? horizontalProjection(v) : verticalProjection(v, plane));
            marker(cr, p.x, p.y, projection == 0);
        }
    }
    if (!sample.steps.empty()) {
        const PlotPoint first = toPage(horizontalProjection(vectors[0]));
        text(cr, first.x + 5, first.y - 5, sample.steps[0].label, 7);
    }
    // Draws a segment in both projections, in the colour the caller has set. Without a segment, as
    // when no step was matched, it draws nothing. The line width of 1.2 stays set afterwards.
    auto drawSegment = [&](const std::optional<std::pair<Vector3, Vector3>>& segment) {
        if (!segment) return;
        cairo_set_line_width(cr, 1.2);
        for (int projection = 0; projection < 2; ++projection) {
            const auto project = [&](const Vector3& v) {
                return toPage(projection == 0 ? horizontalProjection(v)
                                              : verticalProjection(v, plane));
            };
            const PlotPoint a = project(segment->first), b = project(segment->second);
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, b.x, b.y);
            cairo_stroke(cr);
        }
    };
    if (sample.fit) {
        fitColour(cr);
        drawSegment(lineSegment(fittedPoints(sample), sample.fit->line.declination,
                                sample.fit->line.inclination));
    }
    savedColour(cr);
    // Saved planes are left out here; drawEqualAreaNet draws them as great circles.
    for (const SavedFigureFit& saved : sample.saved)
        if (!saved.plane)
            drawSegment(
                lineSegment(namedPoints(sample, saved), saved.declination, saved.inclination));
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// Shows directions only, without intensities: the steps joined in order, the plane of each fit as
// a great circle and each line as a square. The net itself comes first, then the steps in black,
// then the fits in their colours.
void drawEqualAreaNet(cairo_t* cr, const Box& box, const FigureSample& sample) {
    const drawing::NetFrame net = drawing::netFrameOf(box);
    const double radius = net.radius, cx = net.centreX, cy = net.centreY;
    auto toPage = [&](PlotPoint p) { return net.toPage(p); };
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * PI);
    cairo_stroke(cr);
    // 10 degree ticks round the primitive circle and along the two axes.
    for (int degrees = 0; degrees < 360; degrees += 10) {
        // Angles run clockwise from north at the top: 0 gives the top of the circle and 90 its
        // right side, hence sine for x and minus cosine for y. Ticks point inward, and those at
        // the four quarters are twice as long.
        const double a = degrees * RAD;
        const double length = degrees % 90 == 0 ? 8 : 4;
        cairo_move_to(cr, cx + radius * std::sin(a), cy - radius * std::cos(a));
        cairo_line_to(cr, cx + (radius - length) * std::sin(a),
                      cy - (radius - length) * std::cos(a));
    }
    for (int inclination = 10; inclination < 90; inclination += 10)
        for (int declination = 0; declination < 360; declination += 90) {
            const PlotPoint p = toPage(equalAreaPoint(declination, inclination).at);
            // Declinations 0 and 180 lie on the axis that runs up the page, so their ticks go
            // across it; those at 90 and 270 go up and down.
            const bool vertical = declination % 180 == 0;
            cairo_move_to(cr, p.x - (vertical ? 2 : 0), p.y - (vertical ? 0 : 2));
            cairo_line_to(cr, p.x + (vertical ? 2 : 0), p.y + (vertical ? 0 : 2));
        }
    cairo_stroke(cr);
    const FigureWords& words = wordsOf(sample);
    text(cr, cx, cy - radius - 6, words.north, 10, 0.5);
    text(cr, cx + radius + 4, cy, words.east, 10, 0, 0.5);
    text(cr, cx, cy + radius + 14, words.south, 10, 0.5);
    text(cr, cx - radius - 4, cy, words.west, 10, 1, 0.5);
    text(cr, box.x, box.y + box.height - 2, words.equalArea, 8);

    std::vector<NetPoint> points;
    for (const FigureStep& step : sample.steps) {
        const Direction d = vectorToDirection(step.vector);
        points.push_back(equalAreaPoint(d.declination, d.inclination));
    }
    for (size_t i = 0; i < points.size(); ++i) {
        const PlotPoint p = toPage(points[i].at);
        if (i == 0)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    // The path between steps is thinner than the markers, whose outline goes back to 0.8.
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.8);
    for (const NetPoint& point : points) {
        const PlotPoint p = toPage(point.at);
        marker(cr, p.x, p.y, point.lowerHemisphere);
    }
    if (!points.empty()) {
        const PlotPoint first = toPage(points[0].at);
        text(cr, first.x + 5, first.y - 5, sample.steps[0].label, 7);
    }
    // Draws the great circle of a pole piece by piece, since each piece may be solid or dashed,
    // and returns the page point beside which a number can be written.
    auto drawCircle = [&](double poleDeclination, double poleInclination) {
        const std::vector<NetPoint> circle = greatCircle(poleDeclination, poleInclination, 180);
        for (size_t i = 1; i < circle.size(); ++i) {
            const PlotPoint a = toPage(circle[i - 1].at), b = toPage(circle[i].at);
            // Skip the jump across the primitive where the circle changes hemisphere.
            if (circle[i - 1].lowerHemisphere != circle[i].lowerHemisphere) continue;
            const double dashes[] = {3, 2};
            // A count of 0 dashes means a solid line, used in the lower hemisphere; in the upper
            // one the pieces are dashed, 3 on and 2 off.
            cairo_set_dash(cr, dashes, circle[i].lowerHemisphere ? 0 : 2, 0);
            cairo_move_to(cr, a.x, a.y);
            cairo_line_to(cr, b.x, b.y);
            cairo_stroke(cr);
        }
        // The dash pattern stays in the context, so without this the squares and later outlines
        // could come out dashed.
        cairo_set_dash(cr, nullptr, 0, 0);
        // Where its number goes: its first point in the lower hemisphere.
        for (const NetPoint& point : circle)
            if (point.lowerHemisphere) return toPage(point.at);
        // Reached when no point is in the lower hemisphere; an empty circle falls back to a
        // default point.
        return toPage(circle.empty() ? PlotPoint{} : circle.front().at);
    };
    // A line's direction as a square, solid in the lower hemisphere.
    auto drawLine = [&](double declination, double inclination) {
        const NetPoint line = equalAreaPoint(declination, inclination);
        const PlotPoint p = toPage(line.at);
        cairo_rectangle(cr, p.x - 4, p.y - 4, 8, 8);
        // The path is kept for the outline. An upper-hemisphere square is not filled white as an
        // open marker is, so what lies beneath shows through and the colour stays as set.
        if (line.lowerHemisphere) cairo_fill_preserve(cr);
        cairo_stroke(cr);
        return p;
    };
    if (sample.fit) {
        fitColour(cr);
        drawCircle(sample.fit->plane.declination, sample.fit->plane.inclination);
        drawLine(sample.fit->line.declination, sample.fit->line.inclination);
    }
    // The saved fits carry the numbers of their entries in the caption.
    savedColour(cr);
    int number = 0;
    for (const SavedFigureFit& saved : sample.saved) {
        // Counts lines and planes together in the order of sample.saved, just as captionTextsOf
        // does; the two counts must stay alike or the numbers on the net would point to the wrong
        // entries.
        ++number;
        PlotPoint at;
        if (saved.plane) {
            at = drawCircle(saved.declination, saved.inclination);
        } else {
            at = drawLine(saved.declination, saved.inclination);
        }
        text(cr, at.x + 6, at.y + 8, std::to_string(number), 7);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
}

// Plots intensity against the position of the step in the list, not against its treatment value,
// so the steps are evenly spaced whatever their labels say.
void drawDecayPlot(cairo_t* cr, const Box& box, const FigureSample& sample) {
    std::vector<double> intensities;
    for (const FigureStep& step : sample.steps)
        intensities.push_back(vectorToDirection(step.vector).length);
    // Values and labels are paired by index below, so there must not be more values than steps.
    const std::vector<double> decay = decayValues(intensities);
    // The axis reaches at least 1 and grows when a later step is stronger than the first. This
    // also keeps the divisions by high away from zero.
    const double high =
        std::max(1.0, decay.empty() ? 1.0 : *std::max_element(decay.begin(), decay.end()));
    const double left = box.x + 35, right = box.x + box.width - 10;
    const double top = box.y + 15, bottom = box.y + box.height - 35;
    auto toPage = [&](size_t i, double value) {
        // A single value goes in the middle, which avoids dividing by zero. With five values, the
        // second is a quarter of the way across.
        const double across = decay.size() > 1 ? static_cast<double>(i) / (decay.size() - 1) : 0.5;
        return PlotPoint{left + across * (right - left), bottom - value / high * (bottom - top)};
    };
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, left, bottom);
    cairo_line_to(cr, right, bottom);
    cairo_stroke(cr);
    const AxisScale scale = axisScaleFor(0, high);
    for (int k = 0; k <= tickCountOf(scale); ++k) {
        const double t = k * scale.tick;
        // The scale may run on past high, where the plot ends; half a tick of slack keeps a tick
        // at high from being lost to rounding.
        if (t > high + scale.tick / 2) break;
        const double y = bottom - t / high * (bottom - top);
        cairo_move_to(cr, left - 3, y);
        cairo_line_to(cr, left, y);
        cairo_stroke(cr);
        text(cr, left - 5, y, numberText(t), 7, 1, 0.5);
    }
    for (size_t i = 0; i < decay.size(); ++i) {
        const PlotPoint p = toPage(i, decay[i]);
        if (i == 0)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    cairo_stroke(cr);
    for (size_t i = 0; i < decay.size(); ++i) {
        const PlotPoint p = toPage(i, decay[i]);
        marker(cr, p.x, p.y, true, 2.5);
        // The label is turned to read down the page from below the axis. Save and restore keep the
        // rotation and the small font size from reaching the next marker. The string is shown
        // directly, so it is converted here, and the font face is the one the tick numbers
        // selected.
        cairo_save(cr);
        cairo_move_to(cr, p.x, bottom + 4);
        cairo_rotate(cr, PI / 2);
        cairo_set_font_size(cr, 6);
        cairo_show_text(cr, utf8Of(sample.steps[i].label).c_str());
        cairo_restore(cr);
    }
    text(cr, left, box.y + 8, wordsOf(sample).decay, 8);
}

// Builds the caption without drawing. The entries come in a fixed order: the fit, the saved fits,
// then the records that could not be read. Labels stay in the bytes of the data file; drawCaption
// converts them when it draws.
CaptionTexts captionTextsOf(const FigureSample& sample) {
    const FigureWords& words = wordsOf(sample);
    CaptionTexts caption;
    caption.title = words.sample + sample.label;
    switch (sample.origin) {
        case FitOrigin::listedSteps:
            caption.origin = words.fromListedSteps;
            break;
        case FitOrigin::defaultMarks:
            caption.origin = words.fromDefaultMarks;
            break;
        case FitOrigin::lastFit:
            caption.origin = words.fromLastFit;
            break;
        case FitOrigin::saved:
            caption.origin = words.fromSaved;
            break;
        case FitOrigin::none:
            caption.origin = words.fromNothing;
            break;
    }
    const std::string dec = "Dec ", inc = ", Inc ", mad = ", MAD ";
    if (sample.fit) {
        int fitted = 0;
        for (const FigureStep& step : sample.steps) fitted += step.fitted ? 1 : 0;
        const LineFit& line = sample.fit->line;
        const PlaneFit& plane = sample.fit->plane;
        // One fit makes one entry that holds both its line and its plane. The plane's own n and
        // the count of steps flagged as fitted are separate numbers and may differ.
        caption.entries.push_back(
            std::string(words.line) + ": " + dec + angleText(line.declination) + inc +
            angleText(line.inclination) + mad + angleText(line.mad) + ";  " + words.planePole +
            ": " + dec + angleText(plane.declination) + inc + angleText(plane.inclination) + mad +
            angleText(plane.mad) + ", n " + std::to_string(plane.n) + ";  " +
            std::to_string(fitted) + " " + words.stepsFitted);
    }
    int number = 0;
    for (const SavedFigureFit& saved : sample.saved) {
        std::string entry = std::to_string(++number) + ". " +
                            (saved.plane ? words.planePole : words.line) + ": " + dec +
                            angleText(saved.declination) + inc + angleText(saved.inclination) +
                            mad + angleText(saved.mad);
        if (saved.plane) entry += ", n " + numberText(saved.points);
        if (!saved.steps.empty()) {
            // Names only the first and last step with the count, so six steps from NRM to T5 read
            // "steps NRM-T5 (6)". A single step is named alone.
            entry += std::string("; ") + words.steps + " " + saved.steps.front();
            if (saved.steps.size() > 1)
                entry += "-" + saved.steps.back() + " (" + std::to_string(saved.steps.size()) + ")";
        }
        caption.entries.push_back(entry);
    }
    for (const UnreadableSavedFit& unreadable : sample.unreadable) {
        std::string entry = std::string(words.record) + " " + std::to_string(unreadable.record) +
                            (unreadable.plane ? " (PLA) " : " (DIR) ") + words.unreadable;
        // The reasons are the reader's English ones.
        if (sample.language == FigureLanguage::english) entry += ": " + unreadable.reason;
        caption.entries.push_back(entry);
    }
    // There is at least one entry, so the caption is never left without a line.
    if (caption.entries.empty()) caption.entries.push_back(words.noFit);
    return caption;
}

void drawCaption(cairo_t* cr, const Box& box, const FigureSample& sample) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    const CaptionTexts caption = captionTextsOf(sample);
    // The origin text starts 12 beyond the end of the title, so it moves along with the length of
    // the sample's label.
    const double titleWidth = text(cr, box.x, box.y + 14, caption.title, 13);
    text(cr, box.x + titleWidth + 12, box.y + 14, caption.origin, 9);
    // One column of up to four rows, then a second; what does not fit is counted on the last.
    constexpr size_t rows = 4, shown = 2 * rows;
    std::vector<std::string> entries = caption.entries;
    if (entries.size() > shown) {
        // The last of the eight places is used for the count, so seven entries stay: with ten, the
        // last line says "... 3 more".
        const size_t more = entries.size() - (shown - 1);
        entries.resize(shown - 1);
        entries.push_back("... " + std::to_string(more) + " " + wordsOf(sample).more);
    }
    const double size = entries.size() > 1 ? 8 : 9;
    // The divisions are whole-number ones before the cast: entry 5 goes to column 1, row 1, half
    // the box across and 40 below its top.
    for (size_t i = 0; i < entries.size(); ++i)
        text(cr, box.x + static_cast<double>(i / rows) * box.width / 2,
             box.y + 30 + static_cast<double>(i % rows) * 10, entries[i], size);
}

// Draws one whole page. The white paint comes first because it covers the entire surface; the
// boxes are fixed and need a page at least 830 wide and 585 high.
void drawFigure(cairo_t* cr, const FigureSample& sample) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    drawCaption(cr, {20, 10, figureWidth - 40, 45}, sample);
    drawVectorDiagram(cr, {10, 60, 420, 520}, sample);
    drawEqualAreaNet(cr, {440, 60, 390, 300}, sample);
    drawDecayPlot(cr, {440, 370, 390, 215}, sample);
}

// Goes by the last extension in any letter case, so "out.SVG" is svg. A dot before the last slash
// belongs to a folder: "a.b/c" has no extension and gives nothing, as does an unknown or empty
// one.
std::optional<FigureFormat> figureFormatOf(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string extension = fileName.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "svg") return FigureFormat::svg;
    if (extension == "pdf") return FigureFormat::pdf;
    if (extension == "png") return FigureFormat::png;
    return std::nullopt;
}

namespace drawing {

// Takes text that is already UTF-8; bytes of the data file must go through dataText first. Inside
// this namespace the name hides the file's own text, which converts by itself.
void text(cairo_t* cr, double x, double y, const std::string& words, double size, double alignX,
          double alignY) {
    utf8Text(cr, x, y, words, size, alignX, alignY);
}

std::string dataText(const std::string& bytes) {
    return utf8Of(bytes);
}

// The radius leaves 25 on the tighter side for the letters round the net and is at least 1. The
// box drawFigure gives, 390 by 300, yields a radius of 125.
NetFrame netFrameOf(const Box& box) {
    return {box.x + box.width / 2, box.y + box.height / 2,
            std::max(1.0, std::min(box.width, box.height) / 2 - 25)};
}

}  // namespace drawing

namespace {

// Cairo calls this with each piece of output; closure must be the std::string that collects it and
// must live until the surface is finished.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// One page per sample for PDF; for SVG and PNG only the first sample is drawn, as renderPages
// makes one page of them. pageDrawn may be empty and gets the number of pages done so far,
// starting at 1.
std::string renderFigures(const std::vector<FigureSample>& samples, FigureFormat format,
                          const std::function<void(std::size_t)>& pageDrawn) {
    return drawing::renderPages(samples.size(), figureWidth, figureHeight, format,
                                [&](cairo_t* cr, size_t page) {
                                    drawFigure(cr, samples[page]);
                                    if (pageDrawn) pageDrawn(page + 1);
                                });
}

namespace drawing {

// Calls drawPage with page numbers from 0 and returns the whole file. The result is empty both
// when there are no pages and when cairo reports an error, so a partly written file is not
// returned.
std::string renderPages(size_t pageCount, double width, double height, FigureFormat format,
                        const std::function<void(cairo_t*, size_t)>& drawPage) {
    std::string bytes;
    if (pageCount == 0) return bytes;
    cairo_surface_t* surface = nullptr;
    if (format == FigureFormat::pdf)
        surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width, height);
    else if (format == FigureFormat::svg)
        surface = cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height);
    else
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width) * 2,
                                             static_cast<int>(height) * 2);
    // Cairo returns a context in an error state, not null, when the surface failed, and drawing on
    // it does nothing; one check after the pages is therefore enough.
    cairo_t* cr = cairo_create(surface);
    // The image has two pixels per page unit, and this scale lets drawPage use the same
    // coordinates for every format.
    if (format == FigureFormat::png) cairo_scale(cr, 2, 2);
    const size_t pages = format == FigureFormat::pdf ? pageCount : 1;
    for (size_t page = 0; page < pages; ++page) {
        drawPage(cr, page);
        // Emits the page and clears it for the next, but colour, width and font carry over, so
        // drawPage has to set its own.
        if (format == FigureFormat::pdf) cairo_show_page(cr);
    }
    // Read before the context is destroyed; an error in a cairo context sticks, so this covers all
    // the pages.
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Must come before the finish below, after which the surface can no longer be read.
    if (format == FigureFormat::png && drawn)
        cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    // Finishing writes the remaining PDF or SVG output into bytes, so the status is checked only
    // afterwards, while the surface still exists.
    cairo_surface_finish(surface);
    const bool written = drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) bytes.clear();
    return bytes;
}

}  // namespace drawing

}  // namespace torvelim
