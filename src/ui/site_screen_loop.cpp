// The key loop of the site screen: up and down move the cursor one site, left and right one
// page of the list; any other key ends it.
#include "ui/site_screen_loop.h"

#include <algorithm>

#include "base/keys.h"
#include "datafile/number_text.h"
#include "datafile/site_directions.h"
#include "ui/fit_display.h"
#include "ui/store.h"

namespace torvelim {

std::vector<SiteScreenEntry> siteScreenEntries(Store& store) {
    const SiteDirections read = readSiteDirections(*store.files, store.dataFileName, store.reading);
    std::vector<SiteScreenEntry> entries;
    for (const SiteSamples& site : read.sites) {
        // Samples outside any site come as a group without a number; skipping it here also makes
        // the dereference of siteNumber below valid.
        if (!site.siteNumber) continue;
        SiteScreenEntry& entry = entries.emplace_back();
        entry.name = site.collection + " " + trimLeadingBlanks(numberText(*site.siteNumber));
        entry.directions = site.siteDirections();
        entry.mean = siteMean(entry.directions);
    }
    return entries;
}

void runSiteScreen(Store& store) {
    // The copy has to be taken before the first drawSiteScreen, which draws into the same
    // store.screen.
    const Screen before = store.screen;
    const std::vector<SiteScreenEntry> sites = siteScreenEntries(store);
    // Without sites last is -1: Down fails its test 0 < -1, and for Right the outer max lifts the
    // -1 back to 0.
    const int last = static_cast<int>(sites.size()) - 1;
    int cursor = 0;
    for (;;) {
        drawSiteScreen(store.screen, sites, cursor);
        const std::string key = waitForKey(store.screen);
        // Up on the first site and Down on the last match no moving branch; the final test catches
        // them, so they do not end the loop.
        if (key == keyUp && cursor > 0)
            --cursor;
        else if (key == keyDown && cursor < last)
            ++cursor;
        else if (key == keyLeft)
            cursor = std::max(cursor - siteScreenRows, 0);
        else if (key == keyRight)
            cursor = std::max(std::min(cursor + siteScreenRows, last), 0);
        else if (key != keyUp && key != keyDown)
            break;
    }
    store.screen = before;
}

}  // namespace torvelim
