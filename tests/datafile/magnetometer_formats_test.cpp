// The readers of the magnetometers' formats: the fixtures of tests/fixtures/import (written
// column by column from the formats' descriptions by the make_*.py scripts there) read to the
// expected specimens, labels, directions in each frame and intensities, and bad input refused
// with one line naming the file and the line.
//
// The expected directions were computed by those scripts, independently of the readers: they
// build each specimen's axes as vectors from the format's orientation conventions (cross
// products of the frontal plane's upslope line and normal) and restore the bedding with
// Rodrigues' rotation formula about the strike.
#include "datafile/magnetometer_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::sourceDir;

std::string fixture(const std::string& name) {
    return readBytes(sourceDir() / "tests" / "fixtures" / "import" / name);
}

struct ExpectedStep {
    const char* label;
    double specimen[2], geographic[2], tilt[2];
    double intensity;  // A/m
};

void expectSteps(const ImportedSpecimen& specimen, const std::vector<ExpectedStep>& expected,
                 const std::vector<ImportedStep>& specimenFrame,
                 const std::vector<ImportedStep>& geographicFrame,
                 const std::vector<ImportedStep>& tiltFrame) {
    ASSERT_EQ(specimen.steps.size(), expected.size()) << specimen.sampleName;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(specimen.sampleName + " step " + std::to_string(i + 1));
        const ExpectedStep& e = expected[i];
        EXPECT_EQ(geographicFrame[i].label, e.label);
        EXPECT_NEAR(specimenFrame[i].declination, e.specimen[0], 1e-3);
        EXPECT_NEAR(specimenFrame[i].inclination, e.specimen[1], 1e-3);
        EXPECT_NEAR(geographicFrame[i].declination, e.geographic[0], 1e-3);
        EXPECT_NEAR(geographicFrame[i].inclination, e.geographic[1], 1e-3);
        EXPECT_NEAR(tiltFrame[i].declination, e.tilt[0], 1e-3);
        EXPECT_NEAR(tiltFrame[i].inclination, e.tilt[1], 1e-3);
        EXPECT_NEAR(geographicFrame[i].intensity, e.intensity, e.intensity * 1e-5);
    }
}

// Printed by make_jr6.py. BG01A takes the usual parameters (12 0 12 0): its x axis at the
// azimuth, plunging -35; BG02B takes 3 90 3 90. BG01A's 20 mT step is measured twice.
const std::vector<ExpectedStep> bg01a = {
    {"NRM", {26.5651, -10.1421}, {145.3666, -40.4851}, {191.4833, -69.9020}, 0.00113578},
    {"20MT", {26.5651, -8.4787}, {144.6457, -38.9169}, {186.9680, -69.3561}, 0.000678233},
    {"20MT", {25.4269, -9.2500}, {143.5937, -40.0124}, {187.9141, -70.6810}, 0.000684324},
};
const std::vector<ExpectedStep> bg02b = {
    {"NRM", {110.5560, 25.0873}, {321.3306, 52.2972}, {345.9192, 35.0272}, 9.43398e-05},
    {"300C", {116.5651, 24.0948}, {329.0647, 49.6233}, {349.0898, 30.1581}, 2.44949e-05},
    {"M50", {45.0000, 35.2644}, {220.1039, 52.0619}, {249.7152, 80.2819}, 1.73205e-05},
};

TEST(Jr6Reader, SpecimensStepsAndEachFrame) {
    const std::string bytes = fixture("SITE.jr6");
    const ImportedSite specimen = readJr6Site(bytes, "SITE.jr6", 4, ImportFrame::specimen);
    const ImportedSite geographic = readJr6Site(bytes, "SITE.jr6", 4, ImportFrame::geographic);
    const ImportedSite tilt = readJr6Site(bytes, "SITE.jr6", 4, ImportFrame::tilt);
    EXPECT_EQ(geographic.number, 4);
    ASSERT_EQ(geographic.specimens.size(), 2u);
    const ImportedSpecimen& first = geographic.specimens[0];
    EXPECT_EQ(first.sampleName, "BG01A");
    EXPECT_EQ(first.blockName, "4");
    EXPECT_EQ(first.source, "SITE.jr6, line 1");
    EXPECT_EQ(geographic.specimens[1].sampleName, "BG02B");
    EXPECT_EQ(geographic.specimens[1].source, "SITE.jr6, line 2");
    for (size_t i = 0; i < 2; ++i)
        expectSteps(geographic.specimens[i], i == 0 ? bg01a : bg02b, specimen.specimens[i].steps,
                    geographic.specimens[i].steps, tilt.specimens[i].steps);
}

// One line of the fixture's layout with one field changed.
std::string jr6Line(const std::string& replaced, size_t at) {
    std::string line =
        "BG01A     NRM      1.000 0.500-0.200  -3 110  35 120  40   0   0 12  0 12  0   1";
    line.replace(at, replaced.size(), replaced);
    return line;
}

struct BadCase {
    const char* what;
    std::string bytes;
    std::string message;
};

