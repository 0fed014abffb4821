// The sample catalogue: one entry per sample record of the data file that is not tagged "XXX",
// in file order, with the label the user sees, the ordinal of its record, the selection flag
// and the site number. Built once per run by one pass over the data file.
#pragma once

#include <string>
#include <vector>

namespace torvelim {

class FileSystem;

struct SampleEntry {
    std::string label;        // collectionName + block number text + "-" + sampleName
    double recordNumber = 0;  // ordinal (from 1) of the sample record among all records read
    int selected = 0;         // toggled by the selection screen
    double siteNumber = 0;    // of the last site record before the sample
};

// Entries are numbered from 1, as the user and the saved fits know them. There is no upper
// limit on their number.
struct SampleCatalogue {
    std::vector<SampleEntry> entries;  // entries[0] is entry 1
    int sampleCount() const { return static_cast<int>(entries.size()); }
    SampleEntry& entry(int index) { return entries.at(static_cast<size_t>(index - 1)); }
    const SampleEntry& entry(int index) const { return entries.at(static_cast<size_t>(index - 1)); }
};

// Reads the whole data file once; no other file is touched (an interactive run has made sure
// that "TORVELIM.$$1" exists before, see run_locks.h). Fatal failures as the text layer
// reports them.
SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName);

}  // namespace torvelim
