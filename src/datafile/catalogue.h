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

// How the catalogue pass reads the data file. Checked: every record must fit its kind (see
// RecordCheck in records.h), or the pass stops with one line naming it, before anything is
// shown. Lenient: as the readers always read, so that a record may take fields from the lines
// after it and a quoted text may run over line ends.
enum class RecordReading { checked, lenient };

// Reads the whole data file once, and makes sure "TORVELIM.$$1" exists (an existing one keeps
// its content). Fatal failures as the text layer reports them.
SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading = RecordReading::checked);

}  // namespace torvelim
