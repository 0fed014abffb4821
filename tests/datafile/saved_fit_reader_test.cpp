// The records of "TORVELIM.$$1" as the merge reads them: the fields of records written out by
// hand, and the direct reading of the saved fits as written against the field readers over
// tricky records, small buffers and every value in tenths.
#include "datafile/saved_fit_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/file_system.h"
#include "datafile/text_file.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::ScratchFolder;
using testing::writeBytes;

// The data file handed to both readers as the one at hand. A record whose identity names it is not
// marked otherDataFile, while one naming /outro/X.DAT with an ordinal above 0 is. No test here
// creates a file at this path.
const std::string thisDataFile = "/dados/DADOS.DAT";

// Every record of the file, read by the field readers only or with the direct reading first,
// with each read asking for at most `readSize` bytes; the failure line where reading stopped.
struct Reading {
    // Keeps the records read before a failure as well, so two readings of a broken file are
    // compared up to the point where they stopped.
    std::vector<SavedRecord> records;
    // Stays empty when the whole file was read, because only a caught FatalError sets it.
    std::string failure;
    int direct = 0;  // records taken by the direct reading
};

// The file name is relative, so the caller must keep a ScratchFolder alive around the call. Each
// call writes the file anew, which lets one test run many contents through the same folder.
Reading readAll(const std::string& bytes, bool direct, std::size_t readSize = 1 << 20) {
    writeBytes("TORVELIM.$$1", bytes);
    TextFile saved = TextFile::openInput(systemFileSystem(), "TORVELIM.$$1");
    // With a small size the reader's buffer can end inside a record, even inside a number or a
    // quoted text, which is where a reading straight from the buffer has to give way.
    saved.setReadSize(readSize);
    Reading reading;
    try {
        // One record serves the whole loop, so each reader must set or clear every field itself.
        // An ordinal or label left over from the record before would show up in the comparisons.
        SavedRecord record;
        while (!saved.atEnd()) {
            // A false result means the direct reading declined the record. The field readers then
            // read that same record from its start, which works only if the declined attempt has
            // consumed nothing.
            if (direct && readSavedFitAsWritten(saved, thisDataFile, record))
                ++reading.direct;
            else
                readSavedRecord(saved, thisDataFile, record);
            reading.records.push_back(record);
        }
    } catch (const FatalError& error) {
        // The text is kept rather than rethrown, so that the direct reading can be required to end
        // with the very same failure line as the field readers.
        reading.failure = error.what();
    }
    return reading;
}

// The direct reading gives what the field readers give, whatever the buffer holds; with the
// first read size it takes `direct` records (any number when negative). Returns how many it
// took with the first read size.
int expectSameReading(const std::string& bytes, int direct,
                      const std::vector<std::size_t>& readSizes = {1 << 20, 1, 2, 7, 23, 64}) {
    // The field readers alone give the reference, once and with the default read size; every mixed
    // reading below is held against it.
    const Reading general = readAll(bytes, false);
    // Stays negative until the first read size has been compared, since a count of direct records
    // cannot be below 0.
    int taken = -1;
    for (std::size_t readSize : readSizes) {
        SCOPED_TRACE(readSize);
        const Reading fast = readAll(bytes, true, readSize);
        EXPECT_EQ(fast.failure, general.failure);
        EXPECT_EQ(fast.records.size(), general.records.size());
        // Without this the loop below would index past the end of the shorter list; the next read
        // size is still tried.
        if (fast.records.size() != general.records.size()) continue;
        for (std::size_t k = 0; k < general.records.size(); ++k) {
            SCOPED_TRACE(k);
            const SavedRecord& a = fast.records[k];
            const SavedRecord& b = general.records[k];
            // The fields are compared one by one ahead of the whole record, so that a mismatch
            // names the field and shows both values.
            EXPECT_EQ(a.label, b.label);
            EXPECT_EQ(a.directionRecord, b.directionRecord);
            EXPECT_EQ(a.ordinal, b.ordinal);
            EXPECT_EQ(a.otherDataFile, b.otherDataFile);
            EXPECT_EQ(a.begin, b.begin);
            EXPECT_EQ(a.end, b.end);
            EXPECT_TRUE(a == b);
        }
        // Only the first read size sets the count. A smaller buffer may hand more records to the
        // field readers, so for the later sizes the result must agree but the count is left open.
        if (taken < 0) {
            taken = fast.direct;
            if (direct >= 0) {
                EXPECT_EQ(fast.direct, direct);
            }
        }
    }
    return taken;
}

