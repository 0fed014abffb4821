// MagIC 3.0 export and import together: a folder exported by --export-magic and imported by
// --import magic gives back the same samples, steps and directions (within the rounding of the
// tables and of the data file's single-precision numbers); every exported table has the
// columns the MagIC data model requires for its rows; bad input to either command ends in one
// line and leaves no output behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/import_formats.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "datafile/step_series.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::sourceDir;
using testing::writeBytes;

struct LoadedSample {
    std::string label;
    double siteNumber = 0;
    std::vector<StepEntry> steps;
};

// Every catalogued sample with its steps, as the program loads them for the analysis.
std::vector<LoadedSample> samplesOf(const std::string& dataFile) {
    FileSystem& files = systemFileSystem();
    const SampleCatalogue catalogue = buildCatalogue(files, dataFile);
    std::vector<LoadedSample> samples;
    for (const SampleEntry& entry : catalogue.entries) {
        LoadedSample sample{entry.label, entry.siteNumber, {}};
        const auto loaded = loadSample(files, dataFile, catalogue.dataFileStatus, entry);
        if (const auto* series = std::get_if<StepSeries>(&loaded))
            for (int k = 1; k < series->pointCount; ++k) sample.steps.push_back(series->entry(k));
        samples.push_back(sample);
    }
    return samples;
}

int run(const std::vector<std::string>& arguments, std::string* err = nullptr) {
    std::ostringstream out, errors;
    const int status = runCommandLine(arguments, out, errors);
    if (err) *err = errors.str();
    return status;
}

void expectSameSamples(const std::vector<LoadedSample>& back,
                       const std::vector<LoadedSample>& original) {
    ASSERT_EQ(back.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].label);
        EXPECT_EQ(back[i].label, original[i].label);
        EXPECT_EQ(back[i].siteNumber, original[i].siteNumber);
        ASSERT_EQ(back[i].steps.size(), original[i].steps.size());
        for (std::size_t k = 0; k < original[i].steps.size(); ++k) {
            const StepEntry& was = original[i].steps[k];
            const StepEntry& is = back[i].steps[k];
            EXPECT_EQ(is.label, was.label);
            // The data file writes single-precision numbers: seven digits.
            EXPECT_NEAR(is.declination, was.declination, 1e-6 * std::fabs(was.declination));
            EXPECT_EQ(is.inclination, was.inclination);
            EXPECT_NEAR(is.intensity, was.intensity, 1e-6 * std::fabs(was.intensity));
        }
    }
}

TEST(MagicRoundTrip, EachCollectionOfTheDemoComesBackAsItWas) {
    ScratchFolder folder;
    std::filesystem::copy(sourceDir() / "examples" / "DEMO.DAT", "DEMO.DAT");
    std::filesystem::create_directory("tables");
    ASSERT_EQ(run({"--export-magic", "DEMO.DAT", "tables"}), exitSuccess);
    const std::vector<LoadedSample> original = samplesOf("DEMO.DAT");
    for (const std::string collection : {"PB", "SR"}) {
        SCOPED_TRACE(collection);
        const std::string back = collection + ".DAT";
        std::string err;
        ASSERT_EQ(run({"--import", "magic", "tables", collection, "--out", back}, &err),
                  exitSuccess)
            << err;
        std::vector<LoadedSample> expected;
        std::copy_if(
            original.begin(), original.end(), std::back_inserter(expected),
            [&](const LoadedSample& sample) { return sample.label.rfind(collection, 0) == 0; });
        ASSERT_FALSE(expected.empty());
        expectSameSamples(samplesOf(back), expected);
    }
}

