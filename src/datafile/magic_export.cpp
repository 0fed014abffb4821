// The MagIC export: the site pass (site_directions.h) for the directions of each site, then one
// pass over the data file that writes the measurements, specimens and samples as it goes (so
// the time grows with the file and only one sample is held at once) and the sites and
// locations at the end.
//
//   1. the columns of each table
//   2. the rows of one sample
//   3. sites and locations
//   4. the pass and the renames
#include "datafile/magic_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/magic_tables.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/scratch_file.h"
#include "datafile/site_directions.h"
#include "datafile/stored_interpretation.h"
#include "datafile/text_file.h"
#include "paleo/site_statistics.h"

namespace torvelim {

namespace {

// ---------------------------------------------------------------------------------------------
// 1. The columns of each table
// ---------------------------------------------------------------------------------------------

const std::vector<std::string> measurementColumns = {
    "measurement",    "experiment",   "specimen",  "sequence",    "standard",
    "quality",        "method_codes", "citations", "treat_temp",  "treat_ac_field",
    "treat_step_num", "dir_dec",      "dir_inc",   "magn_volume", "description"};

// Cells are matched to these columns by position alone. writeSample builds two kinds of specimen
// row, one without a direction and one for a fit, and both must keep these eighteen cells in this
// order; a column added here needs a cell in both.
const std::vector<std::string> specimenColumns = {"specimen",
                                                  "sample",
                                                  "method_codes",
                                                  "citations",
                                                  "geologic_classes",
                                                  "geologic_types",
                                                  "lithologies",
                                                  "result_quality",
                                                  "volume",
                                                  "dir_dec",
                                                  "dir_inc",
                                                  "dir_mad_free",
                                                  "dir_n_measurements",
                                                  "meas_step_min",
                                                  "meas_step_max",
                                                  "meas_step_unit",
                                                  "dir_tilt_correction",
                                                  "description"};

const std::vector<std::string> sampleColumns = {
    "sample",         "site",        "method_codes", "citations", "geologic_classes",
    "geologic_types", "lithologies", "lat",          "lon"};

// The first fourteen columns, up to description, are filled by the fixed part of siteRow, and the
// last thirteen, from dir_tilt_correction on, by its `mean` cells. Moving a column across that
// border shifts the values of a row.
const std::vector<std::string> siteColumns = {"site",
                                              "location",
                                              "method_codes",
                                              "citations",
                                              "geologic_classes",
                                              "geologic_types",
                                              "lithologies",
                                              "lat",
                                              "lon",
                                              "age",
                                              "age_unit",
                                              "result_type",
                                              "result_quality",
                                              "description",
                                              "dir_tilt_correction",
                                              "dir_dec",
                                              "dir_inc",
                                              "dir_k",
                                              "dir_alpha95",
                                              "dir_r",
                                              "dir_n_specimens",
                                              "dir_n_specimens_lines",
                                              "dir_n_specimens_planes",
                                              "vgp_lat",
                                              "vgp_lon",
                                              "vgp_dp",
                                              "vgp_dm"};

// The last six columns are the pole cells that writeMagicTables appends behind the fifteen fixed
// ones; they stay empty for a location without a mean pole.
const std::vector<std::string> locationColumns = {
    "location",     "location_type", "geologic_classes",
    "lithologies",  "lat_s",         "lat_n",
    "lon_w",        "lon_e",         "age",
    "age_unit",     "result_type",   "result_quality",
    "method_codes", "citations",     "description",
    "pole_lat",     "pole_lon",      "pole_k",
    "pole_alpha95", "pole_n_sites",  "pole_reversed_perc"};

// The geology of the rows: the data file does not say, and the vocabularies have a word for it.
const char* const notSpecified = "Not Specified";
const char* const thisStudy = "This study";

// ---------------------------------------------------------------------------------------------
// 2. The rows of one sample
// ---------------------------------------------------------------------------------------------

struct PendingSample {
    // Serves as both the specimen name and the sample name in the tables, and begins the
    // experiment name.
    std::string label;
    // Kept only for the failure line when a step label or a fit's step text does not fit a cell.
    std::uint64_t record = 0;
    double volume = 0;  // cm3, as the sample record holds it
    // The unique name from siteNames, not the bare site number, so that the samples table points
    // to the right row of the sites table.
    std::string site;
    std::string latitude, longitude;  // of the site, as the cells hold them
    std::vector<StepRecord> steps;
    std::vector<StoredInterpretation> fits;
};

// Decides once for the whole sample how its labels are read; the result goes back into
// treatmentOfLabel for the measurements, the protocols and the fit ranges, so these agree with
// each other. A single recognised label ending in MT is enough to make the answer false, whatever
// the other labels say.
bool isThermalSample(const std::vector<StepRecord>& steps) {
    bool degrees = false, millitesla = false;
    for (const StepRecord& step : steps)
        if (const auto treatment = treatmentOfLabel(step.label, false)) {
            const std::string upper = toUpper(step.label);
            if (treatment->kind == TreatmentKind::thermal) degrees = true;
            // The length test comes first because substr would be given a start that wraps round
            // for a label shorter than two characters. A bare "MT" is not counted either.
            if (upper.size() > 2 && upper.substr(upper.size() - 2) == "MT") millitesla = true;
        }
    return degrees && !millitesla;
}

// The codes LP-DIR-AF and LP-DIR-T become "LP-DIR-AF:LP-DIR-T". An empty list gives an empty text,
// so callers that need a code put LT-NO in its place themselves.
std::string joined(const std::vector<std::string>& codes) {
    std::string text;
    for (const std::string& code : codes) text += (text.empty() ? "" : ":") + code;
    return text;
}

// The lab protocols of a sample's steps: LP-DIR-AF, LP-DIR-T, both, or none.
std::vector<std::string> protocolsOf(const std::vector<StepRecord>& steps, bool thermalSample) {
    bool af = false, thermal = false;
    for (const StepRecord& step : steps)
        if (const auto treatment = treatmentOfLabel(step.label, thermalSample)) {
            af = af || treatment->kind == TreatmentKind::alternatingField;
            thermal = thermal || treatment->kind == TreatmentKind::thermal;
        }
    // The order is fixed, not that of the steps: in a sample with both treatments LP-DIR-AF comes
    // first, and writeSample names the experiment after the first code.
    std::vector<std::string> codes;
    if (af) codes.push_back("LP-DIR-AF");
    if (thermal) codes.push_back("LP-DIR-T");
    return codes;
}

// The treatment range of a fit's steps in one SI unit; empty when a step is no treatment the
// labels name or when steps of both kinds were fitted together.
struct StepRange {
    // The three are filled together or left empty together; a range never has a limit without its
    // unit.
    std::string min, max, unit;
};

// Goes over the labels twice: the unit can be chosen only when the kinds of all steps are known.
// Steps with treatments of 0.02, 0.05 and 0.03 tesla give min 0.02, max 0.05 and unit T.
StepRange rangeOf(const std::vector<std::string>& labels, bool thermalSample) {
    bool af = false, thermal = false;
    std::optional<double> low, high;
    std::vector<Treatment> treatments;
    for (const std::string& label : labels) {
        if (toUpper(label) == "CENTRO") continue;
        const auto treatment = treatmentOfLabel(label, thermalSample);
        // One label without a known treatment empties the whole range, since limits taken from the
        // remaining steps would claim more than is known.
        if (!treatment) return {};
        af = af || treatment->kind == TreatmentKind::alternatingField;
        thermal = thermal || treatment->kind == TreatmentKind::thermal;
        treatments.push_back(*treatment);
    }
    // Tesla and kelvin have no common range. The test for an empty list also guards the end of the
    // function, where `low` and `high` are dereferenced; a fit whose labels are just CENTRO stops
    // here.
    if ((af && thermal) || treatments.empty()) return {};
    for (const Treatment& treatment : treatments) {
        // With mixed lists gone, `thermal` holds for the whole list. A step that is neither kind
        // sets no flag but still enters the range with its value in the chosen unit.
        const double value = thermal ? treatment.temperatureKelvin : treatment.acFieldTesla;
        low = low ? std::min(*low, value) : value;
        high = high ? std::max(*high, value) : value;
    }
    return {magicNumber(*low), magicNumber(*high), thermal ? "K" : "T"};
}

// Holds the five tables as scratch files until they are complete. The constructor writes the
// headers, writeSample is called once for each sample in file order, the site and location rows go
// in through table(), and finish comes last because it closes the files.
class MagicWriter {
  public:
    MagicWriter(FileSystem& files, const std::string& folder, const std::string& dataFileName)
        : files_(files), dataFileName_(dataFileName) {
        for (std::size_t i = 0; i < tableCount; ++i)
            scratch_[i] = std::make_unique<ScratchFile>(files, folder);
        measurements().writeText(magicHeader("measurements", measurementColumns));
        specimens().writeText(magicHeader("specimens", specimenColumns));
        table(2).writeText(magicHeader("samples", sampleColumns));
        table(3).writeText(magicHeader("sites", siteColumns));
        table(4).writeText(magicHeader("locations", locationColumns));
    }