TEST(SavedFitReader, FieldsOfRecordsAsWritten) {
    ScratchFolder folder;
    // This record ends behind its steps, with no ordinal or identity: the ordinal then reads as 0
    // and the fit is not of another data file. The label is in lower case to show that it comes
    // out in capitals.
    const std::string first = "\"pb1-2a\"  12.3 -45.0   0.5  \"20,25,CENTRO\"\r\n";
    const std::string second = "\"PB1-3A\" 100.0  -0.5  -0.0  \"T1\" 2 \"/dados/DADOS.DAT\"\r\n";
    const std::string third =
        "\"*PLANE\"  10.0  20.0   3.2  \"A,B\" 7 \"/outro/X.DAT\" \"Pb1-4a\" 3\r\n";
    const std::string fourth = "\"PB1-5A\" 3276.7 -3276.8   1.0  \"X\" 0 \"/outro/X.DAT\"\n";
    // Both ways must meet the same values written by hand, so an error shared by the two readers
    // is caught too, which comparing them with each other could not do.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        const Reading reading = readAll(first + second + third + fourth, direct);
        EXPECT_EQ(reading.failure, "");
        ASSERT_EQ(reading.records.size(), 4u);
        // Only the last record, whose CR is missing, goes to the field readers.
        EXPECT_EQ(reading.direct, direct ? 3 : 0);
        const std::vector<SavedRecord>& r = reading.records;
        EXPECT_EQ(r[0].kind, SavedRecord::Kind::line);
        EXPECT_EQ(r[0].label, "PB1-2A");
        // Numbers are rewritten in their shortest form: 12.3 stays, -45.0 becomes -45 and 0.5
        // becomes .5. The quoted steps are carried over unchanged, commas included.
        EXPECT_EQ(r[0].directionRecord, "\"DIR\" 12.3,-45 .5 \"20,25,CENTRO\"\r\n");
        EXPECT_EQ(r[0].ordinal, 0);
        EXPECT_FALSE(r[0].otherDataFile);
        // Records are located by byte offsets. The end counts the line end, so it equals the begin
        // of the next record, as r[1] shows.
        EXPECT_EQ(r[0].begin, 0u);
        EXPECT_EQ(r[0].end, first.size());
        // The value -0.0 loses its sign and is written as 0.
        EXPECT_EQ(r[1].directionRecord, "\"DIR\" 100,-.5 0 \"T1\"\r\n");
        EXPECT_EQ(r[1].ordinal, 2);
        EXPECT_FALSE(r[1].otherDataFile);
        EXPECT_EQ(r[1].begin, first.size());
        EXPECT_EQ(r[1].end, first.size() + second.size());
        EXPECT_EQ(r[2].kind, SavedRecord::Kind::plane);
        // For a plane the first field is only the mark *PLANE; the label comes from behind the
        // identity, and the 3 points at the end go between the 3.2 and the steps of the "PLA"
        // record.
        EXPECT_EQ(r[2].label, "PB1-4A");
        EXPECT_EQ(r[2].directionRecord, "\"PLA\" 10,20 3.2 3 \"A,B\"\r\n");
        EXPECT_EQ(r[2].ordinal, 7);
        EXPECT_TRUE(r[2].otherDataFile);
        // An ordinal of 0 names no sample: the fit goes to any sample of its label here.
        EXPECT_EQ(r[3].directionRecord, "\"DIR\" 3276.7,-3276.8 1 \"X\"\r\n");
        EXPECT_EQ(r[3].ordinal, 0);
        EXPECT_FALSE(r[3].otherDataFile);
        EXPECT_EQ(r[3].end, first.size() + second.size() + third.size() + fourth.size());
    }
}

// One file content that lies close to the limit of what the direct reading accepts. A wrong count
// means that limit moved, even where the records themselves still agree.
struct TrickyCase {
    const char* name;
    std::string bytes;
    int direct;  // records the direct reading takes when the buffer holds the whole file
};