TEST(MagicRoundTrip, BareLevelsThermalStepsAndSitesComeBack) {
    ScratchFolder folder;
    // Bare levels ("5" beside mT, "100" beside degrees C) and a label of no treatment ("X1")
    // come back as written; the site record's position survives to the seconds.
    writeBytes("DATA.DAT", crlf({
                               "COL, TR, 1, \"Test beds\"",
                               "SIT, 3, 1, 2, 90, -10, 30, 0, -50, 15, 36, 0, 0",
                               "BLO, 4, 1, 14, 5, 30, 2.44, 4.66, 1",
                               "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
                               "LAV, NRM, 10.5, 20.25, 4",
                               "LAV, 5, 12, 22, 2.5",
                               "LAV, 20MT, 11, 21, 3",
                               "LAV, X1, 13, 23, 2",
                               "FIM, 0",
                               "SIT, 4, 1, 2, 90, -0, 30, 0, 10, 0, 0, 0, 0",
                               "BLO, 17, 1, 14, 5, 30, 2.44, 4.66, 1",
                               "AMO, 2B, 2.2, 0, N, B, 0, 0, C, 0, 0",
                               "LAV, NRM, 100, -30, 1",
                               "LAV, 100, 101, -31, 0.5",
                               "LAV, 300C, 359.9, -89.9, 0.000125",
                               "FIM, 0",
                           }));
    std::filesystem::create_directory("tables");
    ASSERT_EQ(run({"--export-magic", "DATA.DAT", "tables"}), exitSuccess);
    ASSERT_EQ(run({"--import", "magic", "tables", "--out", "BACK.DAT"}), exitSuccess);
    expectSameSamples(samplesOf("BACK.DAT"), samplesOf("DATA.DAT"));
    const std::string back = readBytes("BACK.DAT");
    EXPECT_NE(back.find("\"SIT\" 3 0,0,0 -10,30,0 -50,15,36 0,0\r\n"), std::string::npos) << back;
    EXPECT_NE(back.find("\"SIT\" 4 0,0,0 -0,30,0 10,0,0 0,0\r\n"), std::string::npos) << back;
    EXPECT_NE(back.find("\"COL\" \"TR\" 1 \"Test beds\"\r\n"), std::string::npos) << back;
}

// The columns that the MagIC 3.0 data model requires in the rows the export writes. For
// measurements, the columns whose validations hold "required()" in the data model itself
// (lib/configs/magic/data_models/3.0.js of github.com/earthref/MagIC, updated 2022:01:11); for
// the other tables, the "Required" lists of the MagIC team's guide to its tables
// (skills/magic/skills/magic-from-paper/references/tables-and-columns.md of the same
// repository), the geology columns of the specimens included.
struct RequiredColumns {
    const char* file;
    const char* table;
    std::vector<std::string> columns;
};

const RequiredColumns requiredColumns[] = {
    {"measurements.txt",
     "measurements",
     {"measurement", "experiment", "specimen", "quality", "method_codes", "citations"}},
    {"specimens.txt",
     "specimens",
     {"specimen", "sample", "method_codes", "citations", "geologic_classes", "geologic_types",
      "lithologies"}},
    {"samples.txt",
     "samples",
     {"sample", "site", "method_codes", "citations", "geologic_classes", "geologic_types",
      "lithologies", "lat", "lon"}},
    {"sites.txt",
     "sites",
     {"site", "location", "method_codes", "citations", "geologic_classes", "geologic_types",
      "lithologies", "lat", "lon", "age", "age_unit"}},
    {"locations.txt",
     "locations",
     {"location", "location_type", "geologic_classes", "lithologies", "lat_s", "lat_n", "lon_w",
      "lon_e", "age", "age_unit"}},
};

