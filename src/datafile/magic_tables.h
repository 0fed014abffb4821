// The text of MagIC 3.0 tables, shared by the export and the import: a table is a file whose
// first line is "tab" (or "tab delimited"), a tab and the table's name, whose second line holds
// the column names separated by tabs and whose further lines are rows with one cell per column.
// A line ">>>>>>>>>>" ends a table.
//
// Also here: the treatments that the step labels of the data file name ("NRM", "20MT", "300C")
// in the SI units of the tables, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvelim {

// ---------------------------------------------------------------------------------------------
// Numbers and cells
// ---------------------------------------------------------------------------------------------

// The shortest decimal text that reads back as the same double ("0.02", "573", "-23.5"); never
// exponent form for values of a table's usual range, never a locale.
std::string magicNumber(double value);
// The same for a value held in single precision (an inclination): "45.1", not the double's
// 45.099998474121094.
std::string magicNumber(float value);

// Whether a text can stand in a cell: no tab, no line end and no other control byte.
bool fitsMagicCell(std::string_view text);

// One row of a table as it is written: the cells joined by tabs, ended by a line feed.
std::string magicRow(const std::vector<std::string>& cells);

// The two header lines of a table.
std::string magicHeader(std::string_view table, const std::vector<std::string>& columns);

// The name of a table's file in a folder: "FOLDER/measurements.txt".
std::string magicTablePath(const std::string& folder, const std::string& file);

// ---------------------------------------------------------------------------------------------
// Reading a table
// ---------------------------------------------------------------------------------------------

struct MagicTableText {
    std::string table;                           // the name on the first line
    std::vector<std::string> columns;            // from the second line
    std::vector<std::vector<std::string>> rows;  // each as long as columns
    std::vector<std::uint64_t> rowLines;         // the line (from 1) of each row, for messages
    // The index of a column, or -1 when the table has none of that name.
    int column(std::string_view name) const;
};

// Reads one table from the bytes of its file (LF or CR LF line ends). Blank lines are passed
// over. A file that is no MagIC table, a row with more or fewer cells than columns (a truncated
// line) or a table of another name than `expectedTable` stops the program with one line naming
// the file and the line, e.g. "Not a MagIC table: DIR/measurements.txt, line 1".
MagicTableText readMagicTable(std::string_view bytes, const std::string& fileName,
                              std::string_view expectedTable);

// ---------------------------------------------------------------------------------------------
// Treatments of the step labels
// ---------------------------------------------------------------------------------------------

enum class TreatmentKind { none, alternatingField, thermal };

struct Treatment {
    TreatmentKind kind = TreatmentKind::none;
    double acFieldTesla = 0;         // treat_ac_field
    double temperatureKelvin = 273;  // treat_temp: MagIC takes room temperature as 273 K
};

// MagIC's kelvin of 0 degrees Celsius: the tables convert with 273, not 273.15.
inline constexpr double magicZeroCelsius = 273;

// The treatment a step label names: "NRM" none; "20MT" 20 mT; "300C" 300 degrees C; a bare
// number ("10") is in millitesla unless the sample is demagnetised thermally (`thermalSample`:
// its other steps are in degrees C and none in mT), then in degrees C. Labels are compared
// upper-cased. Anything else (a label the program cannot read as a treatment) gives nothing.
std::optional<Treatment> treatmentOfLabel(std::string_view label, bool thermalSample);

// The label of a treatment as the data file writes it: "NRM", "20MT", "300C".
std::string labelOfTreatment(const Treatment& treatment);

// The MagIC lab treatment code of a treatment: LT-NO, LT-AF-Z or LT-T-Z.
const char* treatmentCode(TreatmentKind kind);

}  // namespace torvelim
