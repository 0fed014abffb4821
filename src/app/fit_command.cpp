// torvelim --fit DATAFILE [LABEL [STEPS]]: the line and plane fits of samples from the command
// line, one JSON object per line, with the same catalogue, loader, marked set and fit as the
// interactive program. Without STEPS the loader's default marks are fitted; without LABEL
// every catalogued sample is, and a sample that cannot be fitted gives an "error" member. With
// --auto after the label (or the data file) the steps are those chooseComponentSteps suggests,
// and each line tells the choice in an "auto" member.
#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/commands.h"
#include "app/json_text.h"
#include "base/failure.h"
#include "base/ordered_batches.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/number_text.h"
#include "paleo/pca.h"
#include "ui/store.h"

namespace torvelim {

namespace {

std::string fitLine(const std::string& sample, const std::vector<std::string>& steps,
                    const PrincipalComponents& fit) {
    std::string line = "{\"sample\":" + jsonString(sample) + ",\"steps\":[";
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) line += ',';
        line += jsonString(steps[i]);
    }
    line +=
        "],\"line\":{\"dec\":" + jsonNumber(fit.line.declination) +
        ",\"inc\":" + jsonNumber(fit.line.inclination) + ",\"mad\":" + jsonNumber(fit.line.mad) +
        "},\"plane\":{\"dec\":" + jsonNumber(fit.plane.declination) +
        ",\"inc\":" + jsonNumber(fit.plane.inclination) + ",\"mad\":" + jsonNumber(fit.plane.mad) +
        ",\"n\":" + std::to_string(fit.plane.n) + "}}";
    return line;
}

std::string errorLine(const std::string& sample, const std::string& error) {
    return "{\"sample\":" + jsonString(sample) + ",\"error\":" + jsonString(error) + "}";
}

// The fit line with the figures of the automatic choice after the plane.
std::string autoFitLine(const std::string& sample, const std::vector<std::string>& steps,
                        const PrincipalComponents& fit, const StepSeries& series,
                        const StepChoice& choice) {
    std::string line = fitLine(sample, steps, fit);
    line.pop_back();
    line += ",\"auto\":{\"steps\":[";
    for (int index = firstEntryOf(choice); index <= lastEntryOf(choice); ++index) {
        if (index > firstEntryOf(choice)) line += ',';
        line += jsonString(series.entry(index).label);
    }
    line += std::string("],\"anchored\":") + (choice.anchored ? "true" : "false") +
            ",\"mad\":" + jsonNumber(choice.mad) + ",\"dang\":" + jsonNumber(choice.dang) + "}}";
    return line;
}

std::string noChoiceLine(const std::string& sample, const std::string& why) {
    return "{\"sample\":" + jsonString(sample) + ",\"auto\":null,\"why\":" + jsonString(why) + "}";
}

// Why a sample gives no fit, as the output names it.
struct NoFit {
    std::string reason;
};

// The marked entries of the loaded sample fitted as the command R fits them.
std::variant<PrincipalComponents, NoFit> fitMarked(const StepSeries& steps,
                                                   std::vector<std::string>& stepLabels) {
    const MarkedSet marked = markedSetOf(steps, 0);
    stepLabels.clear();
    for (const MarkedPoint& point : marked.points)
        stepLabels.push_back(steps.entry(point.stepIndex).label);
    if (marked.markedCount() < 3) return NoFit{"fewer than 3 points"};
    const std::optional<PrincipalComponents> fit = fitPrincipalComponents(marked);
    if (!fit) return NoFit{"no fit"};
    return *fit;
}

// The line of the loaded sample fitted on the suggested steps, or why there is none.
std::string autoLine(StepSeries& steps, const std::string& label) {
    const StepChoiceOutcome outcome = chooseStepsOf(steps);
    if (!outcome.choice) return noChoiceLine(label, outcome.why);
    markChosenSteps(steps, *outcome.choice);
    std::vector<std::string> stepLabels;
    const auto fit = fitMarked(steps, stepLabels);
    if (const auto* noFit = std::get_if<NoFit>(&fit)) return errorLine(label, noFit->reason);
    return autoFitLine(label, stepLabels, std::get<PrincipalComponents>(fit), steps,
                       *outcome.choice);
}

// The line of --fit of every sample for the catalogue entry, loaded through `loader` into
// `steps`, which keeps what the series before left above it, as the store's series does.
std::string everySampleLine(const SampleEntry& entry, SampleLoader& loader, StepSeries& steps,
                            bool automatic) {
    const std::string& label = entry.label;
    // A sample whose records cannot be read (a file that breaks the layout rules) is
    // reported like one that cannot be fitted, and the run goes on.
    std::optional<std::string> refused;
    try {
        if (const auto refusal = keepLoaded(steps, loader.load(entry)))
            refused = refusalText(*refusal);
    } catch (const FatalError& failure) {
        refused = failure.what();
    }
    if (refused) return errorLine(label, *refused);
    if (automatic) return autoLine(steps, label);
    std::vector<std::string> stepLabels;
    const auto fit = fitMarked(steps, stepLabels);
    if (const auto* noFit = std::get_if<NoFit>(&fit)) return errorLine(label, noFit->reason);
    return fitLine(label, stepLabels, std::get<PrincipalComponents>(fit));
}

