// The reading of one record of "TORVELIM.$$1" for the merge: a saved line or plane, a removal or
// keep record (record_removal.h), or a hand-over mark (merge.cpp).
//
// Two readers give the same fields. readSavedRecord reads any record with TextFile's field
// readers and stops the program on one it cannot read. readSavedFitAsWritten takes only a saved
// line or plane in the shape the save command writes it, straight from the buffered bytes, and
// leaves every other record (and every record that reaches past the buffer) to readSavedRecord:
// the saved fits are read once per merge and most of them have that shape.
#pragma once

#include <cstdint>
#include <string>

#include "datafile/text_file.h"

namespace torvelim {

// The first field of a hand-over mark (merge.cpp). A sample label always holds a "-", so no fit
// has it.
inline constexpr const char* handOverMark = "*PLACED";

// One record of "TORVELIM.$$1" with the fields the merge needs of it.
struct SavedRecord {
    enum class Kind { line, plane, removal, keep, handOver };
    Kind kind = Kind::line;
    std::string label;            // the sample label, upper-cased
    std::string directionRecord;  // of a line or plane: its DIR or PLA record, CR LF included
    int ordinal = 0;              // the sample's ordinal among those of its label; 0: any of them
    bool otherDataFile = false;   // names a data file other than the one merged
    int place = 0;                // of a removal or keep record: the record's place
    std::string removedBytes;     // and its bytes
    double markCount = 0;         // of a hand-over mark: the fits it hands over
    std::string markedDataFile;   // the data file it names
    std::string markedStatus;     // and that file's identity as the mark holds it
    std::uint64_t begin = 0, end = 0;  // the record's byte offsets in "TORVELIM.$$1"
    bool operator==(const SavedRecord&) const = default;
};

// The record at the reading position of `saved` (not at its end), for the data file whose
// resolved name is `dataFile`; the reading goes on behind it. A record that cannot be read stops
// the program ("Saved fit unreadable: ...", "Saved removal unreadable: ...", "Overflow: ...").
void readSavedRecord(TextFile& saved, const std::string& dataFile, SavedRecord& record);

// readSavedRecord for a saved line or plane whose bytes lie in the buffer of `saved` in the shape
// the save command writes: true, and the reading goes on behind it. False, and nothing read, for
// any other record.
bool readSavedFitAsWritten(TextFile& saved, const std::string& dataFile, SavedRecord& record);

// A value rounded to tenths (tenthsOf); one that does not fit stops the merge with
// "Overflow: FILE, record N (...)".
double recordTenths(double value, const TextFile& file, std::uint64_t record);
float recordTenths(float value, const TextFile& file, std::uint64_t record);

}  // namespace torvelim
