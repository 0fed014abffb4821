// The MagIC import: the four tables read whole, the names linked child to parent (specimen,
// sample, site, location), the steps gathered per specimen in the order of the measurements
// and turned into the frame asked for.
//
//   1. cells: numbers and codes
//   2. the parents of each specimen
//   3. orientation and bedding
//   4. the steps and the collections
//   5. the folder
#include "datafile/magic_import.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/magic_tables.h"
#include "datafile/records.h"
#include "paleo/directions.h"
#include "paleo/orientation.h"

namespace torvelim {

namespace {

// ---------------------------------------------------------------------------------------------
// 1. Cells: numbers and codes
// ---------------------------------------------------------------------------------------------

[[noreturn]] void refuseAt(const std::string& what, const std::string& fileName,
                           std::uint64_t line) {
    // The line counts from the start of the file, headers included, so the message points where a
    // text editor would. Since this does not return, callers may read an optional right after
    // testing it and refusing.
    fail(what + ": " + fileName + ", line " + std::to_string(line));
}

// Strips spaces and double quotes from both ends in whatever mix they come, so a cell of ` "12.5"
// ` gives 12.5 and one holding just quotes or spaces counts as empty. Tabs stay. The result is a
// view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '"')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '"')) text.remove_suffix(1);
    return text;
}

// One table as read, with its file name for messages.
struct Table {
    // Cells are handed out as views into this text, so the table has to stay alive and unchanged
    // while names or codes taken from it are in use.
    MagicTableText text;
    std::string fileName;

    // A negative column stands for one the table lacks and reads as an empty cell. That is why
    // optional columns can be looked up once and then read row by row with no further test.
    std::string_view cell(std::size_t row, int column) const {
        if (column < 0) return {};
        return trimmed(text.rows[row][static_cast<std::size_t>(column)]);
    }
    std::uint64_t line(std::size_t row) const { return text.rowLines[row]; }
    // For columns the import cannot do without: a missing one stops here, before a row is read,
    // while text.column leaves the caller a negative index to handle.
    int required(std::string_view name) const {
        const int column = text.column(name);
        if (column < 0)
            fail("A MagIC table without its column " + std::string(name) + ": " + fileName +
                 ", line 2");
        return column;
    }
    // The number of a cell; empty for an empty cell, a failure for anything else.
    std::optional<double> number(std::size_t row, int column, std::string_view name) const {
        std::string_view text = cell(row, column);
        if (text.empty()) return std::nullopt;
        // std::from_chars takes a minus sign but no leading plus, so "+12.5" would otherwise be
        // refused.
        if (text.front() == '+') text.remove_prefix(1);
        double value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // Three ways to fail: nothing readable or out of range (1e999), text left over after the
        // number ("12.5 mT"), and "inf" or "nan", which std::from_chars accepts but which would
        // spread through the rotations. The message reads the cell again to show it with its plus
        // sign.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
            !std::isfinite(value))
            refuseAt(std::string(name) + " is not a number (\"" +
                         shownText(std::string(cell(row, column))) + "\")",
                     fileName, line(row));
        return value;
    }
};

Table tableOf(const MagicTableBytes& bytes, std::string_view name) {
    // An absent file is reported here rather than when the bytes are read, because the locations
    // table may be absent and this is called for it just when it is present.
    if (!bytes.present) fail("File not found: " + bytes.fileName);
    return {readMagicTable(bytes.bytes, bytes.fileName, name), bytes.fileName};
}

