// The removal records of TORVELIM.$$1: the bytes of the removed record survive the quoted field,
// and the record reads as written out by hand.
#include "datafile/record_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvelim {
namespace {

// Each row is checked in both directions: bytes must encode to the hand-written text, and that
// text must decode back to the same bytes.
struct EncodingCase {
    const char* what;
    std::string bytes;
    std::string encoded;  // written out by hand
};

TEST(RecordRemoval, BytesAreEncodedSoThatTheyReadBackAsOneQuotedText) {
    // The rows with control or zero bytes pass an explicit length, since a std::string built from
    // a plain literal would stop at the first zero byte: "x\0y" with length 3 keeps all three.
    const std::vector<EncodingCase> cases = {
        {"a direction record", "\"DIR\" 11.6,43.5 2.5 \"NRM,10\"",
         "%22DIR%22 11.6,43.5 2.5 %22NRM,10%22"},
        {"a percent sign", "50%", "50%25"},
        {"controls, DEL and a lone line feed", std::string("a\tb\x7f\nc", 6), "a%09b%7F%0Ac"},
        {"a zero byte", std::string("x\0y", 3), "x%00y"},
        {"bytes above 127 as they are", "\xe7\xe3o", "\xe7\xe3o"},
        {"leading and trailing blanks", "  DIR, 1 ", "  DIR, 1 "},
        {"nothing", "", ""},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(percentEncoded(c.bytes), c.encoded);
        // Starts non-empty so that a decoder that appends, or leaves its output alone for empty
        // input, fails the comparison.
        std::string decoded = "left over";
        ASSERT_TRUE(percentDecoded(c.encoded, decoded));
        EXPECT_EQ(decoded, c.bytes);
    }
}

TEST(RecordRemoval, BrokenEscapesDoNotDecode) {
    // A percent sign needs two hex digits behind it: here none, one, a bad first, a bad second,
    // and none after valid text.
    for (const std::string text : {"%", "%2", "a%G0", "%2z", "100%"}) {
        std::string bytes;
        EXPECT_FALSE(percentDecoded(text, bytes)) << text;
    }
    std::string bytes;
    // Lower-case hex digits decode too, although the encoder writes capitals such as %7F; 2F is
    // 47, the slash.
    EXPECT_TRUE(percentDecoded("%2f%2F", bytes));
    EXPECT_EQ(bytes, "//");
}

TEST(RecordRemoval, RecordsOfBothKinds) {
    RecordRemoval removal{false, 2, 1, "/data/PB.DAT", "PB12-3A", "\"DIR\" 11.6,43.5 2.5 \"NRM\""};
    EXPECT_EQ(removalRecordText(removal),
              "\"*REMOVE\" 2 1 \"/data/PB.DAT\" \"PB12-3A\" \"%22DIR%22 11.6,43.5 2.5 "
              "%22NRM%22\"\r\n");
    // Only the keyword and the two numbers change; the quoted fields must come out as before.
    removal.keep = true;
    removal.place = 12;
    removal.sampleOrdinal = 3;
    EXPECT_EQ(removalRecordText(removal),
              "\"*KEEP\" 12 3 \"/data/PB.DAT\" \"PB12-3A\" \"%22DIR%22 11.6,43.5 2.5 "
              "%22NRM%22\"\r\n");
}

TEST(RecordRemoval, SameRecordNeedsEveryFieldButTheKind) {
    const RecordRemoval base{false, 2, 1, "/d", "PB12-3A", "\"DIR\" 1,2 3 \"A\""};
    RecordRemoval keep = base;
    keep.keep = true;
    EXPECT_TRUE(sameRemovedRecord(base, keep));
    // Each copy differs from base in exactly one field, so a comparison that skips a field fails
    // on that copy.
    std::vector<RecordRemoval> others(5, base);
    others[0].place = 3;
    others[1].sampleOrdinal = 2;
    others[2].dataFileIdentity = "/e";
    others[3].sampleLabel = "PB12-3B";
    others[4].recordBytes += " ";
    for (const RecordRemoval& other : others) EXPECT_FALSE(sameRemovedRecord(base, other));
}

}  // namespace
}  // namespace torvelim