    TextFile& measurements() { return scratch_[0]->text(); }
    TextFile& specimens() { return scratch_[1]->text(); }
    // The index is 0 for measurements, 1 specimens, 2 samples, 3 sites and 4 locations. finish
    // uses the same index into magicTableFiles, so the order here and there must agree, or a table
    // is renamed to another table's name.
    TextFile& table(std::size_t index) { return scratch_[index]->text(); }
    static constexpr std::size_t tableCount = 5;

    // A text of the data file that goes into a cell.
    const std::string& cell(const std::string& text, std::uint64_t record) const {
        // The text is refused rather than altered, so a cell holds exactly what the data file
        // says. The reference returned is the argument itself and lives no longer than that.
        if (!fitsMagicCell(text))
            fail("Text that a MagIC table cannot hold: " + dataFileName_ + ", record " +
                 std::to_string(record) + " (\"" + shownText(text) + "\")");
        return text;
    }

    // Writes one measurement row for each step, one samples row, one specimens row without a
    // direction and one more specimens row for each fit. The sample must be complete, because the
    // protocols and the thermal reading depend on its whole list of steps.
    void writeSample(const PendingSample& sample) {
        const bool thermalSample = isThermalSample(sample.steps);
        const std::vector<std::string> protocols = protocolsOf(sample.steps, thermalSample);
        // A sample is one experiment even when both treatments were used. A sample "X" with AF
        // steps has the experiment "X-LP-DIR-AF", and its third measurement is "X-LP-DIR-AF-3";
        // unique labels keep these names apart.
        const std::string experiment =
            sample.label + "-" + (protocols.empty() ? std::string("LT-NO") : protocols.front());
        int number = 0;
        for (const StepRecord& step : sample.steps) {
            ++number;
            const auto treatment = treatmentOfLabel(step.label, thermalSample);
            // The step's own treatment code stands first and the protocols of the sample follow. A
            // label without a known treatment gets the code for no treatment, and its two
            // treatment cells stay empty instead of showing zero.
            std::vector<std::string> codes = {
                treatmentCode(treatment ? treatment->kind : TreatmentKind::none)};
            codes.insert(codes.end(), protocols.begin(), protocols.end());
            // Runs on through the whole data file, while `number` starts again at 1 with each
            // sample.
            ++sequence_;
            measurements().writeText(magicRow({
                experiment + "-" + std::to_string(number),
                experiment,
                sample.label,
                std::to_string(sequence_),
                "u",
                "g",
                joined(codes),
                thisStudy,
                treatment ? magicNumber(treatment->temperatureKelvin) : "",
                treatment ? magicNumber(treatment->acFieldTesla) : "",
                std::to_string(number),
                magicNumber(step.declination),
                magicNumber(step.inclination),
                magicNumber(step.intensity),
                cell(step.label, sample.record),
            }));
        }
        table(2).writeText(
            magicRow({sample.label, sample.site, "SO-NO", thisStudy, notSpecified, notSpecified,
                      notSpecified, sample.latitude, sample.longitude}));
        // From cm3 to m3: 10.8 becomes 1.08e-5. A volume of 0 or below counts as unknown and
        // leaves the cell empty.
        const std::string volume = sample.volume > 0 ? magicNumber(sample.volume * 1e-6) : "";
        // This row is written whether or not the sample has fits, so a specimen without any still
        // appears in the table. Its nine last cells, from dir_dec to description, are empty.
        specimens().writeText(
            magicRow({sample.label, sample.label, protocols.empty() ? "LT-NO" : joined(protocols),
                      thisStudy, notSpecified, notSpecified, notSpecified, "g", volume, "", "", "",
                      "", "", "", "", "", ""}));
        for (const StoredInterpretation& fit : sample.fits) {
            const std::vector<std::string> labels = stepLabelsOf(fit.steps);
            // CENTRO, the origin, anchors a line and is no measurement.
            const auto isOrigin = [](const std::string& label) {
                return toUpper(label) == "CENTRO";
            };
            const auto origins = std::count_if(labels.begin(), labels.end(), isOrigin);
            // For a line through three measured steps and CENTRO, `origins` is 1 and `measured` is
            // 3, and 3 goes into the row. A plane's row takes the point count that the stored fit
            // holds instead.
            const std::size_t measured = labels.size() - static_cast<std::size_t>(origins);
            std::vector<std::string> codes = protocols;
            // The plane is asked first, so CENTRO among the steps of a plane does not change its
            // code; only a line becomes DE-BFL-A through it.
            codes.push_back(fit.plane ? "DE-BFP" : origins > 0 ? "DE-BFL-A" : "DE-BFL");
            const StepRange range = rangeOf(labels, thermalSample);
            specimens().writeText(magicRow({
                sample.label,
                sample.label,
                joined(codes),
                thisStudy,
                notSpecified,
                notSpecified,
                notSpecified,
                "g",
                volume,
                magicNumber(fit.declination),
                magicNumber(fit.inclination),
                magicNumber(fit.mad),
                fit.plane ? magicNumber(fit.points) : std::to_string(measured),
                range.min,
                range.max,
                range.unit,
                "0",
                cell(fit.steps, sample.record),
            }));
        }
    }

