// The sample catalogue: one entry per sample record of the data file that is not tagged "XXX",
// in file order, with the label the user sees, the ordinal of its record, the selection flag
// and the site number. Built once per run by one pass over the data file; read again when the
// data file changes during the run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ordered_batches.h"
#include "datafile/file_system.h"

namespace torvelim {

struct SampleEntry {
    std::string label;               // collectionName + block number text + "-" + sampleName
    std::uint64_t recordNumber = 0;  // ordinal (from 1) of the sample record among all read
    bool selected = false;           // toggled by the selection screen
    double siteNumber = 0;           // of the last site record before the sample
    // Where the sample record starts in the data file, and the length of its sample name (the
    // end of the label), so that the loader can go straight there and confirm that it found
    // this sample.
    std::uint64_t byteOffset = 0;
    std::uint32_t sampleNameLength = 0;
    // The place of the sample among the entries of its label (compared upper-cased): 1 for the
    // first, 2 for a second sample of the same label. A saved fit names it.
    int ordinal = 1;

    std::string_view sampleName() const {
        const std::size_t length = std::min<std::size_t>(sampleNameLength, label.size());
        return std::string_view(label).substr(label.size() - length);
    }
};
// A catalogue of millions of samples stays small: about 40 bytes per entry beside its label.
static_assert(sizeof(SampleEntry) - sizeof(std::string) <= 40);

// Entries are numbered from 1, as the user and the saved fits know them. There is no upper
// limit on their number.
struct SampleCatalogue {
    std::vector<SampleEntry> entries;  // entries[0] is entry 1
    int sampleCount() const { return static_cast<int>(entries.size()); }
    SampleEntry& entry(int index) { return entries.at(static_cast<size_t>(index - 1)); }
    const SampleEntry& entry(int index) const { return entries.at(static_cast<size_t>(index - 1)); }

    // The data file as saved fits name it (see dataFileIdentity), and its status when the
    // catalogue pass began: a later status that differs means the file changed since.
    std::string dataFileIdentity;
    FileStatus dataFileStatus;
    // Labels that more than one entry carries: how many, and the first of them.
    int repeatedLabels = 0;
    std::string firstRepeatedLabel;
};

// How the catalogue pass reads the data file. Checked: every record must fit its kind (see
// RecordCheck in records.h), or the pass stops with one line naming it, before anything is
// shown. Lenient: as the readers always read, so that a record may take fields from the lines
// after it and a quoted text may run over line ends.
enum class RecordReading { checked, lenient };

// Reads the whole data file once (and again when it changed during the run); no other file is
// touched (an interactive run has made sure that "TORVELIM.$$1" exists before, see
// run_locks.h). Fatal failures as the text layer reports them.
//
// The checked pass over a file larger than one piece (through the system's file system) reads
// it in pieces on several threads and takes what they found in file order; the catalogue, and every
// failure, is the one the reading from start to end gives. `pieces` says how (tests cut small files
// into many pieces).
struct CataloguePieces {
    std::size_t pieceBytes = 256 * 1024;
    unsigned threads = batchThreads();
    // The file passed the checked reading just before, unchanged since: its step records (each
    // a line that starts with LAV in any letter case) are passed over without a look at their
    // fields. Only for the checked reading.
    bool stepsChecked = false;
};
SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading = RecordReading::checked,
                               const CataloguePieces& pieces = {});

// The catalogue pass handing each entry to `take` as it is found, in file order, instead of
// keeping it: a listing of a file of any size in little memory. The entries' ordinals are not
// worked out (each is 1) and repeated labels are not counted; the catalogue returned holds no
// entry. A failure of the pass can come after entries were taken.
using EntryTaker = std::function<void(const SampleEntry&)>;
SampleCatalogue streamCatalogue(FileSystem& files, const std::string& dataFileName,
                                RecordReading reading, const EntryTaker& take,
                                const CataloguePieces& pieces = {});

// The catalogue pass writing a text for the entries as it finds them: `format` appends the
// text of a run of entries in file order, the first of them entry `firstIndex` (from 1), to
// `text`, and may be called on any of the pass's threads, on several at once; `write` gets the
// texts on the calling thread, in file order. A listing of a file of any size in little memory,
// made on the threads that read the file. As streamCatalogue: no ordinals, no repeated labels,
// no entry in the catalogue returned, and a failure can come after texts were written.
struct EntryText {
    std::function<void(std::span<const SampleEntry> entries, std::uint64_t firstIndex,
                       std::string& text)>
        format;
    std::function<void(std::string_view text)> write;
};
SampleCatalogue writeCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading, const EntryText& text,
                               const CataloguePieces& pieces = {});

// The catalogue pass that only counts the entries (no label is made): the check of a whole file
// before anything of it is shown.
int countCatalogueEntries(FileSystem& files, const std::string& dataFileName, RecordReading reading,
                          const CataloguePieces& pieces = {});

// The status of the data file now; a failure is fatal.
FileStatus dataFileStatusNow(FileSystem& files, const std::string& dataFileName);

// The data file's name as a saved fit carries it: its absolute name with every symbolic link
// resolved, which the merge's rename keeps, written so that it reads back as one quoted text
// (the bytes '%', '"', controls and DEL as %XX). A failure is fatal.
std::string dataFileIdentity(FileSystem& files, const std::string& dataFileName);

// The entry of `to` that has the label (compared upper-cased) and ordinal of entry `index` of
// `from`; 0 when there is none.
int sameSampleIn(const SampleCatalogue& to, const SampleCatalogue& from, int index);

}  // namespace torvelim
