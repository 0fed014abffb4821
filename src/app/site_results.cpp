// The site's mean and pole as --sites reports them, and the collection's pole of its sites.
#include "app/site_results.h"

namespace torvelim {

namespace {

// Empty reasons are skipped, so no stray separator appears: "a", "" and "b" give "a; b".
void addReason(std::string& why, const std::string& reason) {
    if (reason.empty()) return;
    if (!why.empty()) why += "; ";
    why += reason;
}

}  // namespace

SiteResult siteResultOf(const SiteSamples& site) {
    SiteResult result;
    result.mean = siteMean(site.siteDirections());
    addReason(result.why, result.mean.why);
    if (site.siteNumber && site.latitude && site.longitude)
        result.pole = virtualPole(*site.latitude, *site.longitude, result.mean);
    // The location is given as the reason only when there is a mean direction but no pole; without
    // a mean direction, the mean's own reason stands alone.
    if (!result.pole && result.mean.declination) result.locationWhy = site.locationWhy;
    addReason(result.why, result.locationWhy);
    for (const UnreadableDirection& record : site.unreadable)
        addReason(result.why, unreadableNote(record));
    return result;
}

bool entersCollectionPole(const SiteSamples& site, const SiteResult& result) {
    return site.siteNumber && result.pole && result.mean.n >= 2;
}

CollectionPole collectionPoleOf(const SiteDirections& sites, const SiteCollection& collection,
                                const std::vector<SiteResult>& results) {
    std::vector<VirtualPole> poles;
    // Sites and results share one index, so results must hold an entry for each of sites.sites in
    // the same order. The pole may be dereferenced because entersCollectionPole has tested it.
    for (size_t i = collection.firstSite; i < collection.firstSite + collection.siteCount; ++i)
        if (entersCollectionPole(sites.sites[i], results[i])) poles.push_back(*results[i].pole);
    CollectionPole pole = collectionPole(poles);
    // Replaces whatever reason collectionPole gave for an empty list.
    if (poles.empty()) pole.why = "no site pole of a mean of two directions or more";
    return pole;
}

}  // namespace torvelim
