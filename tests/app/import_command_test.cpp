// torvelim --import: the command line (format, inputs, --out, --collection, --frame, --force)
// with a reader of its own that records what it was given, and its usage errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/import_formats.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::sourceDir;
using testing::writeBytes;

// One specimen per input file, named by the file, with one step; the frame asked for goes into
// the collection's comment, so that the test sees what the command handed over.
ImportedCollection onePerFile(FileSystem&, const std::vector<std::string>& inputs,
                              ImportFrame frame) {
    // The collection's name is left unset here, so that the command has to find one itself: the
    // cases below expect it to come from the first input file or from --collection.
    ImportedCollection collection;
    collection.comment = frame == ImportFrame::specimen     ? "specimen"
                         : frame == ImportFrame::geographic ? "geographic"
                                                            : "tilt";
    ImportedSite site;
    // Site number and block name are both 3, and a 3 follows the collection name in every label
    // these readers lead to: collection BG01 and input x.jr6 give BG013-x.jr6.
    site.number = 3;
    for (const std::string& input : inputs) {
        ImportedSpecimen specimen;
        specimen.blockName = "3";
        // The input is taken over whole, folder and extension included, so the labels show which
        // inputs reached the reader and in what order. The file system is never touched, so the
        // inputs need not exist.
        specimen.sampleName = input;
        specimen.steps.push_back({"NRM", 10, 20, 1});
        specimen.source = input + ", line 1";
        site.specimens.push_back(specimen);
    }
    collection.sites.push_back(site);
    return collection;
}

// Adds a name to what onePerFile builds. This makes it possible to check that a reader's name goes
// before the one taken from the file, and that --collection goes before both.
ImportedCollection namedByReader(FileSystem& files, const std::vector<std::string>& inputs,
                                 ImportFrame frame) {
    ImportedCollection collection = onePerFile(files, inputs, frame);
    collection.name = "RD";
    return collection;
}

// The order counts: the usage message for an unknown format is expected to list these names as
// "each, named", so a format added here changes that text too.
const std::vector<ImportFormat> testFormats = {{"each", onePerFile}, {"named", namedByReader}};

// Runs the command inside the test process, with testFormats in place of the program's own
// readers. Errors leave as exceptions for the caller to check; in that case the string behind out
// keeps its old value, because it is filled only after importCommand returns.
int runImport(const std::vector<std::string>& arguments, std::string* out = nullptr) {
    std::ostringstream text;
    const int status = importCommand(arguments, text, systemFileSystem(), testFormats);
    if (out) *out = text.str();
    return status;
}

// Reads the written file back through the catalogue, so the labels compared are those a later user
// of the data file would see, in catalogue order.
std::vector<std::string> labelsOf(const std::string& dataFile) {
    std::vector<std::string> labels;
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), dataFile);
    for (const SampleEntry& entry : catalogue.entries) labels.push_back(entry.label);
    return labels;
}

// Returns the first record without its line end. If the file holds no CR LF, find gives npos and
// the whole content is returned, so a file with the wrong line ends fails the comparison.
std::string collectionRecord(const std::string& dataFile) {
    const std::string bytes = readBytes(dataFile);
    return bytes.substr(0, bytes.find("\r\n"));
}

struct NamingCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string collectionRecord;
    std::vector<std::string> labels;
};

// The first case gives no --frame and so fixes geographic as the default; it also shows the folder
// and extension dropped, data/BG01.sam giving BG01. The third has options on both sides of the
// input, so their position must not matter.
const NamingCase namingCases[] = {
    {"named by the first file",
     {"each", "data/BG01.sam", "x.jr6", "--out", "OUT.DAT"},
     "\"COL\" \"BG01\" 1 \"geographic\"",
     {"BG013-data/BG01.sam", "BG013-x.jr6"}},
    {"named by the reader",
     {"named", "a", "--out", "OUT.DAT", "--frame", "tilt"},
     "\"COL\" \"RD\" 1 \"tilt\"",
     {"RD3-a"}},
    {"named on the command line",
     {"named", "--collection", "PB", "a", "--frame", "specimen", "--out", "OUT.DAT"},
     "\"COL\" \"PB\" 1 \"specimen\"",
     {"PB3-a"}},
};

class ImportNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(ImportNaming, CollectionNameFrameAndLabels) {
    ScratchFolder folder;
    std::string out;
    // An assertion that ends the test, as the checks after it read OUT.DAT, which is there only
    // after a successful import.
    ASSERT_EQ(runImport(GetParam().arguments, &out), exitSuccess);
    EXPECT_EQ(collectionRecord("OUT.DAT"), GetParam().collectionRecord);
    EXPECT_EQ(labelsOf("OUT.DAT"), GetParam().labels);
    // The reader gives each specimen one step, so the number of labels serves for both counts. The
    // wording has no singular: one input gives "1 specimens, 1 steps: OUT.DAT".
    EXPECT_EQ(out, std::to_string(GetParam().labels.size()) + " specimens, " +
                       std::to_string(GetParam().labels.size()) + " steps: OUT.DAT\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportNaming, ::testing::ValuesIn(namingCases),
                         testing::caseName<NamingCase>);

TEST(ImportCommand, ReplacesAnExistingOutputOnlyWithForce) {
    ScratchFolder folder;
    writeBytes("OUT.DAT", "kept");
    EXPECT_THROW(runImport({"each", "a", "--out", "OUT.DAT"}), FatalError);
    EXPECT_EQ(readBytes("OUT.DAT"), "kept");
    EXPECT_EQ(runImport({"each", "a", "--out", "OUT.DAT", "--force"}), exitSuccess);
    // The label also proves that the new content is in place: collection a from the input's name,
    // then 3, then sample a.
    EXPECT_EQ(labelsOf("OUT.DAT"), std::vector<std::string>{"a3-a"});
}

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
    // Left empty where the general usage text is expected instead of a particular message; the
    // test then looks only for "--out DATAFILE" in it.
    std::string message;
};

