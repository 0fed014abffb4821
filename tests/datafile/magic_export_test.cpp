// The MagIC export: the cells of every table for a small hand-written data file (treatments in
// SI, site positions from degrees, minutes and seconds, fits as DE-BFL, DE-BFL-A and DE-BFP),
// and the refusals that leave the folder as it was.
#include "datafile/magic_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

// A table read with nothing of the program's: lines split at LF, cells at tabs; each row as a
// map from column name to cell.
struct PlainTable {
    std::vector<std::string> head;  // the first line's cells
    // One map for each line from the third on; the first line names the table and the second names
    // the columns, so neither becomes a row.
    std::vector<std::map<std::string, std::string>> rows;
};

// Empty parts are kept, so n separators give n + 1 parts: "a\t\tb" gives "a", "" and "b", and
// empty text gives one empty part. Column positions depend on this, since an empty cell must still
// hold its place.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no separator behind it and is added here even when empty, so a line ending
    // in a tab has an empty last cell.
    parts.push_back(part);
    return parts;
}

// Reads strictly: the file must end in LF, and at() throws when the name line or the column line
// is missing, which fails the calling test.
PlainTable plainTable(const std::filesystem::path& file) {
    std::string bytes = readBytes(file);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n');
    // Without this the final LF would make split() return an empty last line, counted as a row of
    // one cell.
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    const std::vector<std::string> lines = split(bytes, '\n');
    PlainTable table;
    table.head = split(lines.at(0), '\t');
    const std::vector<std::string> columns = split(lines.at(1), '\t');
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> cells = split(lines[i], '\t');
        EXPECT_EQ(cells.size(), columns.size()) << file << " line " << i + 1;
        std::map<std::string, std::string> row;
        // A row of the wrong width is reported just above; the double bound keeps the loop inside
        // both vectors, and a column left out then makes row.at() throw in the test.
        for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c)
            row[columns[c]] = cells[c];
        table.rows.push_back(row);
    }
    return table;
}

// An empty cell makes stod throw, so a value that should be there and is not fails the test
// instead of reading as 0.
double number(const std::string& cell) {
    return std::stod(cell);
}

// Site 3 at 10 deg 30 min S, 50 deg 15 min 36 s W: -10.5 and -50.26, that is 309.74 east.
// Site 4 at "-0, 30, 0": the sign of the degree text makes -0.5.
const std::string dataFile = crlf({
    "COL, TR, 1, \"Test beds\"",
    "SIT, 3, 1, 2, 90, -10, 30, 0, -50, 15, 36, 0, 0",
    "BLO, 4, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "\"DIR\" 11.6,43.5 2.5 \"NRM,20MT,CENTRO\"",
    "\"DIR\" 12.5,40.1 1.5 \"20MT,5\"",
    "\"PLA\" 267.6,14.4 .1 3 \"NRM,20MT,5\"",
    "LAV, NRM, 10.5, 20.25, 4",
    "LAV, 20MT, 11, 21, 3",
    "LAV, 5, 12, 22, 2.5",
    "FIM, 0",
    "SIT, 4, 1, 2, 90, -0, 30, 0, 10, 0, 0, 0, 0",
    "AMO, 2B, 2.2, 0, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 100, -30, 1",
    "LAV, 100, 101, -31, 0.5",
    "LAV, 300C, 102, -32, 0.25",
    "FIM, 0",
    "AMO, 3X, 2.2, 10.8, N, XXX, 0, 0, C, 0, 0",
    "LAV, NRM, 1, 1, 1",
    "FIM, 0",
});

