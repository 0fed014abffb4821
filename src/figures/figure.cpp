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

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", std::fabs(value) < 1e-300 ? 0.0 : value);
    return text;
}

void text(cairo_t* cr, double x, double y, const std::string& words, double size, double alignX = 0,
          double alignY = 0) {
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, words.c_str(), &extents);
    cairo_move_to(cr, x - alignX * extents.width - extents.x_bearing, y + alignY * extents.height);
    cairo_show_text(cr, words.c_str());
}

void marker(cairo_t* cr, double x, double y, bool filled, double size = 3) {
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

std::vector<Vector3> vectorsOf(const FigureSample& sample) {
    std::vector<Vector3> vectors;
    for (const FigureStep& step : sample.steps) vectors.push_back(step.vector);
    return vectors;
}

// The two ends of the fitted line on the vector diagram: the line through the centre of the
// fitted steps along the fitted direction, as long as the fitted steps reach along it.
std::optional<std::pair<Vector3, Vector3>> fittedSegment(const FigureSample& sample) {
    if (!sample.fit) return std::nullopt;
    const Vector3 along =
        directionToVector(sample.fit->line.declination, sample.fit->line.inclination, 1);
    Vector3 centre;
    int count = 0;
    for (const FigureStep& step : sample.steps)
        if (step.fitted) {
            centre = {centre.x + step.vector.x, centre.y + step.vector.y, centre.z + step.vector.z};
            ++count;
        }
    if (count == 0) return std::nullopt;
    centre = {centre.x / count, centre.y / count, centre.z / count};
    double low = 0, high = 0;
    for (const FigureStep& step : sample.steps)
        if (step.fitted) {
            const double t = (step.vector.x - centre.x) * along.x +
                             (step.vector.y - centre.y) * along.y +
                             (step.vector.z - centre.z) * along.z;
            low = std::min(low, t);
            high = std::max(high, t);
        }
    auto at = [&](double t) {
        return Vector3{centre.x + t * along.x, centre.y + t * along.y, centre.z + t * along.z};
    };
    return std::pair{at(low), at(high)};
}

}  // namespace

