// What --sites and the figures of sites say of each site and collection: the site's mean and
// virtual geomagnetic pole with the reasons for what is missing, and the collection's mean pole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "datafile/site_directions.h"
#include "paleo/site_statistics.h"

namespace torvelim {

struct SiteResult {
    SiteMean mean;
    std::optional<VirtualPole> pole;  // none for samples outside any site
    std::string why;                  // the mean's, the location's and unreadable records', by "; "
    std::string locationWhy;          // the location's reason, when it is one of `why`
};

SiteResult siteResultOf(const SiteSamples& site);

// Whether the site's pole enters its collection's: a site with a pole and a mean of N >= 2.
bool entersCollectionPole(const SiteSamples& site, const SiteResult& result);

// The mean pole of the collection's sites that enter it; `results` are those of sites.sites.
CollectionPole collectionPoleOf(const SiteDirections& sites, const SiteCollection& collection,
                                const std::vector<SiteResult>& results);

}  // namespace torvelim
