/*
 * Writes and reads MagIC table text, and turns step labels into SI treatments and back.
 * readMagicTable walks the bytes once, line by line: two flags decide whether the next line is
 * taken for the table's name, its column names or a row, and whatever doesn't fit ends in
 * refuseTable, which does not return. Cells stay text here, so reading a number out of one is left
 * to the caller. For labels, treatmentOfLabel picks the unit from the ending and labelOfTreatment
 * puts it back, both converting with the same factor of 1000 and the same magicZeroCelsius.
 */
#include "datafile/magic_tables.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "base/failure.h"
#include "datafile/number_text.h"

namespace torvelim {

// ---------------------------------------------------------------------------------------------
// Numbers and cells
// ---------------------------------------------------------------------------------------------

std::string magicNumber(double value) {
    if (value == 0) return "0";  // also for -0
    char text[64];
    // Without a precision to_chars gives the shortest digits that read back the same, at most 24
    // characters for a double, so the buffer can't run out and result.ec needs no check. It writes
    // no terminating zero, hence the string built up to result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string magicNumber(float value) {
    if (value == 0) return "0";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool fitsMagicCell(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would count as below
        // 32; the cast lets them pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) return false;
    }
    return true;
}

// Cells go in unchecked: a tab or line feed inside one would shift the cells after it or split the
// row, which is what fitsMagicCell tests for.
std::string magicRow(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) row += '\t';
        row += cells[i];
    }
    row += '\n';
    return row;
}

std::string magicHeader(std::string_view table, const std::vector<std::string>& columns) {
    std::string header = "tab\t";
    header.append(table).append("\n");
    return header + magicRow(columns);
}

std::string magicTablePath(const std::string& folder, const std::string& file) {
    // An empty folder gives the bare file name, since a "/" in front would point to the root
    // directory.
    if (folder.empty() || folder.back() == '/') return folder + file;
    return folder + "/" + file;
}

// ---------------------------------------------------------------------------------------------
// Reading a table
// ---------------------------------------------------------------------------------------------

int MagicTableText::column(std::string_view name) const {
    // The first match wins when two columns share a name.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<int>(i);
    return -1;
}

namespace {

std::vector<std::string> cellsOf(std::string_view line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            // The rest after the last tab is a cell even when empty, so n tabs always give n + 1
            // cells: "a\t\tb" gives "a", "" and "b". The check of a row's length against the
            // columns relies on this.
            cells.emplace_back(line.substr(start));
            return cells;
        }
        cells.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

[[noreturn]] void refuseTable(const std::string& what, const std::string& fileName,
                              std::uint64_t line) {
    fail(what + ": " + fileName + ", line " + std::to_string(line));
}

}  // namespace

MagicTableText readMagicTable(std::string_view bytes, const std::string& fileName,
                              std::string_view expectedTable) {
    MagicTableText table;
    std::uint64_t lineNumber = 0;
    std::size_t at = 0;
    bool headerRead = false;
    bool columnsRead = false;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        at = lastLine ? bytes.size() : end + 1;
        // Counted before any line is passed over, so that blank lines count too and messages give
        // the line an editor shows.
        ++lineNumber;
        // Left in place, the CR of a CR LF file would become part of the last cell and of the last
        // column name, and a blank line would not look blank.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!headerRead) {
            const std::size_t tab = line.find('\t');
            const std::string_view format = line.substr(0, tab);
            // A line without a tab must stop here: tab is then npos, and tab + 1 below would wrap
            // to 0 and take the whole line for the name.
            if (tab == std::string_view::npos || (format != "tab" && format != "tab delimited"))
                refuseTable("Not a MagIC table", fileName, lineNumber);
            std::string_view name = line.substr(tab + 1);
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            if (name != expectedTable)
                refuseTable("Not the MagIC " + std::string(expectedTable) + " table", fileName,
                            lineNumber);
            table.table = std::string(name);
            headerRead = true;
            continue;
        }
        // Only spaces make a line blank. A line of tabs is a row of empty cells and goes on to the
        // length check.
        if (line.find_first_not_of(" ") == std::string_view::npos) continue;
        // rfind from position 0 can match only at the start of the line. Nothing after the marker
        // is read.
        if (line.rfind(">>>>>>>>>>", 0) == 0) break;
        if (!columnsRead) {
            table.columns = cellsOf(line);
            for (const std::string& name : table.columns)
                if (name.empty())
                    refuseTable("An empty column name in a MagIC table", fileName, lineNumber);
            columnsRead = true;
            continue;
        }
        std::vector<std::string> cells = cellsOf(line);
        // Once this holds, an index from column() that isn't -1 is within bounds in each row.
        if (cells.size() != table.columns.size())
            refuseTable("A row of " + std::to_string(cells.size()) + " cells where the table has " +
                            std::to_string(table.columns.size()) + " columns",
                        fileName, lineNumber);
        table.rows.push_back(std::move(cells));
        // Pushed together with the row, so rowLines[i] belongs to rows[i].
        table.rowLines.push_back(lineNumber);
    }
    // Reached only for an empty file, as a first line either sets headerRead or is refused.
    if (!headerRead) refuseTable("Not a MagIC table", fileName, 1);
    if (!columnsRead) refuseTable("A MagIC table without column names", fileName, lineNumber + 1);
    return table;
}

