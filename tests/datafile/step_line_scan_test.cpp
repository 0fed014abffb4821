// The quick scan of the common step records against the general record scanner: wherever it
// takes a line it gives exactly what scanKeywordLine gives, and it takes the usual shapes.
#include "datafile/step_line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "datafile/records.h"

namespace torvelim {
namespace {

// The fields a keyword line scan fills, side by side.
void expectSameScan(const std::string& line, const ScannedRecord& quick,
                    const ScannedRecord& general) {
    SCOPED_TRACE(testing::PrintToString(line));
    EXPECT_EQ(quick.keyword, general.keyword);
    EXPECT_EQ(quick.kind, general.kind);
    EXPECT_EQ(quick.form, general.form);
    EXPECT_EQ(quick.keywordEndedLine, general.keywordEndedLine);
    EXPECT_EQ(quick.rest, general.rest);
    EXPECT_EQ(quick.length, general.length);
}

struct LineCase {
    std::string bytes;
    bool quick;  // whether the quick scan takes it
};

TEST(StepLineScan, TakesTheUsualShapesAndLeavesTheRest) {
    const LineCase cases[] = {
        {std::string("LAV,\"0\",342.1,48.5,1.1941E-03\r\nLAV"), true},
        {std::string("\"LAV\" \"0\",342.1,48.5,1.1941E-03\r\n\"LAV\""), true},
        {std::string("LAV,NRM,195.7,68.2,5.0\rFIM"), true},  // CR alone
        {std::string("\"LAV\"    10, 190.4\r\n"), true},     // blanks behind the quote
        {std::string("LAV, NRM, 195.7\r\nx"), true},         // a blank in front of the rest
        {std::string("LAV,\r\nx"), true},                    // an empty rest
        {std::string("LAV,NRM,195.7\r"), false},             // the byte behind the CR unknown
        {std::string("LAV,NRM,195.7"), false},               // no line end in the bytes
        {std::string("LAV,NR\0M,195.7\r\nx", 18), false},    // a zero byte in the rest
        {std::string("\"LAV\" ,NRM\r\nx"), false},           // a comma behind the blank
        {std::string("\"LAV\" \r\nx"), false},               // the keyword ends the line
        {std::string("\"LAV\"  "), false},                   // nothing behind the blanks
        {std::string("lav,NRM,195.7\r\nx"), false},          // other spellings: general
        {std::string("LAVAGEM,NRM,195.7\r\nx"), false},
        {std::string(" LAV,NRM\r\nx"), false},
        {std::string("\"LAV\",NRM\r\nx"), false},
        {std::string("FIM\r\n"), false},
        {std::string("AMO,\"3A\",2.2,10.8,N,B,0,0,C,0,0\r\nx"), false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ScannedRecord quick, general;
        EXPECT_EQ(scanPlainStepLine(c.bytes, quick), c.quick);
        if (c.quick) {
            ASSERT_TRUE(scanKeywordLine(c.bytes, general));
            expectSameScan(c.bytes, quick, general);
        }
        ScannedRecord either;
        EXPECT_EQ(scanKeywordLineQuickly(c.bytes, either), scanKeywordLine(c.bytes, general));
    }
}

// Lines of bytes that matter to the scanners behind both step prefixes: whatever the quick scan
// takes, the general scanner takes the same way.
TEST(StepLineScan, AgreesWithTheGeneralScannerOnRandomLines) {
    std::mt19937 random(18);
    const std::string alphabet = std::string("LAV\", \r\n\t0x;", 13) + std::string(1, '\0');
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 12);
    const std::string prefixes[] = {"LAV,", "\"LAV\" ", "\"LAV\"", "LAV", ""};
    int taken = 0;
    for (int line = 0; line < 200000; ++line) {
        std::string bytes = prefixes[line % 5];
        for (std::size_t n = length(random); n > 0; --n) bytes += alphabet[pick(random)];
        ScannedRecord quick, general;
        if (!scanPlainStepLine(bytes, quick)) continue;
        ++taken;
        ASSERT_TRUE(scanKeywordLine(bytes, general)) << testing::PrintToString(bytes);
        expectSameScan(bytes, quick, general);
    }
    EXPECT_GT(taken, 1000);
}

// A pair of lines, one of the old file and one of its rewrite, and whether the pair scans take it.
struct PairCase {
    const char* what;
    std::string oldBytes, newBytes;
    bool taken;
    std::size_t oldLength = 0, newLength = 0;  // counted by hand, where taken
};

// Where a pair scan takes a pair, the general scanners take each line the same way: the same
// kind and keyword, rests that are the same once their leading blanks are left out (as the proof
// compares them), and the lengths it gave.
void expectGeneralAgrees(const std::string& oldBytes, const std::string& newBytes,
                         std::size_t oldLength, std::size_t newLength) {
    ScannedRecord before, after;
    ASSERT_TRUE(scanKeywordLineQuickly(oldBytes, before));
    ASSERT_TRUE(scanKeywordLineQuickly(newBytes, after));
    EXPECT_EQ(before.kind, after.kind);
    EXPECT_EQ(before.form, after.form);
    EXPECT_EQ(before.form, MergeForm::restCopied);
    EXPECT_EQ(before.keyword, after.keyword);
    const auto unblanked = [](std::string_view rest) {
        return rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    };
    EXPECT_EQ(unblanked(before.rest), unblanked(after.rest));
    EXPECT_EQ(before.length, oldLength);
    EXPECT_EQ(after.length, newLength);
}

TEST(StepLinePair, TakesTheRewrittenStepLineAndLeavesEveryOtherPair) {
    const std::string longRest = "\"NRM\"," + std::string(300, '7') + ",1,2";
    const PairCase cases[] = {
        {"the usual pair", "LAV,\"0\",342.1,48.5,1.1941E-03\r\nLAV,",
         "\"LAV\" \"0\",342.1,48.5,1.1941E-03\r\n\"LAV\" ", true, 31, 33},
        {"CR alone in both", "LAV,\"5\",1,2,3\rFIM", "\"LAV\" \"5\",1,2,3\rx", true, 14, 16},
        {"CR LF in one, CR alone in the other", "LAV,\"5\",1,2,3\r\n", "\"LAV\" \"5\",1,2,3\rL",
         true, 15, 16},
        {"an LF inside the rest", "LAV,\"5\n\",1\r\nx", "\"LAV\" \"5\n\",1\r\nx", false},
        {"a tab inside the rest", "LAV,\"5\",\t1\r\nx", "\"LAV\" \"5\",\t1\r\nx", false},
        {"a rest longer than a word, CR at a word's last byte", "LAV,12345678\r\n",
         "\"LAV\" 12345678\r\n", true, 14, 16},
        {"a long rest", "LAV," + longRest + "\r\nx", "\"LAV\" " + longRest + "\r\nx", true,
         4 + longRest.size() + 2, 6 + longRest.size() + 2},
        {"a Ctrl-Z is a byte like others here",
         "LAV,\x1a"
         "1,2\r\n",
         "\"LAV\" \x1a"
         "1,2\r\n",
         true, 10, 12},
        {"quotes and blanks inside the rest", "LAV,\" a , b \", 1 ,2\r\n",
         "\"LAV\" \" a , b \", 1 ,2\r\n", true, 21, 23},
        {"the rests differ in their last byte", "LAV,\"5\",1,2,3\r\n", "\"LAV\" \"5\",1,2,4\r\n",
         false},
        {"the rests differ in their first byte", "LAV,\"5\",1\r\n", "\"LAV\" '5\",1\r\n", false},
        {"the rests differ behind a word", "LAV,12345678A\r\n", "\"LAV\" 12345678B\r\n", false},
        {"the new rest goes on behind the old CR", "LAV,\"5\",1\r\n", "\"LAV\" \"5\",1,2\r\n",
         false},
        {"the new rest is shorter", "LAV,\"5\",1,2\r\n", "\"LAV\" \"5\",1\r\n", false},
        {"a zero byte in the rests", std::string("LAV,\"5\0\",1\r\n", 12),
         std::string("\"LAV\" \"5\0\",1\r\n", 14), false},
        {"a zero byte in a word",
         std::string("LAV,1234\0"
                     "678\r\n",
                     14),
         std::string("\"LAV\" 1234\0"
                     "678\r\n",
                     16),
         false},
        {"the old line ends at the end of the bytes", "LAV,\"5\",1\r", "\"LAV\" \"5\",1\r\n",
         false},
        {"the new line ends at the end of the bytes", "LAV,\"5\",1\r\n", "\"LAV\" \"5\",1\r",
         false},
        {"no line end in the bytes", "LAV,\"5\",1,2,3", "\"LAV\" \"5\",1,2,3", false},
        {"blanks in front of the rests", "LAV,  NRM, 1\r\n", "\"LAV\"   NRM, 1\r\n", true, 14, 16},
        {"blanks up to a comma", "LAV, ,1\r\n", "\"LAV\"  ,1\r\n", false},
        {"blanks up to the CR", "LAV,  \r\nx", "\"LAV\"   \r\nx", false},
        {"blanks up to the end of the bytes", "LAV,  ", "\"LAV\"   ", false},
        {"a blank more in front of the new rest", "LAV,\"5\",1\r\n", "\"LAV\"  \"5\",1\r\n", false},
        {"a comma in front of the rests", "LAV,,1\r\n", "\"LAV\" ,1\r\n", false},
        {"empty rests", "LAV,\r\nx", "\"LAV\" \r\nx", false},
        {"a lower-case keyword", "lav,\"5\",1\r\n", "\"LAV\" \"5\",1\r\n", false},
        {"a lower-case rewrite", "LAV,\"5\",1\r\n", "\"lav\" \"5\",1\r\n", false},
        {"the rewrite kept the comma", "LAV,\"5\",1\r\n", "LAV,\"5\",1\r\n", false},
        {"a longer keyword", "LAVX,1\r\n", "\"LAV\" 1\r\n", false},
        {"a blank in front of the keyword", " LAV,1\r\n", "\"LAV\" 1\r\n", false},
        {"another kind", "AMO,\"3A\",2.2\r\n", "\"LAV\" \"3A\",2.2\r\n", false},
        {"nothing behind the keywords", "LAV,", "\"LAV\" ", false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t oldLength = 0, newLength = 0;
        ASSERT_EQ(sameStepLinePair(c.oldBytes, c.newBytes, oldLength, newLength), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(oldLength, c.oldLength);
        EXPECT_EQ(newLength, c.newLength);
        expectGeneralAgrees(c.oldBytes, c.newBytes, oldLength, newLength);
    }
}

TEST(EndLinePair, TakesTheBareEndOfAStepListOnly) {
    const PairCase cases[] = {
        {"CR LF in both", "FIM\r\nAMO", "\"FIM\" \r\n\"AMO\"", true, 5, 8},
        {"CR alone in both", "FIM\rAMO", "\"FIM\" \rx", true, 4, 7},
        {"CR alone in the old file", "FIM\rA", "\"FIM\" \r\n", true, 4, 8},
        {"the old line ends at the end of the bytes", "FIM\r", "\"FIM\" \r\n", false},
        {"the new line ends at the end of the bytes", "FIM\r\n", "\"FIM\" \r", false},
        {"a rest behind the keyword", "FIM,0\r\n", "\"FIM\" 0\r\n", false},
        {"a blank behind the old keyword", "FIM \r\n", "\"FIM\" \r\n", false},
        {"two blanks behind the new keyword", "FIM\r\n", "\"FIM\"  \r\n", false},
        {"a lower-case keyword", "fim\r\n", "\"FIM\" \r\n", false},
        {"a longer keyword", "FIMX\r\n", "\"FIM\" \r\n", false},
        {"an LF alone", "FIM\nx", "\"FIM\" \nx", false},
        {"a zero byte", std::string("FIM\0\r\n", 6), "\"FIM\" \r\n", false},
        {"a step line", "LAV,1\r\n", "\"LAV\" 1\r\n", false},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t oldLength = 0, newLength = 0;
        ASSERT_EQ(sameEndLinePair(c.oldBytes, c.newBytes, oldLength, newLength), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(oldLength, c.oldLength);
        EXPECT_EQ(newLength, c.newLength);
        expectGeneralAgrees(c.oldBytes, c.newBytes, oldLength, newLength);
        ScannedRecord before;
        ASSERT_TRUE(scanKeywordLine(c.oldBytes, before));
        EXPECT_EQ(before.keyword, "FIM");
        EXPECT_TRUE(before.keywordEndedLine);
        EXPECT_EQ(before.kind, RecordKind::other);
    }
}

// Pairs of random lines behind the step keywords, the rewrite's line mostly made from the old
// one: whatever the pair scan takes, the general scanners take the same way.
TEST(StepLinePair, AgreesWithTheGeneralScannersOnRandomPairs) {
    std::mt19937 random(24);
    const std::string alphabet = std::string("LAV\", \r\n\t0x;\x1a") + std::string(1, '\0');
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 40);
    std::uniform_int_distribution<int> change(0, 3);
    int taken = 0;
    for (int pair = 0; pair < 200000; ++pair) {
        std::string rest;
        for (std::size_t n = length(random); n > 0; --n) rest += alphabet[pick(random)];
        std::string newRest = rest;
        if (change(random) == 0 && !newRest.empty())
            newRest[length(random) % newRest.size()] = alphabet[pick(random)];
        const std::string oldBytes = "LAV," + rest;
        const std::string newBytes = "\"LAV\" " + newRest;
        std::size_t oldLength = 0, newLength = 0;
        if (!sameStepLinePair(oldBytes, newBytes, oldLength, newLength)) continue;
        ++taken;
        SCOPED_TRACE(testing::PrintToString(oldBytes) + " " + testing::PrintToString(newBytes));
        expectGeneralAgrees(oldBytes, newBytes, oldLength, newLength);
    }
    EXPECT_GT(taken, 1000);
}

}  // namespace
}  // namespace torvelim
