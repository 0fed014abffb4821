// The site screen's keys (M on the selection screen): the arrows move the cursor through the
// sites, any other key returns to the screen it came from as it was.
#pragma once

#include <string>
#include <vector>

#include "graphics/site_screen.h"

namespace torvelim {

struct Store;

// The sites of the data file as the screen lists them (samples outside any site left out), from
// one reading of the file.
std::vector<SiteScreenEntry> siteScreenEntries(Store& store);

// Shows the site screen until a key other than the arrows; the screen then stands as it was and
// that key is not carried out.
void runSiteScreen(Store& store);

}  // namespace torvelim
