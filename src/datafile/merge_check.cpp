// The check of a rewrite: the old data file and the new content read record by record side by
// side, each record of the old file compared with what stands for it in the new one.
#include "datafile/merge_check.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

#include "base/failure.h"
#include "base/ordered_batches.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/sample_line_scan.h"
#include "datafile/sample_records.h"
#include "datafile/step_line_scan.h"
#include "datafile/text_file.h"

namespace torvelim {

TextFile openDataFileForRewrite(FileSystem& files, const std::string& name) {
    TextFile file = TextFile::openInput(files, name);
    file.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    return file;
}

namespace {

// The value that the number text the normalised form writes for a value stands for.
enum class Written { full, single, tenths };

double valueOfText(const std::string& text) {
    double value = 0;
    parseNumberValue(text, value);
    return value;
}

double asWritten(double value, Written written) {
    switch (written) {
        case Written::full:
            return valueOfText(numberText(value));
        case Written::single:
            return valueOfText(trimmedNumberText(value));
        case Written::tenths: {
            double tenths = 0;
            return tenthsOf(value, tenths) ? valueOfText(trimmedNumberText(tenths)) : value;
        }
    }
    return value;
}

// Tenths of a single-precision value, formed in single precision, read back as a single.
float asWrittenSingleTenths(float value) {
    float tenths = 0;
    if (!tenthsOf(value, tenths)) return value;
    return static_cast<float>(valueOfText(trimmedNumberText(tenths)));
}

std::string withoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool onlyBlanks(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string shownNumber(double value) {
    return trimLeadingBlanks(numberText(value));
}

std::string quoted(const std::string& text) {
    return "\"" + shownText(text) + "\"";
}

class RewriteCheck final : public FieldObserver {
  public:
    // Both files read as openDataFileForRewrite reads them, from a place where a record
    // starts behind `recordsBefore` records and no step list is open.
    RewriteCheck(TextFile oldFile, TextFile newFile, std::span<const InsertedLines> inserted,
                 std::span<const RemovedRecord> removed, std::uint64_t recordsBefore = 0)
        : old_(std::move(oldFile)),
          new_(std::move(newFile)),
          inserted_(inserted),
          removed_(removed),
          ordinal_(recordsBefore) {}

    void run() {
        while (!old_.atEnd()) {
            try {
                checkRecord();
            } catch (const FatalError& error) {
                // Failures of the disk and the check's own pass as they are; a failure to read
                // the new content means the rewrite did not keep the record.
                const std::string message = error.what();
                if (message.rfind("Merge refused: ", 0) == 0 || message.rfind("Disk ", 0) == 0)
                    throw;
                refuse("the rewrite does not read back (" + message + ")");
            }
        }
        finishAtEnd();
    }

    // The records of a piece of each file that ends where a record starts: true when each
    // record of the old piece is kept in the new piece, which holds nothing else, and the
    // pieces end together behind `records` records with no step list open, nothing of either
    // file behind them read. Any failure, a refusal included, is false: the pieces prove
    // nothing then, and the reading of the whole files decides.
    bool provesPiece(std::uint64_t oldLength, std::uint64_t newLength, std::uint64_t records,
                     const bool& readBehind) {
        const std::uint64_t first = ordinal_;
        while (old_.bytesRead() < oldLength) {
            checkRecord();
            if (readBehind) return false;
        }
        return old_.bytesRead() == oldLength && new_.bytesRead() == newLength &&
               ordinal_ - first == records && nextInserted_ == inserted_.size() &&
               nextRemoved_ == removed_.size() && firstOpenOld_ == 0 && firstOpenNew_ == 0;
    }

    // The last records, up to the end of both files: the checks of run() at the end of the file.
    bool provesLastPiece() {
        while (!old_.atEnd()) checkRecord();
        finishAtEnd();
        return true;
    }

  private:
    void finishAtEnd() {
        ++ordinal_;
        line_ = old_.lineEndsRead() + 1;
        kindGiven_ = "end of file";
        if (nextInserted_ < inserted_.size())
            refuse("the lines inserted behind the sample of record ordinal " +
                   std::to_string(inserted_[nextInserted_].sampleRecord) + " were not found");
        if (nextRemoved_ < removed_.size())
            refuse("the record removed of record ordinal " +
                   std::to_string(removed_[nextRemoved_].record) + " was not found");
        if (!new_.atEnd()) refuse("the rewrite goes on behind the last record");
        old_.close();
        new_.close();
    }

  public:
    // The number fields of the old file: a text that is not a number would be lost.
    void afterField(const TextFile& file, Field field) override {
        ++field_;
        if (field == Field::number && !isNumberText(file.lastNumberText()) &&
            !onlyBlanks(file.lastNumberText()))
            refuse("field " + std::to_string(field_) + " holds " + quoted(file.lastNumberText()) +
                   ", which is not a number and would be lost");
    }

  private:
    [[noreturn]] void refuse(const std::string& what) const {
        fail("Merge refused: " + old_.name() + ", record " + std::to_string(line_) + " (" + kind() +
             ") would not survive the rewrite: " + what + "; the data file and " +
             savedFitsFileName + " were left as they were");
    }

    std::string kind() const {
        if (!kindGiven_.empty()) return kindGiven_;
        return keyword_.empty() ? "empty line" : shownText(keywordPrefix(keyword_));
    }

    void sameText(int field, std::string_view oldText, std::string_view newText) const {
        if (oldText != newText)
            refuse("field " + std::to_string(field) + " reads " + quoted(std::string(newText)) +
                   " instead of " + quoted(std::string(oldText)));
    }

    void sameValue(int field, double oldValue, double expected, double newValue) const {
        if (!(newValue == expected))
            refuse("field " + std::to_string(field) + " reads " + shownNumber(newValue) +
                   " instead of " + shownNumber(oldValue));
    }

    void sameNumber(int field, double oldValue, double newValue, Written written) const {
        if (newValue == oldValue) return;  // kept exactly: no need to make its text
        sameValue(field, oldValue, asWritten(oldValue, written), newValue);
    }

    void checkRecord() {
        if (checkStepRun()) return;
        ++ordinal_;
        field_ = 0;
        line_ = old_.lineEndsRead() + 1;
        if (nextRemoved_ < removed_.size() && removed_[nextRemoved_].record == ordinal_) {
            checkRemoved(removed_[nextRemoved_++].bytes);
            return;
        }
        if (checkScanned()) return;
        old_.startCapture();
        const std::string oldKeyword = old_.readTextField();
        const MergeForm form = mergeForm(old_, oldKeyword);
        keyword_ = oldKeyword;
        if (new_.atEnd()) refuse("the rewrite ends before it");
        new_.startCapture();
        const std::uint64_t newLineEnds = new_.lineEndsRead();
        const std::string newKeyword = new_.readTextField();
        if (form == MergeForm::copiedWhole) {
            checkCopiedWhole();
        } else {
            old_.cancelCapture();
            new_.cancelCapture();
            if (mergeForm(new_, newKeyword) != form ||
                recordKind(newKeyword) != recordKind(oldKeyword))
                refuse("it reads back as a record of another kind, " + quoted(newKeyword));
            // The rewritten kinds stand in the new content in their normalised form, which fits
            // its kind whatever the old record looked like.
            if (form == MergeForm::restCopied || form == MergeForm::empty) {
                checkFields(form, nullptr);
            } else {
                RecordCheck newCheck(new_, newKeyword, newLineEnds);
                checkFields(form, &newCheck);
            }
        }
        followSteps(oldKeyword, recordKind(oldKeyword), newKeyword, recordKind(newKeyword));
    }

    // The step lines from here on that the rewrite kept behind its own keyword, byte for byte
    // (sameStepLinePair), as many as the buffers hold: what checkRecord would make of each of
    // them through checkScanned, without the general scan. False when there is none.
    bool checkStepRun() {
        // A step where the step lists differ is refused, which checkScanned does.
        if (firstOpenOld_ != firstOpenNew_) return false;
        std::string_view oldBytes = old_.bufferedBytes();
        std::string_view newBytes = new_.bufferedBytes();
        std::size_t oldLength = 0, newLength = 0;
        std::uint64_t taken = 0;
        while (sameStepLinePair(oldBytes, newBytes, oldLength, newLength) &&
               !(nextRemoved_ < removed_.size() &&
                 removed_[nextRemoved_].record == ordinal_ + taken + 1)) {
            ++taken;
            old_.skipScannedLine(oldLength);
            new_.skipScannedLine(newLength);
            oldBytes.remove_prefix(oldLength);
            newBytes.remove_prefix(newLength);
        }
        if (taken == 0) return false;
        ordinal_ += taken;
        field_ = 0;
        line_ = old_.lineEndsRead();  // the last step line's
        keyword_.assign("LAV");
        divergedLine_ = 0;
        return true;
    }

    // A step, FIM or DIR record of the old file and what stands for it in the new one, each
    // read at once from the buffer (ScannedRecord): true when they are of the same kind with
    // the same rest of the line. A sample record goes on in checkScannedSample. Anything else,
    // a difference in a copied rest above all, is left to the field readers, which name it.
    bool checkScanned() {
        const std::string_view oldBytes = old_.bufferedBytes();
        std::size_t oldLength = 0, newLength = 0;
        if (sameEndLinePair(oldBytes, new_.bufferedBytes(), oldLength, newLength)) {
            // What the scan of both lines below gives them: the keyword FIM, no rest.
            keyword_.assign("FIM");
            followSteps("FIM", RecordKind::other, "FIM", RecordKind::other);
            old_.skipScannedLine(oldLength);
            new_.skipScannedLine(newLength);
            return true;
        }
        // Sample records that both scanCheckedRecord would take as such, as checkScannedSample
        // compares them, the numbers made only where their texts differ.
        if (scanPlainSampleLine(oldBytes, oldSample_) &&
            scanPlainSampleLine(new_.bufferedBytes(), newSample_)) {
            keyword_.assign("AMO");
            compareSamples(ComparedSample(oldSample_), ComparedSample(newSample_));
            followSteps("AMO", RecordKind::sample, "AMO", RecordKind::sample);
            old_.skipScannedLine(oldSample_.length);
            new_.skipScannedLine(newSample_.length);
            checkInsertedBehindSample();
            return true;
        }
        if (!scanKeywordLineQuickly(oldBytes, oldScan_)) return false;
        if (oldScan_.form == MergeForm::sample) return checkScannedSample(oldBytes);
        if (oldScan_.form != MergeForm::restCopied) return false;
        if (!scanKeywordLineQuickly(new_.bufferedBytes(), newScan_) ||
            newScan_.form != MergeForm::restCopied || newScan_.kind != oldScan_.kind ||
            withoutLeadingBlanks(oldScan_.rest) != withoutLeadingBlanks(newScan_.rest))
            return false;
        keyword_.assign(oldScan_.keyword);
        followSteps(oldScan_.keyword, oldScan_.kind, newScan_.keyword, newScan_.kind);
        old_.skipScannedLine(oldScan_.length);
        new_.skipScannedLine(newScan_.length);
        return true;
    }

    // A sample record of the old file and its rewrite, both fitting their kind, each read at
    // once from the buffer (ScannedRecord), compared as the field readers' records would be.
    bool checkScannedSample(std::string_view oldBytes) {
        // A line that scanCheckedRecord takes as a sample record is one that scanKeywordLine
        // takes as a record of the same kind: its fields end at the line's first CR, with no
        // zero byte in front of it.
        const std::string_view newBytes = new_.bufferedBytes();
        if (!scanCheckedRecord(oldBytes, oldScan_) || !scanCheckedRecord(newBytes, newScan_) ||
            newScan_.form != MergeForm::sample || newScan_.kind != oldScan_.kind)
            return false;
        keyword_.assign(oldScan_.keyword);
        compareSamples(ComparedSample(oldScan_), ComparedSample(newScan_));
        // The keywords point into the buffers, which the inserted lines may refill.
        followSteps(oldScan_.keyword, oldScan_.kind, newScan_.keyword, newScan_.kind);
        old_.skipScannedLine(oldScan_.length);
        new_.skipScannedLine(newScan_.length);
        checkInsertedBehindSample();
        return true;
    }

    // A record the rewrite left out must be a DIR or PLA record with the bytes the removal named.
    void checkRemoved(const std::string& bytes) {
        const std::string line = recordLineAt(old_, keyword_);
        const std::string prefix = keyword_.size() >= 3 ? keywordPrefix(keyword_) : "";
        if (prefix != "DIR" && prefix != "PLA")
            refuse("it was left out, and only a DIR or PLA record may be removed");
        if (line != bytes)
            refuse("it was left out as " + quoted(bytes) + " but reads " + quoted(line));
    }

    static std::string_view withoutLeadingBlanks(std::string_view text) {
        text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
        return text;
    }

    void checkCopiedWhole() {
        if (!old_.fieldEndedLine()) old_.skipLine();
        const std::string oldLine = withoutLineEnd(old_.stopCapture());
        if (!new_.fieldEndedLine()) new_.skipLine();
        const std::string newLine = withoutLineEnd(new_.stopCapture());
        if (oldLine != newLine)
            refuse("its line reads " + quoted(newLine) + " instead of " + quoted(oldLine));
    }

    void checkFields(MergeForm form, RecordCheck* newCheck) {
        switch (form) {
            case MergeForm::collection: {
                CollectionRecord before = readCollectionRecord(old_, this);
                CollectionRecord after = readCollectionRecord(new_, newCheck);
                sameText(1, before.collectionName, after.collectionName);
                sameNumber(2, before.collectionNumber, after.collectionNumber, Written::single);
                sameText(3, before.collectionComment, after.collectionComment);
                break;
            }
            case MergeForm::site:
                checkSite(newCheck);
                break;
            case MergeForm::block:
                checkBlock(newCheck);
                break;
            case MergeForm::sample:
                checkSample(newCheck);
                break;
            case MergeForm::restCopied: {
                old_.readRestOfLineInto(oldRest_);
                new_.readRestOfLineInto(newRest_);
                // Blanks in front of the first field do not count.
                const std::string_view before = withoutLeadingBlanks(oldRest_);
                const std::string_view after = withoutLeadingBlanks(newRest_);
                if (before != after)
                    refuse("the rest of its line reads " + quoted(std::string(after)) +
                           " instead of " + quoted(std::string(before)));
                break;
            }
            case MergeForm::empty:
                if (!new_.fieldEndedLine()) refuse("its empty line has more on it");
                break;
            case MergeForm::copiedWhole:
                break;
        }
    }

    void checkSite(RecordCheck* newCheck) {
        SiteRecord before = readSiteRecord(old_, this);
        SiteRecord after = readSiteRecord(new_, newCheck);
        sameNumber(1, before.siteNumber, after.siteNumber, Written::full);
        sameNumber(2, before.day, after.day, Written::single);
        sameNumber(3, before.month, after.month, Written::single);
        sameNumber(4, before.year, after.year, Written::single);
        sameText(5, before.latitudeDegrees, after.latitudeDegrees);
        sameNumber(6, before.latitudeMinutes, after.latitudeMinutes, Written::single);
        sameNumber(7, before.latitudeSeconds, after.latitudeSeconds, Written::single);
        sameText(8, before.longitudeDegrees, after.longitudeDegrees);
        sameNumber(9, before.longitudeMinutes, after.longitudeMinutes, Written::single);
        sameNumber(10, before.longitudeSeconds, after.longitudeSeconds, Written::single);
        sameNumber(11, before.siteValue1, after.siteValue1, Written::tenths);
        sameValue(12, before.siteValue2, asWrittenSingleTenths(before.siteValue2),
                  after.siteValue2);
    }

    void checkBlock(RecordCheck* newCheck) {
        BlockRecord before = readBlockRecord(old_, this);
        BlockRecord after = readBlockRecord(new_, newCheck);
        sameText(1, before.blockName, after.blockName);
        sameNumber(2, before.blockValue1, after.blockValue1, Written::single);
        sameNumber(3, before.blockWhole, after.blockWhole, Written::single);
        sameNumber(4, before.blockMinutes, after.blockMinutes, Written::single);
        sameNumber(5, before.blockValue2, after.blockValue2, Written::full);
        sameNumber(6, before.blockValue3, after.blockValue3, Written::tenths);
        sameNumber(7, before.blockValue4, after.blockValue4, Written::tenths);
        sameNumber(8, before.blockValue5, after.blockValue5, Written::full);
    }

    void checkSample(RecordCheck* newCheck) {
        SampleRecord before = readSampleRecord(old_, this);
        SampleRecord after = readSampleRecord(new_, newCheck);
        compareSamples(ComparedSample(before), ComparedSample(after));
        checkInsertedBehindSample();
    }

    // The fields of a sample record in their order, as readSampleRecord reads them, as
    // scanCheckedRecord scanned them, or as scanPlainSampleLine found them (pointing into its
    // buffer, the numbers as their texts).
    struct ComparedSample : SampleFields {
        const std::string_view* numberTexts = nullptr;  // instead of the numbers

        using SampleFields::SampleFields;
        explicit ComparedSample(const PlainSampleLine& line) : numberTexts(line.numbers) {
            sampleName = line.texts[0];
            sampleNote = line.texts[1];
            sampleTag = line.texts[2];
            secondTag = line.texts[3];
        }
    };

    void compareSamples(const ComparedSample& before, const ComparedSample& after) const {
        sameText(1, before.sampleName, after.sampleName);
        sameSampleNumber(2, before, after, 0, Written::full);
        sameSampleNumber(3, before, after, 1, Written::single);
        sameText(4, before.sampleNote, after.sampleNote);
        sameText(5, before.sampleTag, after.sampleTag);
        sameSampleNumber(6, before, after, 2, Written::single);
        sameSampleNumber(7, before, after, 3, Written::single);
        sameText(8, before.secondTag, after.secondTag);
        sameSampleNumber(9, before, after, 4, Written::single);
        sameSampleNumber(10, before, after, 5, Written::single);
    }

    // Number texts that are the same stand for the same value, which sameNumber passes; others
    // are made into their values (plain ones, which cannot fail) and compared.
    void sameSampleNumber(int field, const ComparedSample& before, const ComparedSample& after,
                          int index, Written written) const {
        if (!before.numberTexts || !after.numberTexts) {
            sameNumber(field, before.numbers[index], after.numbers[index], written);
            return;
        }
        if (before.numberTexts[index] == after.numberTexts[index]) return;
        double oldValue = 0, newValue = 0;
        parseNumberValue(before.numberTexts[index], oldValue);
        parseNumberValue(after.numberTexts[index], newValue);
        sameNumber(field, oldValue, newValue, written);
    }

    // The collection and block records behind the sample were compared field by field, so its
    // label is the same in both files; what is left are the lines inserted behind it.
    void checkInsertedBehindSample() {
        if (nextInserted_ < inserted_.size() && inserted_[nextInserted_].sampleRecord == ordinal_)
            checkInserted(inserted_[nextInserted_++].text);
    }

    void checkInserted(const std::string& text) {
        // Each inserted line must be one direction or plane record: a line end inside a saved
        // step list would make the rest of it records of the data file.
        for (size_t start = 0; start < text.size();) {
            if (text.compare(start, 6, "\"DIR\" ") != 0 && text.compare(start, 6, "\"PLA\" ") != 0)
                refuse(
                    "a fit saved for it holds a line end and would not read back as one "
                    "direction record");
            const size_t end = text.find('\r', start);
            if (end == std::string::npos) break;
            start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        new_.startCapture();
        for (char byte : text) {
            if (byte != '\r') continue;
            if (new_.atEnd()) break;
            new_.skipLine();
        }
        if (new_.stopCapture() != text)
            refuse("the lines inserted behind it do not read back as they were written");
    }

    // The loader gives a sample every step record behind it up to the whole keyword FIM or
    // AMO: so a step belongs to every sample since the last such keyword. Both files must
    // agree on the first of them at every step.
    // `kind` is recordKind(keyword): FIM is of no known kind, AMO a sample.
    static void openList(std::uint64_t& firstOpen, std::string_view keyword, RecordKind kind,
                         std::uint64_t ordinal) {
        if (kind == RecordKind::other && isEndKeyword(keyword)) firstOpen = 0;
        if (kind != RecordKind::sample) return;
        if (isWholeSampleKeyword(keyword) || firstOpen == 0) firstOpen = ordinal;
    }

    void followSteps(std::string_view oldKeyword, RecordKind oldKind, std::string_view newKeyword,
                     RecordKind newKind) {
        openList(firstOpenOld_, oldKeyword, oldKind, ordinal_);
        openList(firstOpenNew_, newKeyword, newKind, ordinal_);
        if (firstOpenOld_ == firstOpenNew_) {
            divergedLine_ = 0;
        } else if (divergedLine_ == 0) {
            divergedLine_ = line_;
            divergedKind_ = kind();
            divergedKeyword_ = newKeyword;
        }
        if (oldKind == RecordKind::step && firstOpenOld_ != firstOpenNew_) {
            const std::string stepLine = std::to_string(line_);
            line_ = divergedLine_;
            kindGiven_ = divergedKind_;
            refuse("written " + quoted(divergedKeyword_) +
                   ", its keyword would change the samples that the step of record " + stepLine +
                   " belongs to");
        }
    }

    TextFile old_;
    TextFile new_;
    std::span<const InsertedLines> inserted_;
    std::span<const RemovedRecord> removed_;
    std::size_t nextRemoved_ = 0;
    std::string oldRest_, newRest_;  // kept for their storage
    ScannedRecord oldScan_, newScan_;
    PlainSampleLine oldSample_, newSample_;
    std::size_t nextInserted_ = 0;
    std::uint64_t ordinal_;   // of the record of the old file being checked
    std::uint64_t line_ = 0;  // the line it starts on
    std::string keyword_;     // of that record, for the failure line
    std::string kindGiven_;   // what the failure line names instead of the keyword
    int field_ = 0;
    std::uint64_t firstOpenOld_ = 0, firstOpenNew_ = 0;
    std::uint64_t divergedLine_ = 0;
    std::string divergedKind_, divergedKeyword_;
};

// ---- The check in pieces, on several threads ----
//
// The calling thread opens each file once, cuts both into pieces between the boundaries and
// takes the verdicts in file order; the threads read their pieces themselves, straight into
// the readers' buffers, and compare them. A piece proves its records only when it starts and
// ends where records start: the first piece starts where the files do, and each piece that ends
// where it was told to, having read nothing behind its end and with no step list open, proves
// that the next one starts at a record too, as the reading of the whole files would meet it.

// What the reading of one piece of a file met.
struct PieceReading {
    bool readBehind = false;  // a read was asked for behind the piece's end
    bool failed = false;      // a read of the file failed
    bool fileGoesOn = false;  // the file holds bytes behind the length it was measured at
};

// `length` bytes of a file from `start` on, as a file of their own for a TextFile, read through
// the open of the whole file that the other pieces are read through at the same time. The last
// piece of a file looks behind its end, so that a file that grew since it was measured is never
// taken for one that ends there.
class PieceOfFile final : public OpenFile {
  public:
    PieceOfFile(OpenFile& whole, std::uint64_t start, std::uint64_t length, bool last,
                PieceReading& reading)
        : whole_(whole), start_(start), length_(length), last_(last), reading_(reading) {}
    FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                     std::size_t& count) override {
        count = 0;
        if (offset < length_) {
            const auto asked =
                static_cast<std::size_t>(std::min<std::uint64_t>(capacity, length_ - offset));
            return noted(whole_.readAt(start_ + offset, bytes, asked, count));
        }
        reading_.readBehind = true;
        if (!last_) return 0;
        char behind = 0;
        std::size_t found = 0;
        if (FileError error = noted(whole_.readAt(start_ + offset, &behind, 1, found)))
            return error;
        if (found > 0) reading_.fileGoesOn = true;
        return 0;
    }
    FileError writeAt(std::uint64_t, const char*, std::size_t) override { return EBADF; }
    FileError size(std::uint64_t& bytes) override {
        bytes = length_;
        return 0;
    }
    FileError truncate(std::uint64_t) override { return EBADF; }
    FileError sync() override { return 0; }
    FileError close() override { return 0; }  // the whole file stays open for the other pieces
    FileError lock(std::unique_ptr<FileLock>&) override { return EBADF; }
    FileError identity(FileIdentity&) override { return EBADF; }

  private:
    FileError noted(FileError error) {
        if (error) reading_.failed = true;
        return error;
    }

    OpenFile& whole_;
    std::uint64_t start_, length_;
    bool last_;
    PieceReading& reading_;
};

// Both files, open once each for all the pieces.
struct FilesInPieces {
    const std::string& dataFileName;
    const std::string& rewrittenFileName;
    OpenFile& oldFile;
    OpenFile& newFile;
};

struct Piece {
    std::uint64_t oldStart = 0, oldLength = 0;
    std::uint64_t newStart = 0, newLength = 0;
    std::uint64_t recordsBefore = 0;
    std::uint64_t records = 0;  // in the piece; the last piece goes to the end of the files
    std::span<const InsertedLines> inserted;  // behind its sample records
    bool last = false;
};

// The failure of the disk that stops the check: the one of the first piece in file order
// among those that met one, whatever the verdicts of the pieces in front of it, so that a read
// that fails is never taken for a piece that could not be proved and quietly done again.
class DiskFailure {
  public:
    void note(std::size_t piece, const std::string& line) {
        const std::lock_guard lock(mutex_);
        if (!line_ || piece < piece_) {
            piece_ = piece;
            line_ = line;
        }
    }
    // Once every thread is done.
    void stopOnAny() const {
        if (line_) fail(*line_);
    }

  private:
    std::mutex mutex_;
    std::size_t piece_ = 0;
    std::optional<std::string> line_;
};

TextFile pieceText(const std::string& name, std::unique_ptr<PieceOfFile> piece) {
    TextFile text = TextFile::forReading(name, std::move(piece));
    text.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    return text;
}

// Whether the piece proves its records; a failure of the disk stops the program. A proved piece
// of the old file is let go of from the cache: the file is about to be replaced, and nothing
// reads it again unless the merge starts over.
bool provesPiece(const FilesInPieces& files, const Piece& piece, std::size_t index,
                 DiskFailure& diskFailure) {
    PieceReading oldReading, newReading;
    bool proved = false;
    try {
        RewriteCheck check(
            pieceText(files.dataFileName,
                      std::make_unique<PieceOfFile>(files.oldFile, piece.oldStart, piece.oldLength,
                                                    piece.last, oldReading)),
            pieceText(files.rewrittenFileName,
                      std::make_unique<PieceOfFile>(files.newFile, piece.newStart, piece.newLength,
                                                    piece.last, newReading)),
            piece.inserted, {}, piece.recordsBefore);
        if (piece.last)
            proved = check.provesLastPiece() && !oldReading.fileGoesOn && !newReading.fileGoesOn;
        else
            proved = check.provesPiece(piece.oldLength, piece.newLength, piece.records,
                                       oldReading.readBehind) &&
                     !oldReading.readBehind && !newReading.readBehind;
    } catch (const FatalError& error) {
        // Any other failure, a refusal above all, leaves the piece unproved.
        if (oldReading.failed || newReading.failed) {
            diskFailure.note(index, error.what());
            throw;
        }
    } catch (...) {
    }
    if (proved) files.oldFile.releaseCache(piece.oldStart, piece.oldLength);
    return proved;
}

// Pieces of about this many bytes of the old file are compared on a thread at a time.
constexpr std::uint64_t pieceBytes = 1 << 20;

// The pieces between the cuts, the last one up to the files' lengths; none when a file is
// shorter than the last cut or its last piece is long (the whole reading, which holds no more
// than its buffer, is left to decide then).
std::vector<Piece> piecesBetween(const std::vector<RecordBoundary>& cuts,
                                 std::span<const InsertedLines> inserted, std::uint64_t oldLength,
                                 std::uint64_t newLength) {
    if (oldLength < cuts.back().oldOffset || newLength < cuts.back().newOffset ||
        oldLength - cuts.back().oldOffset > 4 * pieceBytes ||
        newLength - cuts.back().newOffset > 4 * pieceBytes)
        return {};
    std::vector<Piece> pieces;
    RecordBoundary from;
    std::size_t nextInserted = 0;
    for (std::size_t cut = 0; cut <= cuts.size(); ++cut) {
        Piece piece;
        piece.last = cut == cuts.size();
        const RecordBoundary to = piece.last ? RecordBoundary{oldLength, newLength, 0} : cuts[cut];
        piece.oldStart = from.oldOffset;
        piece.oldLength = to.oldOffset - from.oldOffset;
        piece.newStart = from.newOffset;
        piece.newLength = to.newOffset - from.newOffset;
        piece.recordsBefore = from.recordsBefore;
        if (!piece.last) piece.records = to.recordsBefore - from.recordsBefore;
        const std::size_t firstInserted = nextInserted;
        while (nextInserted < inserted.size() &&
               (piece.last ||
                inserted[nextInserted].sampleRecord <= from.recordsBefore + piece.records))
            ++nextInserted;
        piece.inserted = inserted.subspan(firstInserted, nextInserted - firstInserted);
        pieces.push_back(piece);
        from = to;
    }
    return pieces;
}

// A piece that does not prove its records: the pieces behind it are not waited for.
struct PieceUnproved {};

// Whether the pieces between the boundaries prove the rewrite. False when any of them does not;
// a failure of the disk stops the program.
bool provedInPieces(FileSystem& files, const std::string& dataFileName,
                    const std::string& rewrittenFileName,
                    const std::vector<InsertedLines>& inserted,
                    const std::vector<RecordBoundary>& boundaries) {
    // Boundaries about pieceBytes apart are enough; the others are passed over.
    std::vector<RecordBoundary> cuts;
    RecordBoundary previous;
    for (const RecordBoundary& boundary : boundaries) {
        if (boundary.oldOffset <= previous.oldOffset || boundary.newOffset <= previous.newOffset ||
            boundary.recordsBefore <= previous.recordsBefore)
            return false;
        previous = boundary;
        if (boundary.oldOffset - (cuts.empty() ? 0 : cuts.back().oldOffset) >= pieceBytes)
            cuts.push_back(boundary);
    }
    // A piece far longer than the others is left to the whole reading, as a long last one is.
    RecordBoundary cutBefore;
    for (const RecordBoundary& cut : cuts) {
        if (cut.oldOffset - cutBefore.oldOffset > 8 * pieceBytes ||
            cut.newOffset - cutBefore.newOffset > 8 * pieceBytes)
            return false;
        cutBefore = cut;
    }
    if (cuts.empty()) return false;
    const std::unique_ptr<OpenFile> oldFile = openForReading(files, dataFileName);
    const std::unique_ptr<OpenFile> newFile = openForReading(files, rewrittenFileName);
    const std::vector<Piece> pieces = piecesBetween(cuts, inserted, sizeOf(*oldFile, dataFileName),
                                                    sizeOf(*newFile, rewrittenFileName));
    if (pieces.empty()) return false;
    const FilesInPieces both{dataFileName, rewrittenFileName, *oldFile, *newFile};
    DiskFailure diskFailure;
    bool proved = true;
    try {
        runBatchesInOrder(
            pieces.size(), batchThreads(),
            [&] {
                return [&](std::size_t piece) {
                    return provesPiece(both, pieces[piece], piece, diskFailure);
                };
            },
            [](bool pieceProved) {
                if (!pieceProved) throw PieceUnproved{};
            });
    } catch (const PieceUnproved&) {
        proved = false;
    }
    // Every thread is done here; a read that failed on any of them stops the check.
    diskFailure.stopOnAny();
    // The pieces let go of their parts of the old file; what stands across a cut, held in
    // pages shared by two pieces, goes here.
    if (proved) oldFile->releaseCache(0, pieces.back().oldStart + pieces.back().oldLength);
    return proved;
}

// Threads of the check alongside the rewrite, which keeps its own threads busy at the same time.
constexpr unsigned alongsideThreads = 4;

}  // namespace

// The pieces made as the rewrite goes on, each with its own copy of the lines inserted in it,
// taken by the threads in file order; the verdicts are read once the threads are done.
struct CheckAlongside::Pieces {
    struct Owned {
        Piece piece;
        std::vector<InsertedLines> inserted;  // the piece's span points into it
    };

