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

#include <map>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/magnetometer_text.h"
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

// The reading must stop with exactly this line.
template <typename Read>
void expectRefusal(Read read, const std::string& message) {
    try {
        read();
        FAIL() << "accepted";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), message);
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
    expectRefusal([] { readJr6Site(GetParam().bytes, "BAD.jr6", 1, ImportFrame::geographic); },
                  GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, Jr6Refusal, ::testing::ValuesIn(badJr6),
                         testing::caseName<BadCase>);

// Printed by make_pmd.py: each frame at full precision from the components rotated with the
// header (x axis at azimuth a plunging -b, bedding dipping d towards s + 90), the magnetisation
// of the MAG column. The files store the directions rounded to tenths.
//
// The first step of each file checked a second way, with rotation matrices (north, east, down;
// Ry turns about east, Rz about down) in python3: geographic = Rz(a) Ry(b) (Xc, Yc, Zc), tilt
// = Rz(s + 90) Ry(d) Rz(-s - 90) geographic. BG03A NRM: (4.0, -1.5, 2.0) E-8 with a 145,
// b 20, s 30, d 25 gives 126.3441 6.2229 and 126.6565 -18.6215; BG03B NRM: (-2.0, 3.0, -1.0)
// E-8 with a 10, b 65, s 200, d 10 gives 130.2784 21.8077 and 132.0823 31.1364.
const std::vector<ExpectedStep> bg03a = {
    {"NRM", {339.4440, 25.0873}, {126.3441, 6.2229}, {126.6565, -18.6215}, 4.72e-3},
    {"20MT", {338.1986, 22.2215}, {124.8513, 3.5206}, {125.2012, -21.3864}, 2.91e-3},
    {"20MT", {335.3764, 24.4433}, {122.5764, 6.0725}, {122.7081, -18.9018}, 2.90e-3},
    {"350C", {348.6901, 26.1183}, {134.7924, 6.4620}, {135.4442, -17.6989}, 1.14e-3},
};
const std::vector<ExpectedStep> bg03b = {
    {"NRM", {123.6901, -15.5014}, {130.2784, 21.8077}, {132.0823, 31.1364}, 3.82e-3},
    {"20MT", {122.0054, -11.9695}, {126.1378, 22.4732}, {127.6384, 32.0448}, 1.97e-3},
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
    expectRefusal([] { readPmdSpecimen(GetParam().bytes, "BAD.pmd", ImportFrame::geographic); },
                  GetParam().message);
}

// How far a written number may lie from the value it was written from: half a unit in its last
// digit, worked out by hand.
TEST(HalfLastDigit, OfEachWayOfWriting) {
    const struct {
        const char* field;
        double half;
    } cases[] = {{"126.3", 0.05},     {"4.00E-08", 5e-11}, {"145", 0.5},
                 {" -18.60 ", 0.005}, {"1.5e+03", 50},     {"9.8E-06", 5e-8}};
    for (const auto& c : cases)
        EXPECT_NEAR(halfLastDigit(c.field), c.half, c.half * 1e-12) << c.field;
}

struct DisagreeingCase {
    const char* what;
    std::string bytes;
    ImportFrame frame;
    std::string message;  // empty: the file reads
};

// The header of BG03A with other angles: the step line stays the file's own (its Dg Ig Ds Is
// computed with a= 145 b= 20 s= 30 d= 25). The rotated directions in the messages are those of
// make_pmd.py's frames() with the changed angles, rounded to tenths.
std::string pmdWithHeader(const std::string& angles, const std::string& step = pmdStep) {
    return "comment\r\nBG03A     " + angles + "   v=1.0E-05m3\r\n" +
           pmdHead.substr(pmdHead.find("STEP")) + step;
}

