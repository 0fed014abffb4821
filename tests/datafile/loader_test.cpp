// Tests of the sample loader on small data files: default marks and cursor, the vectors and the
// difference vectors at both ends of the path, the records between steps and the keywords that
// end a sample's steps, the refusal of samples with no step or more than 39, and the marked
// set gathered from the series.
#include "datafile/loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "paleo/directions.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::ScratchFolder;
using testing::writeBytes;

const char* const dataFileName = "DADOS.DAT";

std::string joinLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

const std::string header = "COL,\"PB\",1,\"teste\"\r\nBLO,\"012\",1,2,30,4,5.5,6.5,7\r\n";
const std::string sampleRecord = "AMO,\"3A\",2.2,11,\"nota\",\"TAG\",1.5,2.5,\"T2\",0,0";

// A step record with the declination, inclination and intensity of step k of a simple path.
std::string stepRecord(int k) {
    return "LAV,\"" + std::to_string(k * 10) + "\"," + std::to_string(10 + k) + "," +
           std::to_string(20 + 2 * k) + ".25," + std::to_string(100 - k) + "E-3";
}

std::vector<std::string> stepRecords(int count) {
    std::vector<std::string> steps;
    for (int k = 1; k <= count; ++k) steps.push_back(stepRecord(k));
    return steps;
}

// What a load needs and gives: the data file, its catalogue and the series last loaded.
struct LoadTarget {
    std::string dataFileName;
    FileSystem* files = nullptr;
    SampleCatalogue catalogue;
    StepSeries steps;
};

// The data file written and its catalogue, whose first sample records must be the records given.
struct Loaded {
    ScratchFolder folder;
    LoadTarget store;

    Loaded(const std::string& bytes, const std::vector<std::uint64_t>& sampleRecordNumbers) {
        writeBytes(dataFileName, bytes);
        store.dataFileName = dataFileName;
        store.files = &systemFileSystem();
        store.catalogue = buildCatalogue(*store.files, dataFileName);
        std::vector<std::uint64_t> records;
        for (const SampleEntry& entry : store.catalogue.entries)
            if (records.size() < sampleRecordNumbers.size()) records.push_back(entry.recordNumber);
        EXPECT_EQ(records, sampleRecordNumbers);
    }
    // A loaded series replaces the one before; a refusal leaves it.
    std::optional<LoadRefusal> load(int index) {
        auto loaded = loadSample(*store.files, store.dataFileName, store.catalogue.dataFileStatus,
                                 store.catalogue.entry(index));
        if (const auto* refusal = std::get_if<LoadRefusal>(&loaded)) return *refusal;
        store.steps = std::get<StepSeries>(std::move(loaded));
        return std::nullopt;
    }
    const StepEntry& entry(int index) const { return store.steps.entry(index); }
};

// One sample after the two context records: its record is record 3.
std::string oneSample(const std::vector<std::string>& steps, const std::string& after = "FIM") {
    std::vector<std::string> lines = {sampleRecord};
    lines.insert(lines.end(), steps.begin(), steps.end());
    if (!after.empty()) lines.push_back(after);
    return header + joinLines(lines);
}

struct MarksCase {
    int steps;
    int firstMarked;
};

void PrintTo(const MarksCase& c, std::ostream* out) {
    *out << c.steps << " steps";
}

class DefaultMarksTest : public ::testing::TestWithParam<MarksCase> {};

