// TextFile reading and writing, byte for byte: field rules, line ends, Ctrl-Z, zero bytes,
// quotes, failures with their record numbers, appending, copying and deleting.
#include "datafile/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/piece_file.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// Runs read operations named by letters and gives their results as texts:
// T readTextField, N readNumberField (numberText), S readSingleField (numberText of the single),
// L readLine, C readChar, G readDegreeText, R readRestOfLine, E atEnd ("1"/"0"),
// F fieldEndedLine ("1"/"0").
std::vector<std::string> runReads(TextFile& file, const std::string& operations) {
    std::vector<std::string> results;
    for (char operation : operations) {
        switch (operation) {
            case 'T':
                results.push_back(file.readTextField());
                break;
            case 'N':
                results.push_back(numberText(file.readNumberField()));
                break;
            case 'S':
                results.push_back(numberText(file.readSingleField()));
                break;
            case 'L':
                results.push_back(file.readLine());
                break;
            case 'C':
                results.push_back(file.readChar());
                break;
            case 'G':
                results.push_back(file.readDegreeText());
                break;
            case 'R':
                results.push_back(file.readRestOfLine());
                break;
            case 'E':
                results.push_back(file.atEnd() ? "1" : "0");
                break;
            case 'F':
                results.push_back(file.fieldEndedLine() ? "1" : "0");
                break;
            default:
                ADD_FAILURE() << "unknown operation " << operation;
        }
    }
    return results;
}

struct ReadCase {
    std::string bytes;
    std::string operations;
    std::vector<std::string> results;
};