    // Every table complete and on disk, then each renamed to its name; a table renamed already
    // is taken away again when a later one fails, so the folder holds all five or none. The
    // renames never replace: a table put into the folder since the check stops the export.
    void finish(const std::string& folder) {
        for (std::size_t i = 0; i < tableCount; ++i) {
            table(i).flushToDisk();
            table(i).close();
        }
        // The writing may have taken a while, so the folder is looked at once more. A table found
        // here stops the export before the first rename, when nothing has to be taken back.
        requireFolderWithoutMagicTables(files_, folder);
        std::vector<std::string> renamed;
        for (std::size_t i = 0; i < tableCount; ++i) {
            const std::string target = magicTablePath(folder, magicTableFiles[i]);
            const FileError error = scratch_[i]->renameToNew(target);
            if (error) {
                // The list holds only names this run has renamed itself. When the rename failed
                // because someone else's table stands at the target, that table is not among them
                // and stays.
                for (const std::string& done : renamed) files_.remove(done);
                if (error == EEXIST) fail("Folder holds MagIC tables already: " + target);
                fail("File rename failed: " + target + " (" + describeFileError(error) + ")");
            }
            renamed.push_back(target);
        }
        files_.syncFolderOf(magicTablePath(folder, magicTableFiles[0]));
    }

