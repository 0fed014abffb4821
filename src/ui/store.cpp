/*
 * Carries the result of loading a sample into a series that outlives the load, moving in the new
 * steps or, on a refusal, setting the kept count to zero.
 */
#include "ui/store.h"

namespace torvelim {

std::optional<LoadRefusal> loadSampleInto(Store& store, int sampleIndex) {
    // Cleared before the load, so that a refusal too leaves no fit of the earlier sample.
    store.currentFit = FittedLine{};
    return keepLoaded(store.steps,
                      loadSample(*store.files, store.dataFileName, store.catalogue.dataFileStatus,
                                 store.catalogue.entry(sampleIndex)));
}

std::optional<LoadRefusal> keepLoaded(StepSeries& kept,
                                      std::variant<StepSeries, LoadRefusal> loaded) {
    if (auto* refusal = std::get_if<LoadRefusal>(&loaded)) {
        // Entries and tag of the earlier sample stay in place; the zero count puts them out of
        // use.
        kept.pointCount = 0;
        kept.cursorIndex = 0;
        return *refusal;
    }
    // The slots above the new series keep what they held.
    StepSeries& fresh = std::get<StepSeries>(loaded);
    for (int index = 1; index <= fresh.pointCount; ++index)
        kept.entry(index) = std::move(fresh.entry(index));
    kept.pointCount = fresh.pointCount;
    kept.cursorIndex = fresh.cursorIndex;
    kept.sampleTag = std::move(fresh.sampleTag);
    kept.sampleTagValue1 = fresh.sampleTagValue1;
    kept.sampleTagValue2 = fresh.sampleTagValue2;
    return std::nullopt;
}

}  // namespace torvelim