// --fit of every sample: the samples are fitted in batches on several threads, each with its
// own opening of the data file and its own series, and the lines are written in catalogue
// order, a batch at a time.
void fitEverySample(const Store& store, bool automatic, std::ostream& out) {
    constexpr int batchSize = 256;
    const SampleCatalogue& catalogue = store.catalogue;
    const auto batchCount =
        static_cast<std::size_t>((catalogue.sampleCount() + batchSize - 1) / batchSize);
    struct Worker {
        const Store& store;
        bool automatic;
        std::unique_ptr<SampleLoader> loader;
        std::unique_ptr<StepSeries> steps = std::make_unique<StepSeries>();
        std::string operator()(std::size_t batch) {
            std::string lines;
            const int first = static_cast<int>(batch) * batchSize + 1;
            const int last = std::min(first + batchSize - 1, store.catalogue.sampleCount());
            for (int index = first; index <= last; ++index) {
                lines += everySampleLine(store.catalogue.entry(index), *loader, *steps, automatic);
                lines += '\n';
            }
            return lines;
        }
    };
    runBatchesInOrder(
        batchCount, batchThreads(),
        [&] {
            return Worker{store, automatic,
                          std::make_unique<SampleLoader>(*store.files, store.dataFileName,
                                                         catalogue.dataFileStatus)};
        },
        [&](const std::string& lines) {
            out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
        });
}

// One line on the error stream, whatever bytes the labels hold.
int reportFailure(std::ostream& err, std::string message) {
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    err << "torvelim: " << message << "\n";
    return exitUsage;
}

}  // namespace

// Marks exactly the listed entries. Each listed label marks the first entry of that label (after
// trimming blanks and upper-casing both) that the list has not marked yet, so a label that the
// sample holds twice can be listed twice. Returns what is wrong with the list, if anything.
std::optional<std::string> markListedSteps(StepSeries& steps, const std::string& list,
                                           const std::string& sampleLabel) {
    for (int index = 1; index <= steps.pointCount; ++index) steps.entry(index).marked = false;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::string wanted = toUpper(trimBlanks(item));
        if (wanted.empty()) return "the step list " + list + " has an empty name";
        int held = 0;
        bool found = false;
        for (int index = 1; index <= steps.pointCount && !found; ++index) {
            StepEntry& entry = steps.entry(index);
            if (toUpper(trimBlanks(entry.label)) != wanted) continue;
            ++held;
            if (!entry.marked) {
                entry.marked = true;
                found = true;
            }
        }
        if (!found) {
            if (held == 0) return "sample " + sampleLabel + " has no step " + item;
            if (held == 1) return "step " + trimBlanks(item) + " is listed twice";
            return "step " + trimBlanks(item) + " is listed more often than sample " + sampleLabel +
                   " has it (" + std::to_string(held) + " times)";
        }
        if (comma == std::string::npos) return std::nullopt;
        start = comma + 1;
    }
}

int fitCommand(std::vector<std::string> arguments, std::ostream& out, std::ostream& err,
               RecordReading reading) {
    const bool automatic =
        (arguments.size() == 2 || arguments.size() == 3) && arguments.back() == "--auto";
    if (automatic) arguments.pop_back();
    if (arguments.empty() || arguments.size() > 3)
        throw UsageError("--fit takes a data file name, a sample label and a step list");
    Store store;
    store.dataFileName = arguments[0];
    store.files = &systemFileSystem();
    refuseLineFeedOnlyFile(*store.files, store.dataFileName, reading);
    store.catalogue = buildCatalogue(*store.files, store.dataFileName, reading);
    requireSamples(*store.files, store.dataFileName, store.catalogue);
    std::vector<std::string> stepLabels;

    if (arguments.size() == 1) {
        fitEverySample(store, automatic, out);
        out.flush();
        return exitSuccess;
    }

    const std::string wanted = toUpper(arguments[1]);
    int sampleIndex = 0;
    for (int index = 1; index <= store.catalogue.sampleCount() && sampleIndex == 0; ++index)
        if (toUpper(store.catalogue.entry(index).label) == wanted) sampleIndex = index;
    if (sampleIndex == 0)
        return reportFailure(err, "no sample " + arguments[1] + " in " + store.dataFileName);
    const std::string& label = store.catalogue.entry(sampleIndex).label;

    if (const auto refused = loadSampleInto(store, sampleIndex))
        return reportFailure(err,
                             "sample " + label + " cannot be loaded: " + refusalText(*refused));
    if (automatic) {
        out << autoLine(store.steps, label) << "\n";
        out.flush();
        return exitSuccess;
    }
    if (arguments.size() == 3) {
        if (const auto wrong = markListedSteps(store.steps, arguments[2], label))
            return reportFailure(err, *wrong);
    }
    const auto fit = fitMarked(store.steps, stepLabels);
    if (const auto* noFit = std::get_if<NoFit>(&fit))
        return reportFailure(err, "sample " + label + ": " + noFit->reason);
    out << fitLine(label, stepLabels, std::get<PrincipalComponents>(fit)) << "\n";
    out.flush();
    return exitSuccess;
}

}  // namespace torvelim
