// What the readers of the magnetometers' text formats share: the lines of a file's bytes, the
// one-line refusals that name the file and the line, strict number fields, the step labels
// and the frame a direction is given in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/imported_collection.h"
#include "paleo/directions.h"

namespace torvelim {

class FileSystem;

struct TextLine {
    std::string_view text;  // without its line end
    int number = 0;         // from 1
};

// The lines of the bytes: each ends at LF, CR LF or CR; a last line without an end counts.
std::vector<TextLine> linesOf(std::string_view bytes);

// The whole file, read through `files`; a missing or unreadable file stops with one line.
std::string fileBytes(FileSystem& files, const std::string& name);

// "Import refused: FILE, line N: what".
[[noreturn]] void refuseLine(const std::string& file, int line, const std::string& what);
std::string placeOf(const std::string& file, int line);

// The bytes of a line from `begin` to `end` (cut at its end).
std::string_view columns(std::string_view line, size_t begin, size_t end);
// A number that fills the field (blanks around it aside) and is finite; anything else stops
// with "FIELD is not a number: "TEXT"".
double numberField(std::string_view field, const std::string& file, int line, const char* name);
// The field's value, which must lie in low .. high: "NAME 400 outside 0 .. 360".
void requireRange(double value, double low, double high, const std::string& file, int line,
                  const char* name);
// Half a unit in the last digit written in a number field: 0.05 for "126.3", 5E-11 for
// "4.00E-08", 0.5 for "145": how far the value it was written from may lie.
double halfLastDigit(std::string_view field);
// The whitespace-separated words of a line.
std::vector<std::string_view> wordsOf(std::string_view line);
std::string_view trimmed(std::string_view text);

// Step labels: "20MT" for 20 mT of alternating field, "300C" for 300 degrees.
std::string alternatingFieldLabel(double millitesla);
std::string thermalLabel(double celsius);

// How a specimen was oriented: its x axis (azimuth and plunge, see paleo/orientation.h) and its
// bedding (dip direction and dip).
struct SpecimenOrientation {
    double xAzimuth = 0, xPlunge = 0;
    double dipDirection = 0, dip = 0;
};

// A step from the vector measured in the specimen's axes, given in the frame asked for.
ImportedStep stepInFrame(std::string label, const Vector3& specimenVector, double intensity,
                         const SpecimenOrientation& orientation, ImportFrame frame);

}  // namespace torvelim