void drawVectorDiagram(cairo_t* cr, const Box& box, const FigureSample& sample) {
    const std::vector<Vector3> vectors = vectorsOf(sample);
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
    const double side = std::max(1.0, std::min(box.width, box.height) - 2 * margin);
    const double perUnit = side / (scale.high - scale.low);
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
    const bool ns = plane == VerticalPlane::northSouth;
    text(cr, top.x, top.y - 6, ns ? "N" : "N, Up", 9, 0.5);
    text(cr, right.x + 4, origin.y, ns ? "E, Down" : "E", 9, 0, 0.5);
    text(cr, box.x + margin, box.y + box.height - 4,
         std::string("Vector diagram: horizontal (solid), vertical ") + (ns ? "N-S" : "E-W") +
             " (open); units of the file",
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
    if (const auto segment = fittedSegment(sample)) {
        cairo_set_source_rgb(cr, 0.8, 0, 0);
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
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
}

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
        const double a = degrees * RAD;
        const double length = degrees % 90 == 0 ? 8 : 4;
        cairo_move_to(cr, cx + radius * std::sin(a), cy - radius * std::cos(a));
        cairo_line_to(cr, cx + (radius - length) * std::sin(a),
                      cy - (radius - length) * std::cos(a));
    }
    for (int inclination = 10; inclination < 90; inclination += 10)
        for (int declination = 0; declination < 360; declination += 90) {
            const PlotPoint p = toPage(equalAreaPoint(declination, inclination).at);
            const bool vertical = declination % 180 == 0;
            cairo_move_to(cr, p.x - (vertical ? 2 : 0), p.y - (vertical ? 0 : 2));
            cairo_line_to(cr, p.x + (vertical ? 2 : 0), p.y + (vertical ? 0 : 2));
        }
    cairo_stroke(cr);
    text(cr, cx, cy - radius - 6, "N", 10, 0.5);
    text(cr, cx + radius + 4, cy, "E", 10, 0, 0.5);
    text(cr, cx, cy + radius + 14, "S", 10, 0.5);
    text(cr, cx - radius - 4, cy, "W", 10, 1, 0.5);
    text(cr, box.x, box.y + box.height - 2, "Equal-area: lower hemisphere solid, upper open", 8);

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
    if (!sample.fit) return;
    cairo_set_source_rgb(cr, 0.8, 0, 0);
    const std::vector<NetPoint> circle =
        greatCircle(sample.fit->plane.declination, sample.fit->plane.inclination, 180);
    for (size_t i = 1; i < circle.size(); ++i) {
        const PlotPoint a = toPage(circle[i - 1].at), b = toPage(circle[i].at);
        // Skip the jump across the primitive where the circle changes hemisphere.
        if (circle[i - 1].lowerHemisphere != circle[i].lowerHemisphere) continue;
        const double dashes[] = {3, 2};
        cairo_set_dash(cr, dashes, circle[i].lowerHemisphere ? 0 : 2, 0);
        cairo_move_to(cr, a.x, a.y);
        cairo_line_to(cr, b.x, b.y);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    const NetPoint line =
        equalAreaPoint(sample.fit->line.declination, sample.fit->line.inclination);
    const PlotPoint p = toPage(line.at);
    // The line's direction as a square, solid in the lower hemisphere.
    cairo_rectangle(cr, p.x - 4, p.y - 4, 8, 8);
    if (line.lowerHemisphere) cairo_fill_preserve(cr);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
}

void drawDecayPlot(cairo_t* cr, const Box& box, const FigureSample& sample) {
    std::vector<double> intensities;
    for (const FigureStep& step : sample.steps)
        intensities.push_back(vectorToDirection(step.vector).length);
    const std::vector<double> decay = decayValues(intensities);
    const double high =
        std::max(1.0, decay.empty() ? 1.0 : *std::max_element(decay.begin(), decay.end()));
    const double left = box.x + 35, right = box.x + box.width - 10;
    const double top = box.y + 15, bottom = box.y + box.height - 35;
    auto toPage = [&](size_t i, double value) {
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
        cairo_save(cr);
        cairo_move_to(cr, p.x, bottom + 4);
        cairo_rotate(cr, PI / 2);
        cairo_set_font_size(cr, 6);
        cairo_show_text(cr, sample.steps[i].label.c_str());
        cairo_restore(cr);
    }
    text(cr, left, box.y + 8, "Intensity / first step's intensity", 8);
}

void drawCaption(cairo_t* cr, const Box& box, const FigureSample& sample) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, box.x, box.y + 14, "Sample " + sample.label, 13);
    std::string fitText = "No fit";
    if (sample.fit) {
        int fitted = 0;
        for (const FigureStep& step : sample.steps) fitted += step.fitted ? 1 : 0;
        const LineFit& line = sample.fit->line;
        const PlaneFit& plane = sample.fit->plane;
        fitText = "Line: Dec " + numberText(line.declination) + ", Inc " +
                  numberText(line.inclination) + ", MAD " + numberText(line.mad) +
                  ";  Plane pole: Dec " + numberText(plane.declination) + ", Inc " +
                  numberText(plane.inclination) + ", MAD " + numberText(plane.mad) + ", n " +
                  std::to_string(plane.n) + ";  " + std::to_string(fitted) + " steps fitted";
    }
    text(cr, box.x, box.y + 32, fitText, 9);
}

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

void text(cairo_t* cr, double x, double y, const std::string& words, double size, double alignX,
          double alignY) {
    torvelim::text(cr, x, y, words, size, alignX, alignY);
}

NetFrame netFrameOf(const Box& box) {
    return {box.x + box.width / 2, box.y + box.height / 2,
            std::max(1.0, std::min(box.width, box.height) / 2 - 25)};
}

}  // namespace drawing

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string renderFigures(const std::vector<FigureSample>& samples, FigureFormat format) {
    return drawing::renderPages(samples.size(), figureWidth, figureHeight, format,
                                [&](cairo_t* cr, size_t page) { drawFigure(cr, samples[page]); });
}

namespace drawing {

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
    cairo_t* cr = cairo_create(surface);
    if (format == FigureFormat::png) cairo_scale(cr, 2, 2);
    const size_t pages = format == FigureFormat::pdf ? pageCount : 1;
    for (size_t page = 0; page < pages; ++page) {
        drawPage(cr, page);
        if (format == FigureFormat::pdf) cairo_show_page(cr);
    }
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (format == FigureFormat::png && drawn)
        cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_finish(surface);
    const bool written = drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) bytes.clear();
    return bytes;
}

}  // namespace drawing

}  // namespace torvelim