TEST(MagicExport, EveryTableHoldsTheCellsOfTheDataFile) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    std::filesystem::create_directory("out");
    writeMagicTables(systemFileSystem(), "DATA.DAT", "out");
    // The tables are written under other names and renamed, so a finished export must leave none
    // of those scratch files behind.
    EXPECT_TRUE(scratchFilesIn("out").empty());

    const PlainTable measurements = plainTable("out/measurements.txt");
    EXPECT_EQ(measurements.head, (std::vector<std::string>{"tab", "measurements"}));
    ASSERT_EQ(measurements.rows.size(), 6u);  // the XXX sample is left out
    struct Expected {
        const char* specimen;
        const char* code;
        // These two are converted from the treatment label and are compared as numbers; the text
        // members are compared as text, so the digits of the data file must reach the table
        // unchanged.
        double kelvin, tesla;
        const char* dec;
        const char* inc;
        const char* intensity;
        const char* label;
    };
    // 20 mT = 0.02 T; a bare 5 beside mT steps is 5 mT; a bare 100 beside 300C is 100 deg C,
    // 373 K; 300 deg C is 573 K; room temperature is 273 K.
    const Expected expected[] = {
        {"TR4-1A", "LT-NO", 273, 0, "10.5", "20.25", "4", "NRM"},
        {"TR4-1A", "LT-AF-Z", 273, 0.02, "11", "21", "3", "20MT"},
        {"TR4-1A", "LT-AF-Z", 273, 0.005, "12", "22", "2.5", "5"},
        {"TR4-2B", "LT-NO", 273, 0, "100", "-30", "1", "NRM"},
        {"TR4-2B", "LT-T-Z", 373, 0, "101", "-31", "0.5", "100"},
        {"TR4-2B", "LT-T-Z", 573, 0, "102", "-32", "0.25", "300C"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& row = measurements.rows[i];
        const Expected& want = expected[i];
        EXPECT_EQ(row.at("specimen"), want.specimen) << i;
        // Only the first code, the treatment of the step itself, is compared here; the whole list
        // is checked below for one AF and one thermal step.
        EXPECT_EQ(split(row.at("method_codes"), ':').at(0), want.code) << i;
        EXPECT_DOUBLE_EQ(number(row.at("treat_temp")), want.kelvin) << i;
        EXPECT_DOUBLE_EQ(number(row.at("treat_ac_field")), want.tesla) << i;
        EXPECT_EQ(row.at("dir_dec"), want.dec) << i;
        EXPECT_EQ(row.at("dir_inc"), want.inc) << i;
        EXPECT_EQ(row.at("magn_volume"), want.intensity) << i;
        EXPECT_EQ(row.at("description"), want.label) << i;
        // The sequence runs through the whole table and does not start again with a specimen: the
        // first step of TR4-2B is the fourth row and has "4".
        EXPECT_EQ(row.at("sequence"), std::to_string(i + 1));
        EXPECT_EQ(row.at("quality"), "g");
    }
    // An NRM step has no treatment of its own, yet it carries the code of the experiment that the
    // specimen's other steps belong to, here AF.
    EXPECT_EQ(measurements.rows[0].at("method_codes"), "LT-NO:LP-DIR-AF");
    EXPECT_EQ(measurements.rows[5].at("method_codes"), "LT-T-Z:LP-DIR-T");
    // Two steps of one specimen must still have different measurement names.
    EXPECT_NE(measurements.rows[0].at("measurement"), measurements.rows[1].at("measurement"));

    const PlainTable specimens = plainTable("out/specimens.txt");
    // TR4-1A gives one row and its three fits three more, TR4-2B has no fit and gives one: 1 + 3 +
    // 1 = 5.
    ASSERT_EQ(specimens.rows.size(), 5u);  // each specimen, then each of its fits
    EXPECT_EQ(specimens.rows[0].at("specimen"), "TR4-1A");
    EXPECT_EQ(specimens.rows[0].at("sample"), "TR4-1A");
    // The specimen's own row has no direction; directions stand in the rows of its fits.
    EXPECT_EQ(specimens.rows[0].at("dir_dec"), "");
    EXPECT_DOUBLE_EQ(number(specimens.rows[0].at("volume")), 10.8e-6);  // 10.8 cm3 in m3
    // The fit over "NRM,20MT,CENTRO": CENTRO turns the line into the anchored DE-BFL-A, while the
    // steps are NRM, taken as 0 T, and 20MT, 0.02 T.
    const auto& anchored = specimens.rows[1];
    EXPECT_EQ(anchored.at("method_codes"), "LP-DIR-AF:DE-BFL-A");
    EXPECT_EQ(anchored.at("dir_dec"), "11.6");
    EXPECT_EQ(anchored.at("dir_inc"), "43.5");
    EXPECT_EQ(anchored.at("dir_mad_free"), "2.5");
    EXPECT_EQ(anchored.at("dir_n_measurements"), "2");  // CENTRO is no measurement
    EXPECT_DOUBLE_EQ(number(anchored.at("meas_step_min")), 0);
    EXPECT_DOUBLE_EQ(number(anchored.at("meas_step_max")), 0.02);
    EXPECT_EQ(anchored.at("meas_step_unit"), "T");
    // The fit over "20MT,5" names its higher step first, so the minimum and maximum must come from
    // the values and not from the order; the bare 5 is 5 mT here as in the measurements.
    const auto& free = specimens.rows[2];
    EXPECT_EQ(free.at("method_codes"), "LP-DIR-AF:DE-BFL");
    EXPECT_DOUBLE_EQ(number(free.at("meas_step_min")), 0.005);
    EXPECT_DOUBLE_EQ(number(free.at("meas_step_max")), 0.02);
    // The plane's MAD is written ".1" in the data file and must come out as "0.1", so this cell is
    // not a copy of the text.
    const auto& plane = specimens.rows[3];
    EXPECT_EQ(plane.at("method_codes"), "LP-DIR-AF:DE-BFP");
    EXPECT_EQ(plane.at("dir_dec"), "267.6");
    EXPECT_EQ(plane.at("dir_mad_free"), "0.1");
    EXPECT_EQ(plane.at("dir_n_measurements"), "3");
    EXPECT_EQ(specimens.rows[4].at("specimen"), "TR4-2B");
    EXPECT_EQ(specimens.rows[4].at("volume"), "");  // no volume in the sample record

    const PlainTable samples = plainTable("out/samples.txt");
    // The XXX sample has no row here either.
    ASSERT_EQ(samples.rows.size(), 2u);
    // The number in a site name is that of the SIT record, 3, while the one in the specimen name
    // TR4-1A is that of the BLO record, 4.
    EXPECT_EQ(samples.rows[0].at("site"), "TR-3");
    EXPECT_EQ(samples.rows[1].at("site"), "TR-4");

    const PlainTable sites = plainTable("out/sites.txt");
    ASSERT_EQ(sites.rows.size(), 2u);
    EXPECT_EQ(sites.rows[0].at("site"), "TR-3");
    EXPECT_EQ(sites.rows[0].at("location"), "TR");
    EXPECT_NEAR(number(sites.rows[0].at("lat")), -10.5, 1e-12);
    EXPECT_NEAR(number(sites.rows[0].at("lon")), 309.74, 1e-12);
    // Degrees read as an integer would lose the sign of "-0" and give +0.5.
    EXPECT_NEAR(number(sites.rows[1].at("lat")), -0.5, 1e-12);
    EXPECT_NEAR(number(sites.rows[1].at("lon")), 10, 1e-12);

    const PlainTable locations = plainTable("out/locations.txt");
    ASSERT_EQ(locations.rows.size(), 1u);
    EXPECT_EQ(locations.rows[0].at("location"), "TR");
    // The extents are the smallest and largest coordinates of the two sites, with longitudes
    // compared as degrees east from 0 to 360: 10 is the west end and 309.74 the east end.
    EXPECT_NEAR(number(locations.rows[0].at("lat_s")), -10.5, 1e-12);
    EXPECT_NEAR(number(locations.rows[0].at("lat_n")), -0.5, 1e-12);
    EXPECT_NEAR(number(locations.rows[0].at("lon_w")), 10, 1e-12);
    EXPECT_NEAR(number(locations.rows[0].at("lon_e")), 309.74, 1e-12);
    EXPECT_EQ(locations.rows[0].at("description"), "Test beds");
}