// Compares whole codes between colons, not substrings: in "LT-AF-Z:LP-DIR-AF" the code LT-AF-Z is
// found, but "LT-AF" is not.
bool hasCode(std::string_view codes, std::string_view code) {
    std::size_t start = 0;
    // The bound is inclusive so that the piece after a final colon, or an empty list, is still
    // looked at once. The last piece sets end to the size, and start then passes it and ends the
    // loop.
    while (start <= codes.size()) {
        std::size_t end = codes.find(':', start);
        if (end == std::string_view::npos) end = codes.size();
        if (trimmed(codes.substr(start, end - start)) == code) return true;
        start = end + 1;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// 2. The parents of each specimen
// ---------------------------------------------------------------------------------------------

// The parent named in each row of a table, one per name: rows that name the same child twice
// must name the same parent (several interpretations of one specimen, say); two parents make
// the child a duplicate.
struct Parents {
    std::unordered_map<std::string, std::size_t> rowOf;  // the first row of each name
    // Doubles as the test of whether a name exists in its table: the import looks here for each
    // link of the chain before it uses rowOf, whose keys are the same.
    std::unordered_map<std::string, std::string> parentOf;
    std::unordered_map<std::string, std::vector<std::size_t>> rowsOf;  // every row of a name
};

// Both columns must exist and each row must name its child. The parent may be empty, and then
// counts as a name like others: a later row of the same child with a parent filled in is a
// conflict. Names are compared exactly, upper and lower case apart.
Parents parentsOf(const Table& table, std::string_view childColumn, std::string_view parentColumn) {
    const int child = table.required(childColumn);
    const int parent = table.required(parentColumn);
    Parents parents;
    for (std::size_t row = 0; row < table.text.rows.size(); ++row) {
        const std::string name(table.cell(row, child));
        const std::string of(table.cell(row, parent));
        if (name.empty())
            refuseAt("A row without its " + std::string(childColumn), table.fileName,
                     table.line(row));
        // Rows are recorded in table order, which firstNumber relies on to let the earliest filled
        // cell win.
        parents.rowsOf[name].push_back(row);
        // emplace leaves an existing entry alone, so `found` gives the parent of the first row,
        // and a repeat is compared with that one.
        const auto [found, added] = parents.parentOf.emplace(name, of);
        if (added) {
            parents.rowOf.emplace(name, row);
        } else if (found->second != of) {
            refuseAt("Duplicate " + std::string(childColumn) + " name " + shownText(name) +
                         " (line " + std::to_string(table.line(parents.rowOf.at(name))) +
                         " names " + std::string(parentColumn) + " " + shownText(found->second) +
                         ", this line " + shownText(of) + ")",
                     table.fileName, table.line(row));
        }
    }
    return parents;
}

// The first non-empty number of a column among a name's rows.
std::optional<double> firstNumber(const Table& table, const Parents& names, const std::string& name,
                                  std::string_view column) {
    // The column is optional: when the table lacks it the answer is empty, the same as when the
    // name's rows all leave it blank. A cell that is not a number stops the import if it comes
    // before the first value; rows after that value are not read.
    const int at = table.text.column(column);
    const auto rows = names.rowsOf.find(name);
    if (at < 0 || rows == names.rowsOf.end()) return std::nullopt;
    for (const std::size_t row : rows->second)
        if (const auto value = table.number(row, at, column)) return value;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// 3. Orientation and bedding (the rotations are those of paleo/orientation.h)
// ---------------------------------------------------------------------------------------------

struct Orientation {
    // The two values of a pair are used together: with the azimuth or the dip missing, the sample
    // is not turned to geographic.
    std::optional<double> azimuth, dip;             // of the sample's x axis
    // Taken as a pair from the sample or else from its site, never one value from each. With
    // either missing, no tilt correction is made.
    std::optional<double> bedDipDirection, bedDip;  // of the bedding
};

// ---------------------------------------------------------------------------------------------
// 4. The steps and the collections
// ---------------------------------------------------------------------------------------------

// Whether a description names the same treatment as the row, so that it can be the label.
bool namesTreatment(std::string_view description, const Treatment& treatment) {
    if (description.empty()) return false;
    // The row's own kind goes in with the text, and the kind read back must still be the same, so
    // a thermal label cannot stand on an alternating-field step.
    const auto named = treatmentOfLabel(description, treatment.kind == TreatmentKind::thermal);
    if (!named || named->kind != treatment.kind) return false;
    const auto near = [](double a, double b) {
        // The tolerance is absolute near zero and relative for large values: about 1e-9 T at 0.02
        // T, and 5.7e-7 K at 573.15 K. Values that differ just by rounding therefore still match.
        return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(b));
    };
    return near(named->acFieldTesla, treatment.acFieldTesla) &&
           near(named->temperatureKelvin, treatment.temperatureKelvin);
}

// An empty text is not a number, which lets plainWholeNumber refuse it without a test of its own.
bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole number written plainly, with no leading zero: "0", "5", "12".
std::optional<int> plainWholeNumber(std::string_view text) {
    // Nine digits at most keep the value at 999999999 or below, which fits a 32-bit int, so the
    // conversion below needs no check. Refusing leading zeros keeps the number and its text
    // one-to-one: "05" and "5" cannot both become 5.
    if (!isDigits(text) || (text.size() > 1 && text.front() == '0') || text.size() > 9)
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// What is gathered for one specimen over its measurement rows. The parents, volume and orientation
// are looked up once, at its first step, and apply to the later ones.
struct SpecimenSteps {
    std::string name;
    ImportedSpecimen specimen;
    std::string site;
    Orientation orientation;
    // Kept in m3 beside the cm3 of the specimen, because a moment in Am2 divided by it gives A/m,
    // and because an empty value tells "unknown" apart from a number.
    std::optional<double> volume;  // m3
};

// A collection while it is being filled. siteNames and collection.sites grow together, so one
// index serves both; siteIndex maps a site name to that index.
struct CollectionBuild {
    ImportedCollection collection;
    std::vector<std::string> siteNames;  // of collection.sites, in order
    std::unordered_map<std::string, std::size_t> siteIndex;
};

void nameSpecimen(ImportedSpecimen& specimen, const std::string& name,
                  const std::string& location) {
    // Splits a label built as location, block number, "-", sample: PB12-3A in location PB leaves
    // "12-3A", hence block 12 and sample 3A. PB-3A (no block), PB012-3A (leading zero) and PB12-
    // (nothing after the dash) do not fit and fall through.
    if (name.size() > location.size() && name.compare(0, location.size(), location) == 0) {
        const std::string_view rest = std::string_view(name).substr(location.size());
        // The split is at the first dash, so a sample name may hold dashes of its own: "12-3-A"
        // gives block 12 and sample 3-A.
        const std::size_t dash = rest.find('-');
        if (dash != std::string_view::npos && dash + 1 < rest.size() &&
            plainWholeNumber(rest.substr(0, dash))) {
            specimen.blockName = std::string(rest.substr(0, dash));
            specimen.sampleName = std::string(rest.substr(dash + 1));
            return;
        }
    }
    // A name that does not fit the pattern is kept whole under block 0, so nothing of it is lost.
    specimen.blockName = "0";
    specimen.sampleName = name;
}

}  // namespace

// Works in three passes: measurement rows into specimens, specimens into locations and sites, then
// site numbers. Specimens are created by their first demagnetisation step, so specimens, sites and
// locations without one do not appear. The result may be empty, which the caller has to handle.
std::vector<ImportedCollection> readMagicCollections(const MagicFolderBytes& tables,
                                                     ImportFrame frame) {
    const Table measurements = tableOf(tables.measurements, "measurements");
    const Table specimens = tableOf(tables.specimens, "specimens");
    const Table samples = tableOf(tables.samples, "samples");
    const Table sites = tableOf(tables.sites, "sites");

    // The three links of the chain. Going from a specimen to its location takes one lookup in
    // each, in this order, and conflicting parents stop the import even for names that no
    // measurement uses.
    const Parents sampleOfSpecimen = parentsOf(specimens, "specimen", "sample");
    const Parents siteOfSample = parentsOf(samples, "sample", "site");
    const Parents locationOfSite = parentsOf(sites, "site", "location");

    const int specimenColumn = measurements.required("specimen");
    const int codesColumn = measurements.required("method_codes");
    const int decColumn = measurements.required("dir_dec");
    const int incColumn = measurements.required("dir_inc");
    // These columns may be missing. A step that needs a value from one is refused at its own row,
    // so a purely thermal table can do without treat_ac_field.
    const int acColumn = measurements.text.column("treat_ac_field");
    const int tempColumn = measurements.text.column("treat_temp");
    const int volumeColumn = measurements.text.column("magn_volume");
    const int momentColumn = measurements.text.column("magn_moment");
    const int descriptionColumn = measurements.text.column("description");
    // Either intensity column will do; with neither, no step could have an intensity, so the
    // import stops before the rows.
    if (volumeColumn < 0 && momentColumn < 0)
        fail("A MagIC table without its column magn_volume or magn_moment: " +
             measurements.fileName + ", line 2");

    std::vector<SpecimenSteps> gathered;
    // Holds positions, not pointers, because `gathered` moves its elements as it grows.
    std::unordered_map<std::string, std::size_t> gatheredIndex;

    for (std::size_t row = 0; row < measurements.text.rows.size(); ++row) {
        const std::string_view codes = measurements.cell(row, codesColumn);
        // A row with several treatment codes is taken by the first match: alternating field, then
        // thermal, then LT-NO. For LT-NO neither the field nor the temperature is parsed as a
        // number.
        Treatment treatment;
        if (hasCode(codes, "LT-AF-Z"))
            treatment.kind = TreatmentKind::alternatingField;
        else if (hasCode(codes, "LT-T-Z"))
            treatment.kind = TreatmentKind::thermal;
        else if (!hasCode(codes, "LT-NO"))
            continue;  // not a demagnetisation step
        const std::uint64_t line = measurements.line(row);
        const std::string name(measurements.cell(row, specimenColumn));
        // The index entered is the place the push_back below will fill. The two stay in step
        // because whatever goes wrong in between ends the import.
        auto [at, added] = gatheredIndex.emplace(name, gathered.size());
        if (added) {
            const auto sample = sampleOfSpecimen.parentOf.find(name);
            if (sample == sampleOfSpecimen.parentOf.end())
                refuseAt("Specimen " + shownText(name) + " is not in " + specimens.fileName,
                         measurements.fileName, line);
            const auto site = siteOfSample.parentOf.find(sample->second);
            if (site == siteOfSample.parentOf.end())
                refuseAt("Sample " + shownText(sample->second) + " of specimen " + shownText(name) +
                             " is not in " + samples.fileName,
                         measurements.fileName, line);
            if (locationOfSite.parentOf.find(site->second) == locationOfSite.parentOf.end())
                refuseAt("Site " + shownText(site->second) + " of specimen " + shownText(name) +
                             " is not in " + sites.fileName,
                         measurements.fileName, line);
            // All three links are known to exist from here on, which is what allows the plain
            // .at() lookups further down, here and when the collections are built.
            SpecimenSteps steps;
            steps.name = name;
            steps.specimen.source = measurements.fileName + ", line " + std::to_string(line);
            steps.site = site->second;
            const auto volume = firstNumber(specimens, sampleOfSpecimen, name, "volume");
            // The volume is a divisor for the moment, so zero is refused along with negative
            // values. An empty volume passes and is dealt with at the intensity.
            if (volume && !(*volume > 0))
                refuseAt("The volume of specimen " + shownText(name) + " is not above 0",
                         specimens.fileName, specimens.line(sampleOfSpecimen.rowOf.at(name)));
            steps.volume = volume;
            // A volume of 1.1e-5 m3 becomes 11 cm3; 0 stands for an unknown volume, which cannot
            // clash with a real one since those are above 0.
            steps.specimen.volume = volume ? *volume * 1e6 : 0;  // m3 to cm3
            Orientation orientation;
            orientation.azimuth = firstNumber(samples, siteOfSample, sample->second, "azimuth");
            orientation.dip = firstNumber(samples, siteOfSample, sample->second, "dip");
            orientation.bedDipDirection =
                firstNumber(samples, siteOfSample, sample->second, "bed_dip_direction");
            orientation.bedDip = firstNumber(samples, siteOfSample, sample->second, "bed_dip");
            // If the sample lacks either value, both are replaced by the site's, even the one it
            // had, so that a dip direction from one table is never joined to a dip from the other.
            if (!orientation.bedDipDirection || !orientation.bedDip) {
                orientation.bedDipDirection =
                    firstNumber(sites, locationOfSite, site->second, "bed_dip_direction");
                orientation.bedDip = firstNumber(sites, locationOfSite, site->second, "bed_dip");
            }
            const std::size_t sampleRow = siteOfSample.rowOf.at(sample->second);
            if (orientation.dip && std::fabs(*orientation.dip) > 90)
                refuseAt("The dip of sample " + shownText(sample->second) + " is beyond 90 degrees",
                         samples.fileName, samples.line(sampleRow));
            if (orientation.bedDip && std::fabs(*orientation.bedDip) > 90)
                refuseAt(
                    "The bed dip of sample " + shownText(sample->second) + " is beyond 90 degrees",
                    samples.fileName, samples.line(sampleRow));
            steps.orientation = orientation;
            gathered.push_back(std::move(steps));
        }
        // The reference is taken only after the push_back, which may have moved the whole vector.
        SpecimenSteps& steps = gathered[at->second];
        ImportedSpecimen& specimen = steps.specimen;

        if (treatment.kind == TreatmentKind::alternatingField) {
            const auto field = measurements.number(row, acColumn, "treat_ac_field");
            if (!field)
                refuseAt("A step of LT-AF-Z without treat_ac_field", measurements.fileName, line);
            treatment.acFieldTesla = *field;
        } else if (treatment.kind == TreatmentKind::thermal) {
            const auto kelvin = measurements.number(row, tempColumn, "treat_temp");
            if (!kelvin)
                refuseAt("A step of LT-T-Z without treat_temp", measurements.fileName, line);
            treatment.temperatureKelvin = *kelvin;
        }
        const std::string_view description = measurements.cell(row, descriptionColumn);
        ImportedStep step;
        // A label that names no treatment stands in the description of a row without one.
        const bool noTreatment = treatment.kind == TreatmentKind::none &&
                                 measurements.cell(row, acColumn).empty() &&
                                 measurements.cell(row, tempColumn).empty();
        // The description is kept as the label when it reads as the row's own treatment, or when
        // the row has no treatment at all and the text is all there is. Otherwise, as with a
        // remark or a different field value, the label is made from the treatment, so label and
        // value agree.
        step.label = namesTreatment(description, treatment) || (noTreatment && !description.empty())
                         ? std::string(description)
                         : labelOfTreatment(treatment);
        const auto dec = measurements.number(row, decColumn, "dir_dec");
        const auto inc = measurements.number(row, incColumn, "dir_inc");
        if (!dec || !inc) refuseAt("A step without its direction", measurements.fileName, line);
        if (std::fabs(*inc) > 90)
            refuseAt("dir_inc is beyond 90 degrees", measurements.fileName, line);
        const auto volume = measurements.number(row, volumeColumn, "magn_volume");
        const auto moment = measurements.number(row, momentColumn, "magn_moment");
        // magn_volume goes first, being a magnetisation already. Next comes the moment over the
        // volume: 2.2e-8 Am2 over 1.1e-5 m3 gives 2e-3 A/m. A moment without a volume is taken as
        // it stands, in Am2. An intensity of 0 counts as present, since the test is for a filled
        // cell.
        if (volume)
            step.intensity = *volume;
        else if (moment && steps.volume)
            step.intensity = *moment / *steps.volume;
        else if (moment)
            step.intensity = *moment;
        else
            refuseAt("A step without its intensity", measurements.fileName, line);
        step.declination = *dec;
        step.inclination = *inc;
        const Orientation& orientation = steps.orientation;
        // For the specimen frame the direction stays as read. For the others the rotations work on
        // a unit vector, so the intensity has no part in them.
        if (frame != ImportFrame::specimen) {
            Vector3 v = directionToVector(*dec, *inc, 1);
            bool turned = false;
            if (orientation.azimuth && orientation.dip) {
                v = specimenToGeographic(v, *orientation.azimuth, *orientation.dip);
                turned = true;
            }
            // The tilt step follows the geographic one, because the bedding is given in geographic
            // coordinates. A sample without azimuth and dip gets the tilt correction on its
            // direction as read. A flat bed is skipped, as it would turn nothing.
            if (frame == ImportFrame::tilt && orientation.bedDipDirection && orientation.bedDip &&
                *orientation.bedDip != 0) {
                v = tiltCorrected(v, *orientation.bedDipDirection, *orientation.bedDip);
                turned = true;
            }
            // Without a rotation the numbers stay exactly as read, instead of picking up rounding
            // on the way through a vector and back.
            if (turned) {
                const Direction d = vectorToDirection(v);
                step.declination = d.declination;
                step.inclination = d.inclination;
            }
        }
        specimen.steps.push_back(std::move(step));
    }

    // The collections, one per location, in the order of the specimens.
    std::vector<CollectionBuild> builds;
    std::unordered_map<std::string, std::size_t> buildIndex;
    const Table* locations = nullptr;
    // Owns the table that `locations` points into, so it is declared outside the block that fills
    // it.
    std::optional<Table> locationTable;
    if (tables.locations.present) {
        locationTable = tableOf(tables.locations, "locations");
        locations = &*locationTable;
    }
    // Specimens come in the order of their first step, and that order carries over to collections,
    // to sites within a collection and to specimens within a site.
    for (SpecimenSteps& steps : gathered) {
        const std::string& location = locationOfSite.parentOf.at(steps.site);
        auto [at, added] = buildIndex.emplace(location, builds.size());
        if (added) {
            CollectionBuild build;
            build.collection.name = location;
            if (locations) {
                const int name = locations->text.column("location");
                const int description = locations->text.column("description");
                for (std::size_t row = 0; row < locations->text.rows.size(); ++row)
                    if (locations->cell(row, name) == location) {
                        // The first row of the location gives the comment. Without a description
                        // column, or without a row for the location, the comment is empty.
                        build.collection.comment = std::string(locations->cell(row, description));
                        break;
                    }
            }
            builds.push_back(std::move(build));
        }
        CollectionBuild& build = builds[at->second];
        // As with the specimens, the index entered is where the push_back below puts the new site;
        // siteNames gets its entry at the same time.
        auto [siteAt, newSite] = build.siteIndex.emplace(steps.site, build.collection.sites.size());
        if (newSite) {
            ImportedSite site;
            site.latitude = firstNumber(sites, locationOfSite, steps.site, "lat");
            site.longitude = firstNumber(sites, locationOfSite, steps.site, "lon");
            // Brings longitudes counted from 0 to 360 into the range from -180 to 180: 350 becomes
            // -10, while 180 itself stays.
            if (site.longitude && *site.longitude > 180) *site.longitude -= 360;
            const std::size_t row = locationOfSite.rowOf.at(steps.site);
            if (site.latitude && std::fabs(*site.latitude) > 90)
                refuseAt("The latitude of site " + shownText(steps.site) + " is beyond 90 degrees",
                         sites.fileName, sites.line(row));
            build.collection.sites.push_back(site);
            build.siteNames.push_back(steps.site);
        }
        // Must come before the next line, which moves the specimen away and leaves steps.specimen
        // without its contents.
        nameSpecimen(steps.specimen, steps.name, location);
        build.collection.sites[siteAt->second].specimens.push_back(std::move(steps.specimen));
    }

    // Site numbers: those the names give, then the rest numbered on from the largest.
    std::vector<ImportedCollection> collections;
    // Two passes, so that a number given by a name is never taken by a site that has none. In
    // location PB the sites PB-5, Quarry and PB-2 become 5, 6 and 2. PB-05 counts as having no
    // number. When no name gives one, numbering starts at 1.
    for (CollectionBuild& build : builds) {
        int largest = 0;
        std::vector<bool> numbered(build.siteNames.size(), false);
        const std::string prefix = build.collection.name + "-";
        for (std::size_t i = 0; i < build.siteNames.size(); ++i) {
            const std::string& name = build.siteNames[i];
            // The name must go on after the prefix; "PB-" alone has no number to read.
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            if (const auto number =
                    plainWholeNumber(std::string_view(name).substr(prefix.size()))) {
                build.collection.sites[i].number = *number;
                largest = std::max(largest, *number);
                numbered[i] = true;
            }
        }
        for (std::size_t i = 0; i < build.siteNames.size(); ++i)
            if (!numbered[i]) build.collection.sites[i].number = ++largest;
        collections.push_back(std::move(build.collection));
    }
    return collections;
}

// ---------------------------------------------------------------------------------------------
// 5. The folder
// ---------------------------------------------------------------------------------------------

namespace {

// The whole file as it stands, every byte; `present` false when there is no such file.
MagicTableBytes tableBytes(FileSystem& files, const std::string& folder, const char* name) {
    // Starts out as absent; `present` is set only once the file is open, so an empty file still
    // counts as present.
    MagicTableBytes table;
    table.fileName = magicTablePath(folder, name);
    OpenResult opened = files.open(table.fileName, OpenMode::read);
    // A missing file is no failure yet: whether the table is needed is decided when it is parsed.
    // Other open errors, such as denied access, stop at once, even for the optional locations
    // table.
    if (opened.error == ENOENT) return table;
    if (!opened.file)
        fail("File open failed: " + table.fileName + " (" + describeFileError(opened.error) + ")");
    table.present = true;
    char buffer[1 << 16];
    for (;;) {
        std::size_t count = 0;
        // The offset is the number of bytes gathered so far, so a read that returns less than the
        // buffer is simply carried on from there. Only a count of 0 ends the loop.
        const FileError error =
            opened.file->readAt(table.bytes.size(), buffer, sizeof buffer, count);
        if (error)
            fail("File read failed: " + table.fileName + " (" + describeFileError(error) + ")");
        if (count == 0) break;
        table.bytes.append(buffer, count);
    }
    opened.file->close();
    return table;
}

}  // namespace

// All locations are read and checked before one is picked, so a bad row in a location that was not
// asked for stops the import too.
ImportedCollection readMagicFolder(FileSystem& files, const std::vector<std::string>& inputs,
                                   ImportFrame frame) {
    if (inputs.empty() || inputs.size() > 2)
        fail("--import magic takes a folder and, when it holds several locations, the location");
    const std::string& folder = inputs[0];
    MagicFolderBytes tables;
    tables.measurements = tableBytes(files, folder, "measurements.txt");
    tables.specimens = tableBytes(files, folder, "specimens.txt");
    tables.samples = tableBytes(files, folder, "samples.txt");
    tables.sites = tableBytes(files, folder, "sites.txt");
    tables.locations = tableBytes(files, folder, "locations.txt");
    std::vector<ImportedCollection> collections = readMagicCollections(tables, frame);
    if (collections.empty())
        fail("No demagnetisation steps (LT-NO, LT-AF-Z, LT-T-Z): " + tables.measurements.fileName);
    if (inputs.size() == 2) {
        // The name must match exactly, case included. The loop variable is a reference into the
        // vector, so without std::move the return would copy the collection with all its steps.
        for (ImportedCollection& collection : collections)
            if (collection.name == inputs[1]) return std::move(collection);
        fail("No location " + shownText(inputs[1]) + " among the specimens of " +
             tables.measurements.fileName);
    }
    // Without a location named, a choice is refused rather than made, and the message lists the
    // names that can be given.
    if (collections.size() > 1) {
        std::string names;
        for (const ImportedCollection& collection : collections)
            names += (names.empty() ? "" : ", ") + shownText(collection.name);
        fail("Several locations (" + names + ") in " + tables.measurements.fileName +
             ": name one after the folder");
    }
    return std::move(collections.front());
}

}  // namespace torvelim