// ---------------------------------------------------------------------------------------------
// Treatments of the step labels
// ---------------------------------------------------------------------------------------------

namespace {

// A level as the labels write it: digits with at most one point, at least one digit.
std::optional<double> levelOf(std::string_view text) {
    // The characters are checked first because from_chars would also take "-5", "1e3" or "inf". It
    // also makes a check of where from_chars stopped needless.
    int digits = 0, points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A run of digits too long for a double ends here as out of range.
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

Treatment alternatingField(double millitesla) {
    Treatment treatment;
    treatment.kind = TreatmentKind::alternatingField;
    // 20 mT becomes 0.02 T.
    treatment.acFieldTesla = millitesla / 1000;
    return treatment;
}

Treatment thermal(double celsius) {
    Treatment treatment;
    treatment.kind = TreatmentKind::thermal;
    // 300 degrees C becomes 573 K.
    treatment.temperatureKelvin = celsius + magicZeroCelsius;
    return treatment;
}

// A level in the label's unit, rounded to millionths so that the conversion to SI and back
// gives the number that was written.
std::string levelText(double value) {
    // For example 0.1 degrees C is held as 273.1 K and comes back as about 0.100000000000023,
    // which rounds to 0.1.
    return magicNumber(std::round(value * 1e6) / 1e6);
}

}  // namespace

std::optional<Treatment> treatmentOfLabel(std::string_view label, bool thermalSample) {
    const std::string upper = toUpper(std::string(label));
    // A view into upper, which therefore has to stay a named local.
    const std::string_view text = upper;
    if (text == "NRM") return Treatment{};
    // The size test leaves at least one character for the level. Once the ending is "MT" or "C", a
    // bad level gives nothing and isn't tried as a bare number.
    if (text.size() > 2 && text.substr(text.size() - 2) == "MT") {
        if (const auto level = levelOf(text.substr(0, text.size() - 2)))
            return alternatingField(*level);
        return std::nullopt;
    }
    if (text.size() > 1 && text.back() == 'C') {
        if (const auto level = levelOf(text.substr(0, text.size() - 1))) return thermal(*level);
        return std::nullopt;
    }
    // Only a bare number depends on thermalSample: "10" is 283 K with it and 0.01 T without.
    if (const auto level = levelOf(text))
        return thermalSample ? thermal(*level) : alternatingField(*level);
    return std::nullopt;
}

// The unit is always written, so a bare "10" read as millitesla comes back as "10MT".
std::string labelOfTreatment(const Treatment& treatment) {
    switch (treatment.kind) {
        case TreatmentKind::alternatingField:
            return levelText(treatment.acFieldTesla * 1000) + "MT";
        case TreatmentKind::thermal:
            return levelText(treatment.temperatureKelvin - magicZeroCelsius) + "C";
        case TreatmentKind::none:
            break;
    }
    return "NRM";
}

const char* treatmentCode(TreatmentKind kind) {
    switch (kind) {
        case TreatmentKind::alternatingField:
            return "LT-AF-Z";
        case TreatmentKind::thermal:
            return "LT-T-Z";
        case TreatmentKind::none:
            break;
    }
    return "LT-NO";
}

}  // namespace torvelim
