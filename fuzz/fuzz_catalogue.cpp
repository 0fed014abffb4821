// Fuzz target: the catalogue pass on an arbitrary data file, beside an arbitrary
// "TORVELIM.$$1".
//
// The input is the data file, then the separator line "\n=$$1=\n", then the content of the
// saved-fit file (empty when there is no separator). The pass must end in a catalogue or in one
// of its failure lines; either way "TORVELIM.$$1" keeps its content byte for byte. A catalogue
// lists its samples in file order (record numbers rising from 1) with labels of the form
// collection, block number, "-", sample name.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    fuzzing::freshFolder();
    const auto parts =
        fuzzing::splitInput({reinterpret_cast<const char*>(data), size}, "\n=$$1=\n", 2);
    fuzzing::writeFile("DATA.DAT", parts[0]);
    fuzzing::writeFile(savedFitsFileName, parts[1]);

    SampleCatalogue catalogue;
    fuzzing::Outcome outcome =
        fuzzing::guarded([&] { catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT"); });
    require(fuzzing::readFile(savedFitsFileName) == parts[1],
            "the catalogue pass changed TORVELIM.$$1");
    require(fuzzing::readFile("DATA.DAT") == parts[0], "the catalogue pass changed the data file");
    if (outcome.ending != fuzzing::Ending::normal) {
        require(outcome.ending == fuzzing::Ending::fatal, "the catalogue pass ended oddly");
        return 0;
    }
    std::uint64_t previous = 0;
    for (int index = 1; index <= catalogue.sampleCount(); ++index) {
        const SampleEntry& entry = catalogue.entry(index);
        require(entry.recordNumber > previous, "record numbers do not rise");
        require(entry.recordNumber <= parts[0].size(), "more records than bytes");
        require(entry.label.find('-') != std::string::npos, "label without its hyphen");
        require(!entry.selected, "a fresh entry is selected");
        require(std::isfinite(entry.siteNumber), "site number not finite");
        previous = entry.recordNumber;
    }
    return 0;
}
