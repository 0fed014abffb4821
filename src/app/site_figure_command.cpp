// torvelim --plot-site DATAFILE SITE [--lang en|pt] --out FILE and
// torvelim --plot-poles DATAFILE [--lang en|pt] --out FILE: the figures of a site's directions
// with its mean, and of the sites' virtual geomagnetic poles with the collections' poles, from one
// pass through the data file. Written as --plot writes its figures: beside their name, then
// renamed into place.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/figure_options.h"
#include "app/sample_figure.h"
#include "app/site_results.h"
#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/site_directions.h"
#include "figures/site_figure.h"
#include "paleo/site_statistics.h"

namespace torvelim {

namespace {

// The format of --out FILE, the last two arguments; a usage error otherwise.
FigureFormat outFormatOf(const std::vector<std::string>& arguments, size_t count,
                         const std::string& usage) {
    if (arguments.size() != count || arguments[count - 2] != "--out") throw UsageError(usage);
    const std::optional<FigureFormat> format = figureFormatOf(arguments.back());
    if (!format) throw UsageError("--out names a .svg, .pdf or .png file: " + arguments.back());
    return *format;
}

std::string siteNumberText(double number) {
    return trimLeadingBlanks(numberText(number));
}

std::string collectionLabel(const std::string& name) {
    return name.empty() ? std::string("(no collection)") : name;
}

// SITE as the user gives it: NUMBER, or COLLECTION:NUMBER (split at the last colon, so that a
// collection name may hold one); empty when the number part is no number.
struct SiteChoice {
    std::optional<std::string> collection;
    double number = 0;
};

std::optional<SiteChoice> siteChoiceOf(const std::string& text) {
    SiteChoice choice;
    std::string number = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        choice.collection = toUpper(text.substr(0, colon));
        number = text.substr(colon + 1);
    }
    if (!isNumberText(number) || !parseNumberValue(number, choice.number)) return std::nullopt;
    return choice;
}

// The sites of the data file, which must hold samples (as every form that reads it requires).
SiteDirections siteDirectionsOf(FileSystem& files, const std::string& dataFileName,
                                RecordReading reading) {
    refuseLineFeedOnlyFile(files, dataFileName, reading);
    SiteDirections sites = readSiteDirections(files, dataFileName, reading);
    if (sites.samples == 0) failForNoSamples(files, dataFileName);
    return sites;
}

}  // namespace

int plotSiteCommand(std::vector<std::string> arguments, std::ostream& err, FileSystem& files,
                    RecordReading reading) {
    const FigureLanguage language = takeFigureLanguage(arguments);
    const FigureFormat format = outFormatOf(
        arguments, 4,
        "--plot-site takes a data file name, a site (NUMBER, or COLLECTION:NUMBER as PB:5), "
        "--lang en|pt and --out FILE");
    const std::string& dataFileName = arguments[0];
    const std::optional<SiteChoice> choice = siteChoiceOf(arguments[1]);
    if (!choice)
        throw UsageError("a site is a site number, or COLLECTION:NUMBER as PB:5: " + arguments[1]);
    const SiteDirections sites = siteDirectionsOf(files, dataFileName, reading);

    std::vector<const SiteSamples*> matches;
    for (const SiteSamples& site : sites.sites)
        if (site.siteNumber && *site.siteNumber == choice->number &&
            (!choice->collection || toUpper(site.collection) == *choice->collection))
            matches.push_back(&site);
    if (matches.empty()) {
        err << "torvelim: no site " << arguments[1] << " in " << dataFileName << "\n";
        return exitUsage;
    }
    // The same number in several collections needs the collection; within one collection the
    // first site of the number is drawn.
    if (!choice->collection)
        for (const SiteSamples* site : matches)
            if (site->collection != matches.front()->collection) {
                const std::string number = siteNumberText(choice->number);
                err << "torvelim: site " << number << " stands in collections "
                    << collectionLabel(matches.front()->collection) << " and "
                    << collectionLabel(site->collection) << " of " << dataFileName
                    << ": name one, as " << matches.front()->collection << ":" << number << "\n";
                return exitUsage;
            }
    const SiteSamples& site = *matches.front();
    SiteResult result = siteResultOf(site);
    FigureSite figure;
    figure.collection = site.collection;
    figure.site = siteNumberText(*site.siteNumber);
    figure.latitude = site.latitude;
    figure.longitude = site.longitude;
    figure.samples = site.samples;
    figure.several = site.several;
    for (const UnreadableDirection& record : site.unreadable)
        figure.unreadable.push_back({record.record, record.why});
    figure.directions = site.siteDirections();
    figure.mean = std::move(result.mean);
    figure.pole = result.pole;
    figure.locationWhy = result.locationWhy;
    figure.language = language;
    writeFigureFile(files, arguments.back(), renderSiteFigure(figure, format));
    return exitSuccess;
}

int plotPolesCommand(std::vector<std::string> arguments, FileSystem& files, RecordReading reading) {
    const FigureLanguage language = takeFigureLanguage(arguments);
    const FigureFormat format = outFormatOf(
        arguments, 3, "--plot-poles takes a data file name, --lang en|pt and --out FILE");
    const std::string& dataFileName = arguments[0];
    const SiteDirections sites = siteDirectionsOf(files, dataFileName, reading);

    std::vector<SiteResult> results;
    results.reserve(sites.sites.size());
    for (const SiteSamples& site : sites.sites) results.push_back(siteResultOf(site));
    std::vector<FigureCollection> figures;
    for (const SiteCollection& collection : sites.collections) {
        FigureCollection figure;
        figure.name = collection.name;
        bool hasSite = false;
        for (size_t i = collection.firstSite; i < collection.firstSite + collection.siteCount;
             ++i) {
            const SiteSamples& site = sites.sites[i];
            if (!site.siteNumber) continue;
            hasSite = true;
            if (results[i].pole)
                figure.poles.push_back({siteNumberText(*site.siteNumber), *site.latitude,
                                        *site.longitude, *results[i].pole});
        }
        if (!hasSite) continue;
        figure.pole = collectionPoleOf(sites, collection, results);
        figures.push_back(std::move(figure));
    }
    writeFigureFile(files, arguments.back(), renderPolesFigure(figures, format, language));
    return exitSuccess;
}

}  // namespace torvelim