  private:
    FileSystem& files_;
    std::string dataFileName_;
    std::unique_ptr<ScratchFile> scratch_[tableCount];
    std::uint64_t sequence_ = 0;
};

// ---------------------------------------------------------------------------------------------
// 3. Sites and locations
// ---------------------------------------------------------------------------------------------

struct LocationRow {
    // The comment is that of the collection record in force at the first included sample of this
    // name; a later collection record with the same name does not change it.
    std::string name, comment;
};

// The longitude east as MagIC has it, 0 to 360.
double eastFrom0To360(double longitude) {
    // fmod keeps the sign of its argument, hence the second step: -46.5 stays -46.5 and becomes
    // 313.5, while 370 becomes 10 at once. 360 itself becomes 0.
    double east = std::fmod(longitude, 360.0);
    if (east < 0) east += 360;
    return east;
}

// A missing value gives an empty cell, so it can be told from a true 0.
std::string cellOf(const std::optional<double>& value) {
    return value ? magicNumber(*value) : std::string();
}

// The name of each site the site pass found: collection, "-", site number (0 for the samples
// outside any site record), with "-2", "-3" behind a name that an earlier site has already.
std::vector<std::string> siteNames(const SiteDirections& groups) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const SiteSamples& group : groups.sites) {
        const std::string base =
            group.collection + "-" + (group.siteNumber ? magicNumber(*group.siteNumber) : "0");
        std::string name = base;
        // The insertion is also the test, and suffixed names are tested as well. If two sites
        // "A-1" have become "A-1" and "A-1-2", a later site 2 of a collection "A-1" finds its name
        // taken and becomes "A-1-2-2".
        for (int repeat = 2; !taken.insert(name).second; ++repeat)
            name = base + "-" + std::to_string(repeat);
        names.push_back(name);
    }
    return names;
}