TEST_P(DefaultMarksTest, RunFromTheMiddleToTheLastStep) {
    const MarksCase& c = GetParam();
    Loaded loaded(oneSample(stepRecords(c.steps)), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    const StepSeries& series = loaded.store.steps;
    EXPECT_EQ(series.pointCount, c.steps + 1);
    for (int k = 1; k <= c.steps; ++k)
        EXPECT_EQ(series.entry(k).marked, k >= c.firstMarked ? 1 : 0) << "step " << k;
    EXPECT_EQ(series.entry(c.steps + 1).marked, 0);
    EXPECT_EQ(series.entry(c.steps + 1).label, "CENTRO");
    EXPECT_EQ(series.cursorIndex, c.firstMarked);
}

INSTANTIATE_TEST_SUITE_P(Counts, DefaultMarksTest,
                         ::testing::Values(MarksCase{1, 1}, MarksCase{2, 1}, MarksCase{3, 2},
                                           MarksCase{4, 2}, MarksCase{5, 3}, MarksCase{10, 5},
                                           MarksCase{39, 20}),
                         testing::printedName<MarksCase>);

TEST(Loader, ReadsTheStepsAndTheirVectors) {
    Loaded loaded(
        oneSample({"LAV,\"NRM\",30,45,2", "LAV, 5 ,-10.5,33.3,1.5E-2", "LAV,\"10\",400,-20,3"}),
        {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    EXPECT_EQ(loaded.entry(1).label, "NRM");
    EXPECT_EQ(loaded.entry(2).label, "5");
    EXPECT_EQ(loaded.entry(2).declination, -10.5);
    EXPECT_EQ(loaded.entry(2).inclination, 33.3f);  // held in single precision
    EXPECT_EQ(loaded.entry(2).intensity, 1.5e-2);
    // The vectors (north, east, down) worked out in python3 with PI = 3.1415926536 and the
    // inclination in single precision (33.3 is held as 33.29999923706055).
    const std::vector<Vector3> vectors = {
        {1.2247448713872611, 0.70710678118682679, 1.4142135623767038},
        {0.012327175455458764, -0.002284706925625771, 0.0082353421030539262},
        {2.1595389311368693, 1.8120683207133961, -1.0260604299802032},
    };
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const StepEntry& e = loaded.entry(k);
        EXPECT_NEAR(e.x, vectors[k - 1].x, 1e-12);
        EXPECT_NEAR(e.y, vectors[k - 1].y, 1e-12);
        EXPECT_NEAR(e.z, vectors[k - 1].z, 1e-12);
    }
    EXPECT_NEAR(loaded.entry(1).x, std::sqrt(1.5), 1e-9);
    const StepEntry& centro = loaded.entry(4);
    EXPECT_EQ(centro.x, 0);
    EXPECT_EQ(centro.y, 0);
    EXPECT_EQ(centro.z, 0);
}

TEST(Loader, KeepsTheSampleHeaderValues) {
    Loaded loaded(oneSample(stepRecords(2)), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    EXPECT_EQ(loaded.store.steps.sampleTag, "TAG");
    EXPECT_EQ(loaded.store.steps.sampleTagValue1, 1.5);
    EXPECT_EQ(loaded.store.steps.sampleTagValue2, 2.5);
}

// A difference vector along the path and its direction. The expected ones below were worked
// out apart from the program, in python3 with PI = 3.1415926536: each step's vector
// (length cos D cos I, length sin D cos I, length sin I), the difference of the two vectors
// named, its declination atan2(y, x) in 0..360, inclination atan(z / horizontal) and length.
struct Tangent {
    double x, y, z, declination, inclination, length;
};

void expectTangent(const StepEntry& e, const Tangent& t) {
    EXPECT_NEAR(e.tangentX, t.x, 1e-12);
    EXPECT_NEAR(e.tangentY, t.y, 1e-12);
    EXPECT_NEAR(e.tangentZ, t.z, 1e-12);
    EXPECT_NEAR(e.tangentDeclination, t.declination, 1e-9);
    EXPECT_NEAR(e.tangentInclination, t.inclination, 1e-5);  // single precision
    EXPECT_NEAR(e.tangentLength, t.length, 1e-12);
}

// The entries at the end of the path take the vector and the direction of the step before
// them as they are, the record's own declination, inclination and intensity included.
void expectTangentCopiedFrom(const StepEntry& e, const StepEntry& source) {
    EXPECT_EQ(e.tangentX, source.x);
    EXPECT_EQ(e.tangentY, source.y);
    EXPECT_EQ(e.tangentZ, source.z);
    EXPECT_EQ(e.tangentDeclination, source.declination);
    EXPECT_EQ(e.tangentInclination, source.inclination);
    EXPECT_EQ(e.tangentLength, source.intensity);
}

TEST(LoaderTangents, OneStepHasItsDifferenceToTheOrigin) {
    Loaded loaded(oneSample({"LAV,\"NRM\",30,45,2"}), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    const StepEntry& step = loaded.entry(1);
    expectTangent(step, {1.2247448713872611, 0.70710678118682679, 1.4142135623767038, 30, 45, 2});
    expectTangent(loaded.entry(2),
                  {1.2247448713872611, 0.70710678118682679, 1.4142135623767038, 30, 45, 2});
    expectTangentCopiedFrom(loaded.entry(2), step);
}

TEST(LoaderTangents, TwoStepsUseOneSidedDifferences) {
    // The second step's declination lies outside 0 to 360 and its intensity is negative: the
    // copied values differ from what the conversion would give.
    Loaded loaded(oneSample({"LAV,\"NRM\",30,45,2", "LAV,\"10\",400,-20,-3"}), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    const StepEntry& p1 = loaded.entry(1);
    const StepEntry& p2 = loaded.entry(2);
    // The first step's vector minus the second's, (-2.1595389311368693, -1.8120683207133961,
    // 1.0260604299802032).
    expectTangent(p1, {3.3842838025241306, 2.5191751019002231, 0.38815313239650062,
                       36.663062747968524, 5.25653412, 4.2367774197201351});
    expectTangent(p2, {1.2247448713872611, 0.70710678118682679, 1.4142135623767038, 30, 45, 2});
    expectTangent(loaded.entry(3),
                  {-2.1595389311368693, -1.8120683207133961, 1.0260604299802032, 400, -20, -3});
    expectTangentCopiedFrom(p2, p1);
    expectTangentCopiedFrom(loaded.entry(3), p2);
}

TEST(LoaderTangents, InnerStepsRunFromTheNextStepToThePreviousOne) {
    // Step k: declination 10 + k, inclination 20.25 + 2k, intensity 0.1 - k / 1000.
    Loaded loaded(oneSample(stepRecords(5)), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    auto p = [&](int k) -> const StepEntry& { return loaded.entry(k); };
    const std::vector<Tangent> expected = {
        // step 1 minus step 2
        {0.0025449262686555452, -0.0010939229127131696, -0.0027642344382371661, 336.73980809670246,
         -44.9395308, 0.0039133501097382336},
        // steps k - 1 minus k + 1 for k = 2, 3, 4
        {0.0051780988211255624, -0.0020864455541085986, -0.0054157898333661442, 338.05369012579393,
         -44.1308262, 0.0077779651561827893},
        {0.0053465560405058371, -0.001880781857322298, -0.0051882404936367879, 340.61943022447781,
         -42.4710596, 0.0076838038307152703},
        {0.0054988399798113624, -0.0016698331798053676, -0.0049565248680931359, 343.10803361621527,
         -40.7773087, 0.0075889869376601516},
        // the vector of step 4, then that of step 5, as they are
        {0.082053553785205291, 0.020458248691519933, 0.045438688049880431, 14, 28.25, 0.096},
        {0.079268097293429748, 0.021239822655398432, 0.047858527819465757, 15, 30.25, 0.095},
    };
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        expectTangent(p(k), expected[k - 1]);
    }
    expectTangentCopiedFrom(p(5), p(4));
    expectTangentCopiedFrom(p(6), p(5));
}

// Records of other kinds, empty lines and keywords that merely start like an end keyword stand
// between the steps; Lavagem is a step.
TEST(LoaderRecords, PassOverEverythingBetweenSteps) {
    Loaded loaded(oneSample({"LAV,\"NRM\",10,20,1", "DIR,12.3,45.6,7.8,\"NRM,10\"", "",
                             "Lavagem,\"5\",11,21,0.9", "XYZ 1 2 3", "FIMX,ignored", "FIM.",
                             "lav,\"10\",12,22,0.8", "AMOSTRA,\"9Z\",1,1,\"\",\"\",0,0,\"\",0,0",
                             "BLO,\"7\",1,2,3,4,5,6,7", "LAVAGEM,\"20\" 13 23 0.7"},
                            "fim"),
                  {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    ASSERT_EQ(loaded.store.steps.pointCount, 5);
    EXPECT_EQ(loaded.entry(1).label, "NRM");
    EXPECT_EQ(loaded.entry(2).label, "5");
    EXPECT_EQ(loaded.entry(3).label, "10");
    EXPECT_EQ(loaded.entry(4).label, "20");
    EXPECT_EQ(loaded.entry(4).intensity, 0.7);
    EXPECT_EQ(loaded.entry(5).label, "CENTRO");
}

struct EndCase {
    const char* name;
    std::string after;  // the record after the first sample's two steps
};

class StepListEndTest : public ::testing::TestWithParam<EndCase> {};

// The steps end at FIM or AMO in any letter case; the next sample's steps are its own.
TEST_P(StepListEndTest, EndsTheFirstSampleAndKeepsTheSecond) {
    const std::string bytes =
        header + joinLines({sampleRecord, stepRecord(1), stepRecord(2), GetParam().after,
                            sampleRecord, stepRecord(3), "FIM"});
    // The second sample record is line 7 (an AMO record on line 6 is a sample of its own).
    Loaded loaded(bytes, {3});
    const int second = loaded.store.catalogue.sampleCount();
    ASSERT_EQ(loaded.store.catalogue.entry(second).recordNumber, 7u);
    ASSERT_EQ(loaded.load(1), std::nullopt);
    EXPECT_EQ(loaded.store.steps.pointCount, 3);
    EXPECT_EQ(loaded.entry(2).label, "20");
    EXPECT_EQ(loaded.entry(3).label, "CENTRO");
    ASSERT_EQ(loaded.load(second), std::nullopt);
    EXPECT_EQ(loaded.store.steps.pointCount, 2);
    EXPECT_EQ(loaded.entry(1).label, "30");
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, StepListEndTest,
    ::testing::Values(EndCase{"Fim", "FIM"}, EndCase{"FimLower", "fim"}, EndCase{"FimMixed", "FiM"},
                      EndCase{"FimWithComma", "FIM,"}, EndCase{"FimWithFields", "FIM,1,2,\"x\""},
                      EndCase{"AmoRecord", "AMO,\"4B\",1,1,\"\",\"\",0,0,\"\",0,0"},
                      EndCase{"AmoLower", "amo,\"4B\",1,1,\"\",\"\",0,0,\"\",0,0"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// A sample record spelt AMOSTRA does not end the steps before it: the earlier sample gets the
// steps of both.
TEST(LoaderRecords, AmostraDoesNotEndTheStepsBeforeIt) {
    Loaded loaded(
        header + joinLines({sampleRecord, stepRecord(1), stepRecord(2),
                            "AMOSTRA,\"4B\",1,1,\"\",\"\",0,0,\"\",0,0", stepRecord(3), "FIM"}),
        {3, 6});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    EXPECT_EQ(loaded.store.steps.pointCount, 4);
    EXPECT_EQ(loaded.entry(3).label, "30");
    ASSERT_EQ(loaded.load(2), std::nullopt);
    EXPECT_EQ(loaded.store.steps.pointCount, 2);
}

TEST(LoaderRecords, StepOnTheLastLineIsLoaded) {
    for (const std::string& end : {std::string(""), std::string("\r\n"), std::string("\x1a")}) {
        Loaded loaded(header + sampleRecord + "\r\n" + stepRecord(1) + "\r\n" + stepRecord(2) + end,
                      {3});
        ASSERT_EQ(loaded.load(1), std::nullopt);
        EXPECT_EQ(loaded.store.steps.pointCount, 3);
        EXPECT_EQ(loaded.entry(2).label, "20");
    }
}

TEST(LoaderRecords, SkipsWholeLinesToReachTheSample) {
    // The record numbers of the catalogue are line numbers; quoted commas and blanks in earlier
    // lines do not matter.
    Loaded loaded(joinLines({"COL,\"P, B\",1,\"a b, c\"", "SIT,1,2,3,4, -0,30,15, 12,5,0,1,2",
                             "BLO,\"1\",1,2,3,4,5,6,7", sampleRecord, stepRecord(1), "FIM", "",
                             sampleRecord, stepRecord(7), stepRecord(8), "FIM"}),
                  {4, 8});
    ASSERT_EQ(loaded.load(2), std::nullopt);
    EXPECT_EQ(loaded.store.steps.pointCount, 3);
    EXPECT_EQ(loaded.entry(1).label, "70");
    ASSERT_EQ(loaded.load(1), std::nullopt);
    EXPECT_EQ(loaded.store.steps.pointCount, 2);
    EXPECT_EQ(loaded.entry(1).label, "10");
}

TEST(LoaderRefusal, ThirtyNineStepsLoadAndFortyAreRefused) {
    Loaded fits(oneSample(stepRecords(39)), {3});
    EXPECT_EQ(fits.load(1), std::nullopt);
    EXPECT_EQ(fits.store.steps.pointCount, 40);
    EXPECT_EQ(fits.entry(40).label, "CENTRO");

    Loaded tooMany(oneSample(stepRecords(40)), {3});
    EXPECT_EQ(tooMany.load(1), LoadRefusal::tooManySteps);
}

struct NoStepCase {
    const char* name;
    std::string bytes;
};

class NoStepTest : public ::testing::TestWithParam<NoStepCase> {};

TEST_P(NoStepTest, IsRefused) {
    Loaded loaded(GetParam().bytes, {3});
    EXPECT_EQ(loaded.load(1), LoadRefusal::noSteps);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NoStepTest,
    ::testing::Values(
        NoStepCase{"EndRecordAtOnce", header + joinLines({sampleRecord, "FIM", sampleRecord})},
        NoStepCase{"NextSampleAtOnce", header + joinLines({sampleRecord, sampleRecord})},
        NoStepCase{"OnlyOtherRecords", header + joinLines({sampleRecord, "DIR,1,2,3,\"x\"", ""})},
        NoStepCase{"SampleOnTheLastLine", header + sampleRecord},
        NoStepCase{"SampleOnTheLastLineWithLineEnd", header + sampleRecord + "\r\n"}),
    [](const ::testing::TestParamInfo<NoStepCase>& info) { return std::string(info.param.name); });

TEST(LoaderState, LoadingAgainGivesTheSameSeriesWithTheDefaultMarks) {
    Loaded loaded(oneSample(stepRecords(6)), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    const StepSeries first = loaded.store.steps;
    loaded.store.steps.entry(1).marked = 1;
    loaded.store.steps.entry(6).marked = 0;
    loaded.store.steps.cursorIndex = 6;
    ASSERT_EQ(loaded.load(1), std::nullopt);
    const StepSeries& again = loaded.store.steps;
    EXPECT_EQ(again.cursorIndex, first.cursorIndex);
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(again.entry(k).marked, first.entry(k).marked);
        EXPECT_EQ(again.entry(k).label, first.entry(k).label);
        EXPECT_EQ(again.entry(k).x, first.entry(k).x);
        EXPECT_EQ(again.entry(k).tangentDeclination, first.entry(k).tangentDeclination);
    }
}

// The data file changed after the catalogue was made: nothing is loaded, and the reason asks
// for the catalogue to be read again. A change that keeps the size and the time is found by the
// record at the catalogued place. (A file cut inside the sample record, once a fatal read past
// its end, is such a change.)
struct ChangeCase {
    const char* what;
    std::string newBytes;   // written over the data file in place
    bool keepTime;          // the modification time set back to the catalogue's
    bool replacedByRename;  // the same bytes under a new file
};

class LoaderChecks : public ::testing::TestWithParam<ChangeCase> {};

const std::string twoSamples =
    header + joinLines({sampleRecord, stepRecord(1), stepRecord(2), "FIM",
                        "AMO,\"4B\",1,1,\"n\",\"TAG\",0,0,"
                        "\"T2\",0,0",
                        stepRecord(3), stepRecord(4)});

TEST_P(LoaderChecks, AChangedDataFileIsNotLoaded) {
    const ChangeCase& test = GetParam();
    Loaded loaded(twoSamples, {3, 7});
    if (test.replacedByRename) {
        writeBytes("NEW.DAT", twoSamples);
        ASSERT_EQ(std::rename("NEW.DAT", dataFileName), 0);
    } else {
        writeBytes(dataFileName, test.newBytes);
    }
    if (test.keepTime) {
        const FileStatus& then = loaded.store.catalogue.dataFileStatus;
        struct timespec times[2] = {{then.modifiedSeconds, then.modifiedNanoseconds},
                                    {then.modifiedSeconds, then.modifiedNanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, dataFileName, times, 0), 0);
    }
    EXPECT_EQ(loaded.load(2), LoadRefusal::dataFileChanged);
}

// The same changes seen by a SampleLoader that has read the file for the first sample before
// the change: the bytes it holds from then are not taken for the changed file.
TEST_P(LoaderChecks, AChangedDataFileIsNotLoadedFromTheBytesReadBefore) {
    const ChangeCase& test = GetParam();
    Loaded loaded(twoSamples, {3, 7});
    SampleLoader loader(systemFileSystem(), dataFileName, loaded.store.catalogue.dataFileStatus);
    ASSERT_TRUE(std::holds_alternative<StepSeries>(loader.load(loaded.store.catalogue.entry(1))));
    if (test.replacedByRename) {
        writeBytes("NEW.DAT", twoSamples);
        ASSERT_EQ(std::rename("NEW.DAT", dataFileName), 0);
    } else {
        writeBytes(dataFileName, test.newBytes);
    }
    if (test.keepTime) {
        const FileStatus& then = loaded.store.catalogue.dataFileStatus;
        struct timespec times[2] = {{then.modifiedSeconds, then.modifiedNanoseconds},
                                    {then.modifiedSeconds, then.modifiedNanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, dataFileName, times, 0), 0);
    }
    const auto second = loader.load(loaded.store.catalogue.entry(2));
    ASSERT_TRUE(std::holds_alternative<LoadRefusal>(second));
    EXPECT_EQ(std::get<LoadRefusal>(second), LoadRefusal::dataFileChanged);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LoaderChecks,
    ::testing::Values(
        ChangeCase{"a sample inserted at the top",
                   header +
                       joinLines({"AMO,\"0Z\",1,1,\"n\",\"T\",0,0,\"T2\",0,0", stepRecord(9)}) +
                       twoSamples.substr(header.size()),
                   false, false},
        ChangeCase{"the file cut inside the sample record", header + "AMO,\"3A\",2.2,11,\"nota\"",
                   false, false},
        ChangeCase{"another sample name at the same place, size and time",
                   replaced(twoSamples, "\"4B\"", "\"4C\""), true, false},
        ChangeCase{"the sample tagged XXX at the same size and time",
                   replaced(twoSamples, "\"4B\",1,1,\"n\",\"TAG\"", "\"4B\",1,1,\"n\",\"XXX\""),
                   true, false},
        ChangeCase{"a line moved by a byte at the same size and time",
                   replaced(replaced(twoSamples, "AMO,\"4B\",1,1", "AMO,\"4B\",1,11"), "\"nota\"",
                            "\"not\""),
                   true, false},
        ChangeCase{"the same bytes in a new file", "", false, true}),
    testing::caseName<ChangeCase>);

TEST(LoaderChecks, AnUnchangedFileLoadsEverySampleInAnyOrder) {
    Loaded loaded(twoSamples, {3, 7});
    ASSERT_EQ(loaded.load(2), std::nullopt);
    EXPECT_EQ(loaded.entry(1).label, "30");
    ASSERT_EQ(loaded.load(1), std::nullopt);
    EXPECT_EQ(loaded.entry(2).label, "20");
}

// One SampleLoader loads the samples in any order, back and forth, as single loads do.
TEST(LoaderChecks, ALoaderLoadsTheSamplesOfAnUnchangedFileInAnyOrder) {
    Loaded loaded(twoSamples, {3, 7});
    SampleLoader loader(systemFileSystem(), dataFileName, loaded.store.catalogue.dataFileStatus);
    const struct {
        int sample;
        int steps;
        const char* firstLabel;
    } loads[] = {{2, 2, "30"}, {1, 2, "10"}, {1, 2, "10"}, {2, 2, "30"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.sample);
        auto loadedSeries = loader.load(loaded.store.catalogue.entry(load.sample));
        ASSERT_TRUE(std::holds_alternative<StepSeries>(loadedSeries));
        const StepSeries& series = std::get<StepSeries>(loadedSeries);
        EXPECT_EQ(series.pointCount, load.steps + 1);
        EXPECT_EQ(series.entry(1).label, load.firstLabel);
    }
}

TEST(LoaderFailures, AMissingDataFileIsFatal) {
    Loaded loaded(oneSample(stepRecords(2)), {3});
    loaded.store.dataFileName = "OUTRO.DAT";
    try {
        loaded.load(1);
        FAIL() << "no failure";
    } catch (const FatalError& failure) {
        EXPECT_EQ(std::string(failure.what()).rfind("File not found", 0), 0u) << failure.what();
    }
}

TEST(MarkedSetOf, GathersTheMarkedEntriesInStepOrder) {
    Loaded loaded(oneSample(stepRecords(5)), {3});
    ASSERT_EQ(loaded.load(1), std::nullopt);
    StepSeries& series = loaded.store.steps;
    series.entry(1).marked = 1;
    series.entry(4).marked = 0;
    series.entry(6).marked = 1;  // "CENTRO"
    const MarkedSet marked = markedSetOf(series, 9);
    ASSERT_EQ(marked.markedCount(), 4);
    EXPECT_EQ(marked.firstMarkedIndex, 1);
    const int expected[] = {1, 3, 5, 6};
    for (int i = 0; i < 4; ++i) {
        const MarkedPoint& p = marked.points[i];
        const StepEntry& e = series.entry(expected[i]);
        EXPECT_EQ(p.stepIndex, expected[i]);
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ(p.z, e.z);
        EXPECT_EQ(p.north, e.x);
        EXPECT_EQ(p.east, e.y);
        EXPECT_EQ(p.up, -e.z);
    }
    for (int k = 1; k <= 6; ++k) series.entry(k).marked = 0;
    const MarkedSet none = markedSetOf(series, 9);
    EXPECT_EQ(none.markedCount(), 0);
    EXPECT_EQ(none.firstMarkedIndex, 9);
}

}  // namespace
}  // namespace torvelim