// Two samples of site 3 with a line each, one sample of site 4 without a fit.
const std::string siteFile = crlf({
    "COL, TR, 1, \"Test beds\"",
    "SIT, 3, 1, 2, 90, -10, 30, 0, -50, 15, 36, 0, 0",
    "BLO, 4, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "\"DIR\" 11.6,43.5 2.5 \"NRM,20MT,CENTRO\"",
    "LAV, NRM, 10.5, 20.25, 4",
    "FIM, 0",
    "AMO, 1B, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "\"DIR\" 21,50 1.5 \"NRM,20MT\"",
    "LAV, NRM, 10.5, 20.25, 4",
    "FIM, 0",
    "SIT, 4, 1, 2, 90, -0, 30, 0, 10, 0, 0, 0, 0",
    "AMO, 2B, 2.2, 0, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 100, -30, 1",
    "FIM, 0",
});

// Both lines of site 3 enter its mean, the anchored and the free one alike; site 4 is there to
// show that a site without fits leaves its cells empty and stays out of the location's pole.
TEST(MagicExport, SitesCarryTheirMeanAndPoleAndTheLocationThePoleOfItsSites) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", siteFile);
    std::filesystem::create_directory("out");
    writeMagicTables(systemFileSystem(), "DATA.DAT", "out");
    const PlainTable sites = plainTable("out/sites.txt");
    ASSERT_EQ(sites.rows.size(), 2u);
    // An independent python3 computation: the Fisher (1953) mean of (11.6, 43.5) and (21, 50),
    // k = (N - 1) / (N - R), alpha95 = acos(1 - (N - R) / R (20^(1 / (N - 1)) - 1)); the pole
    // of Butler (1992) at 10.5 S, 50.26 W, dp = a95 (1 + 3 cos^2 p) / 2, dm = a95 sin p / cos I.
    const auto& mean = sites.rows[0];
    EXPECT_EQ(split(mean.at("method_codes"), ':').back(), "DE-FM");
    EXPECT_NEAR(number(mean.at("dir_dec")), 16.01565678808698, 1e-6);
    EXPECT_NEAR(number(mean.at("dir_inc")), 46.84595198634398, 1e-6);
    // The tolerance is wider than for the angles because k divides by N - R, here about 0.00635,
    // which magnifies any rounding in R.
    EXPECT_NEAR(number(mean.at("dir_k")), 157.36605661748717, 1e-4);
    EXPECT_NEAR(number(mean.at("dir_alpha95")), 20.042480814318992, 1e-6);
    EXPECT_EQ(mean.at("dir_n_specimens_lines"), "2");
    EXPECT_EQ(mean.at("dir_n_specimens_planes"), "0");
    // 0 says that none of the bedding correction is applied: the mean is that of the directions as
    // the fits give them.
    EXPECT_EQ(mean.at("dir_tilt_correction"), "0");
    EXPECT_NEAR(number(mean.at("vgp_lat")), 48.43130021331788, 1e-6);
    EXPECT_NEAR(number(mean.at("vgp_lon")), 331.26453250771914, 1e-6);
    // From tan I = 2 cot p, an inclination of 46.846 gives p = 61.93 degrees; then dp = 20.042 (1
    // + 3 x 0.2214) / 2 = 16.68 and dm = 20.042 x 0.8823 / 0.6840 = 25.86.
    EXPECT_NEAR(number(mean.at("vgp_dp")), 16.678348993628525, 1e-6);
    EXPECT_NEAR(number(mean.at("vgp_dm")), 25.856352786861336, 1e-6);
    EXPECT_EQ(sites.rows[1].at("dir_dec"), "");  // no fit, no mean
    EXPECT_EQ(sites.rows[1].at("vgp_lat"), "");

    // The one site of two directions is the location's pole.
    const PlainTable locations = plainTable("out/locations.txt");
    ASSERT_EQ(locations.rows.size(), 1u);
    EXPECT_NEAR(number(locations.rows[0].at("pole_lat")), 48.43130021331788, 1e-6);
    EXPECT_NEAR(number(locations.rows[0].at("pole_lon")), 331.26453250771914, 1e-6);
    // With one site the mean pole is that site's own pole. Site 4 has no direction and is not
    // counted, so this is 1 and not 2.
    EXPECT_EQ(locations.rows[0].at("pole_n_sites"), "1");
    EXPECT_EQ(locations.rows[0].at("result_type"), "a");
}

