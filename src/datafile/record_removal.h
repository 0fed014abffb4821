// The removal of a DIR or PLA record from the data file, as the I screen saves it in
// "TORVELIM.$$1" and the merge carries it out: the sample (its label, its place among the
// samples of that label and the data file's identity, as a saved fit names them), the place of
// the record among the records behind the sample record and the record's exact bytes. A keep
// record of the same fields, saved later, cancels the removal.
//
//     "*REMOVE" 2 1 "/data/PB.DAT" "PB12-3A" "%22DIR%22 11.6,43.5 2.5 %22NRM,10%22"
//
// The bytes are written as the data file's identity is: '%', '"', the controls and DEL as %XX,
// so that they read back as one quoted text.
#pragma once

#include <string>
#include <string_view>

namespace torvelim {

// The first fields of the two records. A sample label always holds a "-" and these do not, so
// no saved fit has them.
inline constexpr const char* removalMark = "*REMOVE";
inline constexpr const char* keepMark = "*KEEP";

struct RecordRemoval {
    bool keep = false;  // the keep record that cancels the removal of the same fields
    int place = 0;      // among the records behind the sample record, from 1
    int sampleOrdinal = 1;
    std::string dataFileIdentity;
    std::string sampleLabel;  // upper-cased
    std::string recordBytes;  // the record's line as it stands, without its line end
};

// The record, CR LF included.
std::string removalRecordText(const RecordRemoval& removal);

// '%', '"', the bytes below 32 and DEL as %XX (upper-case hex digits); every other byte as it is.
std::string percentEncoded(std::string_view bytes);
// The bytes of a percentEncoded text; false when a '%' is not followed by two hex digits.
bool percentDecoded(std::string_view text, std::string& bytes);

// Whether two removal records name the same record of the same sample.
bool sameRemovedRecord(const RecordRemoval& a, const RecordRemoval& b);

}  // namespace torvelim
