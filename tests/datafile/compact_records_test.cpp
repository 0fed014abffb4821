// The scans of records of the compact shapes the merge writes (steps passed over in runs, sample
// records, end records) against the field readers with their checks, which read every record.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/records.h"
#include "datafile/text_file.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using namespace std::string_literals;
using testing::ScratchFolder;
using testing::writeBytes;

// The first record of `bytes` as the checked catalogue pass reads it field by field. The bytes
// hold no Ctrl-Z, which ends the file for the field readers and is cut off before any scan.
struct FieldReading {
    bool read = false;  // false: the checks refuse it
    std::string keyword;
    RecordKind kind = RecordKind::other;
    std::size_t length = 0;
    SampleRecord sample;
};

FieldReading readByFields(const std::string& bytes) {
    writeBytes("RECORD.DAT", bytes);
    TextFile file = TextFile::openInput(systemFileSystem(), "RECORD.DAT");
    file.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    FieldReading reading;
    try {
        reading.keyword = file.readTextField();
        RecordCheck check(file, reading.keyword, 0);
        reading.kind = recordKind(reading.keyword);
        if (reading.kind == RecordKind::step) {
            checkStepRecord(file, check);
        } else if (reading.kind == RecordKind::sample) {
            reading.sample = readSampleRecord(file, &check);
        } else if (reading.kind == RecordKind::other) {
            file.skipRestOfLine();
        }
        reading.length = static_cast<std::size_t>(file.bytesRead());
        reading.read = true;
    } catch (const FatalError&) {
    }
    return reading;
}

// Each record that the run passes over from `at` on, read by the field readers: a step of that
// length. The number of records passed over.
std::size_t checkedRun(CompactStepRecords& steps, const std::string& bytes, std::size_t at,
                       std::size_t limit) {
    std::size_t before = at;
    const std::size_t records = steps.skip(bytes, at, limit);
    // One record after another from a scan of its own, which starts with no pattern.
    std::size_t one = before;
    for (std::size_t record = 0; record < records; ++record) {
        CompactStepRecords fresh;
        const std::size_t start = one;
        EXPECT_EQ(fresh.skip(bytes, one, one + 1), 1u) << "record " << record;
        const FieldReading reading = readByFields(bytes.substr(start));
        EXPECT_TRUE(reading.read) << "record " << record;
        EXPECT_EQ(reading.kind, RecordKind::step) << "record " << record;
        EXPECT_EQ(reading.length, one - start) << "record " << record;
    }
    EXPECT_EQ(one, at);
    CompactStepRecords fresh;
    EXPECT_EQ(fresh.skip(bytes, one, one + 1), 0u) << "the run ended in front of a record";
    return records;
}

const std::string stepA = "LAV,\"10\",341.4,-40.7,1.6509E-03\r\n";
const std::string stepB = "LAV,\"75\",352.9,-31.2,8.0311E-04\r\n";  // stepA's digits changed

// Behind the lines of a case: enough bytes for the records before to be compared a word at a
// time.
const std::string endRecords = "FIM\r\nFIM\r\nFIM\r\nFIM\r\nFIM\r\nFIM\r\nFIM\r\nFIM\r\n";

struct RunCase {
    std::vector<std::string> lines;  // one behind the other
    std::size_t taken;               // records passed over, written out by hand
    std::string behind = endRecords;
};