const BadCase badJr6[] = {
    {"truncated line", "\r\n" + jr6Line("", 0).substr(0, 70) + "\r\n",
     "Import refused: BAD.jr6, line 2: the line ends at column 70, before its orientation "
     "parameters (column 76)"},
    {"azimuth out of range", jr6Line(" 400", 40),
     "Import refused: BAD.jr6, line 1: azimuth 400 outside 0 .. 360"},
    {"negative dip", jr6Line("  -5", 44),
     "Import refused: BAD.jr6, line 1: dip -5 outside 0 .. 180"},
    {"orientation parameter", jr6Line("  5", 64),
     "Import refused: BAD.jr6, line 1: P1 5 is none of 3, 6, 9, 12"},
    {"component not a number", jr6Line(" 1.0x0", 18),
     "Import refused: BAD.jr6, line 1: x is not a number: \" 1.0x0\""},
    {"another format",
     "Site BG pmd file\r\nBG01A     a= 110.0   b=  35.0   s= 120.0   d=  40.0   "
     "v=1.0E-05m3\r\n",
     "Import refused: BAD.jr6, line 1: the line ends at column 16, before its orientation "
     "parameters (column 76)"},
    {"nothing", "\r\n\r\n", "Import refused: BAD.jr6, line 1: no measurement lines"},
};

class Jr6Refusal : public ::testing::TestWithParam<BadCase> {};

TEST_P(Jr6Refusal, NamesTheFileAndLine) {
    try {
        readJr6Site(GetParam().bytes, "BAD.jr6", 1, ImportFrame::geographic);
        FAIL() << "accepted";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Jr6Refusal, ::testing::ValuesIn(badJr6),
                         testing::caseName<BadCase>);

// Printed by make_pmd.py: the specimen frame from the components, the geographic and bedding
// frames as the file stores them, the magnetisation of the MAG column.
const std::vector<ExpectedStep> bg03a = {
    {"NRM", {339.4440, 25.0873}, {126.3, 6.2}, {126.7, -18.6}, 4.72e-3},
    {"20MT", {338.1986, 22.2215}, {124.9, 3.5}, {125.2, -21.4}, 2.91e-3},
    {"20MT", {335.3764, 24.4433}, {122.6, 6.1}, {122.7, -18.9}, 2.90e-3},
    {"350C", {348.6901, 26.1183}, {134.8, 6.5}, {135.4, -17.7}, 1.14e-3},
};
const std::vector<ExpectedStep> bg03b = {
    {"NRM", {123.6901, -15.5014}, {130.3, 21.8}, {132.1, 31.1}, 3.82e-3},
    {"20MT", {122.0054, -11.9695}, {126.1, 22.5}, {127.6, 32.0}, 1.97e-3},
};

TEST(PmdReader, SpecimenStepsAndEachFrame) {
    for (const char* name : {"BG03A", "BG03B"}) {
        const std::string file = std::string(name) + ".pmd";
        const std::string bytes = fixture(file);
        const ImportedSpecimen specimen = readPmdSpecimen(bytes, file, ImportFrame::specimen);
        const ImportedSpecimen geographic = readPmdSpecimen(bytes, file, ImportFrame::geographic);
        const ImportedSpecimen tilt = readPmdSpecimen(bytes, file, ImportFrame::tilt);
        EXPECT_EQ(geographic.sampleName, name);
        EXPECT_EQ(geographic.blockName, "1");
        EXPECT_EQ(geographic.source, file + ", line 2");
        EXPECT_NEAR(geographic.volume, name == std::string("BG03A") ? 10 : 9.8, 1e-9);
        expectSteps(geographic, name == std::string("BG03A") ? bg03a : bg03b, specimen.steps,
                    geographic.steps, tilt.steps);
    }
}

const std::string pmdHead =
    "comment\r\nBG03A     a= 145.0   b=  20.0   s=  30.0   d=  25.0   v=1.0E-05m3\r\n"
    "STEP  Xc (Am2)  Yc (Am2)  Zc (Am2)  MAG(A/m)   Dg    Ig    Ds    Is   a95 \r\n";
const std::string pmdStep =
    "NRM   4.00E-08 -1.50E-08  2.00E-08  4.72E-03 126.3   6.2 126.7 -18.6  0.0 \r\n";

const BadCase badPmd[] = {
    {"truncated step line", pmdHead + pmdStep + pmdStep.substr(0, 40) + "\r\n",
     "Import refused: BAD.pmd, line 5: the line has 4 of the 9 numbers behind its step"},
    {"azimuth out of range",
     "comment\r\nBG03A     a= 545.0   b=  20.0   s=  30.0   d=  25.0   v=1.0E-05m3\r\nSTEP\r\n",
     "Import refused: BAD.pmd, line 2: a= 545 outside 0 .. 360"},
    {"bedding dip missing",
     "comment\r\nBG03A     a= 145.0   b=  20.0   s=  30.0   v=1.0E-05m3\r\nSTEP\r\n",
     "Import refused: BAD.pmd, line 2: no d= in the header line"},
    {"inclination beyond the pole",
     pmdHead + "NRM   4.00E-08 -1.50E-08  2.00E-08  4.72E-03 126.3  96.2 126.7 -18.6  0.0 \r\n",
     "Import refused: BAD.pmd, line 4: Ig 96.2 outside -90 .. 90"},
    {"a jr6 file", fixture("SITE.jr6"),
     "Import refused: BAD.pmd, line 2: not a pmd header line (name, a=, b=, s=, d=, v=)"},
    {"ends early", "comment\r\n",
     "Import refused: BAD.pmd, line 2: the file ends before its "
     "column titles (line 3)"},
};

class PmdRefusal : public ::testing::TestWithParam<BadCase> {};

TEST_P(PmdRefusal, NamesTheFileAndLine) {
    try {
        readPmdSpecimen(GetParam().bytes, "BAD.pmd", ImportFrame::geographic);
        FAIL() << "accepted";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PmdRefusal, ::testing::ValuesIn(badPmd),
                         testing::caseName<BadCase>);

}  // namespace
}  // namespace torvelim