const UsageCase usageCases[] = {
    {"unknown format",
     {"cit2", "a", "--out", "O"},
     "--import reads the formats each, named, not cit2"},
    {"no output", {"each", "a"}, ""},
    {"no input", {"each", "--out", "O"}, ""},
    {"option without value", {"each", "a", "--out"}, "--out needs a value"},
    {"unknown frame",
     {"each", "a", "--out", "O", "--frame", "bedding"},
     "--frame takes specimen, geographic or tilt: bedding"},
    {"unknown option", {"each", "a", "--out", "O", "--tilt"}, "unknown option of --import: --tilt"},
};

class ImportUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ImportUsage, RefusedBeforeAnyFileIsWritten) {
    ScratchFolder folder;
    try {
        runImport(GetParam().arguments);
        // FAIL returns from the test body, so the check for the output file below is reached only
        // after a UsageError. An exception of another type passes the handler by and is reported
        // by GoogleTest as a failure.
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        if (!GetParam().message.empty()) {
            EXPECT_EQ(std::string(error.what()), GetParam().message);
        } else {
            EXPECT_NE(std::string(error.what()).find("--out DATAFILE"), std::string::npos);
        }
    }
    EXPECT_FALSE(fileExists("O"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportUsage, ::testing::ValuesIn(usageCases),
                         testing::caseName<UsageCase>);

// The program itself: its exit status, standard output and standard error.
struct ProgramResult {
    int status = 0;
    std::string out, err;
};

ProgramResult runTorvelim(const std::vector<std::string>& arguments) {
    ProgramResult run;
    // The program must have ended before its two output files are read, or the strings could hold
    // only part of the text.
    run.status = testing::waitForProgram(testing::startProgram(arguments, "run.out", "run.err"));
    run.out = readBytes("run.out");
    run.err = readBytes("run.err");
    // Removed after each run, so that the folder keeps only what the test and the program itself
    // put there.
    std::remove("run.out");
    std::remove("run.err");
    return run;
}

// The path starts from the source folder and not from the current one. It is called while
// endToEndCases is initialised, before main runs, so it must not depend on anything a test sets
// up.
std::string importFixture(const std::string& name) {
    return (sourceDir() / "tests" / "fixtures" / "import" / name).string();
}

struct EndToEndCase {
    const char* what;
    std::vector<std::string> arguments;  // after --import, before --out
    std::string imported;                // the line on standard output, before the file name
    std::string listing;                 // of torvelim --list
};

// The labels show where the collection name comes from with the real readers: BG from --collection
// for jr6, BG from BG.sam for cit, and BG03A from the first of two files for pmd, where it also
// heads the second file's specimen, BG03A1-BG03B.
const EndToEndCase endToEndCases[] = {
    {"jr6",
     {"jr6", importFixture("SITE.jr6"), "--collection", "BG"},
     "2 specimens, 6 steps: ",
     "index\tlabel\trecord\tsite\n1\tBG1-BG01A\t4\t1\n2\tBG1-BG02B\t9\t1\n"},
    {"cit",
     {"cit", importFixture("cit/BG.sam")},
     "2 specimens, 6 steps: ",
     "index\tlabel\trecord\tsite\n1\tBG1-BG04A\t4\t1\n2\tBG1-BG04B\t10\t1\n"},
    {"pmd",
     {"pmd", importFixture("BG03A.pmd"), importFixture("BG03B.pmd"), "--frame", "tilt"},
     "2 specimens, 6 steps: ",
     "index\tlabel\trecord\tsite\n1\tBG03A1-BG03A\t4\t1\n2\tBG03A1-BG03B\t10\t1\n"},
};

class ImportEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

// The imported file passes the checked catalogue and lists every specimen once.
TEST_P(ImportEndToEnd, ImportsAndLists) {
    ScratchFolder folder;
    std::vector<std::string> arguments = {"--import"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    arguments.insert(arguments.end(), {"--out", "OUT.DAT"});
    const ProgramResult imported = runTorvelim(arguments);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, GetParam().imported + "OUT.DAT\n");
    EXPECT_EQ(imported.err, "");
    const ProgramResult listed = runTorvelim({"--list", "OUT.DAT"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, GetParam().listing);
    // A second import onto the file is refused and leaves it as it was.
    const std::string bytes = readBytes("OUT.DAT");
    const ProgramResult again = runTorvelim(arguments);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "Import refused: OUT.DAT exists (--force replaces it)\n");
    EXPECT_EQ(readBytes("OUT.DAT"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportEndToEnd, ::testing::ValuesIn(endToEndCases),
                         testing::caseName<EndToEndCase>);

struct BadInputCase {
    const char* what;
    const char* format;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes; the first is read
    std::string message;
    bool onlyTheFirstIsAnInput = false;  // the others are files the first names
};

// Columns in the messages leave out the line end: the truncated jr6 line has 73 characters before
// its CR LF, and the line "c" ends at column 1. In the last case bg03a and BG03A count as the same
// specimen; the message spells the name as the second file does and the label as the first.
const BadInputCase badInputCases[] = {
    {"jr6 truncated line",
     "jr6",
     {{"A.jr6", "BG01A     NRM      1.000 0.500-0.200  -3 110  35 120  40   0   0 12  0 12\r\n"}},
     "Import refused: A.jr6, line 1: the line ends at column 73, before its orientation "
     "parameters (column 76)"},
    {"jr6 missing file", "jr6", {}, "File not found: A.jr6"},
    {"pmd file read as jr6",
     "jr6",
     {{"A.jr6", "c\r\nBG03A     a= 145.0   b=  20.0   s=  30.0   d=  25.0   v=1.0E-05m3\r\n"}},
     "Import refused: A.jr6, line 1: the line ends at column 1, before its orientation "
     "parameters (column 76)"},
    {"cit missing specimen file",
     "cit",
     {{"A.sam", "CIT\r\nS\r\n0 0 0\r\nX1\r\n"}},
     "Import refused: A.sam, line 4: no specimen file X1"},
    {"cit specimen twice",
     "cit",
     {{"A.sam", "CIT\r\nS\r\n0 0 0\r\nX1\r\nX1\r\n"},
      {"X1", "X1\r\n 0 0 0 0 1\r\nNRM     31.8 -10.8  34.1  26.0 2.31E-04    2.1 34.2   18.7\r\n"}},
     "Import refused: A.sam, line 5: specimen X1 is there twice (label A1-X1, first at A.sam, "
     "line 4)",
     true},
    // The step of BG03A.pmd under a header turned 10 degrees: its Dg Ig are no longer the
    // rotated components (136.3 6.2 by make_pmd.py's frames() with a= 155).
    {"pmd header that does not describe its columns",
     "pmd",
     {{"A.pmd",
       "c\r\nBG03A     a= 155.0   b=  20.0   s=  30.0   d=  25.0   v=1.0E-05m3\r\nSTEP\r\n"
       "NRM   4.00E-08 -1.50E-08  2.00E-08  4.72E-03 126.3   6.2 126.7 -18.6  0.0 \r\n"}},
     "Import refused: A.pmd, line 4: Dg 126.3 Ig 6.2 lie 10.0 degrees from Xc Yc Zc rotated with "
     "a= b= (136.3 6.2)"},
    {"pmd specimen twice",
     "pmd",
     {{"A.pmd",
       "c\r\nBG03A     a= 145.0   b=  20.0   s=  30.0   d=  25.0   v=1.0E-05m3\r\nSTEP\r\n"},
      {"B.pmd",
       "c\r\nbg03a     a= 145.0   b=  20.0   s=  30.0   d=  25.0   v=1.0E-05m3\r\nSTEP\r\n"}},
     "Import refused: B.pmd, line 2: specimen bg03a is there twice (label A1-BG03A, first at "
     "A.pmd, line 2)"},
};

class ImportBadInput : public ::testing::TestWithParam<BadInputCase> {};

// One line on standard error, exit status 1, no output file and no scratch file.
TEST_P(ImportBadInput, OneLineAndNoOutput) {
    ScratchFolder folder;
    for (const auto& [name, bytes] : GetParam().files) writeBytes(name, bytes);
    // A case without files stands for a missing input: nothing is written, and A.jr6 is still
    // passed, the name its message expects. Calling front() on the empty list would be undefined.
    const std::string first =
        GetParam().files.empty() ? std::string("A.jr6") : GetParam().files.front().first;
    std::vector<std::string> arguments = {"--import", GetParam().format, first};
    // Further files become inputs too, as B.pmd does, unless the flag is set. X1 is only written
    // to the folder, because A.sam names it and the cit reader has to find it from there.
    for (size_t i = 1; i < GetParam().files.size() && !GetParam().onlyTheFirstIsAnInput; ++i)
        arguments.push_back(GetParam().files[i].first);
    arguments.insert(arguments.end(), {"--out", "OUT.DAT"});
    const ProgramResult run = runTorvelim(arguments);
    EXPECT_EQ(run.status, 1);
    // Compared whole, so an extra line or a missing line end on standard error also fails.
    EXPECT_EQ(run.err, GetParam().message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fileExists("OUT.DAT"));
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportBadInput, ::testing::ValuesIn(badInputCases),
                         testing::caseName<BadInputCase>);

}  // namespace
}  // namespace torvelim
