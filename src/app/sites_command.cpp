// torvelim --sites DATAFILE [--tsv]: the mean direction of each site with its virtual
// geomagnetic pole, one JSON line a site in file order, then one line a collection with the
// mean of its sites' poles. It only reads: no lock is taken and no scratch file is created.
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/json_text.h"
#include "app/site_results.h"
#include "base/failure.h"

namespace torvelim {

namespace {

// JSON has no notation for infinity or NaN, so both are written as null, just like a value that is
// missing.
std::string json(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? jsonNumber(*value) : "null";
}
// The same test as json, but a missing value becomes an empty cell; the caller still writes the
// tab, so later columns keep their place.
std::string tsv(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? jsonNumber(*value) : "";
}
// Tabs and line ends in a text would break the table's columns.
std::string tsvText(const std::string& text) {
    // Each such character becomes one blank, so "A\tB" gives "A B" and the cell keeps its length.
    std::string cell = text;
    for (char& c : cell)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return cell;
}

// The keys up to "vgp" are written for every site, with null where a value is missing; "why" is
// there only when a reason exists, so readers of the output must treat it as optional.
std::string siteLine(const SiteSamples& site, const SiteResult& r) {
    const SiteMean& m = r.mean;
    std::string line =
        "{\"collection\":" + jsonString(site.collection) + ",\"site\":" + json(site.siteNumber) +
        ",\"lat\":" + json(site.latitude) + ",\"lon\":" + json(site.longitude) +
        ",\"samples\":" + std::to_string(site.samples) +
        ",\"lines\":" + std::to_string(site.lines) + ",\"planes\":" + std::to_string(site.planes) +
        ",\"several\":" + std::to_string(site.several) + ",\"n\":" + std::to_string(m.n) +
        ",\"dec\":" + json(m.declination) + ",\"inc\":" + json(m.inclination) +
        ",\"r\":" + json(m.resultant) + ",\"k\":" + json(m.precision) +
        ",\"a95\":" + json(m.alpha95) + ",\"vgp\":";
    if (r.pole)
        line += "{\"lat\":" + json(r.pole->latitude) + ",\"lon\":" + json(r.pole->longitude) +
                ",\"dp\":" + json(r.pole->dp) + ",\"dm\":" + json(r.pole->dm) + "}";
    else
        line += "null";
    if (!r.why.empty()) line += ",\"why\":" + jsonString(r.why);
    return line + "}";
}

// The cells must follow the order of the header in sitesCommand: fourteen up to a95, four for the
// pole, then the reasons, nineteen in all. A column added here needs its name added there.
std::string siteRow(const SiteSamples& site, const SiteResult& r) {
    const SiteMean& m = r.mean;
    const std::optional<VirtualPole>& p = r.pole;
    std::string row = tsvText(site.collection) + '\t' + tsv(site.siteNumber) + '\t' +
                      tsv(site.latitude) + '\t' + tsv(site.longitude) + '\t' +
                      std::to_string(site.samples) + '\t' + std::to_string(site.lines) + '\t' +
                      std::to_string(site.planes) + '\t' + std::to_string(site.several) + '\t' +
                      std::to_string(m.n) + '\t' + tsv(m.declination) + '\t' + tsv(m.inclination) +
                      '\t' + tsv(m.resultant) + '\t' + tsv(m.precision) + '\t' + tsv(m.alpha95) +
                      '\t';
    if (p)
        row += tsv(p->latitude) + '\t' + tsv(p->longitude) + '\t' + tsv(p->dp) + '\t' + tsv(p->dm) +
               '\t';
    else
        row += "\t\t\t\t";
    return row + tsvText(r.why);
}

// The pole object is written even when no site entered it, with null for values that are missing.
// Its "pole" key tells this line from a site's, which has "site" and "vgp" instead.
std::string collectionLine(const SiteCollection& collection, const CollectionPole& pole) {
    std::string line = "{\"collection\":" + jsonString(collection.name) +
                       ",\"pole\":{\"lat\":" + json(pole.latitude) +
                       ",\"lon\":" + json(pole.longitude) + ",\"n\":" + std::to_string(pole.n) +
                       ",\"k\":" + json(pole.precision) + ",\"a95\":" + json(pole.alpha95) +
                       ",\"reversed\":" + std::to_string(pole.reversed) + "}";
    if (!pole.why.empty()) line += ",\"why\":" + jsonString(pole.why);
    return line + "}";
}

// Eight cells in the order of the second header in sitesCommand; unlike the JSON line, the
// reason's cell is there even when empty.
std::string collectionRow(const SiteCollection& collection, const CollectionPole& pole) {
    return tsvText(collection.name) + '\t' + tsv(pole.latitude) + '\t' + tsv(pole.longitude) +
           '\t' + std::to_string(pole.n) + '\t' + tsv(pole.precision) + '\t' + tsv(pole.alpha95) +
           '\t' + std::to_string(pole.reversed) + '\t' + tsvText(pole.why);
}

}  // namespace

// Reads the whole file and works out every site's result before the first line goes out, so a file
// that fails to read or has no samples leaves no partial listing.
int sitesCommand(const std::string& dataFileName, std::ostream& out, SitesForm form,
                 FileSystem& files, RecordReading reading) {
    // Must come before the reading, so that a file with LF line ends is met with the advice to
    // convert it and not with an error from its records.
    refuseLineFeedOnlyFile(files, dataFileName, reading);
    const SiteDirections sites = readSiteDirections(files, dataFileName, reading);
    if (sites.samples == 0) failForNoSamples(files, dataFileName);
    std::vector<SiteResult> results;
    results.reserve(sites.sites.size());
    // One result for each site in the same order, none skipped: the rows below pair them by index,
    // and collectionPoleOf looks them up by the collection's firstSite and siteCount.
    for (const SiteSamples& site : sites.sites) results.push_back(siteResultOf(site));
    const bool table = form == SitesForm::table;
    if (table)
        out << "collection\tsite\tlat\tlon\tsamples\tlines\tplanes\tseveral\tn\tdec\tinc\tr\tk\t"
               "a95\tvgp_lat\tvgp_lon\tdp\tdm\twhy\n";
    for (size_t i = 0; i < sites.sites.size(); ++i)
        out << (table ? siteRow(sites.sites[i], results[i]) : siteLine(sites.sites[i], results[i]))
            << '\n';
    // The second table has other columns, so a blank line and a header of its own set it apart;
    // both are written even when there are no collections.
    if (table) out << "\ncollection\tpole_lat\tpole_lon\tn\tk\ta95\treversed\twhy\n";
    for (const SiteCollection& collection : sites.collections) {
        const CollectionPole pole = collectionPoleOf(sites, collection, results);
        out << (table ? collectionRow(collection, pole) : collectionLine(collection, pole)) << '\n';
    }
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
