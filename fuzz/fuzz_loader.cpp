// Fuzz target: the sample loader on an arbitrary data file, for every catalogued sample, with
// the fit of its default marks.
//
// A load ends in a step series, in a refusal with its reason (never "the data file changed":
// the file stays as the catalogue found it), or in a failure line. A loaded
// series holds 1 to 39 steps and the "CENTRO" entry at the origin, default marks from the
// middle to the last step, the cursor on the first of them, and only finite vectors; the fit of
// the default marks (three points or more) is either "no fit" or finite. Loading a sample again
// gives the same series.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "fuzz_support.h"
#include "paleo/pca.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using fuzzing::require;

bool finite(double a, double b, double c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

void checkSeries(const StepSeries& steps) {
    const int count = steps.pointCount;
    require(count >= 2 && count <= maxStepEntries, "pointCount out of range");
    require(steps.cursorIndex == count / 2, "cursor not on the first default mark");
    for (int k = 1; k <= count; ++k) {
        const StepEntry& entry = steps.entry(k);
        require(entry.marked == (k >= count / 2 && k < count), "odd default marks");
        require(finite(entry.x, entry.y, entry.z), "a step vector is not finite");
    }
    const StepEntry& centro = steps.entry(count);
    require(centro.label == "CENTRO" && centro.x == 0 && centro.y == 0 && centro.z == 0,
            "the CENTRO entry is not the origin");
}

void checkFit(const StepSeries& steps) {
    MarkedSet marked = markedSetOf(steps, 0);
    if (marked.points.size() < 3) return;
    auto fit = fitPrincipalComponents(marked);
    if (!fit) return;
    require(finite(fit->line.declination, fit->line.inclination, fit->line.mad),
            "a line fit is not finite");
    require(finite(fit->plane.declination, fit->plane.inclination, fit->plane.mad),
            "a plane fit is not finite");
}

bool sameSeries(const StepSeries& a, const StepSeries& b) {
    if (a.pointCount != b.pointCount || a.cursorIndex != b.cursorIndex) return false;
    for (int k = 1; k <= a.pointCount; ++k) {
        const StepEntry& x = a.entry(k);
        const StepEntry& y = b.entry(k);
        if (x.label != y.label || x.marked != y.marked || x.x != y.x || x.y != y.y || x.z != y.z)
            return false;
    }
    return true;
}

void loadEverySample(Store& store) {
    for (int index = 1; index <= store.catalogue.sampleCount(); ++index) {
        store.currentSample = index;
        if (auto refusal = loadSampleInto(store, index)) {
            require(*refusal == LoadRefusal::noSteps || *refusal == LoadRefusal::tooManySteps,
                    std::string("unknown refusal: ") + refusalText(*refusal));
            require(store.steps.pointCount == 0, "a refused sample left a series");
            continue;
        }
        checkSeries(store.steps);
        checkFit(store.steps);
        if (index == 1) {
            const StepSeries first = store.steps;
            require(!loadSampleInto(store, index), "a second load of a sample was refused");
            require(sameSeries(first, store.steps), "a second load gave another series");
        }
    }
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    fuzzing::freshDataFile(data, size);
    Store store;
    store.dataFileName = "DATA.DAT";
    store.files = &systemFileSystem();
    fuzzing::Outcome outcome = fuzzing::guarded([&] {
        store.catalogue = buildCatalogue(*store.files, store.dataFileName);
        loadEverySample(store);
    });
    fuzzing::require(
        outcome.ending == fuzzing::Ending::normal || outcome.ending == fuzzing::Ending::fatal,
        "the loader ended oddly: " + outcome.message);
    return 0;
}