    FileSystem& files;
    const std::string dataFileName, rewrittenFileName;
    std::unique_ptr<OpenFile> oldFile, newFile;
    std::optional<FilesInPieces> both;
    DiskFailure diskFailure;

    RecordBoundary lastCut;       // where the next piece starts
    std::size_t insertedIn = 0;   // lines of `inserted` handed to the pieces so far
    bool broken = false;          // the pieces cannot prove the rewrite from its start
    std::uint64_t oldLength = 0;  // measured for the last piece

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::unique_ptr<Owned>> made;
    std::vector<char> proved;  // of each piece made, once done
    std::size_t nextToProve = 0;
    bool closed = false;
    bool refused = false;  // a piece did not prove its records: the others need not be tried
    std::vector<std::thread> threads;

    Pieces(FileSystem& files, const std::string& dataFileName, const std::string& rewrittenFileName)
        : files(files), dataFileName(dataFileName), rewrittenFileName(rewrittenFileName) {}

    ~Pieces() {
        close();
        join();
    }

    // No more pieces come; `helpers` more threads join in with those that wait.
    void close(unsigned helpers = 0) {
        {
            const std::lock_guard lock(mutex);
            closed = true;
            helpers =
                static_cast<unsigned>(std::min<std::size_t>(helpers, made.size() - nextToProve));
        }
        wake.notify_all();
        if (!both) return;
        for (unsigned helper = 0; helper < helpers; ++helper)
            threads.emplace_back([this] { proveMade(); });
    }

