// The site screen (M on the selection screen): the list of the data file's sites with their
// number of directions, mean declination and inclination, k and alpha95, a cursor on one of
// them, and the equal-area net of that site's sample directions with its mean and alpha95 circle.
#pragma once

#include <string>
#include <vector>

#include "graphics/plot_frame.h"
#include "graphics/screen.h"
#include "graphics/stereonet.h"
#include "paleo/site_statistics.h"

namespace torvelim {

// One site as the screen lists it.
struct SiteScreenEntry {
    std::string name;  // collection name and site number, "PB 5"
    std::vector<SiteDirection> directions;
    SiteMean mean;
};

// Sites listed at once: text rows 4 to 22.
inline constexpr int siteScreenRows = 19;

struct SiteScreenLayout {
    PlotFrame netFrame;
    int firstListed = 0;  // index of the site on the first row of the list
    int pointCount = 0;   // the lines drawn on the net
    std::vector<NetPixel> linePixels;
    NetPixel meanPixel{};
    bool meanDrawn = false;
};

// Clears the screen and draws the list (from the page of 19 sites that holds `cursor`, an index
// into `sites`) and the net of the site under the cursor.
SiteScreenLayout drawSiteScreen(Screen& screen, const std::vector<SiteScreenEntry>& sites,
                                int cursor);

// A value as the list shows it in six characters: the "####.#" text, a whole number for k
// ("   123"; "  >1E5" beyond 99999), and "     -" where there is none.
std::string siteListValue(const std::optional<double>& value, bool whole);

}  // namespace torvelim