// Lines behind a record of the compact shape, equal to it but for a byte or two: the run takes
// exactly those that are of the compact shape themselves, whether it reads them at a glance or
// field by field, and stops in front of the first that is not.
TEST(CompactStepRuns, TakeExactlyTheRecordsOfTheCompactShape) {
    const std::string longNumber(320, '7');
    const std::vector<RunCase> cases = {
        {{stepA, stepB, stepA, "FIM\r\n"}, 3},
        // Changed in the last byte of a word (7, 15, 23, 31 from the record's start).
        {{stepA, "LAV,\"755,352.9,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",352.9,+31.2,8.0311E-04\r\n"}, 2},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.:311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-049\n"}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-0:\r\n"}, 1},     // ':' just past '9'
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-0/\r\n"}, 1},     // '/' just before '0'
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-0\xb3\r\n"}, 1},  // '3' with its high bit
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-0\x13\r\n"}, 1},  // '3' without 0x20
        {{stepA, "LAV,\"7A\",352.9,-31.2,8.0311E-04\r\n"}, 2},     // any byte in a label
        {{stepA, "LAV,\"7\"\",352.9,-31.2,8.0311E-04\r\n"}, 1},    // a quote in the label
        {{stepA, "LAV,\"7\0\",352.9,-31.2,8.0311E-04\r\n"s}, 1},   // a zero byte in the label
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-0\x1a\r\n"}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-0\0\r\n"s}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04\r", stepA}, 3},  // CR alone ends a line
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04\n", stepA}, 1},  // LF alone does not
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04\n\r", stepA}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04\r\r\n"}, 2},  // a CR, then an empty line
        {{stepA, "LAV,\"75\", 352.9,-31.2,8.0311E-04\r\n"}, 1},   // blanks: the field scan's
        {{stepA, "LAV ,\"75\",352.9,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "lav,\"75\",352.9,-31.2,8.0311E-04\r\n", "Lav,\"75\",352.9,-31.2,8.0311E-04\r\n"},
         3},
        {{stepA, "LAX,\"75\",352.9,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E+04\r\n", "LAV,\"75\",352.9,-31.2,8.0311e04\r\n",
          "LAV,\"75\",352.9,-31.2,8.0311D-4\r\n", "LAV,\"75\",352.9,-31.2,8.0311E\r\n",
          "LAV,\"75\",352.9,-31.2,8.0311E-\r\n"},
         6},
        {{stepA, "LAV,\"75\",+352.9,-.2,8.E4\r\n", "LAV,\"75\",352.,.5,-0\r\n"}, 3},
        {{stepA, "LAV,\"75\",+-352.9,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",352-9,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",352.9.1,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",.,-31.2,8.0311E-04\r\n"}, 1},
        {{stepA, "LAV,\"75\",&H1F,-31.2,8.0311E-04\r\n"}, 1},  // the field scan reads it
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04,1\r\n"}, 1},
        {{stepA, "LAV,\"75\",352.9,-31.2\r\n"}, 1},
        {{stepA, "LAV,\"\",352.9,-31.2,8.0311E-04\r\n"}, 2},
        {{stepA, "LAV,\"" + longNumber + "\",1," + longNumber + "," + longNumber + "\r\n",
          "LAV,\"" + longNumber + "\",2," + longNumber + "," + longNumber + "\r\n"},
         3},
        {{stepA,
          "LAV,\"\xb1\xfa\xff"
          "0\",352.9,-31.2,8.0311E-04\r\n",
          "LAV,\"\xb1\xfa\xff"
          "9\",352.9,-31.2,8.0311E-04\r\n"},
         3},
        // The end of the bytes: a record without its line end, or without the byte behind its
        // CR, is left; a whole one is taken though no word of the bytes after it is left.
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04"}, 1, ""},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0311E-04\r"}, 1, ""},
        {{stepA, "LAV,\"75\",352.9,-31.2,8.0"}, 1, ""},
        {{stepA, stepB}, 2, ""},
        {{stepA, stepB}, 2, "X"},
        {{stepA, "LAV,\"7\",352.9,-31.2,8.0311E-04\r\n", stepB,
          "LAV,\"5\",352.9,-31.2,8.0311E-04\r\n", stepA, "LAV,\"0\",1,2,3\r\n"},
         6},
    };
    ScratchFolder folder;
    for (const RunCase& c : cases) {
        std::string bytes;
        for (const std::string& line : c.lines) bytes += line;
        bytes += c.behind;
        SCOPED_TRACE(::testing::PrintToString(bytes));
        CompactStepRecords steps;
        EXPECT_EQ(checkedRun(steps, bytes, 0, bytes.size()), c.taken);
        // A second run with the patterns of the first, from the same place.
        EXPECT_EQ(checkedRun(steps, bytes, 0, bytes.size()), c.taken);
    }
}

// The run takes only records that start in front of its limit, and the patterns it keeps
// serve the runs after, wherever their bytes stand.
TEST(CompactStepRuns, StopAtTheLimitAndKeepTheirPatterns) {
    ScratchFolder folder;
    const std::string bytes = stepA + stepB + stepA + "FIM\r\n" + stepB + stepA;
    CompactStepRecords steps;
    std::size_t at = 0;
    EXPECT_EQ(steps.skip(bytes, at, stepA.size()), 1u);
    EXPECT_EQ(at, stepA.size());
    EXPECT_EQ(steps.skip(bytes, at, at + 1), 1u);
    EXPECT_EQ(steps.skip(bytes, at, bytes.size()), 1u);
    EXPECT_EQ(at, 3 * stepA.size());
    EXPECT_EQ(steps.skip(bytes, at, bytes.size()), 0u);
    at += 5;
    EXPECT_EQ(checkedRun(steps, bytes, at, bytes.size()), 2u);
    const std::string elsewhere = "FIM\r\n" + stepB;
    at = 5;
    EXPECT_EQ(checkedRun(steps, elsewhere, at, 1000), 1u);
}

