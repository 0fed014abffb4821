// The merge of a data file of several megabytes, which the rewrite cuts into pieces done on
// several threads: every byte written is the one written out here by hand, line for line, with
// the fits behind their samples however the collections and blocks in front of a piece name
// them; a record that cannot be kept, far into the file, is refused with its own line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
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

using testing::caseName;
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
// with one line and leaves the data file as it was, and no scratch file. TORVELIM.$$1 is as it
// was too, unless the failure came once the hand-over was written: then it holds the hand-over,
// whose mark names a data file that never came, and the next merge places every fit once.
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
            EXPECT_TRUE(scratchFilesIn().empty());
            const std::string saved = readBytes(savedFitsFileName);
            if (saved != file.fits) {
                EXPECT_NE(saved.find("\"*PLACED\" "), std::string::npos) << saved.substr(0, 200);
                merge();
                EXPECT_TRUE(readBytes("DATA.DAT") == file.merged);
                EXPECT_FALSE(fileExists(savedFitsFileName));
            }
            ++cases;
        }
    }
    EXPECT_GT(cases, 20);
}

// ---- The pieces against the rewrite from start to end ----
//
// Pieces are cut near every mebibyte of the data file; the files below put long lines, line
// ends of every kind, the file's end and sample records with their fits around those places.
// The rewrite from start to end is what a merge does while a removal waits in TORVELIM.$$1: one
// for a sample that is not there changes nothing else and stays, so that the same data file
// merged with and without it must give the same bytes.

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// How the samples of a generated file look.
struct SampleShape {
    int perCollection = 300;  // samples under one collection record
    int perBlock = 40;        // and under one block record
    bool endRecords = true;   // a FIM record behind the steps of every sample
    int fitEvery = 9;         // a fit saved for every such sample
    bool oddNames = false;    // sample names with "-" and in lower case
};

// A data file written record by record with the line end chosen, and the fits saved for it.
class DataFileWriter {
  public:
    explicit DataFileWriter(std::string lineEnd = "\r\n") : lineEnd_(std::move(lineEnd)) {}
    void useLineEnd(std::string lineEnd) { lineEnd_ = std::move(lineEnd); }
    void line(const std::string& text) { data += text + lineEnd_; }
    // A free-text line that makes the next line start at byte `offset`.
    void padTo(std::size_t offset) {
        const std::size_t head = 6 + lineEnd_.size();
        ASSERT_GE(offset, data.size() + head);
        line("Nota: " + std::string(offset - data.size() - head, 'x'));
    }
    // Samples up to the first whose records end at or behind byte `offset`.
    void samplesUpTo(std::size_t offset, const SampleShape& shape = {}) {
        while (data.size() < offset) samples(1, shape);
    }
    void samples(int count, const SampleShape& shape = {}) {
        static const char* const blocks[] = {"12", "07", "3B"};
        static const char* const blockTexts[] = {"12", "7", "3"};  // in a sample's label
        for (int i = 0; i < count; ++i, ++sample_) {
            const int k = sample_;
            if (k % shape.perCollection == 0 || collection_.empty()) {
                collection_ = k / shape.perCollection % 2 ? "QX" : "PB";
                line("COL, " + collection_ + ", 1, Serra");
            }
            if (k % shape.perBlock == 0 || blockText_.empty()) {
                const int b = k / shape.perBlock % 3;
                blockText_ = blockTexts[b];
                line(std::string("BLO, ") + blocks[b] + ", 1, 14, 5, 30, 2.44, 4.66, 1");
            }
            std::string name = std::to_string(k) + "A";
            if (shape.oddNames) name = k % 3 == 1 ? std::to_string(k) + "-b" : "x" + name;
            line("AMO, " + name + ", 2.2, 10.8, N, B, 0, 0, C, 0, 0");
            if (k % shape.fitEvery == 0)
                fits += "\"" + collection_ + blockText_ + "-" + name +
                        "\"  12.5 -45.6   3.2  \"NRM," + std::to_string(k) + "\"\r\n";
            for (int s = 0; s < 10; ++s) line(testing::stepLinePair(k, s).first);
            if (shape.endRecords) line(k % 2 ? "FIM, 0" : "FIM");
        }
    }
    // A sample under collection records and block records of its own, with `tag`; the samples
    // written next go under theirs again.
    void sampleUnder(const std::string& collection, const std::string& block,
                     const std::string& name, const std::string& tag) {
        line("COL, " + collection + ", 1, Serra");
        line("BLO, " + block + ", 1, 14, 5, 30, 2.44, 4.66, 1");
        line("AMO, " + name + ", 2.2, 10.8, N, " + tag + ", 0, 0, C, 0, 0");
        for (int s = 0; s < 10; ++s) line(testing::stepLinePair(sample_, s).first);
        line("FIM");
        collection_.clear();
        blockText_.clear();
    }
    std::string data, fits;