    void join() {
        for (std::thread& thread : threads) thread.join();
        threads.clear();
    }

    void add(Piece piece, std::vector<InsertedLines> inserted) {
        if (!both) {
            oldFile = openForReading(files, dataFileName);
            newFile = openForReading(files, rewrittenFileName);
            both.emplace(FilesInPieces{dataFileName, rewrittenFileName, *oldFile, *newFile});
        }
        auto owned = std::make_unique<Owned>(Owned{piece, std::move(inserted)});
        owned->piece.inserted = owned->inserted;
        {
            const std::lock_guard lock(mutex);
            made.push_back(std::move(owned));
            proved.push_back(0);
        }
        wake.notify_one();
        if (threads.size() < alongsideThreads) threads.emplace_back([this] { proveMade(); });
    }

    void proveMade() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return closed || nextToProve < made.size(); });
            if (nextToProve >= made.size()) return;
            const std::size_t index = nextToProve++;
            const Owned& owned = *made[index];
            const bool skip = refused;
            lock.unlock();
            bool pieceProved = false;
            if (!skip) {
                try {
                    pieceProved = provesPiece(*both, owned.piece, index, diskFailure);
                } catch (...) {
                    // A failure of the disk, noted for finish(); anything else leaves the
                    // piece unproved.
                }
            }
            lock.lock();
            proved[index] = pieceProved ? 1 : 0;
            if (!pieceProved) refused = true;
        }
    }

    // Whether every piece made proved its records and the lines they were handed are the first
    // ones of `inserted`, as they stand now.
    bool allProved(const std::vector<InsertedLines>& inserted) {
        if (broken || made.empty() || refused || insertedIn > inserted.size()) return false;
        std::size_t next = 0;
        for (const std::unique_ptr<Owned>& owned : made)
            for (const InsertedLines& lines : owned->inserted) {
                const InsertedLines& now = inserted[next++];
                if (lines.sampleRecord != now.sampleRecord || lines.text != now.text) return false;
            }
        if (next != insertedIn) return false;
        return std::all_of(proved.begin(), proved.end(), [](char verdict) { return verdict != 0; });
    }
};