// Step records near the compact shape, changed a byte or two at a time, behind the shape itself
// and one another: every record a run passes over is a step as the field readers read it, to
// the same length, the same that a scan of its own finds; and the runs take most of them.
TEST(CompactStepRuns, MatchTheFieldReadersOnChangedRecords) {
    const std::string bytesUsed = " ,\"\r\n\0.EeDd+-19x\tlAV&H\x01\xb5:/"s;
    std::mt19937 random(2718);
    ScratchFolder folder;
    CompactStepRecords steps;
    std::size_t taken = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string record = round % 2 == 0 ? stepA : stepB;
        for (int change = 0, changes = 1 + static_cast<int>(random() % 2); change < changes;
             ++change) {
            const std::size_t at = random() % record.size();
            const char byte = bytesUsed[random() % bytesUsed.size()];
            switch (random() % 4) {
                case 0:
                    record[at] = byte;
                    break;
                case 1:
                    record.insert(record.begin() + static_cast<std::ptrdiff_t>(at), byte);
                    break;
                case 2:
                    record[at] = static_cast<char>('0' + random() % 10);
                    break;
                default:
                    record.erase(at, 1);
                    break;
            }
        }
        const std::string bytes = stepA + record + stepB + endRecords;
        SCOPED_TRACE(::testing::PrintToString(bytes));
        taken += checkedRun(steps, bytes, 0, bytes.size());
    }
    EXPECT_GT(taken, 1500u + 600u);
}

struct SampleCase {
    std::string record;
    std::string behind;  // bytes after the record
    bool read;           // read by the scan, written out by hand
    std::string name, note, tag, secondTag;
};

// Sample records of the compact shape and near it: what the scan reads at once is what the
// field readers read, names, texts, numbers and length, whether the numbers are made or not.
TEST(CompactSampleRecords, ReadAsTheFieldReadersReadThem) {
    // Plain numbers beyond 300 bytes are made: about 1E308 fits the doubles, 1E309 does not.
    const std::string bigFits = "1" + std::string(308, '0');
    const std::string bigOverflows = "1" + std::string(309, '0');
    const std::vector<SampleCase> cases = {
        {"AMO,\"12A\",2.2,11,\"\",\"AF\",253.1,41.1,\"\",0,0\r\n", "LAV", true, "12A", "", "AF",
         ""},
        {"amo,\"x\",-2.2,+.5,\"nota\",\"XXX\",1.,0,\"C\",-0,7\r\n", "", true, "x", "nota", "XXX",
         "C"},
        {"Amo,\"1\",2,3,\"a,b\",\"t\",4,5,\"s\",6,7\r", "X", true, "1", "a,b", "t", "s"},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7\r", "\r\n", true, "1", "", "t", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", true, "1", "", "t", ""},
        {"AMO,\"1\"," + bigFits + ",3,\"\",\"t\",4,5,\"\",6,7\r\n", "", true, "1", "", "t", ""},
        {"AMO,\"1\",1E3,3,\"\",\"t\",&H1F,5,\"\",6,7\r\n", "", true, "1", "", "t", ""},
        {"AMO, \"1\",2,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", true, "1", "", "t", ""},
        {"AMO,\"1\" ,2,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", true, "1", "", "t", ""},
        {"AMO,1,2,3,,t,4,5,,6,7\r\n", "", true, "1", "", "t", ""},
        {"Amostra,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", true, "1", "", "t", ""},
        {"AMO,\"1\",2,3,\"no\nte\",\"t\",4,5,\"\",6,7\r\n", "", true, "1", "no\nte", "t", ""},
        // Left to the field readers, which refuse them or need more than the line...
        {"AMO,\"1\"," + bigOverflows + ",3,\"\",\"t\",4,5,\"\",6,7\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",1D999,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7,8\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",2.2.2,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",-,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7\n", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\0\",4,5,\"\",6,7\r\n"s, "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\r\",4,5,\"\",6,7\r\n", "", false, "", "", "", ""},
        {"AMO,\"1,2,3,\"\",\"t\",4,5,\"\",6,7\r\n", "", false, "", "", "", ""},
        // ... or whose end is not in the bytes.
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7\r", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",6,7", "", false, "", "", "", ""},
        {"AMO,\"1\",2,3,\"\",\"t\",4,5,\"\",", "", false, "", "", "", ""},
    };
    ScratchFolder folder;
    for (const SampleCase& c : cases) {
        const std::string bytes = c.record + c.behind;
        SCOPED_TRACE(::testing::PrintToString(bytes.substr(0, 60)));
        const FieldReading reading = readByFields(bytes);
        for (const bool made : {true, false}) {
            ScannedRecord scanned;
            ASSERT_EQ(scanCheckedRecord(bytes, scanned, made), c.read) << made;
            if (!c.read) continue;
            EXPECT_EQ(scanned.kind, RecordKind::sample);
            EXPECT_EQ(scanned.form, MergeForm::sample);
            EXPECT_FALSE(scanned.keywordEndedLine);
            EXPECT_EQ(scanned.length, c.record.size());
            EXPECT_EQ(scanned.sampleName, c.name);
            EXPECT_EQ(scanned.sampleNote, c.note);
            EXPECT_EQ(scanned.sampleTag, c.tag);
            EXPECT_EQ(scanned.secondTag, c.secondTag);
            ASSERT_TRUE(reading.read);
            EXPECT_EQ(reading.kind, RecordKind::sample);
            EXPECT_EQ(scanned.keyword, reading.keyword);
            EXPECT_EQ(scanned.length, reading.length);
            if (!made) continue;
            const SampleRecord sample = sampleRecordOf(scanned);
            EXPECT_EQ(sample.sampleName, reading.sample.sampleName);
            EXPECT_EQ(sample.sampleLength, reading.sample.sampleLength);
            EXPECT_EQ(sample.sampleVolume, reading.sample.sampleVolume);
            EXPECT_EQ(sample.sampleNote, reading.sample.sampleNote);
            EXPECT_EQ(sample.sampleTag, reading.sample.sampleTag);
            EXPECT_EQ(sample.sampleTagValue1, reading.sample.sampleTagValue1);
            EXPECT_EQ(sample.sampleTagValue2, reading.sample.sampleTagValue2);
            EXPECT_EQ(sample.secondTag, reading.sample.secondTag);
            EXPECT_EQ(sample.secondTagValue1, reading.sample.secondTagValue1);
            EXPECT_EQ(sample.secondTagValue2, reading.sample.secondTagValue2);
        }
    }
}