TEST(SavedFitReader, DirectReadingGivesWhatTheFieldReadersGive) {
    ScratchFolder folder;
    // A well-formed fit without its line end, so that each case can add its own ending or further
    // fields.
    const std::string fit = "\"PB1-2A\"  12.3  45.6   3.2  \"20,25\"";
    const std::string id = " 1 \"/dados/DADOS.DAT\"";
    const std::string longText(5000, 'x');
    // The counts show where the direct reading declines: an ordinal of 999999999 is taken and
    // 1000000000 is not, 999999 points are and 1000000 are not, 3276.7 is and 3276.8 is not. Cases
    // with a zero byte give the length, 24 for the two whole records, because a string built from
    // a plain literal would end at that byte.
    const std::vector<TrickyCase> cases = {
        {"as G writes", fit + id + "\r\n" + fit + "\r\n", 2},
        {"another data file", fit + " 3 \"/outro/X.DAT\"\r\n", 1},
        {"commas", "\"A-1\",1.0,2.0,3.0,\"T\",4,\"/dados/DADOS.DAT\"\r\n", 1},
        {"comma behind the last field", fit + id + ",\r\n", 1},
        {"blanks behind the last field", fit + id + "   \r\n", 1},
        {"bytes behind the identity", fit + id + " junk 12 \"x\r\n", 1},
        {"comma then blank", "\"A-1\", 1.0 , 2.0 ,3.0  ,  \"T\"\r\n", 1},
        {"no blank behind the label", "\"A-1\"1.0 2.0 3.0 \"T\"\r\n", 1},
        {"lower-case label", "\"pb1-2a\" 1.0 2.0 3.0 \"t\"\r\n", 1},
        {"empty label and steps", "\"\" 1.0 2.0 3.0 \"\"\r\n", 1},
        {"CR only", fit + "\r" + fit + id + "\r", 1},
        {"LF only", fit + "\n" + fit + "\n", 0},
        {"LF then CR", fit + "\n\r" + fit + "\r\n", 0},
        {"CR CR", fit + "\r\r" + fit + "\r\n", 1},
        {"no last line end", fit + "\r\n" + fit, 1},
        {"last line end a CR", fit + "\r\n" + fit + "\r", 1},
        {"Ctrl-Z", fit + "\r\n" + fit + "\x1a" + fit + "\r\n", 1},
        {"Ctrl-Z behind CR", fit + "\r\x1a\n", 0},
        {"zero byte in the label", std::string("\"A\0-1\" 1.0 2.0 3.0 \"T\"\r\n", 24), 0},
        {"zero byte in a number", std::string("\"A-1\" 1\0.0 2.0 3.0 \"T\"\r\n", 24), 0},
        {"zero byte behind the identity", fit + id + std::string("\0\r\n", 3), 1},
        {"LF in the steps", "\"A-1\" 1.0 2.0 3.0 \"T\nU\"\r\n", 0},
        {"CR in the steps", "\"A-1\" 1.0 2.0 3.0 \"T\rU\"\r\n", 0},
        {"quote never closed", "\"A-1\" 1.0 2.0 3.0 \"T\r\n", 0},
        {"label not quoted", "A-1 1.0 2.0 3.0 \"T\"\r\n", 0},
        {"steps not quoted", "\"A-1\" 1.0 2.0 3.0 T\r\n", 0},
        {"identity not quoted", fit + " 1 X.DAT\r\n", 0},
        {"empty identity", fit + " 1 \"\"\r\n", 1},
        {"ordinal without identity", fit + " 2\r\n", 1},
        {"ordinal 0", fit + " 0 \"/dados/DADOS.DAT\"\r\n", 1},
        {"ordinal of leading zeros", fit + " 007 \"/outro/X.DAT\"\r\n", 1},
        {"ordinal 999999999", fit + " 999999999 \"/outro/X.DAT\"\r\n", 1},
        {"ordinal 1000000000", fit + " 1000000000 \"/outro/X.DAT\"\r\n", 0},
        {"ordinal 2.5", fit + " 2.5 \"/outro/X.DAT\"\r\n", 0},
        {"ordinal -1", fit + " -1 \"/outro/X.DAT\"\r\n", 0},
        {"ordinal &H10", fit + " &H10 \"/outro/X.DAT\"\r\n", 0},
        {"tab in a number", "\"A-1\" 1.0\t 2.0 3.0 \"T\"\r\n", 0},
        {"no decimal", "\"A-1\" 12 2.0 3.0 \"T\"\r\n", 0},
        {"two decimals", "\"A-1\" 1.25 2.0 3.0 \"T\"\r\n", 0},
        {"no integer digit", "\"A-1\" .5 -.5 3.0 \"T\"\r\n", 0},
        {"plus sign", "\"A-1\" +1.0 2.0 3.0 \"T\"\r\n", 0},
        {"exponent", "\"A-1\" 1.0E2 2D-1 3.0 \"T\"\r\n", 0},
        {"hexadecimal", "\"A-1\" &H1F 2.0 3.0 \"T\"\r\n", 0},
        {"300 digits", "\"A-1\" " + std::string(300, '9') + ".5 2.0 3.0 \"T\"\r\n", 0},
        {"leading zeros", "\"A-1\" 0003.5 -00.5 00000.0 \"T\"\r\n", 1},
        {"zero forms", "\"A-1\" 0.0 -0.0 -0.0 \"T\"\r\n", 1},
        {"edges of tenths", "\"A-1\" 3276.7 -3276.8 9.9 \"T\"\r\n", 1},
        {"beyond tenths", "\"A-1\" 3276.8 2.0 3.0 \"T\"\r\n", 0},
        {"below tenths", "\"A-1\" 1.0 -3276.9 3.0 \"T\"\r\n", 0},
        {"mad beyond tenths", "\"A-1\" 1.0 2.0 9999.9 \"T\"\r\n", 0},
        {"cut short", "\"A-1\" 1.0 2.0\r\n" + fit + "\r\n", 0},
        {"cut short before the steps", "\"A-1\" 1.0 2.0 3.0\r\n\"T\"\r\n", 0},
        {"empty number", "\"A-1\", ,1.0 2.0 3.0 \"T\"\r\n", 0},
        {"very long steps", "\"A-1\" 1.0 2.0 3.0 \"" + longText + "\"\r\n", 1},
        {"very long label", "\"" + longText + "\" 1.0 2.0 3.0 \"T\"\r\n", 1},
        {"plane as G writes",
         "\"*PLANE\"  10.0  20.0   3.2  \"A,B\" 7 \"/dados/DADOS.DAT\" \"pb1-4a\" 3\r\n", 1},
        {"plane of another data file",
         "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\" 12\r\n", 1},
        {"plane of no data file", "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"\" \"P-1\" 12\r\n", 1},
        {"plane, ordinal 0", "\"*PLANE\" 1.0 2.0 3.0 \"A\" 0 \"/outro/X.DAT\" \"P-1\" 2\r\n", 1},
        {"plane, bytes behind the points",
         "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\" 2 x \"\r\n", 1},
        {"plane, 999999 points",
         "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\" 999999\r\n", 1},
        {"plane, 1000000 points",
         "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\" 1000000\r\n", 0},
        {"plane, 0 points", "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\" 0\r\n", 0},
        {"plane, points 2.5", "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\" 2.5\r\n", 0},
        {"plane cut short", "\"*PLANE\" 1.0 2.0 3.0 \"A\" 1 \"/outro/X.DAT\" \"P-1\"\r\n", 0},
        {"plane without its label", "\"*PLANE\" 1.0 2.0 3.0 \"A\"\r\n", 0},
        {"lower-case plane mark", "\"*plane\" 1.0 2.0 3.0 \"A\" 1 \"\" \"P-1\" 2\r\n", 1},
        {"removal and keep",
         "\"*REMOVE\" 1 1 \"/dados/DADOS.DAT\" \"PB-1\" \"%22DIR%22 1\"\r\n"
         "\"*KEEP\" 1 1 \"/dados/DADOS.DAT\" \"PB-1\" \"%22DIR%22 1\"\r\n" +
             fit + "\r\n",
         1},
        {"removal unreadable", "\"*REMOVE\" 1 1 \"/dados/DADOS.DAT\" \"PB-1\" \"%2\"\r\n", 0},
        {"hand-over mark", "\"*PLACED\" 2 \"/dados/DADOS.DAT\" \"1:2:3:4.5\"\r\n" + fit + "\r\n",
         1},
    };
    for (const TrickyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The default read sizes apply, so each case is read six times with the direct reading:
        // once with the whole file in the buffer and five times with reads of 1 to 64 bytes.
        expectSameReading(c.bytes, c.direct);
    }
}

