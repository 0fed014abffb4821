// The quick scan of the common step records against the general record scanner: wherever it
// takes a line it gives exactly what scanKeywordLine gives, and it takes the usual shapes.
#include "datafile/step_line_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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

}  // namespace
}  // namespace torvelim