CheckAlongside::CheckAlongside(FileSystem& files, const std::string& dataFileName,
                               const std::string& rewrittenFileName)
    : pieces_(std::make_unique<Pieces>(files, dataFileName, rewrittenFileName)) {}

CheckAlongside::~CheckAlongside() = default;

void CheckAlongside::written(const RecordBoundary& boundary,
                             const std::vector<InsertedLines>& inserted) {
    Pieces& pieces = *pieces_;
    if (pieces.broken) return;
    const RecordBoundary from = pieces.lastCut;
    // The rules of the pieces after the rewrite, but cuts at least half a piece apart: the
    // rewrite names a boundary about every piece, and the last piece, proved alone once the
    // rewrite is flushed, stays short.
    if (boundary.oldOffset <= from.oldOffset || boundary.newOffset <= from.newOffset ||
        boundary.recordsBefore <= from.recordsBefore) {
        pieces.broken = true;
        return;
    }
    if (boundary.oldOffset - from.oldOffset < pieceBytes / 2) return;
    if (boundary.oldOffset - from.oldOffset > 8 * pieceBytes ||
        boundary.newOffset - from.newOffset > 8 * pieceBytes) {
        pieces.broken = true;
        return;
    }
    Piece piece;
    piece.oldStart = from.oldOffset;
    piece.oldLength = boundary.oldOffset - from.oldOffset;
    piece.newStart = from.newOffset;
    piece.newLength = boundary.newOffset - from.newOffset;
    piece.recordsBefore = from.recordsBefore;
    piece.records = boundary.recordsBefore - from.recordsBefore;
    std::vector<InsertedLines> lines;
    std::size_t next = pieces.insertedIn;
    while (next < inserted.size() && inserted[next].sampleRecord <= boundary.recordsBefore)
        lines.push_back(inserted[next++]);
    pieces.insertedIn = next;
    pieces.lastCut = boundary;
    pieces.add(piece, std::move(lines));
}

