/*
 * Draws two figures on cairo: the mean direction of one site on the equal-area net, and the
 * virtual geomagnetic poles of several collections on an orthographic globe. The two render
 * functions hand a drawing callback to drawing::renderPages; the callback paints the page white
 * and then adds caption, curves and markers, later ones covering earlier ones. Both figures take
 * their words from one table per language and share the number formatting and the marker shapes.
 * On the poles page the caption length fixes the space left for the globe, so caption drawing and
 * globe frame must count lines in the same way.
 */
#include "figures/site_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "figures/figure_drawing.h"

namespace torvelim {

namespace {

using drawing::text;

// The UTF-8 bytes of the Greek alpha. The literal is split because a hex escape takes in all hex
// digits that follow, and 95 would become part of it.
const char* const alpha95 =
    "\xce\xb1"
    "95";
const char* const degree = "\xc2\xb0";

// A number with a fixed count of decimals, without the sign of a value that rounds to zero.
std::string fixed(double value, int decimals) {
    // A value that is not finite is shown as a question mark, so callers need no check of their
    // own.
    if (!std::isfinite(value)) return "?";
    char digits[64];
    // The clamp bounds the digits before the point to 16, so the text fits the buffer at the few
    // decimals used here.
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::clamp(value, -1e15, 1e15));
    std::string shown = digits;
    // With one decimal, -0.04 prints as -0.0 and becomes 0.0, while -0.06 prints as -0.1 and keeps
    // its sign.
    if (shown.find_first_not_of("-0.") == std::string::npos && shown[0] == '-') shown.erase(0, 1);
    return shown;
}

// The words of the site and poles figures in each language; Portuguese without accents, as the
// program's screens are.
struct SiteWords {
    // Both language tables fill these fields by position, and the fields share one type, so a
    // swapped entry still compiles. A new field needs an entry at the same place in both tables.
    const char* site;
    const char* ofCollection;
    const char* locationUnknown;
    const char* sample;
    const char* samples;
    const char* withSeveral;
    const char* directionRecord;
    const char* directionRecords;
    const char* line;
    const char* lines;
    const char* plane;
    const char* planes;
    const char* undefined;
    const char* noMean;
    const char* noDirection;
    const char* vgp;
    const char* noVgp;
    const char* noPole;
    const char* recordNumber;  // then the line, then recordUnreadable
    const char* recordUnreadable;
    const char* netLegend;  // then the alpha95 sign, then netLegendEnd
    const char* netLegendEnd;
    const char* polesTitle;
    const char* vgpOne;
    const char* vgps;
    const char* pole;
    const char* reversedOne;
    const char* reversedMany;
    const char* noVgpOfCollection;
    const char* moreCollections;  // "and 3 more collections": before and after the count
    const char* moreCollectionsEnd;
    const char* noCollection;
    const char* unnamedCollection;
    const char* projection;  // then lat, lon, graticule
    const char* graticule;
    const char* vgpLegend;
    const char* polesLegend;
    const char* farSideOne;
    const char* farSideMany;
};

const SiteWords englishSiteWords = {
    "Site ",
    " of collection ",
    "Location unknown",
    "sample",
    "samples",
    " with more than one direction record",
    "direction record that cannot be read",
    "direction records that cannot be read",
    "line",
    "lines",
    "plane",
    "planes",
    "undefined",
    "no mean",
    "no direction",
    "VGP",
    "No VGP",
    "no pole",
    "record ",
    "",
    "Lines as circles, points taken on the planes as diamonds, planes as great circles (dashed "
    "above); mean as a square with its ",
    " circle",
    "Virtual geomagnetic poles",
    "VGP",
    "VGPs",
    "pole",
    "reversed",
    "reversed",
    "no VGP",
    "and ",
    " more collections",
    "No collection",
    "(no collection)",
    "Orthographic projection centred on lat ",
    "; graticule every 30",
    ". VGPs as circles with their dp, dm ovals,",
    "open where reversed and drawn at the antipode; each collection's pole as a square with its "
    "A95 circle.",
    "on the far side not shown.",
    "on the far side not shown."};

const SiteWords portugueseSiteWords = {
    "Sitio ",
    " da colecao ",
    "Local desconhecido",
    "amostra",
    "amostras",
    " com mais de um registro de direcao",
    "registro de direcao ilegivel",
    "registros de direcao ilegiveis",
    "reta",
    "retas",
    "plano",
    "planos",
    "indefinido",
    "sem media",
    "nenhuma direcao",
    "PGV",
    "Sem PGV",
    "sem polo",
    "registro ",
    " ilegivel",
    "Retas: circulos; pontos nos planos: losangos; planos: circulos maximos (tracejados "
    "acima); media: quadrado com seu circulo ",
    "",
    "Polos geomagneticos virtuais",
    "PGV",
    "PGVs",
    "polo",
    "reverso",
    "reversos",
    "nenhum PGV",
    "e mais ",
    " colecoes",
    "Nenhuma colecao",
    "(sem colecao)",
    "Projecao ortografica centrada em lat ",
    "; reticulado a cada 30",
    ". PGVs como circulos com suas ovais dp, dm,",
    "vazios se reversos, desenhados no antipoda; o polo de cada colecao como quadrado com seu "
    "circulo A95.",
    "omitido no lado oculto.",
    "omitidos no lado oculto."};

// Any language other than Portuguese gets the English words.
const SiteWords& siteWordsOf(FigureLanguage language) {
    return language == FigureLanguage::portuguese ? portugueseSiteWords : englishSiteWords;
}

// The reasons the site statistics (paleo), the site pass (the location) and the collection's
// pole give, in Portuguese.
struct ReasonWords {
    const char* english;
    const char* portuguese;
};
// The English side must equal the reason text character for character. A reason reworded where it
// is produced no longer matches and appears in English in the Portuguese figure.
const ReasonWords portugueseReasons[] = {
    {"no directions", "nenhuma direcao gravada"},
    {"planes only", "so planos"},
    {"one direction", "uma so direcao"},
    {"identical directions", "direcoes identicas"},
    {"the directions cancel out", "direcoes opostas"},
    {"the lines cancel out", "retas opostas"},
    {"the mean stands at the pole of a plane", "media no polo de um plano"},
    {"the points on the planes did not settle", "os pontos nos planos nao convergiram"},
    {"too scattered for alpha95", "dispersao grande demais para alfa95"},
    {"latitude beyond 90 degrees", "latitude alem de 90 graus"},
    {"no readable latitude", "latitude ilegivel"},
    {"no readable longitude", "longitude ilegivel"},
    {"no site record", "sem registro de sitio"},
    {"one pole", "um so polo"},
    {"identical poles", "polos identicos"},
    {"the poles cancel out", "polos opostos"},
    {"no poles", "nenhum polo"},
    {"no site pole of a mean of two directions or more",
     "nenhum polo de sitio de media de duas direcoes ou mais"},
};

// An absent value is shown as the word for undefined; callers add the degree sign themselves, and
// only when there is a value.
std::string optionalFixed(const std::optional<double>& value, int decimals,
                          const SiteWords& words) {
    return value ? fixed(*value, decimals) : std::string(words.undefined);
}

// Only a count of exactly 1 takes the singular, so zero reads as "0 samples".
std::string countOf(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void setColour(cairo_t* cr, const double (&rgb)[3]) {
    cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
}

const double black[3] = {0, 0, 0};
const double planeBlue[3] = {0.1, 0.3, 0.8};
const double meanRed[3] = {0.8, 0, 0};

// A curve of the net, solid in the lower hemisphere and dashed in the upper, without the jump
// across the primitive where it changes hemisphere; each run in one hemisphere is one path, so
// that its dashes run on along it.
void strokeNetCurve(cairo_t* cr, const drawing::NetFrame& net, const std::vector<NetPoint>& curve) {
    const double dashes[] = {3, 2};
    size_t start = 0;
    while (start < curve.size()) {
        // Finds the end of the run that begins at start; end is one past its last point. With
        // points 0 to 4 lower, 5 to 9 upper and 10 lower, the runs are 0-4, 5-9 and 10 alone, and
        // the steps from 4 to 5 and from 9 to 10 stay undrawn.
        size_t end = start + 1;
        while (end < curve.size() && curve[end].lowerHemisphere == curve[start].lowerHemisphere)
            ++end;
        // A dash count of 0 means a solid line in cairo. The offset 0 starts the pattern afresh
        // for each run.
        cairo_set_dash(cr, dashes, curve[start].lowerHemisphere ? 0 : 2, 0);
        for (size_t i = start; i < end; ++i) {
            const PlotPoint p = net.toPage(curve[i].at);
            if (i == start)
                cairo_move_to(cr, p.x, p.y);
            else
                cairo_line_to(cr, p.x, p.y);
        }
        cairo_stroke(cr);
        start = end;
    }
    // Back to solid, or the outlines of markers drawn afterwards would be dashed.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// A marker filled or open (white inside) in the current colour, outlined in it.
enum class Shape { circle, square, diamond };
// Each shape only builds a path; the fill and the outline below are common to all three. The
// current line width sets the thickness of the outline, so callers choose it beforehand.
void shapeMarker(cairo_t* cr, PlotPoint p, double half, Shape shape, bool filled) {
    if (shape == Shape::circle) {
        // Without a new sub-path, cairo_arc would join any current point to the start of the
        // circle with a line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, p.x, p.y, half, 0, 2 * PI);
    } else if (shape == Shape::diamond) {
        cairo_move_to(cr, p.x, p.y - half);
        cairo_line_to(cr, p.x + half, p.y);
        cairo_line_to(cr, p.x, p.y + half);
        cairo_line_to(cr, p.x - half, p.y);
        cairo_close_path(cr);
    } else {
        cairo_rectangle(cr, p.x - half, p.y - half, 2 * half, 2 * half);
    }
    if (filled) {
        // The preserving fill keeps the path, which the outline below still needs.
        cairo_fill_preserve(cr);
    } else {
        // Setting white drops the context's hold on the current source, so a reference keeps it
        // alive until it is put back. The context then takes its own reference and this one is
        // released.
        cairo_pattern_t* colour = cairo_pattern_reference(cairo_get_source(cr));
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source(cr, colour);
        cairo_pattern_destroy(colour);
    }
    cairo_stroke(cr);
}

// Covers whatever is on the page, so it has to come before all other drawing. The save and restore
// leave the caller's source colour unchanged.
void paintWhite(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace

// Looks the reason up by exact comparison. One that is not in the table, the empty one included,
// comes back unchanged, so an untranslated reason is still shown.
std::string reasonText(const std::string& reason, FigureLanguage language) {
    if (language == FigureLanguage::english) return reason;
    for (const ReasonWords& words : portugueseReasons)
        if (reason == words.english) return words.portuguese;
    return reason;
}

// Joins the reasons with semicolons in a fixed order: the mean, the location, then the unreadable
// records. A mean with "one direction" and a location with "no site record" give "one direction;
// no site record".
std::string noPoleReasons(const FigureSite& site) {
    const SiteWords& words = siteWordsOf(site.language);
    std::string reasons;
    auto add = [&](const std::string& reason) {
        // Empty reasons are skipped, so no stray separator appears.
        if (reason.empty()) return;
        if (!reasons.empty()) reasons += "; ";
        reasons += reason;
    };
    add(reasonText(site.mean.why, site.language));
    add(reasonText(site.locationWhy, site.language));
    for (const UnreadableSiteRecord& record : site.unreadable) {
        // The reader's reasons are English: the Portuguese figure says only that it is unreadable.
        add(words.recordNumber + std::to_string(record.record) +
            (site.language == FigureLanguage::english ? ": " + record.why
                                                      : std::string(words.recordUnreadable)));
    }
    // With no reason given at all, the text still says what is absent: the pole if there is a mean
    // direction, otherwise the mean itself.
    if (reasons.empty()) reasons = site.mean.declination ? words.noPole : words.noMean;
    return reasons;
}

// Reuses the net of the sample figure and lays the site's curves and markers over it in order:
// planes, lines, mean with its circle, points on the planes. The order matters because open
// markers are filled with white and hide what lies beneath.
void drawSiteNet(cairo_t* cr, const Box& box, const FigureSite& site) {
    // The net of the sample figure, without steps: its frame, ticks and legend.
    FigureSample frame;
    frame.language = site.language;
    drawEqualAreaNet(cr, box, frame);
    // The frame must come from the same box as the net above, or the markers would not fit its
    // circle.
    const drawing::NetFrame net = drawing::netFrameOf(box);
    cairo_set_line_width(cr, 0.8);
    setColour(cr, planeBlue);
    // Planes get a pass of their own before the lines, so that no great circle crosses a line's
    // marker. The stored direction of a plane is used as its pole.
    for (const SiteDirection& direction : site.directions)
        if (direction.plane)
            strokeNetCurve(cr, net, greatCircle(direction.declination, direction.inclination, 180));
    setColour(cr, black);
    for (const SiteDirection& direction : site.directions)
        if (!direction.plane) {
            const NetPoint p = equalAreaPoint(direction.declination, direction.inclination);
            shapeMarker(cr, net.toPage(p.at), 3, Shape::circle, p.lowerHemisphere);
        }
    // The mean is drawn only when both angles are present. Without alpha95 the square stands
    // alone, without a circle.
    if (site.mean.declination && site.mean.inclination) {
        setColour(cr, meanRed);
        cairo_set_line_width(cr, 1.2);
        if (site.mean.alpha95)
            strokeNetCurve(cr, net,
                           smallCircle(*site.mean.declination, *site.mean.inclination,
                                       *site.mean.alpha95, 360));
        const NetPoint mean = equalAreaPoint(*site.mean.declination, *site.mean.inclination);
        shapeMarker(cr, net.toPage(mean.at), 4, Shape::square, mean.lowerHemisphere);
    }
    // The points on the planes last, so that the mean does not hide them.
    setColour(cr, planeBlue);
    cairo_set_line_width(cr, 0.8);
    for (const Direction& point : site.mean.planePoints) {
        const NetPoint p = equalAreaPoint(point.declination, point.inclination);
        shapeMarker(cr, net.toPage(p.at), 3.5, Shape::diamond, p.lowerHemisphere);
    }
    setColour(cr, black);
    cairo_set_line_width(cr, 0.8);
    const SiteWords& words = siteWordsOf(site.language);
    // The baseline lies 10 units below the box, so the caller has to leave room under it.
    text(cr, box.x, box.y + box.height + 10,
         std::string(words.netLegend) + alpha95 + words.netLegendEnd, 8);
}

// Writes four lines at fixed offsets from the top of the box: names, location with counts,
// statistics, and the VGP or the reasons there is none. Nothing is wrapped or clipped here, and
// the last baseline is 64 units down.
void drawSiteCaption(cairo_t* cr, const Box& box, const FigureSite& site) {
    const SiteWords& words = siteWordsOf(site.language);
    setColour(cr, black);
    text(cr, box.x, box.y + 14,
         words.site + drawing::dataText(site.site) +
             (site.collection.empty() ? ""
                                      : words.ofCollection + drawing::dataText(site.collection)),
         13);
    std::string where = words.locationUnknown;
    // The coordinates are shown only as a pair; if one is absent the location counts as unknown,
    // and the counts follow in either case.
    if (site.latitude && site.longitude)
        where = "Lat " + fixed(*site.latitude, 4) + degree + ", lon " + fixed(*site.longitude, 4) +
                degree;
    where += "; " + countOf(site.samples, words.sample, words.samples);
    if (site.several > 0) where += ", " + std::to_string(site.several) + words.withSeveral;
    if (!site.unreadable.empty())
        where += "; " + countOf(static_cast<int>(site.unreadable.size()), words.directionRecord,
                                words.directionRecords);
    text(cr, box.x, box.y + 32, where, 9);
    const SiteMean& mean = site.mean;
    // With n 7, 5 lines and 2 planes this reads "N 7 (5 lines, 2 planes)". It is written even when
    // there is no mean.
    std::string statistics = "N " + std::to_string(mean.n) + " (" +
                             countOf(mean.lines, words.line, words.lines) + ", " +
                             countOf(mean.planes, words.plane, words.planes) + ")";
    if (mean.declination && mean.inclination) {
        statistics += ":  Dec " + fixed(*mean.declination, 1) + degree + "  Inc " +
                      fixed(*mean.inclination, 1) + degree + "  k " +
                      optionalFixed(mean.precision, 1, words) + "  " + alpha95 + " " +
                      optionalFixed(mean.alpha95, 1, words) + (mean.alpha95 ? degree : "");
        // A mean can exist and still carry a reason, for instance when its alpha95 could not be
        // given, so the reason is added after the numbers.
        if (!mean.why.empty()) statistics += "  (" + reasonText(mean.why, site.language) + ")";
    } else {
        statistics += std::string(":  ") + words.noMean + " (" +
                      (mean.why.empty() ? std::string(words.noDirection)
                                        : reasonText(mean.why, site.language)) +
                      ")";
    }
    text(cr, box.x, box.y + 48, statistics, 9);
    std::string pole;
    if (site.pole) {
        pole = std::string(words.vgp) + ": lat " + fixed(site.pole->latitude, 1) + degree +
               ", lon " + fixed(site.pole->longitude, 1) + degree + ", dp " +
               optionalFixed(site.pole->dp, 1, words) + ", dm " +
               optionalFixed(site.pole->dm, 1, words);
    } else {
        // Here the caption lists all reasons at once, including those of the mean already named in
        // the line above.
        pole = std::string(words.noVgp) + " (" + noPoleReasons(site) + ")";
    }
    text(cr, box.x, box.y + 64, pole, 9);
}

// The white page comes first because it covers everything. The caption box begins at y 10 and is
// 75 high, so it ends at 85.
void drawSiteFigure(cairo_t* cr, const FigureSite& site) {
    paintWhite(cr);
    drawSiteCaption(cr, {20, 10, siteFigureWidth - 40, 75}, site);
    drawSiteNet(cr, siteNetBox, site);
}

// One page in any format. The callback holds the site by reference and is needed only during this
// call; the result is empty when cairo fails.
std::string renderSiteFigure(const FigureSite& site, FigureFormat format) {
    return drawing::renderPages(1, siteFigureWidth, siteFigureHeight, format,
                                [&](cairo_t* cr, size_t) { drawSiteFigure(cr, site); });
}

// Centres the globe on the vector sum of the collections' poles, so that it faces the side where
// they lie. Adding unit vectors avoids averaging longitudes, which fails across the 360 degree
// line.
GlobeView polesViewOf(const std::vector<FigureCollection>& collections) {
    Vector3 sum;
    auto add = [&](double latitude, double longitude) {
        const Vector3 v = globeVector(latitude, longitude);
        sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
    };
    for (const FigureCollection& collection : collections)
        if (collection.pole.latitude && collection.pole.longitude)
            add(*collection.pole.latitude, *collection.pole.longitude);
    // With no collection pole the sum stays zero, and the single VGPs decide instead. Southern
    // ones are turned to their antipodes, as they are drawn: latitude -70, longitude 30 counts as
    // 70, 210. Otherwise normal and reversed poles would cancel out.
    if (sum.x == 0 && sum.y == 0 && sum.z == 0)
        for (const FigureCollection& collection : collections)
            for (const FigureSitePole& vgp : collection.poles)
                add(std::fabs(vgp.pole.latitude),
                    vgp.pole.latitude < 0 ? vgp.pole.longitude + 180 : vgp.pole.longitude);
    const double horizontal = std::hypot(sum.x, sum.y);
    // A sum without a usable direction, as when there are no poles at all, gives the view from
    // above the north pole.
    if (!std::isfinite(horizontal) || !std::isfinite(sum.z) || (horizontal == 0 && sum.z <= 0))
        return {90, 0};
    // The sum is read back as a direction, its inclination serving as latitude and its declination
    // as longitude.
    const Direction d = vectorToDirection(sum);
    return {d.inclination, d.declination};
}

namespace {

const double collectionColours[][3] = {{0, 0, 0},      {0.8, 0, 0},     {0.1, 0.3, 0.8},
                                       {0, 0.55, 0.2}, {0.85, 0.45, 0}, {0.5, 0.1, 0.6}};
// Colours repeat after the sixth collection: index 6 takes colour 0 again. The caption swatch and
// the globe markers both use the index modulo this count, so they agree.
constexpr size_t colourCount = sizeof collectionColours / sizeof collectionColours[0];
// Collections beyond this many share the last caption line.
constexpr size_t captionCollections = 8;

// The opposite point on the globe, for reversed poles.
Vector3 negated(const Vector3& v) {
    return {-v.x, -v.y, -v.z};
}

// Builds one caption entry: the name, the count of VGPs, then the pole with its statistics or the
// reason there is none. The VGP count is that of the whole list, whether or not each one is
// visible on the globe.
std::string collectionLine(const FigureCollection& collection, FigureLanguage language) {
    const SiteWords& words = siteWordsOf(language);
    std::string line = (collection.name.empty() ? std::string(words.unnamedCollection)
                                                : drawing::dataText(collection.name)) +
                       ": " +
                       countOf(static_cast<int>(collection.poles.size()), words.vgpOne, words.vgps);
    const CollectionPole& pole = collection.pole;
    if (pole.latitude && pole.longitude) {
        line += std::string("; ") + words.pole + " lat " + fixed(*pole.latitude, 1) + degree +
                ", lon " + fixed(*pole.longitude, 1) + degree + ", N " + std::to_string(pole.n) +
                ", K " + optionalFixed(pole.precision, 1, words) + ", A95 " +
                optionalFixed(pole.alpha95, 1, words) + (pole.alpha95 ? degree : "") + ", " +
                countOf(pole.reversed, words.reversedOne, words.reversedMany);
    } else {
        // An empty reason falls back to the words for no VGP, so the brackets are never left
        // empty.
        line += std::string("; ") + words.noPole + " (" +
                (pole.why.empty() ? std::string(words.noVgpOfCollection)
                                  : reasonText(pole.why, language)) +
                ")";
    }
    return line;
}

// The caption lines above the globe: one per collection up to captionCollections, then one
// for the rest, or one saying there is none.
size_t captionLinesFor(size_t collectionCount) {
    // The extra line stands either for the remaining collections or for the note that there are
    // none: 0 collections take 1 line, 8 take 8, 9 take 9 and 20 also take 9.
    return std::min(collectionCount, captionCollections) +
           (collectionCount > captionCollections || collectionCount == 0 ? 1 : 0);
}

// The globe frame and the caption loop both read these, so a change to the spacing moves the globe
// along with the text.
const double captionFirstLine = 42, captionLineSpacing = 14;

}  // namespace

// Fits the globe between the caption and the legend. Three collections put the top at 42 + 3 * 14
// = 84, and more lines make the globe smaller, down to the nine-line limit.
drawing::NetFrame polesGlobeFrame(size_t collectionCount) {
    const double top = captionFirstLine +
                       captionLineSpacing * static_cast<double>(captionLinesFor(collectionCount));
    // Leaves 40 units at the foot of the page for the two legend lines, whose baselines are 24 and
    // 12 above the edge.
    const double bottom = polesFigureHeight - 40;
    // The smaller of the free width and height sets the radius, less a margin of 6. The lower
    // bound of 1 keeps it positive if the page leaves no room.
    return {polesFigureWidth / 2, (top + bottom) / 2,
            std::max(1.0, std::min(polesFigureWidth - 40, bottom - top) / 2 - 6)};
}

// Draws the caption first, then the graticule and limb, then the poles in the order of the
// collections, and the legend last because it reports how many poles were left out on the way.
void drawPolesFigure(cairo_t* cr, const std::vector<FigureCollection>& collections,
                     FigureLanguage language) {
    const SiteWords& words = siteWordsOf(language);
    paintWhite(cr);
    setColour(cr, black);
    text(cr, 20, 24, words.polesTitle, 13);
    const size_t shown = std::min(collections.size(), captionCollections);
    double y = captionFirstLine;
    // After the loop y is the next free baseline, which the line for the remaining collections or
    // the one for an empty list then uses. With 10 collections, eight are listed and the ninth
    // line counts 2 more.
    for (size_t i = 0; i < shown; ++i, y += captionLineSpacing) {
        setColour(cr, collectionColours[i % colourCount]);
        cairo_rectangle(cr, 20, y - 7, 7, 7);
        cairo_fill(cr);
        setColour(cr, black);
        text(cr, 32, y, collectionLine(collections[i], language), 9);
    }
    if (collections.size() > shown) {
        text(cr, 32, y,
             words.moreCollections + std::to_string(collections.size() - shown) +
                 words.moreCollectionsEnd,
             9);
    }
    if (collections.empty()) text(cr, 32, y, words.noCollection, 9);

    const GlobeView view = polesViewOf(collections);
    const drawing::NetFrame globe = polesGlobeFrame(collections.size());
    auto toPage = [&](PlotPoint p) { return globe.toPage(p); };
    // Strokes the visible parts of a line on the globe. Each run is a separate path, so no chord
    // is drawn across the globe between the place where a line goes behind the limb and the place
    // where it returns.
    auto strokeNearSide = [&](const std::vector<Vector3>& line) {
        for (const std::vector<PlotPoint>& run : nearSideRuns(view, line)) {
            for (size_t i = 0; i < run.size(); ++i) {
                const PlotPoint p = toPage(run[i]);
                if (i == 0)
                    cairo_move_to(cr, p.x, p.y);
                else
                    cairo_line_to(cr, p.x, p.y);
            }
            cairo_stroke(cr);
        }
    };
    // The graticule every 30 degrees, then the limb over it.
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 0.4);
    // Five parallels, from -60 to 60; at 90 degrees north or south a parallel would shrink to a
    // point.
    for (int latitude = -60; latitude <= 60; latitude += 30) {
        std::vector<Vector3> parallel;
        // Longitude 360 is included to close the ring.
        for (int longitude = 0; longitude <= 360; longitude += 2)
            parallel.push_back(globeVector(latitude, longitude));
        strokeNearSide(parallel);
    }
    // Twelve half circles from pole to pole; 360 is left out because it would repeat the meridian
    // at 0.
    for (int longitude = 0; longitude < 360; longitude += 30) {
        std::vector<Vector3> meridian;
        for (int latitude = -90; latitude <= 90; latitude += 2)
            meridian.push_back(globeVector(latitude, longitude));
        strokeNearSide(meridian);
    }
    setColour(cr, black);
    cairo_set_line_width(cr, 0.8);
    cairo_new_sub_path(cr);
    cairo_arc(cr, globe.centreX, globe.centreY, globe.radius, 0, 2 * PI);
    cairo_stroke(cr);

    // Counts collection poles and VGPs together, each left out because its centre is on the far
    // side. The legend reports the sum.
    int farSide = 0;
    for (size_t i = 0; i < collections.size(); ++i) {
        const FigureCollection& collection = collections[i];
        setColour(cr, collectionColours[i % colourCount]);
        // The collection's pole first, so that the VGPs stand over it.
        const CollectionPole& pole = collection.pole;
        if (pole.latitude && pole.longitude) {
            const Vector3 centre = globeVector(*pole.latitude, *pole.longitude);
            const GlobePoint at = orthographicPoint(view, centre);
            // The centre alone decides: a pole behind the limb is left out together with its whole
            // circle, even if part of the circle would reach the near side.
            if (at.nearSide) {
                cairo_set_line_width(cr, 1.2);
                // Equal half-widths make the oval a circle of radius A95.
                if (pole.alpha95)
                    strokeNearSide(ovalAbout(centre, centre, *pole.alpha95, *pole.alpha95, 180));
                shapeMarker(cr, toPage(at.at), 4, Shape::square, true);
            } else {
                ++farSide;
            }
        }
        for (const FigureSitePole& vgp : collection.poles) {
            // A reversed VGP is drawn at its antipode, where the collection's pole takes it.
            const bool reversed = vgp.pole.latitude < 0;
            Vector3 centre = globeVector(vgp.pole.latitude, vgp.pole.longitude);
            Vector3 site = globeVector(vgp.siteLatitude, vgp.siteLongitude);
            // The site is turned over together with the pole. This keeps the angle and the bearing
            // between them, so the dp, dm oval has the same shape and orientation about the
            // antipode.
            if (reversed) {
                centre = negated(centre);
                site = negated(site);
            }
            const GlobePoint at = orthographicPoint(view, centre);
            if (!at.nearSide) {
                ++farSide;
                continue;
            }
            cairo_set_line_width(cr, 0.6);
            // The oval needs both half-widths; with either one absent only the marker is drawn.
            if (vgp.pole.dp && vgp.pole.dm)
                strokeNearSide(ovalAbout(centre, site, *vgp.pole.dp, *vgp.pole.dm, 120));
            const PlotPoint p = toPage(at.at);
            // The marker is filled or open by polarity here, not by hemisphere as on the
            // equal-area net.
            shapeMarker(cr, p, 2.5, Shape::circle, !reversed);
            text(cr, p.x + 4, p.y - 3, vgp.site, 6);
        }
    }
    setColour(cr, black);
    cairo_set_line_width(cr, 0.8);
    text(cr, 20, polesFigureHeight - 24,
         words.projection + fixed(view.latitude, 1) + degree + ", lon " + fixed(view.longitude, 1) +
             degree + words.graticule + degree + words.vgpLegend,
         8);
    std::string legend = words.polesLegend;
    // The count of hidden poles is added only when there are any, with the singular words for
    // exactly one.
    if (farSide > 0)
        legend += " " + std::to_string(farSide) + " " +
                  (farSide == 1 ? words.farSideOne : words.farSideMany);
    text(cr, 20, polesFigureHeight - 12, legend, 8);
}

// One page holds all collections, whatever the format. An empty list still gives a page, with the
// globe and the line saying there is no collection.
std::string renderPolesFigure(const std::vector<FigureCollection>& collections, FigureFormat format,
                              FigureLanguage language) {
    return drawing::renderPages(
        1, polesFigureWidth, polesFigureHeight, format,
        [&](cairo_t* cr, size_t) { drawPolesFigure(cr, collections, language); });
}

}  // namespace torvelim
