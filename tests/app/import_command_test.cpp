// torvelim --import: the command line (format, inputs, --out, --collection, --frame, --force)
// with a reader of its own that records what it was given, and its usage errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/import_formats.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// One specimen per input file, named by the file, with one step; the frame asked for goes into
// the collection's comment, so that the test sees what the command handed over.
ImportedCollection onePerFile(FileSystem&, const std::vector<std::string>& inputs,
                              ImportFrame frame) {
    ImportedCollection collection;
    collection.comment = frame == ImportFrame::specimen     ? "specimen"
                         : frame == ImportFrame::geographic ? "geographic"
                                                            : "tilt";
    ImportedSite site;
    site.number = 3;
    for (const std::string& input : inputs) {
        ImportedSpecimen specimen;
        specimen.blockName = "3";
        specimen.sampleName = input;
        specimen.steps.push_back({"NRM", 10, 20, 1});
        specimen.source = input + ", line 1";
        site.specimens.push_back(specimen);
    }
    collection.sites.push_back(site);
    return collection;
}

ImportedCollection namedByReader(FileSystem& files, const std::vector<std::string>& inputs,
                                 ImportFrame frame) {
    ImportedCollection collection = onePerFile(files, inputs, frame);
    collection.name = "RD";
    return collection;
}

const std::vector<ImportFormat> testFormats = {{"each", onePerFile}, {"named", namedByReader}};

int runImport(const std::vector<std::string>& arguments, std::string* out = nullptr) {
    std::ostringstream text;
    const int status = importCommand(arguments, text, systemFileSystem(), testFormats);
    if (out) *out = text.str();
    return status;
}

std::vector<std::string> labelsOf(const std::string& dataFile) {
    std::vector<std::string> labels;
    const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), dataFile);
    for (const SampleEntry& entry : catalogue.entries) labels.push_back(entry.label);
    return labels;
}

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
    ASSERT_EQ(runImport(GetParam().arguments, &out), exitSuccess);
    EXPECT_EQ(collectionRecord("OUT.DAT"), GetParam().collectionRecord);
    EXPECT_EQ(labelsOf("OUT.DAT"), GetParam().labels);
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
    EXPECT_EQ(labelsOf("OUT.DAT"), std::vector<std::string>{"a3-a"});
}

struct UsageCase {
    const char* what;
    std::vector<std::string> arguments;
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

}  // namespace
}  // namespace torvelim