// Every value in tenths in each of the three number fields, in the form "####.#" and with
// leading zeros, and a zero with a "-".
TEST(SavedFitReader, EveryValueInTenthsReadsAsTheFieldReadersReadIt) {
    ScratchFolder folder;
    std::string bytes;
    // The longest line has well under 60 characters, so snprintf never cuts one short.
    char line[128];
    // Covers all 65536 values from -3276.8 to 3276.7, the same edges as in the cases above.
    for (int tenths = -32768; tenths <= 32767; ++tenths) {
        const double value = tenths / 10.0;
        // Mixes the third number so that it differs from the first two. For tenths = 5 the product
        // 39595 leaves 6827, written as 682.7; for -5 it is -682.7, as % keeps the sign. The
        // largest product, about 259 million, fits an int.
        const int third = (tenths * 7919) % 32768;
        // For tenths = -5 the first number is written as "  -0.5" and the second as "-000000.5",
        // so the same value is read once behind blanks and once behind zeros.
        std::snprintf(line, sizeof line, "\"A-%d\" %6.1f %09.1f %6.1f  \"T\"\r\n", tenths, value,
                      value, third / 10.0);
        bytes += line;
    }
    // The loop cannot write a zero with a minus sign, because an int 0 divided by 10.0 gives a
    // plain 0.0; hence this record by hand, the 65537th.
    bytes += "\"A-0\" -0.0 -000.0 -0.0 \"T\"\r\n";
    // All but the few records that reach across the end of the reader's buffer.
    EXPECT_GT(expectSameReading(bytes, -1, {1 << 20}), 65500);
}

}  // namespace
}  // namespace torvelim
