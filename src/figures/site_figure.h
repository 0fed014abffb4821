// The publication figures of a site and of the collections' poles on cairo, drawn from plain
// values (the statistics come from paleo): the site's directions on the equal-area net with its
// mean and alpha95 circle, and the virtual geomagnetic poles with the collections' poles on the
// globe. SVG, PDF or PNG as the sample figure.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "figures/figure.h"
#include "figures/figure_drawing.h"
#include "figures/site_layout.h"
#include "paleo/site_statistics.h"

namespace torvelim {

// A direction record of the site that cannot be read.
struct UnreadableSiteRecord {
    std::uint64_t record = 0;  // its line in the data file
    std::string why;           // the reader's English words, shown in the English figure only
};

struct FigureSite {
    std::string collection;                        // empty for a site before any collection record
    std::string site;                              // its number as the caption shows it
    std::optional<double> latitude, longitude;     // degrees, north and east positive
    int samples = 0;                               // the site's samples not left out
    int several = 0;                               // samples with more than one direction record
    std::vector<UnreadableSiteRecord> unreadable;  // in file order
    std::vector<SiteDirection> directions;         // as the mean took them
    SiteMean mean;                                 // with the points taken on the planes
    std::optional<VirtualPole> pole;
    // Why the location gives no pole, when it is a reason: "no readable latitude".
    std::string locationWhy;
    FigureLanguage language = FigureLanguage::english;
};

// Why there is no pole, in the figure's language: the mean's reason, the location's and each
// record that cannot be read, joined by "; ", as --sites gives them in English.
std::string noPoleReasons(const FigureSite& site);
// A reason of the site statistics or of a site's location ("planes only", "no readable
// latitude") in the language; a reason it does not know stays as it is.
std::string reasonText(const std::string& reason, FigureLanguage language);

inline constexpr double siteFigureWidth = 560, siteFigureHeight = 650;
// Where the site figure puts its net on the page.
inline constexpr Box siteNetBox{20, 95, siteFigureWidth - 40, siteFigureWidth - 40};
void drawSiteNet(cairo_t* cr, const Box& box, const FigureSite& site);
void drawSiteCaption(cairo_t* cr, const Box& box, const FigureSite& site);
void drawSiteFigure(cairo_t* cr, const FigureSite& site);
// The bytes of the file; empty when cairo fails.
std::string renderSiteFigure(const FigureSite& site, FigureFormat format);

struct FigureSitePole {
    std::string site;  // its number, as a label beside the VGP
    double siteLatitude = 0, siteLongitude = 0;
    VirtualPole pole;
};

struct FigureCollection {
    std::string name;                   // empty for the sites before any collection record
    std::vector<FigureSitePole> poles;  // the VGPs of its sites, as they are
    CollectionPole pole;
};

// The centre of the globe: the mean of the collections' poles, or without any of the VGPs taken
// into the northern hemisphere, or without those the north pole.
GlobeView polesViewOf(const std::vector<FigureCollection>& collections);

inline constexpr double polesFigureWidth = 560, polesFigureHeight = 680;
// Where the poles figure puts the globe (of unit radius) on the page, below a caption line for
// each collection.
drawing::NetFrame polesGlobeFrame(size_t collectionCount);
void drawPolesFigure(cairo_t* cr, const std::vector<FigureCollection>& collections,
                     FigureLanguage language = FigureLanguage::english);
std::string renderPolesFigure(const std::vector<FigureCollection>& collections, FigureFormat format,
                              FigureLanguage language = FigureLanguage::english);

}  // namespace torvelim
