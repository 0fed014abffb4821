// Fuzz target: the saved lines and planes of every catalogued sample of an arbitrary data file
// as the figures read them, and the figure of the first sample that loads. Each record is read
// or told with its reason, stands on a later line than the one before, and the figure is drawn
// without NaN or infinity; the data file stays as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/sample_figure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/stored_interpretation.h"
#include "fuzz_support.h"
#include "ui/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    const std::string content = fuzzing::freshDataFile(data, size);
    Store store;
    store.dataFileName = "DATA.DAT";
    store.files = &systemFileSystem();
    bool drawn = false;
    fuzzing::Outcome outcome = fuzzing::guarded([&] {
        store.catalogue = buildCatalogue(*store.files, store.dataFileName);
        for (int index = 1; index <= store.catalogue.sampleCount(); ++index) {
            const SampleEntry& sample = store.catalogue.entry(index);
            std::uint64_t previous = sample.recordNumber;
            for (const SampleInterpretationRecord& record :
                 storedInterpretationsOf(*store.files, store.dataFileName, sample)) {
                require(record.record > previous, "a record not after the one before");
                previous = record.record;
                require(record.reading.interpretation.has_value() == record.reading.error.empty(),
                        "a record both read and not, or neither");
                if (record.reading.interpretation)
                    require(record.reading.interpretation->plane == record.plane,
                            "a record of the other kind");
            }
            if (drawn || loadSampleInto(store, index)) continue;
            drawn = true;
            const FigureSample figure =
                figureOfSavedOrDefault(store.steps, *store.files, store.dataFileName, sample);
            fuzzing::requireFiniteSvg(renderFigures({figure}, FigureFormat::svg));
        }
    });
    require(fuzzing::readFile("DATA.DAT") == content, "the data file changed");
    require(outcome.ending == fuzzing::Ending::normal || outcome.ending == fuzzing::Ending::fatal,
            "ended oddly: " + outcome.message);
    return 0;
}
