// The rewrite of runs of step records straight into the bytes to be written: the lines it takes,
// written out here by hand, and for every line it takes exactly what the merge's record by
// record path makes of it (the field readers of TextFile, then the keyword and the rest as the
// rest of the line is copied).
#include "datafile/step_line_rewrite.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "datafile/piece_file.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {
namespace {

using namespace std::string_literals;

constexpr std::size_t anyLength = std::string::npos;

struct RunCase {
    std::string bytes;
    std::size_t limit = anyLength;        // lines must start in front of it
    std::size_t outputLimit = anyLength;  // of the output
    std::string taken;                    // the bytes of the lines taken
    std::uint64_t lines = 0;
    std::string written;
};

TEST(StepLineRewrite, TakesTheRunOfPlainStepLinesAndWritesTheirNormalisedForm) {
    const std::string longRest(100000, '9');
    const RunCase cases[] = {
        {"LAV,\"0\",342.1\r\nLAV, 5, 1.0\r\nFIM\r\n", anyLength, anyLength,
         "LAV,\"0\",342.1\r\nLAV, 5, 1.0\r\n", 2, "\"LAV\" \"0\",342.1\r\n\"LAV\"  5, 1.0\r\n"},
        // Line ends: CR alone, CR LF, an LF alone inside the rest.
        {"LAV,1\rLAV,2\r\nLAV,3\n4\r\nFIM", anyLength, anyLength, "LAV,1\rLAV,2\r\nLAV,3\n4\r\n", 3,
         "\"LAV\" 1\r\n\"LAV\" 2\r\n\"LAV\" 3\n4\r\n"},
        // An empty first field keeps its comma; blanks and an empty rest as they are.
        {"LAV,,5\r\nLAV,  ,6\r\nLAV, 1 \r\nLAV,\r\nx", anyLength, anyLength,
         "LAV,,5\r\nLAV,  ,6\r\nLAV, 1 \r\nLAV,\r\n", 4,
         "\"LAV\",,5\r\n\"LAV\",  ,6\r\n\"LAV\"  1 \r\n\"LAV\" \r\n"},
        // The rewrite's own form, its blanks behind the keyword dropped.
        {"\"LAV\"   7,8\r\n\"LAV\" 9\rx", anyLength, anyLength, "\"LAV\"   7,8\r\n\"LAV\" 9\r", 2,
         "\"LAV\" 7,8\r\n\"LAV\" 9\r\n"},
        // Lines for the general path stop the run.
        {"LAV,1\r\nLAV,\0\r\nLAV,3\r\n"s, anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"LAV,1\r\nlav,2\r\n", anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"LAV,1\r\n LAV,2\r\n", anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"LAV,1\r\n\r\nLAV,2\r\n", anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"LAV,1\r\n\"LAV\" ,2\r\n", anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"\"LAV\" \r\nLAV,2\r\n", anyLength, anyLength, "", 0, ""},
        {"FIM\r\nLAV,2\r\n", anyLength, anyLength, "", 0, ""},
        // No last line end (the content ends, or a Ctrl-Z ends it: the reader's bytes stop in
        // front of it), or no byte behind the CR.
        {"LAV,1\r\nLAV,2", anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"LAV,1\r\nLAV,2\r", anyLength, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        // A very long line.
        {"LAV," + longRest + "\r\nx", anyLength, anyLength, "LAV," + longRest + "\r\n", 1,
         "\"LAV\" " + longRest + "\r\n"},
        // The limits: a line starting at the limit, an output full once it holds enough.
        {"LAV,1\r\nLAV,2\r\nLAV,3\r\n", 7, anyLength, "LAV,1\r\n", 1, "\"LAV\" 1\r\n"},
        {"LAV,1\r\nLAV,2\r\nLAV,3\r\n", 8, anyLength, "LAV,1\r\nLAV,2\r\n", 2,
         "\"LAV\" 1\r\n\"LAV\" 2\r\n"},
        {"LAV,1\r\nLAV,2\r\nLAV,3\r\n", anyLength, 10, "LAV,1\r\nLAV,2\r\n", 2,
         "\"LAV\" 1\r\n\"LAV\" 2\r\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 60)));
        // Behind bytes written before, which count toward the output's limit.
        std::string output = "kept";
        const std::size_t outputLimit =
            c.outputLimit == anyLength ? anyLength : output.size() + c.outputLimit;
        const PlainStepLines run = appendPlainStepLines(c.bytes, c.limit, output, outputLimit);
        EXPECT_EQ(run.bytes, c.taken.size());
        EXPECT_EQ(c.bytes.substr(0, run.bytes), c.taken);
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_EQ(output, "kept" + c.written);
    }
}

// What the record by record path makes of the lines that a run took: each keyword read as a text
// field, the rest of its line read behind it and written as a record whose rest is copied.
std::string writtenLineByLine(const std::string& taken, std::uint64_t& lineEnds) {
    // One byte more, as the rewrite shows the reader the byte behind a piece.
    TextFile in = TextFile::forReading("D.DAT", std::make_unique<PieceFile>(taken + "x"));
    in.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    std::string written;
    while (in.bytesRead() < taken.size()) {
        const std::string keyword = in.readTextField();
        EXPECT_EQ(mergeFormOf(keyword), MergeForm::restCopied) << keyword;
        EXPECT_EQ(recordKind(keyword), RecordKind::step) << keyword;
        appendRestCopied(written, keyword, in.readRestOfLine());
    }
    EXPECT_EQ(in.bytesRead(), taken.size());
    lineEnds = in.lineEndsRead();
    return written;
}

void expectSameAsLineByLine(const std::string& bytes) {
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 80)));
    std::string output;
    const PlainStepLines run = appendPlainStepLines(bytes, anyLength, output, anyLength);
    std::uint64_t lineEnds = 0;
    EXPECT_EQ(output, writtenLineByLine(bytes.substr(0, run.bytes), lineEnds));
    EXPECT_EQ(run.lines, lineEnds);
}