void CheckAlongside::finish(const std::vector<InsertedLines>& inserted,
                            const std::vector<RemovedRecord>& removed,
                            const std::vector<RecordBoundary>& boundaries) {
    Pieces& pieces = *pieces_;
    // The rewrite's threads are done: the pieces left are shared out among as many threads as
    // the check after the rewrite takes, while this one proves the last piece.
    pieces.close(batchThreads() > alongsideThreads + 1 ? batchThreads() - alongsideThreads - 1 : 0);
    bool lastProved = false;
    std::optional<std::string> lastFailure;
    if (removed.empty() && pieces.both && !pieces.broken) {
        try {
            lastProved = provesLastPiece(pieces, inserted);
        } catch (const FatalError& error) {
            // Only a failure of the disk comes out of it: it stops the check once the threads
            // are done.
            lastFailure = error.what();
        }
    }
    pieces.join();
    // A read that failed on any of the threads stops the check, the first in file order.
    pieces.diskFailure.stopOnAny();
    if (lastFailure) fail(*lastFailure);
    if (lastProved && pieces.allProved(inserted)) {
        pieces.oldFile->releaseCache(0, pieces.oldLength);
        return;
    }
    checkRewrite(pieces.files, pieces.dataFileName, pieces.rewrittenFileName, inserted, removed,
                 boundaries);
}