  private:
    std::string lineEnd_;
    int sample_ = 0;
    std::string collection_, blockText_;
};

struct PiecesCase {
    const char* what;
    std::function<void(DataFileWriter&)> write;
};

// Stands for the identity of the data file in saved fits, which is known once it is written.
const std::string thisDataFile = "<THIS DATA FILE>";

// Samples, a Ctrl-Z at byte `offset` and more samples behind it, which the merge does not see.
void ctrlZAt(DataFileWriter& w, std::size_t offset) {
    w.samplesUpTo(offset - 2000);
    w.padTo(offset);
    w.data += '\x1a';
    w.samples(2000);
}

void PrintTo(const PiecesCase& c, std::ostream* out) {
    *out << c.what;
}

const std::vector<PiecesCase> piecesCases = {
    {"CR LF line ends", [](DataFileWriter& w) { w.samples(13000); }},
    {"a fit behind every sample, the first and the last of each piece among them",
     [](DataFileWriter& w) { w.samples(13000, {.fitEvery = 1}); }},
    {"no FIM records", [](DataFileWriter& w) { w.samples(14000, {.endRecords = false}); }},
    {"CR line ends",
     [](DataFileWriter& w) {
         w.useLineEnd("\r");
         w.samples(13000);
     }},
    {"LF line ends",
     [](DataFileWriter& w) {
         w.useLineEnd("\n");
         w.samples(13000);
     }},
    {"line ends that change from piece to piece",
     [](DataFileWriter& w) {
         w.samples(3500);
         w.useLineEnd("\r");
         w.samples(3500);
         w.useLineEnd("\n");
         w.samples(3500);
         w.useLineEnd("\r\n");
         w.samples(3500);
     }},
    {"no line end behind the last record",
     [](DataFileWriter& w) {
         w.samples(13000);
         w.data.resize(w.data.size() - 2);
     }},
    {"one collection and one block for the whole file, odd sample names",
     [](DataFileWriter& w) {
         w.samples(13000, {.perCollection = 1 << 30, .perBlock = 1 << 30, .oddNames = true});
     }},
    {"a line longer than a piece across a cut",
     [](DataFileWriter& w) {
         w.samplesUpTo(mebibyte - 5000);
         w.padTo(mebibyte - 50);
         w.padTo(mebibyte - 50 + 1'500'000);
         w.samples(8000);
     }},
    {"lines of 150, 300 and 600 kB across cuts",
     [](DataFileWriter& w) {
         for (const std::size_t length : {150'000, 300'000, 600'000}) {
             const std::size_t cut = (w.data.size() / mebibyte + 1) * mebibyte;
             w.samplesUpTo(cut - 5000);
             w.padTo(cut - 1000);
             w.padTo(cut - 1000 + length);
         }
         w.samples(4000);
     }},
    {"line ends and FIM records right around the cuts",
     [](DataFileWriter& w) {
         // The next line starts there: the CR LF in front of it straddles the cut or not.
         const int offsets[] = {-1, 0, 1, 2, -3, 5};
         for (int k = 1; k <= 6; ++k) {
             w.samplesUpTo(k * mebibyte - 2000);
             w.padTo(k * mebibyte + offsets[k - 1]);
             w.line(k % 2 ? "FIM" : "fim");
             w.samples(10);
         }
     }},
    {"sample records right at the cuts",
     [](DataFileWriter& w) {
         for (int k = 1; k <= 4; ++k) {
             w.samplesUpTo(k * mebibyte - 2000);
             w.padTo(k * mebibyte - 6 + k);
             w.line("FIM");
             w.samples(10, {.fitEvery = 1});
         }
         w.samples(1000);
     }},
    {"fits of the first, the second and the third catalogued sample of a label, pieces apart",
     [](DataFileWriter& w) {
         // The second of the four is not catalogued (XXX): the second catalogued is the third.
         const char* const tags[] = {"B", "XXX", "B", "B"};
         for (std::size_t k = 0; k < 4; ++k) {
             w.samplesUpTo(k * mebibyte + 500'000);
             w.sampleUnder("PB", "12", "7A", tags[k]);
         }
         w.samples(1000);
         const std::string fit = "\"PB12-7A\"  12.5 -45.6   3.2  \"NRM,";
         w.fits += fit + "1\" 2 \"" + thisDataFile + "\"\r\n";
         w.fits += fit + "2\" 1 \"" + thisDataFile + "\"\r\n";
         w.fits += "\"pb12-7a\"  12.5 -45.6   3.2  \"NRM,3\" 3 \"" + thisDataFile + "\"\r\n";
         w.fits += fit + "4\" 4 \"" + thisDataFile + "\"\r\n";  // no fourth: stays
         w.fits += fit + "5\" 2 \"/elsewhere/B.DAT\"\r\n";      // another file's: stays
         w.fits += fit + "6\"\r\n";                             // behind all four
     }},
    {"a Ctrl-Z within the third piece",
     [](DataFileWriter& w) { ctrlZAt(w, 2 * mebibyte + 400'000); }},
    {"a Ctrl-Z right in front of a cut", [](DataFileWriter& w) { ctrlZAt(w, 3 * mebibyte - 1); }},
    {"a block whose number does not fit, its samples in the next piece",
     [](DataFileWriter& w) {
         w.samplesUpTo(2 * mebibyte - 2000);
         w.padTo(2 * mebibyte - 20);
         w.line("BLO, 1E39, 1, 14, 5, 30, 2.44, 4.66, 1");
         w.line("FIM");
         w.samplesUpTo(3 * mebibyte + 500'000, {.perBlock = 1 << 30});
     }},
};

// The data file and TORVELIM.$$1 after a merge, or its failure line.
struct MergedFiles {
    std::string data, fits, failure;
};

MergedFiles mergedFiles() {
    MergedFiles merged;
    try {
        merge();
    } catch (const FatalError& error) {
        merged.failure = error.what();
    }
    merged.data = readBytes("DATA.DAT");
    if (fileExists(savedFitsFileName)) merged.fits = readBytes(savedFitsFileName);
    EXPECT_TRUE(scratchFilesIn().empty());
    return merged;
}

class MergeInPiecesAgainstWhole : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(MergeInPiecesAgainstWhole, WritesWhatTheRewriteFromStartToEndWrites) {
    DataFileWriter file;
    GetParam().write(file);
    ASSERT_GT(file.data.size(), 3 * mebibyte);
    ScratchFolder folder;
    writeBytes("DATA.DAT", file.data);
    const std::string here = std::filesystem::canonical("DATA.DAT").string();
    for (std::size_t at; (at = file.fits.find(thisDataFile)) != std::string::npos;)
        file.fits.replace(at, thisDataFile.size(), here);
    const std::string waiting =
        "\"*REMOVE\" 1 1 \"" + here + "\" \"ZZ9-NOWHERE\" \"%22DIR%22 1,2 3 %22A%22\"\r\n";
    writeBytes(savedFitsFileName, file.fits + waiting);
    const MergedFiles whole = mergedFiles();
    writeBytes("DATA.DAT", file.data);
    writeBytes(savedFitsFileName, file.fits);
    const MergedFiles pieces = mergedFiles();

    EXPECT_EQ(pieces.failure, whole.failure);
    EXPECT_TRUE(pieces.data == whole.data) << "the data files differ from byte "
                                           << std::mismatch(pieces.data.begin(), pieces.data.end(),
                                                            whole.data.begin(), whole.data.end())
                                                      .first -
                                                  pieces.data.begin();
    EXPECT_EQ(pieces.fits + waiting, whole.fits);
    // The merge did its work: the data file was rewritten, or it and TORVELIM.$$1 stayed as
    // they were after a failure.
    if (whole.failure.empty()) {
        EXPECT_NE(whole.data, file.data);
    } else {
        EXPECT_TRUE(pieces.data == file.data);
        EXPECT_EQ(pieces.fits, file.fits);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeInPiecesAgainstWhole, ::testing::ValuesIn(piecesCases),
                         caseName<PiecesCase>);

// A small file cut into pieces of every size, the ends looked for near and far, so that every
// record, line end and sample stands at the edge of some piece.
TEST(MergeInPieces, PiecesOfEverySizeWriteWhatTheWholeWrites) {
    DataFileWriter file;
    file.samples(3, {.fitEvery = 1});
    file.useLineEnd("\r");
    file.samples(2, {.perBlock = 1, .fitEvery = 2});
    file.useLineEnd("\r\n");
    file.line("Nota: " + std::string(150, 'x'));
    file.samples(3, {.endRecords = false, .fitEvery = 1});
    file.samples(1, {.fitEvery = 1});
    file.data.resize(file.data.size() - 2);  // no line end behind the last record
    ScratchFolder folder;
    writeBytes("DATA.DAT", file.data);
    writeBytes(savedFitsFileName, file.fits);
    RunLocks locks;
    mergeResults(systemFileSystem(), "DATA.DAT", locks, [] {});
    const std::string whole = readBytes("DATA.DAT");
    ASSERT_NE(whole, file.data);
    ASSERT_FALSE(fileExists(savedFitsFileName));
    for (std::size_t bytes = 8; bytes <= 120; ++bytes) {
        for (const std::size_t reach : {bytes / 3, bytes - 1}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, reach " + std::to_string(reach));
            writeBytes("DATA.DAT", file.data);
            writeBytes(savedFitsFileName, file.fits);
            mergeResults(systemFileSystem(), "DATA.DAT", locks, [] {},
                         {bytes, reach, 1 + bytes % 7});
            ASSERT_TRUE(readBytes("DATA.DAT") == whole);
            ASSERT_FALSE(fileExists(savedFitsFileName));
        }
    }
}

}  // namespace
}  // namespace torvelim