// Expected rotations computed by make_pmd.py's frames() (python3) with the angles changed.
const DisagreeingCase disagreeingPmd[] = {
    // Rotated with a= 155: 136.3441 6.2229, 9.98 degrees from the stored 126.3 6.2.
    {"azimuth 10 degrees off", pmdWithHeader("a= 155.0   b=  20.0   s=  30.0   d=  25.0"),
     ImportFrame::geographic,
     "Import refused: BAD.pmd, line 4: Dg 126.3 Ig 6.2 lie 10.0 degrees from Xc Yc Zc rotated "
     "with a= b= (136.3 6.2)"},
    // Columns written with the x axis plunging +b (118.9947 43.5084, tilt 119.2311 18.5113):
    // 37.83 degrees from the header's rotation.
    {"columns of the other plunge sign",
     pmdWithHeader(
         "a= 145.0   b=  20.0   s=  30.0   d=  25.0",
         "NRM   4.00E-08 -1.50E-08  2.00E-08  4.72E-03 119.0  43.5 119.2  18.5  0.0 \r\n"),
     ImportFrame::geographic,
     "Import refused: BAD.pmd, line 4: Dg 119.0 Ig 43.5 lie 37.8 degrees from Xc Yc Zc rotated "
     "with a= b= (126.3 6.2)"},
    {"bedding strike off, geographic frame",
     pmdWithHeader("a= 145.0   b=  20.0   s=  60.0   d=  25.0"), ImportFrame::geographic, ""},
    // Restored with s= 60: 125.3961 -16.6536, 2.31 degrees from the stored 126.7 -18.6.
    {"bedding strike off, tilt frame", pmdWithHeader("a= 145.0   b=  20.0   s=  60.0   d=  25.0"),
     ImportFrame::tilt,
     "Import refused: BAD.pmd, line 4: Ds 126.7 Is -18.6 lie 2.3 degrees from Xc Yc Zc rotated "
     "with a= b= s= d= (125.4 -16.7)"},
    {"specimen frame not checked", pmdWithHeader("a= 155.0   b=  20.0   s=  30.0   d=  25.0"),
     ImportFrame::specimen, ""},
    // The rounding allowed in the geographic frame: asin(|(5, 5, 5) E-11| / |(4, -1.5, 2) E-8|)
    // = 0.1052 for the components, 0.05 + 0.05 for a= and b=, 0.05 cos(6.2) + 0.05 for Dg and
    // Ig: 0.3049 degrees. Ig 6.5 lies 0.2806 degrees from 126.3441 6.2229, Ig 6.6 0.3796.
    {"inclination within the rounding",
     pmdWithHeader(
         "a= 145.0   b=  20.0   s=  30.0   d=  25.0",
         "NRM   4.00E-08 -1.50E-08  2.00E-08  4.72E-03 126.3   6.5 126.7 -18.6  0.0 \r\n"),
     ImportFrame::geographic, ""},
    {"inclination beyond the rounding",
     pmdWithHeader(
         "a= 145.0   b=  20.0   s=  30.0   d=  25.0",
         "NRM   4.00E-08 -1.50E-08  2.00E-08  4.72E-03 126.3   6.6 126.7 -18.6  0.0 \r\n"),
     ImportFrame::geographic,
     "Import refused: BAD.pmd, line 4: Dg 126.3 Ig 6.6 lie 0.4 degrees from Xc Yc Zc rotated "
     "with a= b= (126.3 6.2)"},
};

class PmdStoredDirections : public ::testing::TestWithParam<DisagreeingCase> {};