std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells(1);
    for (const char c : line) {
        if (c == '\t')
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

TEST(MagicExportTables, EveryTableHasTheColumnsMagicRequiresFilledInEveryRow) {
    ScratchFolder folder;
    // The demo with fits saved: lines, an anchored line and a plane.
    std::filesystem::copy(sourceDir() / "examples" / "DEMO.DAT", "DEMO.DAT");
    ASSERT_EQ(run({"--keys", "ENTER ENTER ENTER C S R G P S R G C P S R G F", "DEMO.DAT"}),
              exitSuccess);
    std::filesystem::create_directory("tables");
    ASSERT_EQ(run({"--export-magic", "DEMO.DAT", "tables"}), exitSuccess);
    for (const RequiredColumns& required : requiredColumns) {
        SCOPED_TRACE(required.file);
        std::istringstream lines(readBytes(std::filesystem::path("tables") / required.file));
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(cellsOf(line), (std::vector<std::string>{"tab", required.table}));
        ASSERT_TRUE(std::getline(lines, line));
        const std::vector<std::string> columns = cellsOf(line);
        std::vector<std::size_t> at;
        for (const std::string& column : required.columns) {
            const auto found = std::find(columns.begin(), columns.end(), column);
            EXPECT_NE(found, columns.end()) << column;
            at.push_back(static_cast<std::size_t>(found - columns.begin()));
        }
        int rows = 0;
        while (std::getline(lines, line)) {
            ++rows;
            const std::vector<std::string> cells = cellsOf(line);
            ASSERT_EQ(cells.size(), columns.size()) << line;
            for (std::size_t i = 0; i < at.size(); ++i) {
                // The data file holds no age: the age cells are left for the user to fill.
                if (required.columns[i] == "age" || required.columns[i] == "age_unit") continue;
                if (at[i] < cells.size()) {
                    EXPECT_FALSE(cells[at[i]].empty()) << required.columns[i] << ": " << line;
                }
            }
        }
        EXPECT_GT(rows, 0);
    }
}

struct BadRun {
    const char* what;
    std::vector<std::string> arguments;
    std::string message;
};

class MagicCommandRefusal : public ::testing::TestWithParam<BadRun> {};

// The folder "tables" holds an export of examples/PB12.DAT with a truncated samples table,
// "full" the whole export, "wrong" a data file for its measurements, "twice" a specimen of two
// samples and "empty" nothing; BAD.DAT is the data file example with its sample record twice.
TEST_P(MagicCommandRefusal, OneLineStatusOneAndNoOutput) {
    ScratchFolder folder;
    std::filesystem::copy(sourceDir() / "examples" / "PB12.DAT", "PB12.DAT");
    std::filesystem::create_directory("tables");
    std::filesystem::create_directory("full");
    std::filesystem::create_directory("empty");
    ASSERT_EQ(run({"--export-magic", "PB12.DAT", "tables"}), exitSuccess);
    ASSERT_EQ(run({"--export-magic", "PB12.DAT", "full"}), exitSuccess);
    std::string data = readBytes("PB12.DAT");
    const std::size_t sample = data.find("AMO");
    writeBytes("BAD.DAT", data + data.substr(sample));
    writeBytes("tables/samples.txt", "tab\tsamples\nsample\tsite\nPB12-3A\n");
    std::filesystem::copy("full", "wrong");
    std::filesystem::copy("PB12.DAT", "wrong/measurements.txt",
                          std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy("full", "twice");
    writeBytes("twice/specimens.txt",
               "tab\tspecimens\nspecimen\tsample\nPB12-3A\tPB12-3A\nPB12-3A\tPB12-3\n");
    const auto before = readBytes("full/measurements.txt");

    std::string err;
    EXPECT_EQ(run(GetParam().arguments, &err), exitFatal);
    EXPECT_EQ(err, GetParam().message + "\n");
    EXPECT_FALSE(fileExists("OUT.DAT"));
    EXPECT_FALSE(fileExists("empty/measurements.txt"));
    EXPECT_EQ(readBytes("full/measurements.txt"), before);
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().rfind("TORVELIM.$$2", 0), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator("empty"))
        ADD_FAILURE() << "left in the folder: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MagicCommandRefusal,
    ::testing::Values(
        BadRun{"export into a folder of tables",
               {"--export-magic", "PB12.DAT", "full"},
               "Folder holds MagIC tables already: full/measurements.txt"},
        BadRun{"export of duplicate specimen names",
               {"--export-magic", "BAD.DAT", "empty"},
               "Duplicate specimen name: BAD.DAT, record 8 (PB12-3A)"},
        BadRun{"export of a file that is no data file",
               {"--export-magic", "full/measurements.txt", "empty"},
               "no sample records in full/measurements.txt; its lines end in LF alone, the "
               "program reads CR LF: convert it with unix2dos"},
        BadRun{"import of a truncated line",
               {"--import", "magic", "tables", "--out", "OUT.DAT"},
               "A row of 1 cells where the table has 2 columns: tables/samples.txt, line 3"},
        BadRun{"import of a file of another format",
               {"--import", "magic", "wrong", "--out", "OUT.DAT"},
               "Not a MagIC table: wrong/measurements.txt, line 1"},
        BadRun{"import of a specimen named twice",
               {"--import", "magic", "twice", "--out", "OUT.DAT"},
               "Duplicate specimen name PB12-3A (line 3 names sample PB12-3A, this line PB12-3): "
               "twice/specimens.txt, line 4"},
        BadRun{"import of a folder without tables",
               {"--import", "magic", "empty", "--out", "OUT.DAT"},
               "File not found: empty/measurements.txt"}),
    testing::caseName<BadRun>);

}  // namespace
}  // namespace torvelim