struct Refusal {
    const char* what;
    std::string data;
    std::vector<std::string> tablesThere;  // in the folder before the export
    // Compared whole, so a change of wording, path or record number in the export's message must
    // be made here too.
    std::string message;
};

class MagicExportRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MagicExportRefusal, OneLineAndTheFolderAsItWas) {
    const Refusal& refusal = GetParam();
    ScratchFolder folder;
    writeBytes("DATA.DAT", refusal.data);
    std::filesystem::create_directory("out");
    // The content is no table at all, so any rewriting of the file shows in the comparison at the
    // end.
    for (const std::string& table : refusal.tablesThere) writeBytes("out/" + table, "mine");
    try {
        writeMagicTables(systemFileSystem(), "DATA.DAT", "out");
        // ADD_FAILURE lets the test go on to look at the folder, where FAIL would return at once.
        ADD_FAILURE() << "no refusal";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), refusal.message);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("out"))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives names in no fixed order, so both lists are sorted before they are
    // compared. A scratch file left in the folder would show up here as an extra name.
    std::sort(names.begin(), names.end());
    std::vector<std::string> before = refusal.tablesThere;
    std::sort(before.begin(), before.end());
    EXPECT_EQ(names, before);
    for (const std::string& table : refusal.tablesThere)
        EXPECT_EQ(readBytes("out/" + table), "mine");
}

