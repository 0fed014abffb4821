// The merge of a data file of several megabytes, which the rewrite cuts into pieces done on
// several threads: every byte written is the one written out here by hand, line for line, with
// the fits behind their samples however the collections and blocks in front of a piece name
// them; a record that cannot be kept, far into the file, is refused with its own line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/run_locks.h"
#include "step_line_pair.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

struct Generated {
    std::string data, merged, fits;
    std::uint64_t lines = 0;  // of the data file
};

// What a generated file holds beside its plain samples.
struct Awkward {
    bool longSampleWithoutEnd = false;  // 70,000 steps behind one sample, no FIM for 1.7 MB
    bool oddRecords = false;            // free text, empty lines, open quotes, lower-case fim
    int ctrlZBehindSample = -1;         // the file ends with a Ctrl-Z behind this sample's FIM
};

Generated generated(int samples, const Awkward& awkward) {
    Generated file;
    auto add = [&](const std::string& before, const std::string& after) {
        file.data += before + "\r\n";
        file.merged += after + "\r\n";
        ++file.lines;
    };
    const char* const collections[] = {"PB", "QX"};
    const char* const blocks[] = {"12", "07", "3B"};
    const char* const blockTexts[] = {"12", "7", "3"};  // the block's number text in a label
    std::string collection, blockText;
    for (int k = 0; k < samples; ++k) {
        if (k % 300 == 0) {
            collection = collections[(k / 300) % 2];
            add("COL, " + collection + ", 1, Serra", "\"COL\" \"" + collection + "\" 1 \"Serra\"");
        }
        if (k % 40 == 0) {
            const int b = (k / 40) % 3;
            blockText = blockTexts[b];
            add(std::string("BLO, ") + blocks[b] + ", 1, 14, 5, 30, 2.44, 4.66, 1",
                std::string("\"BLO\" \"") + blocks[b] + "\" 1 14,05 30 2.4,4.7 1 ");
        }
        const std::string name = std::to_string(k) + "A";
        add("AMO, " + name + ", 2.2, 10.8, N, B, 0, 0, C, 0, 0",
            "\"AMO\" \"" + name + "\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0");
        if (k % 9 == 4) {
            file.fits += "\"" + collection + blockText + "-" + name +
                         "\"  12.5 -45.6   3.2  \"NRM," + std::to_string(k) + "\"\r\n";
            file.merged += "\"DIR\" 12.5,-45.6 3.2 \"NRM," + std::to_string(k) + "\"\r\n";
        }
        const int steps = awkward.longSampleWithoutEnd && k == samples / 2 ? 70000 : 10;
        for (int s = 0; s < steps; ++s) {
            const auto [step, rewritten] = testing::stepLinePair(k, s);
            add(step, rewritten);
        }
        if (awkward.oddRecords) {
            if (k % 37 == 7) add("Nota: medida repetida", "Nota: medida repetida");
            if (k % 41 == 21) add("", "");
            if (k % 43 == 33) add("\"Nota sem fim, 1, 2", "\"Nota sem fim, 1, 2");
        }
        if (awkward.oddRecords && k % 5 == 1)
            add("fim, 0", "\"FIM\"  0");
        else if (k % 2 == 0)
            add("FIM", "\"FIM\" ");
        else
            add("FIM, 0", "\"FIM\"  0");
        if (k == awkward.ctrlZBehindSample) {
            file.data +=
                "\x1a"
                "AMO, 9999A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n";
            break;
        }
    }
    return file;
}

void merge(FileSystem& files = systemFileSystem()) {
    RunLocks locks;
    mergeResults(files, "DATA.DAT", locks, [] {});
}

// 12,000 samples: about 3.8 MB.
constexpr int manySamples = 12000;

TEST(MergeInPieces, WritesEveryByteAsWrittenOutByHand) {
    struct PieceCase {
        const char* what;
        Awkward awkward;
    };
    const std::vector<PieceCase> cases = {
        {"plain samples under changing collections and blocks", {}},
        {"a sample with no FIM behind it for more than a piece", {true, false, -1}},
        {"free text, empty lines, open quotes and lower-case end records", {false, true, -1}},
        {"a Ctrl-Z ends the file within it", {false, true, 9000}},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Generated file = generated(manySamples, c.awkward);
        ASSERT_GT(file.data.size(), 3'000'000u);
        ScratchFolder folder;
        writeBytes("DATA.DAT", file.data);
        writeBytes(savedFitsFileName, file.fits);
        merge();
        EXPECT_TRUE(readBytes("DATA.DAT") == file.merged);
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// A record that cannot be kept stops the merge with its own line, wherever it stands.
TEST(MergeInPieces, RecordThatCannotBeKeptFarIntoTheFileIsNamed) {
    for (const int behindSample : {11, 4321, 11990}) {
        SCOPED_TRACE(behindSample);
        Generated file = generated(behindSample + 1, {});
        const std::uint64_t line = file.lines + 1;
        file.data += "COL, \t \"x\", 1, c\r\n";
        file.data += generated(manySamples - behindSample, {}).data;
        ScratchFolder folder;
        writeBytes("DATA.DAT", file.data);
        writeBytes(savedFitsFileName, file.fits);
        try {
            merge();
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Merge refused: DATA.DAT, record " + std::to_string(line) +
                          ": the text \" \"x\"\" holds a \" and cannot be written so that it "
                          "reads back the same; the data file and TORVELIM.$$1 were left as they "
                          "were");
        }
        EXPECT_TRUE(readBytes("DATA.DAT") == file.data);
        EXPECT_EQ(readBytes(savedFitsFileName), file.fits);
        EXPECT_TRUE(scratchFilesIn().empty());
    }
}

// An open, read or write that fails anywhere in the pieces' reading and writing stops the merge
// with one line and leaves the data file and TORVELIM.$$1 as they were, and no scratch file.
TEST(MergeInPieces, FailingReadOrWriteLeavesTheFilesAsTheyWere) {
    const Generated file = generated(manySamples, {false, true, -1});
    int counts[fileOperationKinds] = {};
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", file.data);
        writeBytes(savedFitsFileName, file.fits);
        FaultyFileSystem files(systemFileSystem());
        merge(files);
        ASSERT_TRUE(readBytes("DATA.DAT") == file.merged);
        for (int kind = 0; kind < fileOperationKinds; ++kind)
            counts[kind] = files.count(static_cast<FileOperation>(kind));
    }
    int cases = 0;
    for (const FileOperation kind :
         {FileOperation::open, FileOperation::read, FileOperation::write}) {
        const int count = counts[static_cast<int>(kind)];
        ASSERT_GT(count, 2);
        // Every operation of the first few, then every fifth: the pieces' reads and writes.
        for (int ordinal = 1; ordinal <= count; ordinal += ordinal < 8 ? 1 : 5) {
            SCOPED_TRACE(std::string(fileOperationName(kind)) + " #" + std::to_string(ordinal));
            ScratchFolder folder;
            writeBytes("DATA.DAT", file.data);
            writeBytes(savedFitsFileName, file.fits);
            FaultyFileSystem files(systemFileSystem());
            files.failOperation(kind, ordinal);
            try {
                merge(files);
                ADD_FAILURE() << "no failure";
            } catch (const FatalError& error) {
                EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
            }
            EXPECT_TRUE(files.failed());
            EXPECT_TRUE(readBytes("DATA.DAT") == file.data);
            EXPECT_EQ(readBytes(savedFitsFileName), file.fits);
            EXPECT_TRUE(scratchFilesIn().empty());
            ++cases;
        }
    }
    EXPECT_GT(cases, 20);
}

}  // namespace
}  // namespace torvelim
