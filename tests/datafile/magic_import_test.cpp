// The MagIC import: a small folder written by hand from the MagIC 3.0 data model (the column
// names of its measurements, specimens, samples and sites tables) read into a collection: the
// names, labels, intensities, orientation and bedding worked by hand or by an independent
// computation, and the bad input that stops it with one line naming the file and the line.
#include "datafile/magic_import.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/imported_collection.h"

namespace torvelim {
namespace {

std::string lines(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

MagicTableBytes table(const char* name, const std::vector<std::string>& rows) {
    return {name, lines(rows), true};
}

// Specimen KB3-1a of sample KB3-1 at site KB-3 (AF, volume 1e-5 m3, moments only); specimen
// xr-9 of sample XR at site Lava flow 2 (thermal, magn_volume, oriented and on a tilted bed);
// one row of another experiment (LT-IRM) that is no demagnetisation step.
MagicFolderBytes folder() {
    MagicFolderBytes tables;
    tables.measurements = table(
        "m/measurements.txt",
        {"tab\tmeasurements",
         "measurement\texperiment\tspecimen\tmethod_codes\ttreat_ac_field\ttreat_temp\tdir_dec\t"
         "dir_inc\tmagn_moment\tmagn_volume\tdescription",
         "a1\te1\tKB3-1a\tLT-NO:LP-DIR-AF\t0\t273\t10\t20\t2e-5\t\t",
         "a2\te1\tKB3-1a\tLT-AF-Z:LP-DIR-AF\t0.005\t273\t11\t21\t1e-5\t\t5",
         "a3\te1\tKB3-1a\tLT-AF-Z:LP-DIR-AF\t0.02\t273\t12\t22\t5e-6\t\tafter the storm",
         "b1\te2\txr-9\tLT-NO:LP-DIR-T\t0\t273\t20\t10\t\t3.5\t",
         "i1\te3\tKB3-1a\tLT-IRM\t0\t273\t0\t0\t1\t\t",
         "b2\te2\txr-9\tLT-T-Z:LP-DIR-T\t0\t573\t200\t40\t\t2\t300C"});
    tables.specimens =
        table("m/specimens.txt", {"tab\tspecimens", "specimen\tsample\tvolume",
                                  "KB3-1a\tKB3-1\t1e-5", "xr-9\tXR\t", "KB3-1a\tKB3-1\t"});
    tables.samples = table(
        "m/samples.txt", {"tab\tsamples", "sample\tsite\tazimuth\tdip\tbed_dip_direction\tbed_dip",
                          "KB3-1\tKB-3\t\t\t\t", "XR\tLava flow 2\t30\t45\t\t"});
    tables.sites =
        table("m/sites.txt", {"tab\tsites", "site\tlocation\tlat\tlon\tbed_dip_direction\tbed_dip",
                              "KB-3\tKB\t-23.5\t313.75\t\t", "Lava flow 2\tKB\t10\t20\t120\t25"});
    return tables;
}

TEST(MagicImport, NamesLabelsAndIntensitiesOfTheSpecimenFrame) {
    const std::vector<ImportedCollection> collections =
        readMagicCollections(folder(), ImportFrame::specimen);
    ASSERT_EQ(collections.size(), 1u);
    const ImportedCollection& kb = collections[0];
    EXPECT_EQ(kb.name, "KB");
    ASSERT_EQ(kb.sites.size(), 2u);
    // KB-3 keeps its number; "Lava flow 2" is numbered on from it.
    EXPECT_EQ(kb.sites[0].number, 3);
    EXPECT_EQ(kb.sites[1].number, 4);
    EXPECT_DOUBLE_EQ(*kb.sites[0].latitude, -23.5);
    EXPECT_DOUBLE_EQ(*kb.sites[0].longitude, -46.25);  // 313.75 east is 46.25 west

    const ImportedSpecimen& af = kb.sites[0].specimens.at(0);
    EXPECT_EQ(af.blockName, "3");  // KB + 3 + "-" + 1a: label KB3-1a again
    EXPECT_EQ(af.sampleName, "1a");
    EXPECT_DOUBLE_EQ(af.volume, 10);  // 1e-5 m3 is 10 cm3
    EXPECT_EQ(af.source, "m/measurements.txt, line 3");
    struct Step {
        const char* label;
        double dec, inc, intensity;
    };
    // Moments over 1e-5 m3: 2e-5 Am2 is 2 A/m. The second step's description "5" names its
    // 5 mT; the third's names no treatment, so 0.02 T gives "20MT".
    const Step afSteps[] = {{"NRM", 10, 20, 2}, {"5", 11, 21, 1}, {"20MT", 12, 22, 0.5}};
    ASSERT_EQ(af.steps.size(), 3u);  // the LT-IRM row is left out
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(af.steps[i].label, afSteps[i].label);
        EXPECT_DOUBLE_EQ(af.steps[i].declination, afSteps[i].dec);
        EXPECT_DOUBLE_EQ(af.steps[i].inclination, afSteps[i].inc);
        EXPECT_DOUBLE_EQ(af.steps[i].intensity, afSteps[i].intensity);
    }

    const ImportedSpecimen& thermal = kb.sites[1].specimens.at(0);
    EXPECT_EQ(thermal.blockName, "0");  // a name of no block: its whole name is the sample's
    EXPECT_EQ(thermal.sampleName, "xr-9");
    EXPECT_DOUBLE_EQ(thermal.volume, 0);
    ASSERT_EQ(thermal.steps.size(), 2u);
    EXPECT_EQ(thermal.steps[0].label, "NRM");
    EXPECT_EQ(thermal.steps[1].label, "300C");  // 573 K
    EXPECT_DOUBLE_EQ(thermal.steps[1].intensity, 2);
    EXPECT_DOUBLE_EQ(thermal.steps[1].declination, 200);  // the specimen frame as it stands
}

TEST(MagicImport, GeographicAndTiltFramesTurnTheOrientedSpecimenOnly) {
    // Expected values from an independent python3 computation: the specimen vector tilted about
    // the y axis by the dip, then turned about the vertical by the azimuth (geographic); the
    // bedding correction a Rodrigues rotation about the strike axis (dip direction - 90, 0) by
    // the dip, the sign chosen so that the down-dip line (120, 25) comes out horizontal.
    const auto geographic = readMagicCollections(folder(), ImportFrame::geographic);
    const ImportedSpecimen& oriented = geographic[0].sites[1].specimens[0];
    // (20, 10) with the x axis at azimuth 30, dip 45.
    EXPECT_NEAR(oriented.steps[0].declination, 62.359474671459296, 1e-6);
    EXPECT_NEAR(oriented.steps[0].inclination, 51.00092688344242, 1e-6);
    // The specimen without azimuth and dip keeps its directions.
    EXPECT_DOUBLE_EQ(geographic[0].sites[0].specimens[0].steps[1].declination, 11);

    // Tilt: the bedding alone, in a folder whose XR has no azimuth and dip, so that xr-9's
    // second step (200, 40) is its geographic direction.
    MagicFolderBytes flat = folder();
    flat.samples =
        table("m/samples.txt", {"tab\tsamples", "sample\tsite", "KB3-1\tKB-3", "XR\tLava flow 2"});
    const auto tilted = readMagicCollections(flat, ImportFrame::tilt);
    const ImportedSpecimen& bedded = tilted[0].sites[1].specimens[0];
    // (200, 40) on a bed dipping 25 towards 120, laid flat.
    EXPECT_NEAR(bedded.steps[1].declination, 182.5302630817712, 1e-6);
    EXPECT_NEAR(bedded.steps[1].inclination, 31.758885838819598, 1e-6);
    // Site KB-3 has no bedding: its specimen keeps its directions.
    EXPECT_DOUBLE_EQ(tilted[0].sites[0].specimens[0].steps[0].declination, 10);
}

struct BadFolder {
    const char* what;
    MagicFolderBytes tables;
    std::string message;
};

MagicFolderBytes with(MagicTableBytes MagicFolderBytes::*part, MagicTableBytes replacement) {
    MagicFolderBytes tables = folder();
    tables.*part = std::move(replacement);
    return tables;
}

class MagicImportRefusal : public ::testing::TestWithParam<BadFolder> {};

TEST_P(MagicImportRefusal, OneLineNamingTheFileAndTheLine) {
    try {
        readMagicCollections(GetParam().tables, ImportFrame::geographic);
        ADD_FAILURE() << "no refusal";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MagicImportRefusal,
    ::testing::Values(
        BadFolder{"a file of another format",
                  with(&MagicFolderBytes::measurements,
                       table("m/measurements.txt", {"COL, PB, 1, Serra", "AMO, 3A"})),
                  "Not a MagIC table: m/measurements.txt, line 1"},
        BadFolder{"another table under the name",
                  with(&MagicFolderBytes::samples, table("m/samples.txt", {"tab\tsites", "site"})),
                  "Not the MagIC samples table: m/samples.txt, line 1"},
        BadFolder{"a truncated line",
                  with(&MagicFolderBytes::specimens,
                       table("m/specimens.txt", {"tab\tspecimens", "specimen\tsample\tvolume",
                                                 "KB3-1a\tKB3-1\t1e-5", "xr-9"})),
                  "A row of 1 cells where the table has 3 columns: m/specimens.txt, line 4"},
        BadFolder{"a specimen of two samples",
                  with(&MagicFolderBytes::specimens,
                       table("m/specimens.txt", {"tab\tspecimens", "specimen\tsample",
                                                 "KB3-1a\tKB3-1", "xr-9\tXR", "KB3-1a\tXR"})),
                  "Duplicate specimen name KB3-1a (line 3 names sample KB3-1, this line XR): "
                  "m/specimens.txt, line 5"},
        BadFolder{
            "a specimen the specimens table lacks",
            with(&MagicFolderBytes::specimens,
                 table("m/specimens.txt", {"tab\tspecimens", "specimen\tsample", "KB3-1a\tKB3-1"})),
            "Specimen xr-9 is not in m/specimens.txt: m/measurements.txt, line 6"},
        BadFolder{"a number cell without a number",
                  with(&MagicFolderBytes::sites,
                       table("m/sites.txt", {"tab\tsites", "site\tlocation\tlat\tlon",
                                             "KB-3\tKB\tS23\t313", "Lava flow 2\tKB\t1\t2"})),
                  "lat is not a number (\"S23\"): m/sites.txt, line 3"},
        BadFolder{"an orientation beyond its range",
                  with(&MagicFolderBytes::samples,
                       table("m/samples.txt", {"tab\tsamples", "sample\tsite\tazimuth\tdip",
                                               "KB3-1\tKB-3\t0\t0", "XR\tLava flow 2\t10\t95"})),
                  "The dip of sample XR is beyond 90 degrees: m/samples.txt, line 4"},
        BadFolder{"a missing table", with(&MagicFolderBytes::sites, {"m/sites.txt", "", false}),
                  "File not found: m/sites.txt"}),
    [](const ::testing::TestParamInfo<BadFolder>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

}  // namespace
}  // namespace torvelim
