// The quick scan of sample records against scanCheckedRecord: wherever it takes a line, the
// general scanner takes it as the same sample record, and it takes the shapes a laboratory and
// the rewrite write.
#include "datafile/sample_line_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "datafile/number_text.h"
#include "datafile/records.h"

namespace torvelim {
namespace {

// scanCheckedRecord takes the line as the sample record that the quick scan found.
void expectCheckedScanAgrees(const std::string& bytes, const PlainSampleLine& line) {
    ScannedRecord record;
    // A failure here returns from this helper only, so the caller's loop goes on. It also keeps
    // the checks below from comparing a record that was never filled.
    ASSERT_TRUE(scanCheckedRecord(bytes, record));
    EXPECT_EQ(record.kind, RecordKind::sample);
    EXPECT_EQ(record.form, MergeForm::sample);
    EXPECT_EQ(record.keyword, "AMO");
    // The quick scan numbers its texts and its numbers separately, each from 0 in line order, so
    // the four texts pair with name, note and the two tags in the order they stand on the line.
    EXPECT_EQ(record.sampleName, line.texts[0]);
    EXPECT_EQ(record.sampleNote, line.texts[1]);
    EXPECT_EQ(record.sampleTag, line.texts[2]);
    EXPECT_EQ(record.secondTag, line.texts[3]);
    for (int number = 0; number < 6; ++number) {
        // Starting from 1 exposes a parse that reports success without storing a value, unless the
        // number itself is 1.
        double value = 1;
        ASSERT_TRUE(parseNumberValue(line.numbers[number], value));
        // Comparing bytes is stricter than ==, which holds -0 and 0 equal: the "-0" in the table
        // below must keep its sign in both scanners.
        EXPECT_EQ(std::memcmp(&value, &record.sampleNumbers[number], sizeof value), 0) << number;
    }
    // The length includes the line end but nothing behind it: the first case below gives 42, 40
    // bytes of fields plus CR LF, although "LAV" follows.
    EXPECT_EQ(record.length, line.length);
}

// A case with taken false leaves length and fields at their defaults, since nothing is compared
// for it.
struct SampleCase {
    const char* what;
    std::string bytes;
    bool taken;
    std::size_t length = 0;                // counted by hand, where taken
    std::vector<std::string> fields = {};  // the ten fields in their order, where taken
};

TEST(SampleLineScan, TakesTheUsualShapesAndLeavesTheRest) {
    const std::vector<std::string> usual = {"0A",    "2.2", "11", "",  "AF",
                                            "239.3", "6.1", "",   "0", "0"};
    // This sits exactly on the limit: 300 digits are taken, and the case that puts one more 9 in
    // front is left.
    const std::string longNumber = std::string(300, '9');
    // False means only that the quick scan declines the line; what the general scanner makes of it
    // is not checked here. The case with a zero byte passes its length, 43, because a string built
    // from the bare literal would end at that byte.
    const SampleCase cases[] = {
        {"as a laboratory writes it", "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\nLAV",
         true, 42, usual},
        {"as the rewrite writes it", "\"AMO\" \"0A\" 2.2 11 \"\" \"AF\",239.3,6.1 \"\",0,0\r\n",
         true, 44, usual},
        {"CR alone", "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\rL", true, 41, usual},
        {"signs, points and blanks inside the texts",
         "AMO,\" 3 A \",-2.,+.5,\"a,b\",\"\",-0,1.25,\"x y\",007,-3\r\n",
         true,
         51,
         {" 3 A ", "-2.", "+.5", "a,b", "", "-0", "1.25", "x y", "007", "-3"}},
        {"a number of 300 bytes",
         "AMO,\"A\"," + longNumber + ",1,\"\",\"\",1,1,\"\",1,1\r\n",
         true,
         329,
         {"A", longNumber, "1", "", "", "1", "1", "", "1", "1"}},
        {"a number of 301 bytes", "AMO,\"A\",9" + longNumber + ",1,\"\",\"\",1,1,\"\",1,1\r\n",
         false},
        {"the byte behind the CR unknown", "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r",
         false},
        {"no line end", "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0", false},
        {"a blank in front of the line end",
         "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0 \r\n", false},
        {"a field too few", "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0\r\n", false},
        {"a field too many", "AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0,0\r\n", false},
        {"two separators", "AMO,\"0A\", 2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"two blanks", "\"AMO\" \"0A\"  2.2 11 \"\" \"AF\",239.3,6.1 \"\",0,0\r\n", false},
        {"an unquoted text", "AMO,0A,2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a quote left open", "AMO,\"0A,2.2,11\r\n", false},
        {"a CR inside a text", "AMO,\"0\rA\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"an LF inside a text", "AMO,\"0\nA\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a zero byte inside a text",
         std::string("AMO,\"0\0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", 43), false},
        {"an exponent", "AMO,\"0A\",2.2E1,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a number in &H", "AMO,\"0A\",&H2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"two points", "AMO,\"0A\",2.2.1,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a sign alone", "AMO,\"0A\",-,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a point alone", "AMO,\"0A\",.,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"an empty number", "AMO,\"0A\",,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a number where a text stands", "AMO,\"0A\",2.2,11,5,\"AF\",239.3,6.1,\"\",0,0\r\n",
         false},
        {"a text where a number stands", "AMO,\"0A\",\"2\",11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n",
         false},
        {"a lower-case keyword", "amo,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a longer keyword", "AMOS,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a blank in front of the keyword", " AMO,\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n",
         false},
        {"a comma behind the quoted keyword",
         "\"AMO\",\"0A\",2.2,11,\"\",\"AF\",239.3,6.1,\"\",0,0\r\n", false},
        {"a step record", "LAV,\"0\",342.1,48.5,1.1941E-03\r\n", false},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlainSampleLine line;
        // A wrong answer ends the whole test, because the contents of line count only when the
        // scan took it.
        ASSERT_EQ(scanPlainSampleLine(c.bytes, line), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(line.length, c.length);
        // Puts the fields back in line order, which runs text, two numbers, two texts, two
        // numbers, text, two numbers. For the usual line, numbers 0 to 5 are 2.2, 11, 239.3, 6.1,
        // 0 and 0.
        const std::string_view found[] = {
            line.texts[0],   line.numbers[0], line.numbers[1], line.texts[1],   line.texts[2],
            line.numbers[2], line.numbers[3], line.texts[3],   line.numbers[4], line.numbers[5]};
        // The loop follows the expected list, so a taken case has to name all ten fields; one left
        // off the end would go unchecked.
        for (std::size_t field = 0; field < c.fields.size(); ++field)
            EXPECT_EQ(found[field], c.fields[field]) << field;
        expectCheckedScanAgrees(c.bytes, line);
    }
}

// Random sample lines from pieces that matter to both scanners: whatever the quick scan takes,
// scanCheckedRecord takes as the same record.
TEST(SampleLineScan, AgreesWithTheCheckedScanOnRandomLines) {
    // The fixed seed repeats the same lines on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(37);
    // Pieces also join into longer tokens: "2.5" followed by "E1" makes a number with an exponent.
    const std::vector<std::string> pieces = {"\"",  "\"A\"", "\"\"", ",",    " ",  "  ", "1",
                                             "2.5", "-3",    ".",    "+",    "E1", "\r", "\n",
                                             "x",   "0",     "\t",   "\x1a", "&H", "9."};
    // Both bounds are inclusive, hence the size less one; count has 31 equally likely values.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), count(0, 30);
    const std::string fields[] = {"\"0A\"", "2.2", "11",   "\"\"", "\"AF\"",
                                  "239.3",  "6.1", "\"\"", "0",    "0"};
    int taken = 0;
    for (int i = 0; i < 100000; ++i) {
        // The keyword alternates by 2 and the shape below by 3, so both spellings of the keyword
        // meet both shapes.
        std::string bytes = i % 2 == 0 ? "AMO," : "\"AMO\" ";
        if (i % 3 == 0) {
            // Mostly the usual fields, with a piece put in or one left out.
            for (int field = 0; field < 10; ++field) {
                // Each field is left out with a chance of 1 in 31, and its separator goes with it.
                // Leaving out the last one also drops the CR.
                if (static_cast<int>(count(random)) == field) continue;
                bytes += fields[field];
                bytes += field == 9 ? "\r" : count(random) % 2 == 0 ? "," : " ";
                // Behind the last field the piece lands between CR and LF, which yields lines
                // ended by a CR alone.
                if (count(random) == 0) bytes += pieces[pick(random)];
            }
            bytes += "\n";
        } else {
            // No line end is added here, so such a line has one only if the pieces drawn contain
            // it.
            for (std::size_t n = count(random); n > 0; --n) bytes += pieces[pick(random)];
        }
        PlainSampleLine line;
        // Declining is always allowed, as the general scanner then reads the line; only a line
        // wrongly taken would be an error.
        if (!scanPlainSampleLine(bytes, line)) continue;
        ++taken;
        SCOPED_TRACE(testing::PrintToString(bytes));
        expectCheckedScanAgrees(bytes, line);
    }
    // Without this floor the test would pass even if the quick scan took no line at all.
    EXPECT_GT(taken, 1000);
}

}  // namespace
}  // namespace torvelim
