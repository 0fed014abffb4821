// The fits a data file holds already: direction records ("DIR", a line) and plane records
// ("PLA", a plane's pole), as the merge writes them after their sample records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvelim {

class FileSystem;
class TextFile;
struct SampleEntry;

struct StoredInterpretation {
    bool plane = false;
    double declination = 0;  // of the line, or of the plane's pole
    double inclination = 0;
    double mad = 0;
    double points = 0;  // planes only: the number of points fitted
    std::string steps;  // the step labels as written, comma-separated
};

// The labels of a step list text ("NRM,10,CENTRO"), in order; none for an empty text.
std::vector<std::string> stepLabelsOf(const std::string& steps);

struct StoredInterpretationReading {
    std::optional<StoredInterpretation> interpretation;
    std::string error;  // what cannot be read, when interpretation is empty
};

// Reads the fields of a DIR (plane false) or PLA record after its keyword, on the record's own
// line only, and passes the line. A field that is missing, a number field that holds no number,
// an open quote or anything after the steps makes it unreadable, with the reason.
StoredInterpretationReading readStoredInterpretation(TextFile& in, bool plane);

// One DIR or PLA record of a sample with its record number (its line in the data file).
struct SampleInterpretationRecord {
    std::uint64_t record = 0;
    bool plane = false;
    StoredInterpretationReading reading;
};

// The DIR and PLA records between the sample record of `sample` (as the catalogue found it) and
// the next sample record, in file order. None when the record there is no longer a sample
// record. File failures are fatal as the text layer reports them.
std::vector<SampleInterpretationRecord> storedInterpretationsOf(FileSystem& files,
                                                                const std::string& dataFileName,
                                                                const SampleEntry& sample);

}  // namespace torvelim