// The values of a compact sample record's numbers, written out by hand.
TEST(CompactSampleRecords, MakeTheNumbers) {
    ScannedRecord scanned;
    ASSERT_TRUE(scanCheckedRecord("AMO,\"1\",2.25,-11,\"\",\"AF\",253.1,.5,\"\",-0.125,7.\r\n",
                                  scanned, true));
    const double expected[] = {2.25, -11, 253.1, 0.5, -0.125, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(scanned.sampleNumbers[i], expected[i]) << i;
}

struct EndCase {
    std::string bytes;
    bool read;
    bool endedLine;
    std::size_t length;
};

// The end record alone on its line, and its neighbours, as the field scan reads them.
TEST(CompactEndRecords, ReadAsTheFieldReadersReadThem) {
    const std::vector<EndCase> cases = {
        {"FIM\r\n", true, true, 5},   {"FIM\r\nLAV", true, true, 5}, {"FIM\rLAV", true, true, 4},
        {"FIM\r\r\n", true, true, 4}, {"fim\r\n", true, true, 5},    {"FIM ,1\r\n", true, false, 8},
        {"FIM\r", false, false, 0},   {"FIM", false, false, 0},      {"FIM\n\r\n", false, false, 0},
        {"FIMX\r\n", true, true, 6},
    };
    ScratchFolder folder;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        ScannedRecord scanned;
        ASSERT_EQ(scanCheckedRecord(c.bytes, scanned), c.read);
        if (!c.read) continue;
        EXPECT_EQ(scanned.kind, RecordKind::other);
        EXPECT_EQ(scanned.form, MergeForm::restCopied);
        EXPECT_EQ(scanned.keywordEndedLine, c.endedLine);
        EXPECT_EQ(scanned.length, c.length);
        const FieldReading reading = readByFields(c.bytes);
        ASSERT_TRUE(reading.read);
        EXPECT_EQ(scanned.keyword, reading.keyword);
        EXPECT_EQ(scanned.length, reading.length);
    }
}

}  // namespace
}  // namespace torvelim