// The stored directions must be the components rotated with the header, within the rounding
// of the numbers written; otherwise the import stops at the step's line.
TEST_P(PmdStoredDirections, AgreeWithTheHeaderOrStop) {
    const DisagreeingCase& c = GetParam();
    if (c.message.empty()) {
        EXPECT_EQ(readPmdSpecimen(c.bytes, "BAD.pmd", c.frame).steps.size(), 1u);
    } else {
        expectRefusal([&] { readPmdSpecimen(c.bytes, "BAD.pmd", c.frame); }, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PmdStoredDirections, ::testing::ValuesIn(disagreeingPmd),
                         testing::caseName<DisagreeingCase>);

INSTANTIATE_TEST_SUITE_P(Cases, PmdRefusal, ::testing::ValuesIn(badPmd),
                         testing::caseName<BadCase>);

// Printed by make_cit.py. The AF level is in millitesla: AF 20 is 20MT. ARM 50 keeps its own
// label.
const std::vector<ExpectedStep> bg04a = {
    {"NRM", {34.2, 18.7}, {31.8160, -10.7614}, {34.0875, 26.0425}, 0.231},
    {"20MT", {33.8, 17.9}, {31.7167, -11.6416}, {33.7144, 25.2233}, 0.162},
    {"20MT", {33.5, 18.4}, {31.2762, -11.2611}, {33.3690, 25.7070}, 0.16},
    {"350C", {31.0, 16.2}, {29.6604, -14.0987}, {30.8880, 23.3738}, 0.085},
};
const std::vector<ExpectedStep> bg04b = {
    {"NRM", {210.4, -33.3}, {11.1934, 22.2570}, {11.0464, 7.2672}, 0.41},
    {"ARM 50", {205.0, -30.1}, {8.2698, 27.1852}, {8.3355, 12.1863}, 0.3},
};

// The specimen files of a .sam file, from a table (none: the fixture's folder).
SpecimenFileBytes specimenFiles(std::map<std::string, std::string> table = {}) {
    return [table](const std::string& name) -> std::optional<std::string> {
        if (table.empty()) return fixture("cit/" + name);
        const auto found = table.find(name);
        if (found == table.end()) return std::nullopt;
        return found->second;
    };
}

TEST(CitReader, SiteSpecimensStepsAndEachFrame) {
    const std::string sam = fixture("cit/BG.sam");
    const ImportedSite specimen =
        readCitSite(sam, "cit/BG.sam", specimenFiles(), 2, ImportFrame::specimen);
    const ImportedSite geographic =
        readCitSite(sam, "cit/BG.sam", specimenFiles(), 2, ImportFrame::geographic);
    const ImportedSite tilt = readCitSite(sam, "cit/BG.sam", specimenFiles(), 2, ImportFrame::tilt);
    EXPECT_EQ(geographic.number, 2);
    EXPECT_EQ(geographic.latitude, -23.5);
    EXPECT_EQ(geographic.longitude, 313.8);
    ASSERT_EQ(geographic.specimens.size(), 2u);
    EXPECT_EQ(geographic.specimens[0].sampleName, "BG04A");
    EXPECT_EQ(geographic.specimens[0].blockName, "2");
    EXPECT_EQ(geographic.specimens[0].volume, 10.8);
    EXPECT_EQ(geographic.specimens[1].source, "cit/BG.sam, line 5");
    for (size_t i = 0; i < 2; ++i)
        expectSteps(geographic.specimens[i], i == 0 ? bg04a : bg04b, specimen.specimens[i].steps,
                    geographic.specimens[i].steps, tilt.specimens[i].steps);
}

const std::string samText = "CIT\r\nSerra\r\n-23.5 313.8 -21.0\r\nBG04A 12.0\r\n";
const std::string specimenHead =
    "BG   BG04A  Serra do Mar\r\n 12.0 110.0  35.0 120.0  40.0  10.8\r\n";
const std::string citStep = "NRM     31.8 -10.8  34.1  26.0 2.31E-04    2.1 34.2   18.7\r\n";

struct CitCase {
    const char* what;
    std::string sam;
    std::string specimen;  // the file BG04A; none when empty
    std::string message;
};

const CitCase badCit[] = {
    {"missing specimen file", samText, "",
     "Import refused: BAD.sam, line 4: no specimen file BG04A"},
    {"truncated step line", samText, specimenHead + citStep + citStep.substr(0, 50) + "\r\n",
     "Import refused: BG04A, line 4: the line ends at column 50, before its core inclination "
     "(columns 52-58)"},
    {"core dip out of range", samText,
     "BG   BG04A\r\n 12.0 110.0 235.0 120.0  40.0  10.8\r\n" + citStep,
     "Import refused: BG04A, line 2: core dip 235 outside 0 .. 180"},
    {"orientation line short", samText, "BG   BG04A\r\n 110.0  35.0 10.8\r\n",
     "Import refused: BG04A, line 2: the orientation line has 3 of its 5 numbers (core strike "
     "and dip, bedding strike and dip, volume)"},
    {"latitude out of range", "CIT\r\nSerra\r\n-93.5 313.8 -21.0\r\nBG04A\r\n", specimenHead,
     "Import refused: BAD.sam, line 3: latitude -93.5 outside -90 .. 90"},
    {"another format named", "2G\r\nSerra\r\n-23.5 313.8 -21.0\r\nBG04A\r\n", specimenHead,
     "Import refused: BAD.sam, line 1: the specimen files are in the 2G format; only CIT "
     "specimen files are read"},
    {"a jr6 file as .sam", fixture("SITE.jr6"), specimenHead,
     "Import refused: BAD.sam, line 2: latitude is not a number: \"BG02B\""},
    {"no specimens", "CIT\r\nSerra\r\n-23.5 313.8 -21.0\r\n", specimenHead,
     "Import refused: BAD.sam, line 3: no specimen files named"},
};

// The treatment in columns 1-6 of a step line: the level of AF in millitesla, of TT in degrees
// C, anything else the file's own text.
TEST(CitReader, TreatmentLevelsAndTheirUnits) {
    const struct {
        const char* treatment;  // columns 1-6
        const char* label;
    } cases[] = {{"NRM   ", "NRM"},    {"AF  20", "20MT"},  {"AF 200", "200MT"},
                 {"AF 2.5", "2.5MT"},  {"TT 350", "350C"},  {"TT  20", "20C"},
                 {"ARM 50", "ARM 50"}, {"CH  10", "CH  10"}};
    for (const auto& c : cases) {
        const std::string step =
            std::string(c.treatment) + "  31.8 -10.8  34.1  26.0 2.31E-04    2.1 34.2   18.7\r\n";
        const ImportedSite site = readCitSite(
            "CIT\r\nS\r\n 0.0   0.0   0.0\r\nX1\r\n", "A.sam",
            specimenFiles({{"X1", "BG   X1  c\r\n  0.0   0.0   0.0   0.0   0.0   1.0\r\n" + step}}),
            1, ImportFrame::specimen);
        ASSERT_EQ(site.specimens.size(), 1u) << c.treatment;
        ASSERT_EQ(site.specimens[0].steps.size(), 1u) << c.treatment;
        EXPECT_EQ(site.specimens[0].steps[0].label, c.label) << c.treatment;
    }
}

class CitRefusal : public ::testing::TestWithParam<CitCase> {};

TEST_P(CitRefusal, NamesTheFileAndLine) {
    std::map<std::string, std::string> table = {{"placeholder", ""}};
    if (!GetParam().specimen.empty()) table["BG04A"] = GetParam().specimen;
    expectRefusal(
        [&] {
            readCitSite(GetParam().sam, "BAD.sam", specimenFiles(table), 1,
                        ImportFrame::geographic);
        },
        GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, CitRefusal, ::testing::ValuesIn(badCit),
                         testing::caseName<CitCase>);

}  // namespace
}  // namespace torvelim