// The site row with the site's mean direction (Fisher 1953 for lines, McFadden and McElhinny
// 1988 with planes, see paleo/site_statistics.h) and its virtual geomagnetic pole.
std::vector<std::string> siteRow(const std::string& name, const SiteSamples& group,
                                 std::optional<VirtualPole>& pole) {
    std::vector<std::string> codes = {"SO-NO"};
    // These cells start out empty and are appended even when there is no mean, so the row keeps
    // its full width of 27 cells.
    std::vector<std::string> mean(13);
    // The caller reads `pole` after the call, so it must not keep a value when the function finds
    // no mean or the site has no position.
    pole.reset();
    if (!group.directions.empty()) {
        const SiteMean statistics = siteMean(group.siteDirections());
        if (statistics.declination && statistics.inclination) {
            codes.push_back(statistics.planes > 0 ? "DE-FM-LP" : "DE-FM");
            mean[0] = "0";
            mean[1] = magicNumber(*statistics.declination);
            mean[2] = magicNumber(*statistics.inclination);
            mean[3] = cellOf(statistics.precision);
            mean[4] = cellOf(statistics.alpha95);
            mean[5] = cellOf(statistics.resultant);
            mean[6] = std::to_string(statistics.n);
            mean[7] = std::to_string(statistics.lines);
            mean[8] = std::to_string(statistics.planes);
            if (group.latitude && group.longitude)
                pole = virtualPole(*group.latitude, *group.longitude, statistics);
            if (pole) {
                mean[9] = magicNumber(pole->latitude);
                mean[10] = magicNumber(eastFrom0To360(pole->longitude));
                mean[11] = cellOf(pole->dp);
                mean[12] = cellOf(pole->dm);
            }
            // Only the sites of two directions or more enter the collection's pole.
            if (statistics.n < 2) pole.reset();
        }
    }
    std::vector<std::string> row = {
        name,
        group.collection,
        joined(codes),
        thisStudy,
        notSpecified,
        notSpecified,
        notSpecified,
        group.latitude ? magicNumber(*group.latitude) : "",
        group.longitude ? magicNumber(eastFrom0To360(*group.longitude)) : "",
        "",
        "",
        "i",
        "g",
        group.locationWhy};
    row.insert(row.end(), mean.begin(), mean.end());
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. The pass and the renames
// ---------------------------------------------------------------------------------------------

void requireFolderWithoutMagicTables(FileSystem& files, const std::string& folder) {
    // Called before anything is written, so that a long run does not end in a refusal that was
    // clear at the start, and again by finish.
    std::vector<std::string> names;
    const FileError error = files.listFolder(folder, names);
    if (error) fail("Folder cannot be read: " + folder + " (" + describeFileError(error) + ")");
    for (const char* table : magicTableFiles)
        if (std::find(names.begin(), names.end(), table) != names.end())
            fail("Folder holds MagIC tables already: " + magicTablePath(folder, table));
}

// Reads the data file twice, first for the site directions and then for the rows. The tables get
// their final names only in finish, so a failure before that leaves no table under its name.
void writeMagicTables(FileSystem& files, const std::string& dataFileName, const std::string& folder,
                      RecordReading reading) {
    requireFolderWithoutMagicTables(files, folder);
    // The sites as the site statistics group them; the pass below follows the same rules (a
    // site record starts a site, a collection record ends it, a sample outside any site starts
    // a group of its own), so that its n-th site is the n-th of these.
    const SiteDirections groups = readSiteDirections(files, dataFileName, reading);
    const std::vector<std::string> names = siteNames(groups);
    // Set by the first included sample of a site. A site without one keeps its index, which the
    // counting needs, but gets no row and does not widen the bounds of its location.
    std::vector<bool> siteUsed(groups.sites.size(), false);
    // The largest size_t, which no index into the sites can reach.
    constexpr std::size_t noGroup = static_cast<std::size_t>(-1);
    std::size_t group = noGroup;
    std::size_t groupCount = 0;
    MagicWriter writer(files, folder, dataFileName);

    std::vector<LocationRow> locations;
    std::set<std::string> locationNames;
    // Upper-cased, so labels that differ only in case count as one specimen and stop the export.
    std::set<std::string> labels;  // upper-cased

    // Empty until the first collection record, which tells a missing record from a collection with
    // an empty name.
    std::optional<std::string> collectionName;
    std::string collectionComment, blockName;
    std::optional<PendingSample> sample;  // the sample the next steps and fits belong to
    bool inSteps = false;

    // Called when the next sample record begins and once after the loop. The reset keeps a sample
    // from being written twice and leaves none current when the new one is excluded.
    const auto finishSample = [&] {
        if (sample) writer.writeSample(*sample);
        sample.reset();
    };

    TextFile in = TextFile::openInput(files, dataFileName);
    while (!in.atEnd()) {
        // Taken before the keyword is read, because that reading may already pass the end of the
        // line.
        const std::uint64_t record = in.lineEndsRead() + 1;
        const std::string keyword = in.readTextField();
        const bool lineEnded = in.fieldEndedLine();
        const std::string prefix = keyword.size() >= 3 ? keywordPrefix(keyword) : "";
        if (prefix == "DIR" || prefix == "PLA") {
            const StoredInterpretationReading reading =
                readStoredInterpretation(in, prefix == "PLA");
            // Fits are accepted after the end record too, since `sample` stays set until the next
            // sample record. Those behind an excluded sample find no sample and are dropped.
            if (sample && reading.interpretation) sample->fits.push_back(*reading.interpretation);
            continue;
        }
        // Ends only the taking of steps; the sample stays current for the fits that follow.
        if (isEndKeyword(keyword)) inSteps = false;
        // A keyword that ended its line has no fields behind it, and reading a record there would
        // take the next line's text as its fields.
        if (!lineEnded && !in.lastQuoteOpen()) {
            switch (recordKind(keyword)) {
                case RecordKind::collection: {
                    const CollectionRecord collection = readCollectionRecord(in);
                    collectionName = collection.collectionName;
                    collectionComment = collection.collectionComment;
                    group = noGroup;
                    break;
                }
                case RecordKind::site:
                    readSiteRecord(in);
                    // Counted even if no sample follows, so that the index stays level with the
                    // site pass. The record's values are not needed here, as the site pass
                    // supplies the position.
                    group = groupCount++;
                    break;
                case RecordKind::block:
                    blockName = readBlockRecord(in).blockName;
                    break;
                case RecordKind::sample: {
                    // The sample before is written out before the new record replaces it, which is
                    // what keeps a single sample in memory.
                    finishSample();
                    const SampleRecord read = readSampleRecord(in);
                    inSteps = true;
                    // Leaves before the checks below, so an excluded sample cannot cause a
                    // duplicate label, needs no collection and does not mark its site as used.
                    if (isExcludedSample(read)) break;
                    const std::string label =
                        sampleLabelUnderBlock(collectionName ? *collectionName : std::string(),
                                              blockName, read.sampleName);
                    if (!collectionName)
                        fail("A sample before any collection record: " + dataFileName +
                             ", record " + std::to_string(record));
                    writer.cell(label, record);
                    if (!labels.insert(toUpper(label)).second)
                        fail("Duplicate specimen name: " + dataFileName + ", record " +
                             std::to_string(record) + " (" + shownText(label) + ")");
                    writer.cell(*collectionName, record);
                    if (locationNames.insert(*collectionName).second)
                        locations.push_back(
                            {*collectionName, writer.cell(collectionComment, record)});
                    // The new group stays in force, so further samples outside a site join it
                    // until a site or collection record comes.
                    if (group == noGroup) group = groupCount++;
                    // The second reading met more sites than the first, for instance because the
                    // file changed in between. Stopping here keeps the index within `names` and
                    // `groups.sites`.
                    if (group >= groups.sites.size())
                        fail("The sites of " + dataFileName + " read otherwise at record " +
                             std::to_string(record));
                    siteUsed[group] = true;
                    const SiteSamples& site = groups.sites[group];
                    sample = PendingSample{
                        label,
                        record,
                        read.sampleVolume,
                        names[group],
                        site.latitude ? magicNumber(*site.latitude) : "",
                        site.longitude ? magicNumber(eastFrom0To360(*site.longitude)) : "",
                        {},
                        {}};
                    break;
                }
                case RecordKind::step: {
                    StepRecord step = readStepRecord(in);
                    // The record is read in any case, to move past its fields, but kept only
                    // between an included sample's record and its end record.
                    if (sample && inSteps) sample->steps.push_back(std::move(step));
                    break;
                }
                default:
                    break;
            }
        }
        // Skips what the record's reader left on the line. When the last field has already ended
        // the line, a skip would lose the whole next record.
        if (!in.fieldEndedLine() && !in.atEnd()) in.skipRestOfLine();
    }
    // The last sample has no sample record after it to write it out.
    finishSample();
    in.close();

    // The sites and locations, known only at the end.
    std::map<std::string, std::vector<VirtualPole>> poles;  // by location
    for (std::size_t i = 0; i < groups.sites.size(); ++i) {
        if (!siteUsed[i]) continue;
        std::optional<VirtualPole> pole;
        writer.table(3).writeText(magicRow(siteRow(names[i], groups.sites[i], pole)));
        if (pole) poles[groups.sites[i].collection].push_back(*pole);
    }
    for (const LocationRow& location : locations) {
        std::optional<double> south, north, west, east;
        for (std::size_t i = 0; i < groups.sites.size(); ++i) {
            const SiteSamples& site = groups.sites[i];
            if (!siteUsed[i] || site.collection != location.name || !site.latitude) continue;
            const double longitude = eastFrom0To360(*site.longitude);
            south = south ? std::min(*south, *site.latitude) : *site.latitude;
            north = north ? std::max(*north, *site.latitude) : *site.latitude;
            west = west ? std::min(*west, longitude) : longitude;
            east = east ? std::max(*east, longitude) : longitude;
        }
        std::vector<std::string> codes = {"SO-NO"};
        // Stays six empty cells unless a mean pole is found; the first cell also decides below
        // whether result_type is "a" or "i".
        std::vector<std::string> pole(6);
        if (const auto found = poles.find(location.name); found != poles.end()) {
            // The Fisher mean of the sites' poles (see paleo/site_statistics.h).
            const CollectionPole mean = collectionPole(found->second);
            if (mean.latitude && mean.longitude) {
                codes.push_back("DE-VGP");
                // The share of reversed poles in percent: 3 of 12 give 25. The factor 100.0 stands
                // first so that the division is done in floating point.
                pole = {magicNumber(*mean.latitude), magicNumber(eastFrom0To360(*mean.longitude)),
                        cellOf(mean.precision),      cellOf(mean.alpha95),
                        std::to_string(mean.n),      magicNumber(100.0 * mean.reversed / mean.n)};
            }
        }
        std::vector<std::string> row = {location.name,
                                        "Outcrop",
                                        notSpecified,
                                        notSpecified,
                                        cellOf(south),
                                        cellOf(north),
                                        cellOf(west),
                                        cellOf(east),
                                        "",
                                        "",
                                        pole[0].empty() ? "i" : "a",
                                        "g",
                                        joined(codes),
                                        thisStudy,
                                        location.comment};
        row.insert(row.end(), pole.begin(), pole.end());
        writer.table(4).writeText(magicRow(row));
    }
    // Must follow the last row of all five tables, because it flushes and closes them before the
    // renames.
    writer.finish(folder);
}

}  // namespace torvelim
