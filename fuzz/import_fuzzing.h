// What every fuzz target of an import reader checks: the reader ends normally or in one
// failure line; what it read is either refused by the writer, leaving no file, or written as a
// data file that the checked catalogue reads with one entry per specimen.
#pragma once

#include <string>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/imported_collection.h"
#include "datafile/imported_data_file.h"
#include "fuzz_support.h"

namespace torvelim::fuzzing {

// A frame for each input, from its size.
inline ImportFrame frameOf(std::size_t size) {
    return size % 3 == 0   ? ImportFrame::specimen
           : size % 3 == 1 ? ImportFrame::geographic
                           : ImportFrame::tilt;
}

template <typename Read>
void checkImport(Read&& read) {
    freshFolder();
    ImportedCollection collection;
    if (guarded([&] { collection = read(); }).ending != Ending::normal) return;
    collection.name = "FZ";
    size_t specimens = 0;
    for (const ImportedSite& site : collection.sites) specimens += site.specimens.size();
    const Outcome written =
        guarded([&] { writeImportedDataFile(systemFileSystem(), collection, "OUT.DAT", false); });
    require(!scratchFileLeft(), "a scratch file was left");
    if (written.ending != Ending::normal) {
        require(written.ending == Ending::fatal, "the writer ended oddly");
        require(!fileExists("OUT.DAT"), "a refused import left its output");
        return;
    }
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "OUT.DAT");
    require(static_cast<size_t>(catalogue.sampleCount()) == specimens,
            "the catalogue does not list every specimen");
    require(catalogue.repeatedLabels == 0, "a label stands twice");
}

// checkImport of a collection of the one site that `readSite` reads in the frame of the input's
// size.
template <typename ReadSite>
void checkSiteImport(std::size_t size, ReadSite&& readSite) {
    const ImportFrame frame = frameOf(size);
    checkImport([&] {
        ImportedCollection collection;
        collection.sites.push_back(readSite(frame));
        return collection;
    });
}

}  // namespace torvelim::fuzzing