TEST(StepLineRewrite, WritesWhatTheRecordByRecordPathWrites) {
    const std::string cases[] = {
        "LAV,\"0\",342.1,48.5,1.1941E-03\r\nLAV, 5, 190.4, 45.1, 3.5\r\nFIM\r\n",
        "LAV,1\rLAV,2\r\nLAV,3\n4\r\nLAV,\r\nLAV,,5\r\nLAV,  ,6\r\nLAV, 1 \r\nx",
        "\"LAV\"   7,8\r\n\"LAV\" 9\r\"LAV\" \"open\r\nLAV,\"a,b\" c\r\nx",
        "LAV,\t1\r\nLAV,1\t\r\nLAV,&H1F\r\nLAV,-1E+300,1e-400\r\nLAV,\"\"\r\nx",
        "LAV,\xff\x80\r\nLAV,2\r\n\"LAV\" 3\rX",
        "LAV," + std::string(300, '7') + "\r\nLAV,\"" + std::string(70000, 'q') + "\"\r\nx",
    };
    for (const std::string& bytes : cases) expectSameAsLineByLine(bytes);
}

// Runs longer than the block in which the lines are put together, with lines that just fill it,
// just do not fit it, or stand across its end.
TEST(StepLineRewrite, LongRunsWriteWhatTheRecordByRecordPathWrites) {
    std::string bytes, written;
    auto add = [&](const std::string& rest, const char* lineEnd) {
        bytes += "LAV," + rest + lineEnd;
        written += "\"LAV\" " + rest + "\r\n";
    };
    for (int i = 0; i < 3000; ++i)
        add(std::string(static_cast<std::size_t>(i % 41), 'a' + i % 26), i % 7 ? "\r\n" : "\r");
    add(std::string(8192 - 8, 'f'), "\r\n");  // the line as long as the block
    add(std::string(8192 - 7, 'g'), "\r\n");  // one byte longer
    for (int i = 0; i < 300; ++i) add("1.5," + std::to_string(i), "\r\n");
    add(std::string(5000, 'h'), "\r\n");
    add(std::string(5000, 'i'), "\r\n");
    bytes += "FIM\r\n";
    std::string output;
    const PlainStepLines run = appendPlainStepLines(bytes, anyLength, output, anyLength);
    EXPECT_EQ(run.lines, 3000u + 2 + 300 + 2);
    EXPECT_EQ(run.bytes, bytes.size() - 5);
    EXPECT_TRUE(output == written);
    expectSameAsLineByLine(bytes);
}

// Random lines made of the pieces that matter to the scanners (no Ctrl-Z: the reader's bytes
// stop in front of one).
TEST(StepLineRewrite, WritesWhatTheRecordByRecordPathWritesForRandomLines) {
    const std::string pieces[] = {"LAV,", "\"LAV\" ", "\"LAV\"", "lav,", "LAV", " ",   ",",
                                  "\"",   "\r",       "\n",      "\r\n", "\0"s, "1.5", "E",
                                  "-",    "&H",       "\t",      "FIM",  "x"};
    std::mt19937 random(20261224);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> count(0, 8);
    for (int trial = 0; trial < 3000; ++trial) {
        std::string bytes;
        for (int line = 0; line < 6; ++line) {
            bytes += random() % 3 == 0 ? "\"LAV\" " : "LAV,";
            for (int n = count(random); n > 0; --n) bytes += pieces[pick(random)];
            bytes += random() % 4 == 0 ? "\r" : "\r\n";
        }
        expectSameAsLineByLine(bytes);
    }
}

}  // namespace
}  // namespace torvelim
