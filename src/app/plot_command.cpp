// torvelim --plot DATAFILE LABEL [STEPS] [--vertical ns|ew] [--lang en|pt] --out FILE and
// torvelim --plot DATAFILE --out FILE.pdf: the publication figure of one sample, or one PDF page
// per catalogued sample.
// With STEPS the figure shows the fit of those steps as --fit makes it; without them the
// sample's saved lines and planes, or the fit of its default marks when it has none. The file
// is written beside its name and renamed into place, so that a failure never leaves a partial
// figure.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/commands.h"
#include "app/figure_options.h"
#include "app/sample_figure.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/number_text.h"
#include "figures/figure.h"
#include "paleo/pca.h"
#include "ui/store.h"

namespace torvelim {

int plotCommand(std::vector<std::string> arguments, std::ostream& err, RecordReading reading) {
    return plotCommand(std::move(arguments), err, systemFileSystem(), reading);
}

int plotCommand(std::vector<std::string> arguments, std::ostream& err, FileSystem& files,
                RecordReading reading, const ProgressTiming& progress) {
    const std::string usage =
        "--plot takes a data file name, a sample label, a step list, --vertical ns|ew, --lang "
        "en|pt and --out FILE";
    // --vertical ns|ew picks the plane of the vertical
    // projection; by default it is the one closer to the sample's mean declination.
    std::optional<VerticalPlane> vertical;
    if (const auto plane = takeOption(arguments, "--vertical")) {
        if (*plane != "ns" && *plane != "ew") throw UsageError("--vertical takes ns or ew");
        vertical = *plane == "ns" ? VerticalPlane::northSouth : VerticalPlane::eastWest;
    }
    const FigureLanguage language = takeFigureLanguage(arguments);
    if (arguments.size() < 3 || arguments[arguments.size() - 2] != "--out") throw UsageError(usage);
    const std::string outName = arguments.back();
    arguments.resize(arguments.size() - 2);
    if (arguments.empty() || arguments.size() > 3) throw UsageError(usage);
    const std::optional<FigureFormat> format = figureFormatOf(outName);
    if (!format) throw UsageError("--out names a .svg, .pdf or .png file: " + outName);
    if (arguments.size() == 1 && *format != FigureFormat::pdf)
        throw UsageError("the figures of every sample go into a .pdf file: " + outName);

    Store store;
    store.dataFileName = arguments[0];
    store.files = &files;
    refuseLineFeedOnlyFile(*store.files, store.dataFileName, reading);
    store.catalogue = buildCatalogue(*store.files, store.dataFileName, reading);
    requireSamples(*store.files, store.dataFileName, store.catalogue);

    std::vector<FigureSample> figures;
    // The figures of the whole file may take a while: their count on standard error.
    std::optional<ProgressLine> shown;
    if (arguments.size() == 1) {
        shown.emplace(err, "figures", static_cast<std::size_t>(store.catalogue.sampleCount()),
                      progress);
        for (int index = 1; index <= store.catalogue.sampleCount(); ++index) {
            const std::string& label = store.catalogue.entry(index).label;
            // A sample that cannot be loaded still gets its page, without steps, with its saved
            // fits when they can be read.
            std::optional<LoadRefusal> refused;
            try {
                refused = loadSampleInto(store, index);
            } catch (const FatalError&) {
                refused = LoadRefusal{};
            }
            const SampleEntry& entry = store.catalogue.entry(index);
            if (!refused) {
                figures.push_back(
                    figureOfSavedOrDefault(store.steps, *store.files, store.dataFileName, entry));
                continue;
            }
            FigureSample figure;
            figure.label = label;
            figure.origin = FitOrigin::defaultMarks;
            try {
                addSavedFits(figure, *store.files, store.dataFileName, entry);
            } catch (const FatalError&) {
            }
            figures.push_back(std::move(figure));
        }
    } else {
        const std::string wanted = toUpper(arguments[1]);
        int sampleIndex = 0;
        for (int index = 1; index <= store.catalogue.sampleCount() && sampleIndex == 0; ++index)
            if (toUpper(store.catalogue.entry(index).label) == wanted) sampleIndex = index;
        if (sampleIndex == 0) {
            err << "torvelim: no sample " << arguments[1] << " in " << store.dataFileName << "\n";
            return exitUsage;
        }
        const std::string& label = store.catalogue.entry(sampleIndex).label;
        if (const auto refused = loadSampleInto(store, sampleIndex)) {
            err << "torvelim: sample " << label << " cannot be loaded: " << refusalText(*refused)
                << "\n";
            return exitUsage;
        }
        if (arguments.size() == 3) {
            if (const auto wrong = markListedSteps(store.steps, arguments[2], label)) {
                err << "torvelim: " << *wrong << "\n";
                return exitUsage;
            }
            figures.push_back(figureOfMarks(store.steps, label));
        } else {
            figures.push_back(figureOfSavedOrDefault(store.steps, *store.files, store.dataFileName,
                                                     store.catalogue.entry(sampleIndex)));
        }
    }
    for (FigureSample& figure : figures) {
        figure.vertical = vertical;
        figure.language = language;
    }
    const std::string bytes = renderFigures(figures, *format, [&](std::size_t drawn) {
        if (shown) shown->advance(drawn);
    });
    if (shown) shown->finish();
    writeFigureFile(*store.files, outName, bytes);
    return exitSuccess;
}

}  // namespace torvelim