// The last piece, up to the ends of both files as they stand now that the rewrite is flushed,
// with the rules of the pieces after the rewrite.
bool CheckAlongside::provesLastPiece(Pieces& pieces, const std::vector<InsertedLines>& inserted) {
    {
        const RecordBoundary from = pieces.lastCut;
        const std::uint64_t oldLength = pieces.oldLength =
            sizeOf(*pieces.oldFile, pieces.dataFileName);
        const std::uint64_t newLength = sizeOf(*pieces.newFile, pieces.rewrittenFileName);
        if (oldLength >= from.oldOffset && newLength >= from.newOffset &&
            oldLength - from.oldOffset <= 4 * pieceBytes &&
            newLength - from.newOffset <= 4 * pieceBytes) {
            Piece last;
            last.last = true;
            last.oldStart = from.oldOffset;
            last.oldLength = oldLength - from.oldOffset;
            last.newStart = from.newOffset;
            last.newLength = newLength - from.newOffset;
            last.recordsBefore = from.recordsBefore;
            if (pieces.insertedIn > inserted.size()) return false;
            last.inserted = std::span(inserted).subspan(pieces.insertedIn);
            return provesPiece(*pieces.both, last, pieces.made.size(), pieces.diskFailure);
        }
    }
    return false;
}

void checkRewrite(FileSystem& files, const std::string& dataFileName,
                  const std::string& rewrittenFileName, const std::vector<InsertedLines>& inserted,
                  const std::vector<RemovedRecord>& removed,
                  const std::vector<RecordBoundary>& boundaries) {
    if (removed.empty() && !boundaries.empty() &&
        provedInPieces(files, dataFileName, rewrittenFileName, inserted, boundaries))
        return;
    RewriteCheck check(openDataFileForRewrite(files, dataFileName),
                       openDataFileForRewrite(files, rewrittenFileName), inserted, removed);
    check.run();
}

}  // namespace torvelim