// Puts a table of someone else's into the folder just before the export renames its own there.
class TableAppearsBeforeItsRename final : public testing::ForwardingFileSystem {
  public:
    // Both kinds of rename plant the file first, so the test holds whichever one the export calls.
    // Planting comes before the forwarded call, after the export has found the folder free, and a
    // rename that replaces its target would destroy "mine" and fail the test.
    FileError rename(const std::string& from, const std::string& to) override {
        plant(to);
        return inner_.rename(from, to);
    }
    FileError renameNoReplace(const std::string& from, const std::string& to) override {
        plant(to);
        return inner_.renameNoReplace(from, to);
    }

  private:
    // Acts on one exact target path, the folder name given to writeMagicTables joined with
    // "/sites.txt"; renames to other names pass through untouched.
    static void plant(const std::string& to) {
        if (to == "out/sites.txt") writeBytes(to, "mine");
    }
};

// The table that came after the check is kept, and the tables renamed before it are taken away
// again, so the folder holds only what it held.
TEST(MagicExport, ATableThatAppearsWhileWritingIsNotReplaced) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", dataFile);
    std::filesystem::create_directory("out");
    TableAppearsBeforeItsRename files;
    try {
        writeMagicTables(files, "DATA.DAT", "out");
        ADD_FAILURE() << "no refusal";
    } catch (const FatalError& error) {
        // The late discovery gives the same message as a table found before writing starts.
        EXPECT_EQ(std::string(error.what()), "Folder holds MagIC tables already: out/sites.txt");
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("out"))
        names.push_back(entry.path().filename().string());
    // One name exactly: neither a table renamed earlier nor a scratch file may remain.
    EXPECT_EQ(names, std::vector<std::string>{"sites.txt"});
    EXPECT_EQ(readBytes("out/sites.txt"), "mine");
}

// Records are counted from 1 over all kinds. In the duplicate case COL is 1 and the second AMO is
// 7; blocks 12 and 012 are one number and 3A and 3a one label, reported in the later spelling.
// Without a collection it is the AMO, record 2, that is refused and not the BLO before it. The tab
// is shown as "?" in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, MagicExportRefusal,
    ::testing::Values(
        Refusal{"a folder holding a table",
                dataFile,
                {"sites.txt"},
                "Folder holds MagIC tables already: out/sites.txt"},
        Refusal{"two samples of one label",
                crlf({"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                      "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 1, 2, 3", "FIM, 0",
                      "BLO, 012, 1, 14, 5, 30, 2.44, 4.66, 1",
                      "AMO, 3a, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 1, 2, 3", "FIM, 0"}),
                {},
                "Duplicate specimen name: DATA.DAT, record 7 (PB12-3a)"},
        Refusal{"a sample before any collection",
                crlf({"BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                      "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 1, 2, 3", "FIM, 0"}),
                {},
                "A sample before any collection record: DATA.DAT, record 2"},
        Refusal{
            "a tab in a label",
            crlf({"COL, PB, 1, x", "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
                  "AMO, \"3\tA\", 2.2, 10.8, N, B, 0, 0, C, 0, 0", "LAV, NRM, 1, 2, 3", "FIM, 0"}),
            {},
            "Text that a MagIC table cannot hold: DATA.DAT, record 3 (\"PB12-3?A\")"}),
    testing::caseName<Refusal>);

}  // namespace
}  // namespace torvelim