TEST(TextFileReading, FieldLineAndByteRules) {
    using namespace std::string_literals;
    const std::vector<ReadCase> cases = {
        // Quoted texts, a number, and the next read on the next line.
        {"\"COL\" \"name\" 12 \"comment\"\r\nX",
         "TTNTFT",
         {"COL", "name", " 12", "comment", "1", "X"}},
        {"LAV,15,3", "TL", {"LAV", "15,3"}},
        {"\"AB\"  X", "TFT", {"AB", "0", "X"}},
        {" ab c ,x", "TT", {"ab c", "x"}},
        {"-1.5E2,1d3,12abc,.5,,7", "NNNNNNF", {"-150", " 1000", " 12", " .5", " 0", " 7", "1"}},
        // LF alone ends nothing: the file is one long line.
        {"A,1\nB,2\n", "TNNE", {"A", " 1", " 2", "1"}},
        {"A,1\nB,2\n", "TTT", {"A", "1B", "2"}},
        // Ctrl-Z ends the file for every read and for atEnd.
        {"AB,CD\x1A"
         "EF\r\n",
         "TTFE",
         {"AB", "CD", "1", "1"}},
        {"AB\x1A"
         "CD\r\n",
         "LE",
         {"AB", "1"}},
        {"\"AB\x1A"
         "CD\"",
         "TE",
         {"AB", "1"}},
        {"\x1A"
         "AB",
         "E",
         {"1"}},
        // An empty line is an empty text field and its line end is consumed.
        {"\r\nX", "TFT", {"", "1", "X"}},
        {"   \r\nX", "TT", {"", "X"}},
        {"a\r\r\nb", "TTT", {"a", "", "b"}},
        // Zero bytes are dropped.
        {"A\0B,1\0"
         "2\r\n"s,
         "TN",
         {"AB", " 12"}},
        {"\"a\0b\" x"s, "TT", {"ab", "x"}},
        {"a\0b\r\nc"s, "LLE", {"ab", "c", "1"}},
        // A CR right behind LFs does not end a field.
        {"A\n\rB,C", "TT", {"AB", "C"}},
        {"1\n\r2 3", "NN", {" 12", " 3"}},
        {"A\r\n\nB", "TT", {"A", "B"}},
        // Inside quotes commas, blanks, CR and LF belong to the text.
        {"\"a,b\r\nc\" ,d", "TFT", {"a,b\r\nc", "0", "d"}},
        {"\"abc", "TFE", {"abc", "1", "1"}},
        {"\"a\"   \r\nb", "TFT", {"a", "1", "b"}},
        {"\"\",x", "TT", {"", "x"}},
        {"\" a b \" ,", "TF", {" a b ", "0"}},
        // A blank ends a number; the blanks after it and one comma separate the fields.
        {"12 34", "NFNF", {" 12", "0", " 34", "1"}},
        {"12  \r\nX", "NFT", {" 12", "1", "X"}},
        {"12 , 34", "NFN", {" 12", "0", " 34"}},
        {"12 abc\r\n", "NL", {" 12", "abc"}},
        {"12\"x\",3", "NN", {" 12", " 3"}},
        {"1\n2,3", "NN", {" 12", " 3"}},
        {"1\t2,3", "NN", {" 12", " 3"}},
        // Unquoted texts: leading tabs go, then trailing blanks; blanks inside stay.
        {"\t\tab\t ,x", "TT", {"ab\t", "x"}},
        {"\t a,", "T", {" a"}},
        {"a b  c   \r\n", "TF", {"a b  c", "1"}},
        {"abc\r", "TFE", {"abc", "1", "1"}},
        {"abc", "TFE", {"abc", "1", "1"}},
        // The rest of the line after the last field.
        {"FIM\r\nAMO", "TRT", {"FIM", "", "AMO"}},
        {"FIM, 0\r\nX", "TRT", {"FIM", " 0", "X"}},
        {"FIM,\r\nX", "TRT", {"FIM", "", "X"}},
        {"\"LAV\"  NRM, 12.5\r\nX", "TRT", {"LAV", "NRM, 12.5", "X"}},
        // Degree texts, as written, up to and including their comma.
        {" -0,30,15\r\n", "GNN", {"-0,", " 30", " 15"}},
        {"  -12,5,0", "G", {"-12,"}},
        {",5,", "G", {",5,"}},
        {"\t5,", "G", {"\t5,"}},
        {"5\r\n,x", "G", {"5\r\n,"}},
        // Bytes one at a time, line ends included.
        {"a\r\n", "CCCE", {"a", "\r", "\n", "1"}},
        // Single precision: rounded to nearest.
        {"0.1, 16777217", "SS", {" .1", " 1.677722E+07"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ScratchFolder folder;
        writeBytes("F.DAT", c.bytes);
        TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
        EXPECT_EQ(runReads(file, c.operations), c.results);
        file.close();
    }
}

struct FailureCase {
    std::string bytes;
    std::string operations;
    std::string message;
};

TEST(TextFileReading, FailuresNameTheFileAndRecord) {
    const std::vector<FailureCase> cases = {
        {"", "T", "Input past end of file: F.DAT, record 1"},
        {"   ", "N", "Input past end of file: F.DAT, record 1"},
        {"A\r\n", "TT", "Input past end of file: F.DAT, record 1"},
        {"A\r\nB,", "TTT", "Input past end of file: F.DAT, record 2"},
        {"A\r\nB\r\nC\r\n", "TTTL", "Input past end of file: F.DAT, record 3"},
        {"A\r\n", "TL", "Input past end of file: F.DAT, record 1"},
        {"x", "CC", "Input past end of file: F.DAT, record 1"},
        {"AB\x1A"
         "CD",
         "LC", "Input past end of file: F.DAT, record 1"},
        {" -12", "G", "Input past end of file: F.DAT, record 1"},
        {"FIM,", "TR", "Input past end of file: F.DAT, record 1"},
        {"1E999", "N", "Overflow: F.DAT, record 1"},
        {"A\r\n1e400", "TN", "Overflow: F.DAT, record 2"},
        {"1e39", "S", "Overflow: F.DAT, record 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ScratchFolder folder;
        writeBytes("F.DAT", c.bytes);
        TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
        try {
            runReads(file, c.operations);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(TextFileReading, MissingFileIsNotFound) {
    ScratchFolder folder;
    try {
        TextFile::openInput(systemFileSystem(), "MISSING.DAT");
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "File not found: MISSING.DAT");
    }
}

TEST(TextFileReading, FieldsAcrossManyBufferFillsAndRecordCount) {
    ScratchFolder folder;
    std::string bytes;
    const int lines = 60000;  // several buffer fills, fields cut at every possible place
    for (int i = 0; i < lines; ++i)
        bytes += "\"LAV\" " + std::to_string(i) + "C, " + std::to_string(i * 0.5) + ", -4.5\r\n";
    writeBytes("F.DAT", bytes);
    TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
    EXPECT_EQ(file.length(), bytes.size());
    for (int i = 0; i < lines; ++i) {
        ASSERT_EQ(file.readTextField(), "LAV");
        ASSERT_EQ(file.readTextField(), std::to_string(i) + "C");
        ASSERT_EQ(file.readNumberField(), i * 0.5);
        ASSERT_EQ(file.readSingleField(), -4.5f);
        ASSERT_TRUE(file.fieldEndedLine());
    }
    EXPECT_TRUE(file.atEnd());
    EXPECT_EQ(file.lineEndsRead(), static_cast<std::uint64_t>(lines));
    try {
        file.readLine();
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Input past end of file: F.DAT, record " + std::to_string(lines));
    }
}

TEST(TextFileReading, HugeLinesAndFields) {
    ScratchFolder folder;
    const std::string big(5'000'000, 'x');
    writeBytes("F.DAT",
               big + "\r\n\"" + big + "\"\r\n" + std::string(5'000'000, '0') + "7\r\n" + big);
    TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
    EXPECT_EQ(file.readLine(), big);
    EXPECT_EQ(file.readTextField(), big);
    EXPECT_EQ(file.readNumberField(), 7);
    file.skipRestOfLine();
    EXPECT_FALSE(file.atEnd());
    file.skipLine();
    EXPECT_TRUE(file.atEnd());
}

TEST(TextFileReading, SkipMatchesRead) {
    ScratchFolder folder;
    writeBytes("F.DAT", "A,b c\r\nD\r\nE,\r\nF");
    TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
    EXPECT_EQ(file.readTextField(), "A");
    file.skipRestOfLine();
    EXPECT_EQ(file.readTextField(), "D");
    file.skipRestOfLine();  // D ended its line: nothing is read
    file.skipLine();
    EXPECT_EQ(file.readLine(), "F");
    EXPECT_TRUE(file.atEnd());
}

struct OpenQuoteCase {
    std::string bytes;
    TextFile::OpenQuote rule;
    std::vector<std::string> fields;  // the text fields read, each followed by its open-quote flag
    std::uint64_t lineEnds;           // line ends read after them
};

// A quote left open: by default it runs on to the next quote; ended at the line end, the rest
// of the file is read line by line as if the quote had been closed there.
TEST(TextFileReading, OpenQuoteRunsOnOrEndsAtTheLineEnd) {
    using Rule = TextFile::OpenQuote;
    const std::vector<OpenQuoteCase> cases = {
        {"\"ab\r\ncd\" x\r\ny", Rule::runsOn, {"ab\r\ncd", "1", "x", "0", "y", "0"}, 2},
        {"\"ab\r\ncd\" x\r\ny", Rule::endsAtLineEnd, {"ab", "1", "cd\" x", "0", "y", "0"}, 2},
        {"\"ab\rcd", Rule::endsAtLineEnd, {"ab", "1", "cd", "0"}, 1},
        {"\"ab", Rule::endsAtLineEnd, {"ab", "1"}, 0},
        {"\"ab", Rule::runsOn, {"ab", "1"}, 0},
        {"\"ab\" \"c,d\"\r\n", Rule::endsAtLineEnd, {"ab", "0", "c,d", "0"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ScratchFolder folder;
        writeBytes("F.DAT", c.bytes);
        TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
        file.setOpenQuote(c.rule);
        std::vector<std::string> fields;
        while (!file.atEnd()) {
            fields.push_back(file.readTextField());
            fields.push_back(file.lastQuoteOpen() ? "1" : "0");
        }
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(file.lineEndsRead(), c.lineEnds);
    }
}

// A capture holds the bytes as they stand, zero bytes and line ends included, also across the
// refills of the buffer.
TEST(TextFileReading, CaptureKeepsTheBytesRead) {
    using namespace std::string_literals;
    ScratchFolder folder;
    const std::string longLine(600'000, 'q');
    writeBytes("F.DAT", "A\0B, x \r\n"s + longLine + ",1\r\nrest");
    TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
    file.startCapture();
    EXPECT_EQ(file.readTextField(), "AB");
    file.skipRestOfLine();
    EXPECT_EQ(file.stopCapture(), "A\0B, x \r\n"s);
    file.startCapture();
    EXPECT_EQ(file.readTextField(), longLine);
    EXPECT_EQ(file.readNumberField(), 1);
    EXPECT_EQ(file.stopCapture(), longLine + ",1\r\n");
    EXPECT_EQ(file.readLine(), "rest");
}

// ---- Writing ----

TEST(TextFileWriting, BytesOfEachWrite) {
    ScratchFolder folder;
    TextFile file = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
    file.writeNumber(2.5);
    file.writeText("|");
    file.writeNumber(-0.25);
    file.writeText("\r\n");
    file.writeNumber(0.1f);
    file.writeNumber(0.1);
    file.writeNumber(1e20f);
    file.writeText("\r\nx\"y\r\n");
    file.writeText(std::string("\0\x1A", 2));
    file.close();
    using namespace std::string_literals;
    EXPECT_EQ(readBytes("OUT.DAT"), " 2.5 |-.25 \r\n .1  .1  1E+20 \r\nx\"y\r\n\0\x1A"s);
}

TEST(TextFileWriting, OutputEmptiesAnExistingFileAndAddsNothingAtClose) {
    ScratchFolder folder;
    writeBytes("OUT.DAT", "old contents that are longer");
    TextFile file = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
    file.writeText("new");
    file.close();
    EXPECT_EQ(readBytes("OUT.DAT"), "new");
    TextFile empty = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
    empty.close();
    EXPECT_EQ(readBytes("OUT.DAT"), "");
}

TEST(TextFileWriting, LargeOutputInManyPieces) {
    ScratchFolder folder;
    std::string expected;
    TextFile file = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
    for (int i = 0; i < 100000; ++i) {
        file.writeNumber(static_cast<double>(i));
        expected += numberText(static_cast<double>(i)) + " ";
    }
    file.close();
    EXPECT_EQ(readBytes("OUT.DAT"), expected);
}

struct AppendCase {
    std::string before;  // empty with missing = true: no file
    bool missing;
    std::string written;
    std::string after;
};

TEST(TextFileWriting, AppendAndItsCtrlZRule) {
    const std::string longTail(200, 'y');
    const std::vector<AppendCase> cases = {
        {"", true, "X", "X"},
        {"", true, "", ""},
        {"", false, "X", "X"},
        {"abc", false, "X", "abcX"},
        {"abc\x1A", false, "X", "abcX"},
        {"abc\x1A"
         "def",
         false, "X", "abcX"},
        {"ab\x1A"
         "c\x1A",
         false, "XY", "abXY"},
        // A Ctrl-Z in front of the last 128 bytes is not looked at.
        {"a\x1A" + longTail, false, "X", "a\x1A" + longTail + "X"},
        {longTail + "\x1A"
                    "z",
         false, "X", longTail + "X"},
        // Opened and closed without a write: untouched, also with a Ctrl-Z.
        {"abc\x1A"
         "def",
         false, "",
         "abc\x1A"
         "def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.before) + " + " + c.written);
        ScratchFolder folder;
        if (!c.missing) writeBytes("TORVELIM.$$1", c.before);
        TextFile file = TextFile::openAppend(systemFileSystem(), "TORVELIM.$$1");
        if (!c.written.empty()) file.writeText(c.written);
        file.close();
        EXPECT_EQ(readBytes("TORVELIM.$$1"), c.after);
    }
}

// Texts written together stand behind the buffered ones and in front of those written after
// them; the first write to an appended file cuts it at its Ctrl-Z, a write of nothing does not.
TEST(TextFileWriting, TextsWrittenTogetherStandInTheirPlace) {
    using Texts = std::vector<std::string_view>;
    {
        ScratchFolder folder;
        TextFile file = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
        file.writeText("head ");
        file.writeTexts(Texts{"a", "", "bc"});
        file.writeText(" tail");
        file.writeTexts(Texts{});
        file.writeTexts(Texts{std::string_view(" end")});
        EXPECT_EQ(file.bytesWritten(), 17u);
        file.close();
        EXPECT_EQ(readBytes("OUT.DAT"), "head abc tail end");
    }
    for (const bool anything : {true, false}) {
        ScratchFolder folder;
        writeBytes("TORVELIM.$$1",
                   "abc\x1A"
                   "def");
        TextFile file = TextFile::openAppend(systemFileSystem(), "TORVELIM.$$1");
        file.writeTexts(anything ? Texts{"X", "Y"} : Texts{"", ""});
        file.close();
        EXPECT_EQ(readBytes("TORVELIM.$$1"), anything ? "abcXY"
                                                      : "abc\x1A"
                                                        "def");
    }
}

// Held bytes read where they stand give what a file of the same bytes gives, field for field
// and line for line, across lines longer than a file's buffer, a Ctrl-Z, a capture and a move
// of the reading position; a read behind their end is noted, and only that.
TEST(TextFileReading, HeldBytesReadAsAFileOfThemReads) {
    const std::string longLine(300'000, 'w');
    const std::string cases[] = {
        "LAV,\"0\",342.1\r\nAMO, 3A , 2.2\rFIM\r\n",
        "\"open quote\r\nx, y\n z\r" + longLine + "\r\nlast, 1",
        "a, 1\r\nb\x1a, 2\r\n",
        "",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 40)));
        TextFile file = TextFile::forReading("F.DAT", std::make_unique<PieceFile>(bytes));
        TextFile held = TextFile::forReadingHeld("F.DAT", bytes);
        for (TextFile* reader : {&file, &held})
            reader->setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
        EXPECT_EQ(file.bufferedBytes().substr(0, 1000), held.bufferedBytes().substr(0, 1000));
        EXPECT_EQ(held.length(), bytes.size());
        held.startCapture();
        file.startCapture();
        for (int field = 0; !file.atEnd(); ++field) {
            ASSERT_FALSE(held.atEnd());
            EXPECT_FALSE(held.readBehind());
            if (field % 3 == 2) {
                EXPECT_EQ(held.readRestOfLine(), file.readRestOfLine());
            } else {
                EXPECT_EQ(held.readTextField(), file.readTextField());
            }
            EXPECT_EQ(held.bytesRead(), file.bytesRead());
            EXPECT_EQ(held.lineEndsRead(), file.lineEndsRead());
            if (field == 1) {
                EXPECT_EQ(held.stopCapture(), file.stopCapture());
            }
        }
        EXPECT_TRUE(held.atEnd());
        // A Ctrl-Z ends the content: nothing behind it is ever read.
        EXPECT_EQ(held.readBehind(), bytes.find('\x1a') == std::string::npos);
        // Back to the second byte, as if no line end stood in front of it.
        if (bytes.size() > 1) {
            held.continueAt(1, 0);
            file.continueAt(1, 0);
            EXPECT_EQ(held.readLine(), file.readLine());
            EXPECT_EQ(held.bytesRead(), file.bytesRead());
        }
    }
    // Read up to its end but not behind it: nothing is noted.
    TextFile held = TextFile::forReadingHeld("F.DAT", "ab\r\n");
    EXPECT_EQ(held.bufferedBytes(), "ab\r\n");
    held.skipScannedLine(4);
    EXPECT_FALSE(held.readBehind());
    EXPECT_TRUE(held.atEnd());
    EXPECT_TRUE(held.readBehind());
}

TEST(TextFileWriting, LengthOfInputAndOutput) {
    ScratchFolder folder;
    writeBytes("F.DAT",
               "abc\x1A"
               "def");
    TextFile input = TextFile::openInput(systemFileSystem(), "F.DAT");
    EXPECT_EQ(input.length(), 7u);  // the physical size, Ctrl-Z or not
    input.close();
    TextFile output = TextFile::openOutput(systemFileSystem(), "G.DAT");
    output.writeText("12345");
    EXPECT_EQ(output.length(), 5u);
    output.close();
}

TEST(TextFileWriting, ReadingAWrittenFileAndWritingARead) {
    ScratchFolder folder;
    writeBytes("F.DAT", "x");
    TextFile input = TextFile::openInput(systemFileSystem(), "F.DAT");
    EXPECT_THROW(input.writeText("y"), FatalError);
    TextFile output = TextFile::openOutput(systemFileSystem(), "G.DAT");
    EXPECT_THROW(output.readLine(), FatalError);
    output.close();
    EXPECT_THROW(output.writeText("y"), FatalError);
}

TEST(TextFileWriting, UnclosedFileKeepsWhatWasWritten) {
    ScratchFolder folder;
    {
        TextFile file = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
        file.writeText("kept\r\n");
    }
    EXPECT_EQ(readBytes("OUT.DAT"), "kept\r\n");
}

// ---- Whole files ----

TEST(WholeFiles, Delete) {
    ScratchFolder folder;
    writeBytes("TORVELIM.$$1", "x");
    deleteFile(systemFileSystem(), "TORVELIM.$$1");
    EXPECT_FALSE(testing::fileExists("TORVELIM.$$1"));
    try {
        deleteFile(systemFileSystem(), "TORVELIM.$$1");
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "File not found: TORVELIM.$$1");
    }
}

// ---- write-back while writing ----

// An open file that passes everything on to the real one and notes the write-back ranges it is
// handed, with how far the writing had got at each, and where the sync came.
class WriteBackRecorder final : public OpenFile {
  public:
    struct Range {
        std::uint64_t offset, count, writtenThen;
    };
    WriteBackRecorder(std::unique_ptr<OpenFile> inner, std::vector<Range>& ranges,
                      std::uint64_t& writtenAtSync)
        : inner_(std::move(inner)), ranges_(ranges), writtenAtSync_(writtenAtSync) {}
    FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                     std::size_t& count) override {
        return inner_->readAt(offset, bytes, capacity, count);
    }
    FileError writeAt(std::uint64_t offset, const char* bytes, std::size_t count) override {
        written_ = std::max(written_, offset + count);
        return inner_->writeAt(offset, bytes, count);
    }
    FileError size(std::uint64_t& bytes) override { return inner_->size(bytes); }
    FileError truncate(std::uint64_t bytes) override { return inner_->truncate(bytes); }
    FileError sync() override {
        writtenAtSync_ = written_;
        return inner_->sync();
    }
    void startWriteBack(std::uint64_t offset, std::uint64_t count) override {
        ranges_.push_back({offset, count, written_});
        inner_->startWriteBack(offset, count);
    }
    FileError close() override { return inner_->close(); }
    FileError lock(std::unique_ptr<FileLock>& lock) override { return inner_->lock(lock); }
    FileError identity(FileIdentity& identity) override { return inner_->identity(identity); }

  private:
    std::unique_ptr<OpenFile> inner_;
    std::vector<Range>& ranges_;
    std::uint64_t& writtenAtSync_;
    std::uint64_t written_ = 0;
};

// Files of several sizes written in texts of several lengths: the ranges handed to write-back
// follow each other from the start without gaps or overlaps, each only over bytes written by
// then, all before the sync, leaving less than a tenth of a large file to it; a small file hands
// over none; and the file holds exactly what was written.
TEST(TextFileWriteBack, WrittenRangesGoToTheDiskInOrderWhileTheFileIsWritten) {
    struct Case {
        std::size_t bytes, piece;
        bool handsOver;
    };
    const Case cases[] = {{1000, 10, false},
                          {200'000, 777, false},
                          {60'000'000, 7, true},
                          {60'000'000, 5000, true},
                          {50'000'000, 300'001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes in pieces of " + std::to_string(c.piece));
        ScratchFolder folder;
        OpenResult opened = systemFileSystem().open("OUT.DAT", OpenMode::replace);
        ASSERT_TRUE(opened.file);
        std::vector<WriteBackRecorder::Range> ranges;
        std::uint64_t writtenAtSync = 0;
        TextFile out = TextFile::forWriting(
            "OUT.DAT",
            std::make_unique<WriteBackRecorder>(std::move(opened.file), ranges, writtenAtSync));
        std::string expected;
        expected.reserve(c.bytes);
        std::string piece;
        for (std::size_t at = 0; at < c.bytes; at += piece.size()) {
            piece.assign(std::min(c.piece, c.bytes - at), static_cast<char>('A' + at % 23));
            out.writeText(piece);
            expected += piece;
        }
        out.flushToDisk();
        out.close();
        EXPECT_TRUE(readBytes("OUT.DAT") == expected);
        EXPECT_EQ(!ranges.empty(), c.handsOver);
        std::uint64_t next = 0;
        for (const auto& range : ranges) {
            EXPECT_EQ(range.offset, next);
            EXPECT_GT(range.count, 0u);
            EXPECT_LE(range.offset + range.count, range.writtenThen);
            next = range.offset + range.count;
        }
        EXPECT_EQ(writtenAtSync, c.bytes);
        if (c.handsOver) {
            EXPECT_GT(next, c.bytes - c.bytes / 10);
        }
    }
}

}  // namespace
}  // namespace torvelim

namespace torvelim {
namespace {

// Bytes taken in pieces, from the buffer and past it straight from the file, are the file's
// bytes up to its Ctrl-Z, and the reading goes on right behind them.
TEST(TextFileBytes, PiecesAreTheFilesBytesUpToItsCtrlZ) {
    std::string lines;
    for (int i = 0; lines.size() < 700'000; ++i) lines += "LAV, " + std::to_string(i) + "\r\n";
    struct PiecesCase {
        const char* what;
        std::size_t ctrlZAt;  // npos: none
        std::vector<std::uint64_t> pieces;
    };
    const std::size_t none = std::string::npos;
    const std::vector<PiecesCase> cases = {
        {"small pieces within the first buffer", none, {10, 100, 1000}},
        {"a piece across the buffer's end", none, {200'000, 200'000, 1}},
        {"one piece of the whole file and more", none, {1'000'000}},
        {"a Ctrl-Z in the buffered part", 1234, {1000, 1000, 1000}},
        {"a Ctrl-Z in a part read straight from the file", 600'000, {100, 700'000, 5}},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        std::string bytes = lines;
        if (c.ctrlZAt != none) bytes[c.ctrlZAt] = 26;
        writeBytes("F.DAT", bytes);
        const std::string readable = bytes.substr(0, std::min(c.ctrlZAt, bytes.size()));
        TextFile file = TextFile::openInput(systemFileSystem(), "F.DAT");
        std::string piece, taken;
        for (std::uint64_t count : c.pieces) {
            file.readBytesInto(piece, count);
            EXPECT_EQ(piece.size(), std::min<std::uint64_t>(count, readable.size() - taken.size()));
            taken += piece;
        }
        EXPECT_EQ(taken, readable.substr(0, taken.size()));
        EXPECT_EQ(file.readRemainingBytes(), readable.substr(taken.size()));
        EXPECT_TRUE(file.atEnd());
    }
}

// Long texts written past the buffer land between the short ones in their order.
TEST(TextFileBytes, LongTextsAreWrittenInTheirPlace) {
    ScratchFolder folder;
    const std::string longText(200'000, 'x');
    std::string expected;
    {
        TextFile out = TextFile::openOutput(systemFileSystem(), "OUT.DAT");
        for (int i = 0; i < 5; ++i) {
            const std::string shortText = "short " + std::to_string(i) + "\r\n";
            out.writeText(shortText);
            out.writeText(longText);
            expected += shortText + longText;
            EXPECT_EQ(out.bytesWritten(), expected.size());
        }
        out.close();
    }
    EXPECT_TRUE(readBytes("OUT.DAT") == expected);
}

}  // namespace
}  // namespace torvelim
