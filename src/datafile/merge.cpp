// The end of the run: the fits saved in "TORVELIM.$$1" folded into the data file.
//
// The saved fits are read once into a table from the upper-cased sample label to the direction
// records of its fits, in the order saved. The data file is then rewritten record by record in
// its normalised form into a scratch file of its own beside it ("TORVELIM.$$2-...", see
// scratch_file.h), every sample record followed by the
// direction records of its fits. The new file is flushed to disk, given the permission bits of
// the data file and renamed over it, so that the data file holds at every moment either its old
// or its complete new content. When the data file changed while it was rewritten (another
// program saved it), the merge starts over, a few times at most.
//
// Exactly once. Every saved fit is, at every moment, in exactly one of two places: in the data
// file, or in "TORVELIM.$$1" as a fit still to be placed. The rename of the new data file moves
// the placed fits from one to the other in one step, and "TORVELIM.$$1" cannot change in that
// same step; so before the rename, "TORVELIM.$$1" is replaced (crash-safely, through a scratch
// file) by a hand-over: every fit that stays, then the mark line
//     "*PLACED" N "<data file>" "<device>:<inode>:<size>:<seconds>.<nanoseconds>"
// and the N fits placed in the new data file. The mark names the data file (its resolved
// absolute name, as saved fits do) and the identity of the new file, which the rename keeps.
// After the rename, "TORVELIM.$$1" is replaced by the fits that stay, or removed. A run that
// meets a mark of its data file compares it with the data file: the same identity means that the
// rename took place and the N fits are in the data file (they are dropped); any other identity
// means that it did not (they are fits to place like any other). The fits under a mark of
// another data file stay with their mark. So whatever fails or wherever the program is stopped,
// the next merge leaves every fit in the data file once.
//
// Removals. A removal record names a DIR or PLA record behind a sample record by its place there
// and its bytes; the rewrite leaves that record out when it stands there as named, and the
// removal then counts as placed: it is handed over under the mark like a fit, so that it takes
// effect exactly once. A removal whose record is not there as named stays in "TORVELIM.$$1".
// A keep record cancels the removals of the same record saved before it; both then leave
// "TORVELIM.$$1" without touching the data file.
#include "datafile/merge.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "base/ordered_batches.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/merge_check.h"
#include "datafile/number_text.h"
#include "datafile/piece_file.h"
#include "datafile/record_removal.h"
#include "datafile/records.h"
#include "datafile/run_locks.h"
#include "datafile/sample_records.h"
#include "datafile/saved_fit_reader.h"
#include "datafile/scratch_file.h"
#include "datafile/step_line_rewrite.h"
#include "datafile/step_line_scan.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

constexpr char quote = '"';

// The saved fits, in the order saved, with where each record stands in "TORVELIM.$$1" so that
// those that stay can be kept byte for byte for a later run. A fit names its sample label
// (upper-cased) and, when saved by this version, the sample's ordinal among the catalogued
// samples of that label and the data file; such a fit of another data file is not placed here.
// A fit without a data file goes after every sample record of its label, as fits always did.
// A hand-over mark (see the top of this file) decides about the fits that follow it: those
// already in this data file are dropped, those of a mark of another data file stay with it.
// Most samples have no saved fit; a table of bits, one set for the hash of each label, answers
// that within a small array that stays in the cache while the data file streams through, before
// the table of labels is asked.
// The texts of all records (labels, direction records, removed bytes) stand one behind the other
// in one array, and the records of a label are chained in the order saved, so that ten thousand
// fits take a handful of allocations to read and to let go of.
class SavedFits {
  public:
    struct Span {
        std::uint64_t begin = 0, end = 0;  // byte offsets of one record in "TORVELIM.$$1"
    };
    enum class Fate {
        forThisDataFile,  // placed after its sample when the data file has it, else kept
        forAnother,       // kept for another data file
        alreadyIn,        // in this data file since a merge whose last steps did not finish
    };
    // A saved line or plane, or the removal of a record of the data file (record_removal.h)
    // or the keep record that cancels an earlier removal of the same record.
    enum class Kind { fit, removal, keep };
    // What a saved record says besides its texts (see add()).
    struct Fit {
        int ordinal = 0;  // 0: any sample of the label
        Span span;
        Fate fate = Fate::forThisDataFile;
        bool placed = false;  // a removal: carried out, or cancelled by a keep record
        Kind kind = Kind::fit;
        int place = 0;  // a removal's record among those behind the sample record
    };
    SavedFits() = default;
    // The table of labels points into the texts: a copy would point into those of another.
    SavedFits(const SavedFits&) = delete;
    SavedFits& operator=(const SavedFits&) = delete;
    SavedFits(SavedFits&&) = default;
    SavedFits& operator=(SavedFits&&) = default;

    // A record with its sample label (upper-cased), the direction record that a fit places and
    // the bytes of the record that a removal names.
    void add(const Fit& fit, std::string_view label, std::string_view directionRecord,
             std::string_view removedBytes) {
        Record record;
        record.fit = fit;
        record.label = keptText(label);
        record.direction = keptText(directionRecord);
        record.removed = keptText(removedBytes);
        records_.push_back(record);
    }
    // Room for the records of a file of about `bytes` bytes, saved as the save command writes
    // them (some 60 bytes a record, its texts about as long): the records and texts are not
    // moved as they come in, and fewer fresh pages are touched.
    void reserveFor(std::uint64_t bytes) {
        const size_t most = size_t{1} << 28;  // a larger file grows as it is read
        const size_t about = static_cast<size_t>(std::min<std::uint64_t>(bytes, most));
        records_.reserve(about / 40);
        texts_.reserve(about + about / 4);
    }
    // The mark line of another data file's hand-over stays, in front of its fits.
    void keepMark(Span span) {
        Record mark;
        mark.fit.span = span;
        mark.fit.fate = Fate::forAnother;
        mark.isMark = true;
        records_.push_back(mark);
    }
    // Indexes the fits of this data file by label. A keep record cancels every removal of the
    // same record saved before it: both are done with, as if placed, and the merge drops them.
    void finish() {
        for (size_t index = 0; index < records_.size(); ++index) {
            Fit& fit = records_[index].fit;
            if (records_[index].isMark || fit.fate != Fate::forThisDataFile) continue;
            if (fit.kind == Kind::keep) {
                fit.placed = true;
                for (size_t earlier = 0; earlier < index; ++earlier) {
                    Fit& removal = records_[earlier].fit;
                    if (removal.kind == Kind::removal && !removal.placed &&
                        removal.fate == Fate::forThisDataFile &&
                        sameRecord(records_[earlier], records_[index]))
                        removal.placed = true;
                }
            }
        }
        auto placeable = [&](const Record& r) {
            return !r.isMark && r.fit.fate == Fate::forThisDataFile && r.fit.kind != Kind::keep &&
                   !r.fit.placed;
        };
        const size_t entries =
            static_cast<size_t>(std::count_if(records_.begin(), records_.end(), placeable));
        labels_.clear();
        labels_.reserve(entries);
        size_t slots = 1;
        while (slots < 2 * entries) slots *= 2;
        slots_.assign(entries > 0 ? slots : 0, 0);
        labelBits_.assign(entries);
        sampleNameBits_.assign(entries);
        for (size_t index = 0; index < records_.size(); ++index) {
            if (!placeable(records_[index])) continue;
            const std::string_view label = textOf(records_[index].label);
            const size_t hash = hash_(label);
            size_t& slot = slots_[slotOf(label, hash)];
            if (slot != 0) {
                LabelFits& fits = labels_[slot - 1];
                records_[fits.last].nextOfLabel = index;
                fits.last = index;
                continue;
            }
            labels_.push_back({label, index, index});
            slot = labels_.size();
            labelBits_.set(hash);
            // A label ends with "-" and the sample name, which may hold a "-" itself.
            for (size_t dash = label.find('-'); dash != std::string_view::npos;
                 dash = label.find('-', dash + 1))
                sampleNameBits_.set(hash_(label.substr(dash + 1)));
        }
    }
    // The saved records of one label: its fits and removals, chained from `first` in the order
    // saved, and how many catalogued samples of the label the rewrite has met so far, which only
    // the thread that places the fits counts.
    struct LabelFits {
        std::string_view label;
        size_t first = 0, last = 0;
        mutable int samplesMet = 0;
    };
    // The records of the label (upper-cased); null when it has none. It only reads what finish()
    // made, so threads may ask it while take() runs.
    const LabelFits* fitsOf(const std::string& label) const {
        const size_t hash = hash_(label);
        if (!labelBits_.test(hash)) return nullptr;
        const size_t slot = slots_[slotOf(label, hash)];
        return slot == 0 ? nullptr : &labels_[slot - 1];
    }
    // The direction records that follow a sample record of the label (upper-cased): every fit of
    // the label without an ordinal and, for a catalogued sample (not tagged "XXX"), the fits of
    // its ordinal, in the order saved. They count as placed from then on.
    // The removals of the sample's records start to wait for the records behind it.
    const std::string* take(const std::string& label, bool catalogued) {
        return take(fitsOf(label), catalogued);
    }
    // take() for the records of the sample's label as fitsOf() found them.
    const std::string* take(const LabelFits* fits, bool catalogued) {
        removals_.clear();
        recordsBehindSample_ = 0;
        if (!fits) return nullptr;
        const int ordinal = catalogued ? ++fits->samplesMet : 0;
        directions_.clear();
        for (size_t index = fits->first; index != endOfLabel; index = records_[index].nextOfLabel) {
            Fit& fit = records_[index].fit;
            if (fit.ordinal != 0 && fit.ordinal != ordinal) continue;
            if (fit.kind == Kind::removal) {
                removals_.push_back(index);
                continue;
            }
            directions_ += textOf(records_[index].direction);
            fit.placed = true;
        }
        return directions_.empty() ? nullptr : &directions_;
    }
    // False when no fit can follow a sample record of the label (upper-cased): take() then
    // places nothing. It only reads what finish() made, so threads may ask it while take() runs.
    bool mayHaveFits(const std::string& label) const { return labelBits_.test(hash_(label)); }
    // False when no fit can follow a sample record of the name (upper-cased), whatever the
    // collection and block in front of it: for a piece that does not know them yet.
    bool mayHaveFitsOfSampleName(const std::string& sampleName) const {
        return sampleNameBits_.test(hash_(sampleName));
    }
    // Whether removals wait for the records behind the last sample record.
    bool removing() const { return !removals_.empty(); }
    // The records behind the sample have ended: the removals not carried out stay unplaced.
    void endOfSampleRecords() { removals_.clear(); }
    // The next record behind the sample, `bytes` as it stands: true when a removal names it
    // (its place and its bytes), which is then carried out.
    bool removeNext(std::string_view bytes) {
        ++recordsBehindSample_;
        bool removed = false;
        bool later = false;
        // Two removals of one record are carried out together.
        for (size_t index : removals_) {
            Fit& fit = records_[index].fit;
            if (fit.place == recordsBehindSample_ && textOf(records_[index].removed) == bytes)
                fit.placed = removed = true;
            if (fit.place > recordsBehindSample_) later = true;
        }
        if (!later) removals_.clear();
        return removed;
    }
    // Whether removals of this data file wait to be carried out where their records stand.
    bool anyRemovals() const {
        return std::any_of(records_.begin(), records_.end(), [](const Record& r) {
            return !r.isMark && r.fit.kind == Kind::removal && !r.fit.placed &&
                   r.fit.fate == Fate::forThisDataFile;
        });
    }
    // Whether any fit may belong to this data file: only then is the data file rewritten.
    bool anyForThisDataFile() const { return !labels_.empty(); }
    // The removals of this data file that a merge now would carry out where their records stand.
    std::vector<RecordRemoval> waitingRemovals() const {
        std::vector<RecordRemoval> removals;
        for (const Record& record : records_) {
            const Fit& fit = record.fit;
            if (!record.isMark && fit.kind == Kind::removal && !fit.placed &&
                fit.fate == Fate::forThisDataFile)
                removals.push_back({false, fit.place, fit.ordinal, "",
                                    std::string(textOf(record.label)),
                                    std::string(textOf(record.removed))});
        }
        return removals;
    }
    // Whether records leave "TORVELIM.$$1" though nothing is placed: those already in the data
    // file, and the removals cancelled by keep records.
    bool anyDone() const {
        return std::any_of(records_.begin(), records_.end(), [](const Record& r) {
            return r.fit.fate == Fate::alreadyIn ||
                   (r.fit.fate == Fate::forThisDataFile && r.fit.placed);
        });
    }
    // The records that stay in "TORVELIM.$$1" once the merge is done, in the order saved: the
    // fits (and hand-over marks) of other data files and the fits that no sample record took.
    std::vector<Span> keptRecords() const {
        std::vector<Span> spans;
        for (const Record& record : records_)
            if (record.fit.fate == Fate::forAnother ||
                (record.fit.fate == Fate::forThisDataFile && !record.fit.placed))
                spans.push_back(record.fit.span);
        return spans;
    }
    // The records of the fits placed by this merge, in the order saved.
    std::vector<Span> placedRecords() const {
        std::vector<Span> spans;
        for (const Record& record : records_)
            if (record.fit.fate == Fate::forThisDataFile && record.fit.placed)
                spans.push_back(record.fit.span);
        return spans;
    }
    int fitsOfOtherDataFiles() const {
        return static_cast<int>(
            std::count_if(records_.begin(), records_.end(), [](const Record& r) {
                return !r.isMark && r.fit.kind == Kind::fit && r.fit.fate == Fate::forAnother;
            }));
    }

  private:
    static constexpr size_t endOfLabel = std::numeric_limits<size_t>::max();
    struct Text {
        size_t begin = 0, size = 0;  // in texts_
    };
    struct Record {
        Fit fit;
        Text label, direction, removed;
        bool isMark = false;
        size_t nextOfLabel = endOfLabel;  // the label's next record in the order saved
    };
    // One bit for each hash value modulo its size, which is a power of two with about 32 bits
    // for each entry: a value of no entry finds its bit clear but for a few per cent.
    class HashBits {
      public:
        void assign(size_t entries) {
            size_t words = 1;
            while (words * 64 < entries * 32) words *= 2;
            words_.assign(words, 0);
        }
        void set(size_t hash) {
            hash &= words_.size() * 64 - 1;
            words_[hash / 64] |= std::uint64_t{1} << (hash % 64);
        }
        bool test(size_t hash) const {
            if (words_.empty()) return false;
            hash &= words_.size() * 64 - 1;
            return (words_[hash / 64] >> (hash % 64)) & 1;
        }

      private:
        std::vector<std::uint64_t> words_;
    };
    Text keptText(std::string_view text) {
        Text kept{texts_.size(), text.size()};
        texts_.insert(texts_.end(), text.begin(), text.end());
        return kept;
    }
    std::string_view textOf(Text text) const { return {texts_.data() + text.begin, text.size}; }
    // The slot of the label's entry in slots_, or the free slot where it would go: the slots
    // after the one of its hash, in turn. At least half of them are free.
    size_t slotOf(std::string_view label, size_t hash) const {
        const size_t mask = slots_.size() - 1;
        size_t at = hash & mask;
        while (slots_[at] != 0 && labels_[slots_[at] - 1].label != label) at = (at + 1) & mask;
        return at;
    }
    bool sameRecord(const Record& a, const Record& b) const {
        return textOf(a.label) == textOf(b.label) && a.fit.ordinal == b.fit.ordinal &&
               a.fit.place == b.fit.place && textOf(a.removed) == textOf(b.removed);
    }
    std::vector<Record> records_;
    // The texts of the records one behind the other; the labels of labels_ point into it, so it
    // does not change after finish() (and a move keeps its bytes where they are).
    std::vector<char> texts_;
    // The labels of this data file's records, and a table of them by hash: an entry of slots_
    // is 0 (free) or 1 + the index of the label's entry.
    std::vector<LabelFits> labels_;
    std::vector<size_t> slots_;
    std::string directions_;
    std::vector<size_t> removals_;  // of the sample record written last
    int recordsBehindSample_ = 0;   // read behind it so far
    HashBits labelBits_;
    HashBits sampleNameBits_;  // of what follows each "-" of the labels
    std::hash<std::string_view> hash_;
};

// The identity of a data file's content as a hand-over mark holds it.
std::string statusText(const FileStatus& status) {
    return std::to_string(status.device) + ":" + std::to_string(status.inode) + ":" +
           std::to_string(status.size) + ":" + std::to_string(status.modifiedSeconds) + "." +
           std::to_string(status.modifiedNanoseconds);
}

std::string withReason(const std::string& what, const std::string& name, FileError error) {
    return what + ": " + name + " (" + describeFileError(error) + ")";
}

// A value rounded to tenths (tenthsOf); one that does not fit stops the merge.
double tenths(double value, const TextFile& file, std::uint64_t record) {
    return recordTenths(value, file, record);
}

float singleTenths(float value, const TextFile& file, std::uint64_t record) {
    return recordTenths(value, file, record);
}

// The saved fits of "TORVELIM.$$1", for the data file whose identity is `dataFile` and whose
// status is `dataFileStatus`; `bytesAbout` is about the size of the file when known, else 0.
SavedFits readSavedFits(TextFile& saved, const std::string& dataFile,
                        const std::string& dataFileStatus, std::uint64_t bytesAbout = 0) {
    SavedFits fits;
    fits.reserveFor(bytesAbout);
    // The fits still under a hand-over mark, and what the mark says of them.
    double underMark = 0;
    SavedFits::Fate markedFate = SavedFits::Fate::forThisDataFile;
    SavedRecord record;
    while (!saved.atEnd()) {
        if (!readSavedFitAsWritten(saved, dataFile, record))
            readSavedRecord(saved, dataFile, record);
        if (record.kind == SavedRecord::Kind::handOver) {
            underMark = record.markCount;
            if (record.markedDataFile != dataFile) {
                markedFate = SavedFits::Fate::forAnother;
                fits.keepMark({record.begin, record.end});
            } else {
                // The data file is the one the merge wrote only when its rename took place.
                markedFate = record.markedStatus == dataFileStatus
                                 ? SavedFits::Fate::alreadyIn
                                 : SavedFits::Fate::forThisDataFile;
            }
            continue;
        }
        SavedFits::Fit fit;
        fit.kind = record.kind == SavedRecord::Kind::removal ? SavedFits::Kind::removal
                   : record.kind == SavedRecord::Kind::keep  ? SavedFits::Kind::keep
                                                             : SavedFits::Kind::fit;
        fit.ordinal = record.ordinal;
        fit.span = {record.begin, record.end};
        if (record.otherDataFile) fit.fate = SavedFits::Fate::forAnother;
        fit.place = record.place;
        if (underMark >= 1) {
            underMark -= 1;
            if (markedFate != SavedFits::Fate::forThisDataFile) fit.fate = markedFate;
        }
        fits.add(fit, record.label, record.directionRecord, record.removedBytes);
    }
    fits.finish();
    return fits;
}

// The context of the rewrite: the last collection name and block name met, from which the
// sample labels are built as the catalogue builds them. The number text of the block name is
// made at the first sample record behind it: a name beyond single precision stops the merge
// only when a sample needs it.
// The number texts of the sample records for the values met so far: the samples of a file share
// few values (lengths, volumes, angles to one decimal), so that most texts are made only once.
// A value is found by its bits, so that a text is only ever that of its own value.
class NumberTexts {
  public:
    // trimmedNumberText of the value. The text stays until the next call.
    const std::string& trimmed(double value) {
        return find(trimmed_, value, [](double v) { return trimmedNumberText(v); });
    }
    // numberText and one blank, as TextFile::writeNumber writes a double. The text stays until
    // the next call.
    const std::string& item(double value) {
        return find(items_, value, [](double v) { return numberText(v) + " "; });
    }

  private:
    static constexpr int slotBits = 12;
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
    struct Slot {
        bool used = false;
        std::uint64_t bits = 0;
        std::string text;
    };
    template <typename Make>
    static const std::string& find(std::vector<Slot>& slots, double value, const Make& make) {
        // Made at the first use, so that a context that writes no sample record costs nothing.
        if (slots.empty()) slots.resize(slotCount);
        const auto bits = std::bit_cast<std::uint64_t>(value);
        Slot& slot = slots[(bits * 0x9E3779B97F4A7C15u) >> (64 - slotBits)];
        if (!slot.used || slot.bits != bits) {
            slot.text = make(value);  // a value that does not fit stops here, and is not kept
            slot.bits = bits;
            slot.used = true;
        }
        return slot.text;
    }
    std::vector<Slot> trimmed_, items_;
};

struct RewriteContext {
    NumberTexts numbers;
    std::string collectionName;
    std::string blockName;
    std::string blockText = "0";
    bool blockTextMade = true;
    // A piece rewritten on a thread of its own knows the names only from its own records on.
    bool collectionKnown = true;
    bool blockKnown = true;
};

// The upper-cased label of a sample (sampleLabel) in `label`, whose storage it reuses.
void upperCasedLabel(std::string& label, std::string_view collectionName,
                     std::string_view blockText, std::string_view sampleName) {
    makeSampleLabel(label, collectionName, blockText, sampleName);
    for (char& byte : label)
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
}

// What becomes of each rewritten sample record: the fits saved for it follow it, and the
// removals of the records behind it wait for them.
class FitPlacement {
  public:
    // The sample record of `sampleName` is written; `catalogued`: it is not tagged "XXX";
    // `ordinal` is its ordinal among the records.
    virtual void afterSample(const RewriteContext& context, std::string_view sampleName,
                             bool catalogued, std::uint64_t ordinal, TextFile& out) = 0;
    // The removals of the records behind the last sample record, as SavedFits has them.
    virtual bool removing() const = 0;
    virtual void endOfSampleRecords() = 0;
    virtual bool removeNext(std::string_view bytes) = 0;

  protected:
    ~FitPlacement() = default;
};

// The fits placed as the records are rewritten in file order.
class PlacementInOrder final : public FitPlacement {
  public:
    PlacementInOrder(SavedFits& fits, std::vector<InsertedLines>& inserted)
        : fits_(fits), inserted_(inserted) {}
    void afterSample(const RewriteContext& context, std::string_view sampleName, bool catalogued,
                     std::uint64_t ordinal, TextFile& out) override {
        upperCasedLabel(label_, context.collectionName, context.blockText, sampleName);
        place(label_, catalogued, ordinal, out);
    }
    // The fits that follow a sample record of the label, once each, whether or not the sample
    // was selected in this run; so do the fits of its label that name no sample ordinal.
    void place(const std::string& label, bool catalogued, std::uint64_t ordinal, TextFile& out) {
        if (const std::string* found = take(label, catalogued, ordinal)) out.writeText(*found);
    }
    // The lines place() would write, for a writer that writes them itself; null when none.
    const std::string* take(const std::string& label, bool catalogued, std::uint64_t ordinal) {
        return take(fits_.fitsOf(label), catalogued, ordinal);
    }
    // take() for the saved records of the label as SavedFits::fitsOf found them.
    const std::string* take(const SavedFits::LabelFits* fits, bool catalogued,
                            std::uint64_t ordinal) {
        const std::string* found = fits_.take(fits, catalogued);
        if (found) inserted_.push_back({ordinal, *found});
        return found;
    }
    bool removing() const override { return fits_.removing(); }
    void endOfSampleRecords() override { fits_.endOfSampleRecords(); }
    bool removeNext(std::string_view bytes) override { return fits_.removeNext(bytes); }

  private:
    SavedFits& fits_;
    std::vector<InsertedLines>& inserted_;
    std::string label_;  // of the last sample record, its storage kept
};

void writeQuoted(TextFile& out, std::string_view text) {
    out.writeText(std::string_view(&quote, 1));
    out.writeText(text);
    out.writeText(std::string_view(&quote, 1));
}

// What the normalised form has right behind a text field.
enum class After { blank, comma, lineEnd };

// Whether a text reads back the same written bare: it must neither start like a quoted field
// nor lose bytes to the trimming and the separators of an unquoted one.
bool readsBackBare(std::string_view text) {
    return !text.empty() && text.front() != quote && text.front() != ' ' && text.front() != '\t' &&
           text.back() != ' ' &&
           text.find_first_of(std::string_view(",\r\n\0", 4)) == std::string_view::npos;
}

// A text field of a rewritten record: in quotes; or, when it holds a quote itself, bare and
// ended by a comma (which the normalised form already has after some fields). A text that
// cannot be written either way stops the merge, naming its record.
void writeTextField(TextFile& out, std::string_view text, After after, const TextFile& in,
                    std::uint64_t record) {
    if (text.find(quote) == std::string_view::npos) {
        writeQuoted(out, text);
        return;
    }
    if (!readsBackBare(text))
        fail("Merge refused: " + in.name() + ", record " + std::to_string(record) +
             ": the text \"" + shownText(std::string(text)) +
             "\" holds a \" and cannot be written so that it reads back the same; the data file "
             "and " +
             savedFitsFileName + " were left as they were");
    out.writeText(text);
    if (after == After::blank) out.writeText(",");
}

// A number item of the normalised form that follows another number directly: a negative
// number needs a blank in front, or it would join the number before it.
void writeNumberAfterNumber(TextFile& out, double value) {
    if (value < 0) out.writeText(" ");
    out.writeNumber(value);
}

void rewriteCollection(TextFile& in, TextFile& out, RewriteContext& context, std::uint64_t record) {
    CollectionRecord collection = readCollectionRecord(in);
    out.writeText(" ");
    writeTextField(out, collection.collectionName, After::blank, in, record);
    out.writeText(" " + trimmedNumberText(collection.collectionNumber) + " ");
    writeTextField(out, collection.collectionComment, After::lineEnd, in, record);
    out.writeText("\r\n");
    context.collectionName = std::move(collection.collectionName);
    context.collectionKnown = true;
}

void rewriteSite(TextFile& in, TextFile& out, std::uint64_t record) {
    SiteRecord site = readSiteRecord(in);
    out.writeNumber(site.siteNumber);
    out.writeText(trimmedNumberText(site.day) + "," + trimmedNumberText(site.month) + "," +
                  trimmedNumberText(site.year));
    out.writeText(" " + site.latitudeDegrees + trimmedNumberText(site.latitudeMinutes) + "," +
                  trimmedNumberText(site.latitudeSeconds));
    out.writeText(" " + site.longitudeDegrees + trimmedNumberText(site.longitudeMinutes) + "," +
                  trimmedNumberText(site.longitudeSeconds));
    out.writeText(" " + trimmedNumberText(tenths(site.siteValue1, in, record)) + "," +
                  trimmedNumberText(singleTenths(site.siteValue2, in, record)) + "\r\n");
}

void rewriteBlock(TextFile& in, TextFile& out, RewriteContext& context, std::uint64_t record) {
    BlockRecord block = readBlockRecord(in);
    out.writeText(" ");
    writeTextField(out, block.blockName, After::blank, in, record);
    // Whole minutes of 0 to 59 as two digits; any other value as it is.
    const double blockMinutes = block.blockMinutes;
    std::string minutes;
    if (blockMinutes >= 0 && blockMinutes <= 59 && blockMinutes == std::floor(blockMinutes)) {
        minutes = trimmedNumberText(blockMinutes + 100);
        minutes.erase(0, minutes.size() - 2);
    } else {
        minutes = trimmedNumberText(blockMinutes);
    }
    out.writeText(" " + trimmedNumberText(block.blockValue1) + " " +
                  trimmedNumberText(block.blockWhole) + "," + minutes);
    writeNumberAfterNumber(out, block.blockValue2);
    out.writeText(trimmedNumberText(tenths(block.blockValue3, in, record)) + "," +
                  trimmedNumberText(tenths(block.blockValue4, in, record)));
    writeNumberAfterNumber(out, block.blockValue5);
    out.writeText("\r\n");
    context.blockName = std::move(block.blockName);
    context.blockTextMade = false;
    context.blockKnown = true;
}

void rewriteSample(const SampleFields& sample, const TextFile& in, TextFile& out,
                   RewriteContext& context, FitPlacement& fits, std::uint64_t record,
                   std::uint64_t ordinal) {
    if (!context.blockTextMade) {
        if (!blockNumberText(context.blockName, context.blockText))
            fail("Overflow: " + in.name() + ", record " + std::to_string(record));
        context.blockTextMade = true;
    }
    out.writeText(" ");
    writeTextField(out, sample.sampleName, After::blank, in, record);
    // Each number text is written before the next is asked for: it stays only until then.
    NumberTexts& numbers = context.numbers;
    out.writeText(numbers.item(sample.numbers[0]));
    out.writeText(numbers.trimmed(sample.numbers[1]));
    out.writeText(" ");
    writeTextField(out, sample.sampleNote, After::blank, in, record);
    out.writeText(" ");
    writeTextField(out, sample.sampleTag, After::comma, in, record);
    out.writeText(",");
    out.writeText(numbers.trimmed(sample.numbers[2]));
    out.writeText(",");
    out.writeText(numbers.trimmed(sample.numbers[3]));
    out.writeText(" ");
    writeTextField(out, sample.secondTag, After::comma, in, record);
    out.writeText(",");
    out.writeText(numbers.trimmed(sample.numbers[4]));
    out.writeText(",");
    out.writeText(numbers.trimmed(sample.numbers[5]));
    out.writeText("\r\n");

    // As isExcludedSample tells.
    fits.afterSample(context, sample.sampleName, !isExcludedSampleTag(sample.sampleTag), ordinal,
                     out);
}

// A record the merge does not know, copied as it stands: the bytes of its line from where the
// record starts, then CR LF.
void rewriteCopiedWhole(TextFile& in, TextFile& out) {
    if (!in.fieldEndedLine()) in.skipLine();
    std::string_view line = in.stopCapture();
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.writeText(line);
    out.writeText("\r\n");
}

// A record whose rest of the line is copied (appendRestCopied).
void writeRestCopied(TextFile& out, std::string_view keyword, std::string_view rest) {
    appendRestCopied(out.writeBuffer(), keyword, rest);
    out.writtenIntoBuffer();
}

// The step records at the reading position that appendPlainStepLines takes, up to the first
// line at or behind byte `end` of the file, straight into the output's buffer: they are nearly
// every line of a data file. Returns how many it rewrote.
std::uint64_t rewritePlainStepLines(TextFile& in, TextFile& out, std::uint64_t end) {
    const std::string_view bytes = in.bufferedBytes();
    const std::uint64_t left = end - in.bytesRead();
    const PlainStepLines run = appendPlainStepLines(
        bytes, static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size())),
        out.writeBuffer(), TextFile::outputFlushSize);
    if (run.lines > 0) {
        in.skipScannedLines(run.bytes, run.lines);
        out.writtenIntoBuffer();
    }
    return run.lines;
}

// The normalised form of one known record after its keyword.
void rewriteRecord(TextFile& in, TextFile& out, RewriteContext& context, FitPlacement& fits,
                   MergeForm form, std::uint64_t record, std::uint64_t ordinal) {
    switch (form) {
        case MergeForm::collection:
            rewriteCollection(in, out, context, record);
            break;
        case MergeForm::site:
            rewriteSite(in, out, record);
            break;
        case MergeForm::block:
            rewriteBlock(in, out, context, record);
            break;
        case MergeForm::sample:
            rewriteSample(SampleFields(readSampleRecord(in)), in, out, context, fits, record,
                          ordinal);
            break;
        case MergeForm::empty:
            out.writeText("\r\n");
            break;
        case MergeForm::restCopied:
        case MergeForm::copiedWhole:
            break;
    }
}

// A rewrite of one record, its failure to fit a number into single precision named with the
// record.
template <typename Rewrite>
void namingOverflow(const TextFile& in, std::uint64_t record, Rewrite rewrite) {
    try {
        rewrite();
    } catch (const SingleOverflow& overflow) {
        fail("Overflow: " + in.name() + ", record " + std::to_string(record) + " (" +
             std::string(overflow.what()).substr(std::string("Overflow: ").size()) + ")");
    }
}

// Records behind FIM records about this many bytes apart are named to the check as boundaries.
constexpr std::uint64_t boundarySpacing = 1 << 20;

// Where the rewrite stands between two records.
struct RewriteState {
    RewriteContext context;
    std::uint64_t ordinal = 0;  // of the last record read
    bool behindEnd = false;     // the last record was a FIM record read at once
};

// Every record from the reading position up to byte `end` of the file or its end, in its
// normalised form, with the direction records of the saved fits after their sample records and
// without the records removed; `removed` is told which records were left out, `boundaries`
// (when given) where the records behind some FIM records start in both files.
void rewriteRecords(TextFile& in, TextFile& out, RewriteState& state, FitPlacement& fits,
                    std::vector<RemovedRecord>& removed, std::vector<RecordBoundary>* boundaries,
                    std::uint64_t end) {
    RewriteContext& context = state.context;
    std::uint64_t& ordinal = state.ordinal;
    ScannedRecord scanned;
    std::string keyword;
    while (in.bytesRead() < end && !in.atEnd()) {
        // A step record changes nothing of the state but the ordinal, unless removals wait.
        if (!fits.removing()) {
            if (const std::uint64_t lines = rewritePlainStepLines(in, out, end)) {
                ordinal += lines;
                state.behindEnd = false;
                continue;
            }
        }
        ++ordinal;
        state.behindEnd = false;
        const std::uint64_t record = in.lineEndsRead() + 1;
        // Behind a sample record whose records a removal names, each record is looked at as it
        // stands; a record not removed is then read again from its start.
        if (fits.removing()) {
            const std::uint64_t offset = in.bytesRead(), lineEnds = in.lineEndsRead();
            const std::string line = recordLineAt(in, keyword);
            if (endsRecordsBehindSample(keyword)) {
                fits.endOfSampleRecords();
            } else if (fits.removeNext(line)) {
                removed.push_back({ordinal, line});
                continue;
            }
            in.continueAt(offset, lineEnds);
        }
        // The steps and end records, nearly all of a file, and the sample records that fit
        // their kind are read at once from the buffer.
        const std::string_view bytes = in.bufferedBytes();
        const MergeForm scannedForm =
            scanKeywordLineQuickly(bytes, scanned) ? scanned.form : MergeForm::copiedWhole;
        if (scannedForm == MergeForm::restCopied) {
            writeRestCopied(out, scanned.keyword, scanned.rest);
            in.skipScannedLine(scanned.length);
            state.behindEnd = isEndKeyword(scanned.keyword);
            if (state.behindEnd && boundaries &&
                in.bytesRead() >=
                    (boundaries->empty() ? 0 : boundaries->back().oldOffset) + boundarySpacing)
                boundaries->push_back({in.bytesRead(), out.bytesWritten(), ordinal});
            continue;
        }
        if (scannedForm == MergeForm::sample && scanCheckedRecord(bytes, scanned)) {
            writeQuoted(out, keywordPrefix(scanned.keyword));
            namingOverflow(in, record, [&] {
                rewriteSample(SampleFields(scanned), in, out, context, fits, record, ordinal);
            });
            in.skipScannedLine(scanned.length);
            continue;
        }
        in.startCapture();
        const std::string keyword = in.readTextField();
        const MergeForm form = mergeForm(in, keyword);
        if (form == MergeForm::copiedWhole) {
            rewriteCopiedWhole(in, out);
            continue;
        }
        in.cancelCapture();
        if (form == MergeForm::restCopied) {
            writeRestCopied(out, keyword, in.readRestOfLine());
            continue;
        }
        if (!keyword.empty()) writeQuoted(out, keywordPrefix(keyword));
        namingOverflow(in, record,
                       [&] { rewriteRecord(in, out, context, fits, form, record, ordinal); });
    }
}

// ---- The rewrite in pieces, on several threads ----
//
// Piece k of the data file covers the nominal bytes [k * bytes, (k + 1) * bytes) (MergePieces) and
// runs from the cut near its nominal start to the cut near its nominal end. A cut is found by
// one rule from the bytes around its nominal offset alone (cutNear), so that the two pieces
// beside it find it apart and each piece ends exactly where the next one starts. The pieces are
// read and rewritten into bytes in memory on the threads of runBatchesInOrder, into buffers
// that each thread keeps; the calling thread only does what must be done in file order: it
// writes the pieces' bytes straight from their buffers, places the saved fits behind their
// sample records and carries the collection and block from piece to piece, so that every byte
// written is the one the rewrite from start to end writes. A piece starts out not knowing the
// collection and block in front of it: its sample records name their fits once the calling
// thread knows them. A piece that cannot settle alone what it holds (no cut within reach, a
// record that does not fit or runs on behind the piece, a file shorter than it was) hands the
// rest of the file, from its own start, to the rewrite from start to end, which meets it as it
// always did. A read that fails stops the merge, whichever thread made it.

// A line longer than the reach at a cut leaves the rest of the file to the rewrite from start
// to end; a piece reads more than the first read behind its nominal end only when its cut is
// not among those bytes.
constexpr char ctrlZ = 26;

// The places of a window of the data file behind which a piece may end.
struct CutsFound {
    std::optional<std::size_t> behindFimLine;    // the first line end of a line starting FIM
    std::optional<std::size_t> behindFirstLine;  // the first line end
};

// The line ends (a CR, and an LF directly after it) of `window`, from its start up to the first
// whose extent the window does not show (a CR as its last byte, unless the content of the file
// ends there, `endsThere`). Only a line that starts behind a line end of the window counts as
// one starting with FIM, so that the bytes in front of the window never matter.
CutsFound cutsIn(std::string_view window, bool endsThere) {
    CutsFound found;
    std::optional<std::size_t> lineStart;
    for (std::size_t at = 0;;) {
        const std::size_t cr = window.find('\r', at);
        if (cr == std::string_view::npos) break;
        std::size_t behind = cr + 1;
        if (behind < window.size()) {
            if (window[behind] == '\n') ++behind;
        } else if (!endsThere) {
            break;
        }
        if (!found.behindFirstLine) found.behindFirstLine = behind;
        if (lineStart && window.substr(*lineStart, 3) == "FIM") {
            found.behindFimLine = behind;
            break;
        }
        lineStart = behind;
        at = behind;
    }
    return found;
}

// The cut near a nominal offset from what cutsIn found in its window, which both pieces beside
// the cut read alike: the bytes of the data file from one byte in front of the offset on, the
// reach + 1 of them or up to where the content of the file ends (`endsThere`). It stands behind
// the first line starting with FIM there, else behind the first line end, else where the
// content ends; nullopt: none within reach.
std::optional<std::size_t> cutNear(const CutsFound& found, std::size_t windowSize, bool endsThere) {
    if (found.behindFimLine) return found.behindFimLine;
    if (found.behindFirstLine) return found.behindFirstLine;
    if (endsThere) return windowSize;
    return std::nullopt;
}

// A sample record of a piece whose fits are placed by the calling thread.
struct SampleInPiece {
    std::size_t writtenUpTo = 0;  // the piece's bytes written behind the sample record
    std::uint64_t ordinal = 0;    // among the piece's records, from 1
    std::string sampleName;
    bool catalogued = false;
    std::optional<std::string> collectionName, blockText;  // when the piece knows them
    // When it knows both: the saved records of the sample's label.
    bool labelKnown = false;
    const SavedFits::LabelFits* fits = nullptr;
};

// The sample records of a piece behind which fits may follow. With no removals waiting, a
// sample record whose label no fit has needs nothing of the calling thread.
class SamplesInPiece final : public FitPlacement {
  public:
    explicit SamplesInPiece(const SavedFits& fits) : fits_(fits) {}
    void afterSample(const RewriteContext& context, std::string_view sampleName, bool catalogued,
                     std::uint64_t ordinal, TextFile& out) override {
        if (!context.blockKnown) needsBlockInFront = true;
        SampleInPiece found;
        if (context.collectionKnown && context.blockKnown) {
            upperCasedLabel(label_, context.collectionName, context.blockText, sampleName);
            found.fits = fits_.fitsOf(label_);
            if (!found.fits) return;
            found.labelKnown = true;
        } else if (!fits_.mayHaveFitsOfSampleName(toUpper(std::string(sampleName)))) {
            return;
        }
        found.writtenUpTo = static_cast<std::size_t>(out.bytesWritten());
        found.ordinal = ordinal;
        found.sampleName = sampleName;
        found.catalogued = catalogued;
        if (context.collectionKnown) found.collectionName = context.collectionName;
        if (context.blockKnown) found.blockText = context.blockText;
        samples.push_back(std::move(found));
    }
    bool removing() const override { return false; }
    void endOfSampleRecords() override {}
    bool removeNext(std::string_view) override { return false; }
    std::vector<SampleInPiece> samples;
    // A sample record stands in front of the piece's first block record: it takes the number
    // text of the block in front of the piece, which the calling thread makes.
    bool needsBlockInFront = false;

  private:
    const SavedFits& fits_;
    std::string label_;  // of the last sample record, its storage kept
};

struct RewrittenPiece {
    bool settled = false;
    bool last = false;        // the content of the file ends with it
    std::uint64_t start = 0;  // in the data file
    std::uint64_t length = 0;
    std::uint64_t lineEnds = 0;
    std::string bytes;
    std::vector<SampleInPiece> samples;
    bool needsBlockInFront = false;
    RewriteState state;  // at the end of the piece, its context as the piece knows it
};

// The buffers of rewritten pieces, handed back by the calling thread once written, so that the
// next pieces are written into memory that is there already.
class BufferPool {
  public:
    std::string take() {
        std::lock_guard lock(mutex_);
        if (buffers_.empty()) return {};
        std::string buffer = std::move(buffers_.back());
        buffers_.pop_back();
        return buffer;
    }
    void give(std::string buffer) {
        if (buffer.capacity() == 0) return;
        std::lock_guard lock(mutex_);
        buffers_.push_back(std::move(buffer));
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> buffers_;
};

// What every piece is read and rewritten from: the data file, open once for all threads.
struct PieceSource {
    OpenFile& file;
    const std::string& name;
    std::uint64_t length = 0;  // when the rewrite started
    std::size_t pieces = 0;
    const MergePieces& cutting;
    const SavedFits& fits;
    BufferPool& outputs;
    const std::atomic<bool>& stopped;  // the pieces not started yet are not needed
};

// The worker of one thread: reads a piece into a buffer it keeps and rewrites it.
class PieceRewriter {
  public:
    explicit PieceRewriter(const PieceSource& source) : source_(source) {}
    RewrittenPiece operator()(std::size_t index);

  private:
    void readUpTo(std::size_t want);
    RewrittenPiece rewrite(std::size_t start, std::size_t end, bool last);

    const PieceSource& source_;
    std::string buffer_;  // the data file's bytes from from_ on, held_ of them read
    std::uint64_t from_ = 0;
    std::size_t held_ = 0;
    bool contentEnds_ = false;  // at held_: a Ctrl-Z stands there or the file ends
    bool fileEnds_ = false;     // the file itself ends at held_
    NumberTexts numbers_;       // kept from piece to piece
};

// Reads on until the buffer holds `want` bytes or the content of the file ends. A read that
// fails stops the merge as it does on any thread.
void PieceRewriter::readUpTo(std::size_t want) {
    if (buffer_.size() < want) buffer_.resize(want);
    while (!contentEnds_ && held_ < want) {
        std::size_t count = 0;
        if (FileError error =
                source_.file.readAt(from_ + held_, buffer_.data() + held_, want - held_, count))
            fail(withReason("Disk read failed", source_.name, error));
        if (count == 0) {
            contentEnds_ = fileEnds_ = true;
            break;
        }
        if (const void* found = std::memchr(buffer_.data() + held_, ctrlZ, count)) {
            held_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.data());
            contentEnds_ = true;
            break;
        }
        held_ += count;
    }
}

// Piece `index` read from the data file and rewritten: from the cut near its nominal start to
// the cut near its nominal end, or to the end of the file's content. Not settled when it cannot
// settle alone what it holds, or when the pieces in front of it made it needless.
RewrittenPiece PieceRewriter::operator()(std::size_t index) {
    if (source_.stopped.load(std::memory_order_relaxed)) return {};
    const bool lastPiece = index + 1 == source_.pieces;
    const std::size_t pieceBytes = source_.cutting.bytes;
    const std::size_t cutReach = source_.cutting.reach,
                      firstReadBehindEnd = source_.cutting.firstRead;
    from_ = index == 0 ? 0 : index * pieceBytes - 1;
    held_ = 0;
    contentEnds_ = fileEnds_ = false;
    // Where the window of the cut at the nominal end starts in the buffer.
    const std::size_t endWindow = (index + 1) * pieceBytes - 1 - static_cast<std::size_t>(from_);
    if (lastPiece) {
        // Up to the end of the file, however long it has grown since.
        std::size_t want =
            static_cast<std::size_t>(std::max(source_.length, from_) - from_) + firstReadBehindEnd;
        for (readUpTo(want); !contentEnds_; readUpTo(want)) want += want / 2;
    } else {
        readUpTo(endWindow + firstReadBehindEnd);
        if (fileEnds_) return {};  // the file is shorter than it was
    }

    std::size_t start = 0;
    if (index > 0) {
        const std::size_t window = std::min(held_, cutReach + 1);
        const bool endsThere = contentEnds_ && held_ <= cutReach + 1;
        const std::optional<std::size_t> cut =
            cutNear(cutsIn({buffer_.data(), window}, endsThere), window, endsThere);
        // No cut, or the content ends at it: the piece in front holds the rest, if any.
        if (!cut || (contentEnds_ && *cut == held_)) return {};
        start = *cut;
    }
    if (lastPiece || (contentEnds_ && held_ <= endWindow)) return rewrite(start, held_, true);

    std::optional<std::size_t> cut;
    for (std::size_t want = endWindow + firstReadBehindEnd;;) {
        const std::size_t window = std::min(held_, endWindow + cutReach + 1) - endWindow;
        const bool endsThere = contentEnds_ && held_ <= endWindow + cutReach + 1;
        const CutsFound found = cutsIn({buffer_.data() + endWindow, window}, endsThere);
        // A cut behind a FIM line is the first whatever follows; any other only when the window
        // is whole.
        if (found.behindFimLine || contentEnds_ || window == cutReach + 1) {
            cut = cutNear(found, window, endsThere);
            break;
        }
        want = std::min(endWindow + cutReach + 1, want + 4 * firstReadBehindEnd);
        readUpTo(want);
        if (fileEnds_) return {};
    }
    if (!cut) return {};
    const std::size_t end = endWindow + *cut;
    if (end <= start) return {};
    return rewrite(start, end, contentEnds_ && end == held_);
}

// The bytes of the buffer from `start` to `end` rewritten; `last`: the content of the file ends
// there, so that the last record may end with it. Otherwise the byte behind the piece is
// shown to the reader too when the buffer holds it: behind a lone CR the reader looks whether
// an LF follows.
RewrittenPiece PieceRewriter::rewrite(std::size_t start, std::size_t end, bool last) {
    RewrittenPiece piece;
    piece.start = from_ + start;
    piece.last = last;
    RewriteContext& context = piece.state.context;
    context.numbers = std::move(numbers_);
    try {
        const std::size_t length = end - start;
        const std::size_t shown = last ? length : std::min(end + 1, held_) - start;
        std::string bytes = source_.outputs.take();
        bytes.clear();
        // The normalised form is a little longer than most records: room for it at once.
        bytes.reserve(length + length / 4 + 4096);
        auto output = std::make_unique<PieceFile>(std::move(bytes));
        PieceFile& written = *output;
        // Read where the thread holds the bytes; any attempt to read behind them is noted, as the
        // last record may go on there.
        TextFile in =
            TextFile::forReadingHeld(source_.name, std::string_view(buffer_).substr(start, shown));
        in.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
        TextFile out = TextFile::forWriting(source_.name, std::move(output));
        context.collectionKnown = false;
        context.blockKnown = false;
        SamplesInPiece samples(source_.fits);
        std::vector<RemovedRecord> removed;
        rewriteRecords(in, out, piece.state, samples, removed, nullptr,
                       last ? std::numeric_limits<std::uint64_t>::max() : length);
        if (last || (!in.readBehind() && in.bytesRead() == length)) {
            out.flushToDisk();  // into `written`, which the closing would take away
            piece.length = in.bytesRead();
            piece.lineEnds = in.lineEndsRead();
            piece.bytes = std::move(written.bytes());
            piece.samples = std::move(samples.samples);
            piece.needsBlockInFront = samples.needsBlockInFront;
            piece.settled = true;
        }
    } catch (...) {
        piece.settled = false;
    }
    numbers_ = std::move(context.numbers);
    return piece;
}

unsigned rewriteThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Every record of the data file in its normalised form, with the direction records of the
// saved fits after their sample records and without the records removed; `inserted` and
// `removed` are told which lines went where and which records were left out, `boundaries`
// where the records behind some FIM records start in both files. Pieces are rewritten on
// several threads unless removals wait; `alongside` is told where each piece written straight
// to the file ends behind a FIM record, so that its check can start at once.
void rewriteDataFile(FileSystem& files, const std::string& dataFileName, TextFile& out,
                     SavedFits& fits, std::vector<InsertedLines>& inserted,
                     std::vector<RemovedRecord>& removed, std::vector<RecordBoundary>& boundaries,
                     const MergePieces& cutting, CheckAlongside& alongside) {
    PlacementInOrder placement(fits, inserted);
    RewriteState state;
    std::unique_ptr<OpenFile> file = openForReading(files, dataFileName);
    std::uint64_t length = 0;
    if (FileError error = file->size(length))
        fail(withReason("Disk read failed", dataFileName, error));
    std::uint64_t nextStart = 0, lineEndsBefore = 0;  // of the piece written next
    const std::size_t pieceBytes = cutting.bytes;
    if (!fits.anyRemovals() && length >= 2 * pieceBytes && rewriteThreads() > 1 &&
        cutting.reach < pieceBytes) {
        BufferPool outputs;
        std::atomic<bool> stopped = false;
        const PieceSource source{
            *file,   dataFileName, length,  static_cast<std::size_t>(length / pieceBytes),
            cutting, fits,         outputs, stopped};
        bool ended = false, handedOn = false;
        // Where fits follow in the piece written next: behind its first `behind` bytes, the
        // `length` bytes of placedLines from `begin` on.
        struct FitsAt {
            std::size_t behind = 0, begin = 0, length = 0;
        };
        std::vector<FitsAt> fitsAt;
        std::string placedLines;
        std::vector<std::string_view> texts;
        auto deliver = [&](RewrittenPiece piece) {
            if (ended || handedOn) return;
            RewriteContext& context = state.context;
            if (piece.start != nextStart) piece.settled = false;
            // The first sample of a piece that knows no block of its own makes the number text
            // of the block in front, as the rewrite from start to end does there.
            if (piece.settled && !context.blockTextMade && piece.needsBlockInFront) {
                if (blockNumberText(context.blockName, context.blockText))
                    context.blockTextMade = true;
                else
                    piece.settled = false;  // the rewrite from start to end names the failure
            }
            if (!piece.settled) {
                handedOn = true;
                stopped = true;
                return;
            }
            if (state.behindEnd && nextStart > 0)
                boundaries.push_back({nextStart, out.bytesWritten(), state.ordinal});
            // The piece's bytes with the fits placed among them, in one write.
            placedLines.clear();
            fitsAt.clear();
            for (const SampleInPiece& sample : piece.samples) {
                const std::uint64_t ordinal = state.ordinal + sample.ordinal;
                const std::string* lines =
                    sample.labelKnown
                        ? placement.take(sample.fits, sample.catalogued, ordinal)
                        : placement.take(
                              toUpper(sampleLabel(
                                  sample.collectionName ? *sample.collectionName
                                                        : context.collectionName,
                                  sample.blockText ? *sample.blockText : context.blockText,
                                  sample.sampleName)),
                              sample.catalogued, ordinal);
                if (lines) {
                    fitsAt.push_back({sample.writtenUpTo, placedLines.size(), lines->size()});
                    placedLines += *lines;
                }
            }
            const std::string_view bytes = piece.bytes;
            texts.clear();
            std::size_t written = 0;
            for (const FitsAt& fits : fitsAt) {
                texts.push_back(bytes.substr(written, fits.behind - written));
                texts.push_back(std::string_view(placedLines).substr(fits.begin, fits.length));
                written = fits.behind;
            }
            texts.push_back(bytes.substr(written));
            out.writeTexts(texts);
            const RewriteContext& after = piece.state.context;
            if (after.collectionKnown) context.collectionName = after.collectionName;
            if (after.blockKnown) {
                context.blockName = after.blockName;
                context.blockText = after.blockText;
                context.blockTextMade = after.blockTextMade;
            }
            state.ordinal += piece.state.ordinal;
            state.behindEnd = piece.state.behindEnd;
            nextStart += piece.length;
            lineEndsBefore += piece.lineEnds;
            outputs.give(std::move(piece.bytes));
            // writeTexts wrote the piece past the buffer, straight to the file.
            if (state.behindEnd && !piece.last)
                alongside.written({nextStart, out.bytesWritten(), state.ordinal}, inserted);
            if (piece.last) {
                ended = true;
                stopped = true;
            }
        };
        runBatchesInOrder(
            source.pieces, rewriteThreads(), [&] { return PieceRewriter(source); }, deliver);
        if (ended) {
            file->close();
            return;
        }
    }
    // The whole file, or the rest of it from the piece that could not settle it, as before.
    TextFile in = TextFile::forReading(dataFileName, std::move(file));
    in.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    if (nextStart > 0) in.continueAt(nextStart, lineEndsBefore);
    rewriteRecords(in, out, state, placement, removed, &boundaries,
                   std::numeric_limits<std::uint64_t>::max());
    in.close();
}

// What the merge works on: every file through `files`, and the locks of the run, which take over
// the locks of the scratch files renamed over the data file and "TORVELIM.$$1".
struct MergeRun {
    FileSystem& files;
    const std::string& dataFileName;
    RunLocks& locks;
    const MergePieces& pieces;
};

// Writes the new content into the replacement file, proves it (merge_check.h) and makes it
// ready to take the data file's place: on disk, with the data file's permission bits. On failure
// the replacement is removed (by the ScratchFile).
void prepareReplacement(const MergeRun& run, SavedFits& fits, const std::string& target,
                        ScratchFile& replacement) {
    FileSystem& files = run.files;
    TextFile& out = replacement.text();
    std::vector<InsertedLines> inserted;
    std::vector<RemovedRecord> removed;
    std::vector<RecordBoundary> boundaries;
    CheckAlongside alongside(files, run.dataFileName, replacement.name());
    rewriteDataFile(files, run.dataFileName, out, fits, inserted, removed, boundaries, run.pieces,
                    alongside);
    out.flushToDisk();
    out.close();
    alongside.finish(inserted, removed, boundaries);
    if (FileError error = files.copyPermissions(target, replacement.name()))
        fail(withReason("Permission copy failed", target, error));
    // The replacement's own folder entry reaches the disk before it is renamed.
    if (FileError error = files.syncFolderOf(replacement.name()))
        fail(withReason("Disk flush failed", "folder of " + replacement.name(), error));
}

// The readable bytes of "TORVELIM.$$1" (those in front of a Ctrl-Z), from which the records
// that stay are copied byte for byte.
std::string savedFitBytes(FileSystem& files) {
    TextFile in = TextFile::openInput(files, savedFitsFileName, Links::refuse);
    std::string bytes = in.readRemainingBytes();
    in.close();
    return bytes;
}

// The records of the spans, each with its line end (the last one of the file may lack it).
std::string recordsOf(const std::string& bytes, const std::vector<SavedFits::Span>& spans) {
    std::string records;
    for (const SavedFits::Span& span : spans) {
        const size_t begin = std::min<size_t>(span.begin, bytes.size());
        const size_t end = std::min<size_t>(span.end, bytes.size());
        records.append(bytes, begin, end - begin);
        if (end > begin && bytes[end - 1] != '\n' && bytes[end - 1] != '\r') records += "\r\n";
    }
    return records;
}

// "TORVELIM.$$1" replaced crash-safely by `content` (written beside it, flushed, renamed over
// it, the folder flushed), or removed when `content` is empty. A failure line ends with
// `consequence`; up to the rename "TORVELIM.$$1" is as it was, and only the flush of the folder
// can fail after it.
// The new "TORVELIM.$$1" is locked by its writer from its creation on, and this run keeps that
// lock after the rename, as it does for the data file (run_locks.h).
void replaceSavedFitsFile(FileSystem& files, RunLocks& locks, const std::string& content,
                          const std::string& consequence) {
    if (content.empty()) {
        try {
            deleteFile(files, savedFitsFileName);
        } catch (const FatalError& error) {
            fail(error.what() + consequence);
        }
        return;
    }
    std::optional<ScratchFile> replacement;
    try {
        replacement.emplace(files, "");
        TextFile& out = replacement->text();
        out.writeText(content);
        out.flushToDisk();
        out.close();
    } catch (const FatalError& error) {
        replacement.reset();
        fail(error.what() + consequence);
    }
    if (FileError error = replacement->renameTo(savedFitsFileName)) {
        const std::string name = replacement->name();
        replacement.reset();
        fail(withReason("File rename failed", name + " to " + savedFitsFileName, error) +
             consequence);
    }
    locks.keep(replacement->takeLock());
    if (FileError error = files.syncFolderOf(savedFitsFileName))
        fail(withReason("Disk flush failed", std::string("folder of ") + savedFitsFileName, error) +
             consequence);
}

// What one attempt at the replacement of the data file came to.
enum class Replacement { done, dataFileChanged };

// The data file replaced by its rewrite with the fits placed, handing the placed fits over from
// "TORVELIM.$$1" to the data file as described at the top of this file. `before` is the status
// of the data file before it was read: when it changed since, nothing is replaced.
Replacement replaceDataFile(const MergeRun& run, SavedFits& fits, const std::string& savedBytes,
                            const std::string& identity, const FileStatus& before) {
    FileSystem& files = run.files;
    const std::string target = fileToReplace(run.dataFileName);
    // In the folder of the file replaced, so that the rename stays within one file system. The
    // ScratchFile removes the replacement on every way out before its rename.
    ScratchFile replacement(files, folderOf(target));
    prepareReplacement(run, fits, target, replacement);
    auto changed = [&] { return dataFileStatusNow(files, run.dataFileName) != before; };
    const std::vector<SavedFits::Span> placed = fits.placedRecords();
    if (changed()) return Replacement::dataFileChanged;
    if (!placed.empty()) {
        FileStatus written;
        if (FileError error = files.status(replacement.name(), written))
            fail(withReason("Disk read failed", replacement.name(), error));
        replaceSavedFitsFile(files, run.locks,
                             recordsOf(savedBytes, fits.keptRecords()) + "\"" + handOverMark +
                                 "\" " + std::to_string(placed.size()) + " \"" + identity +
                                 "\" \"" + statusText(written) + "\"\r\n" +
                                 recordsOf(savedBytes, placed),
                             "");
        // "TORVELIM.$$1" goes back to its old content should the data file have changed.
        if (changed()) {
            replaceSavedFitsFile(files, run.locks, savedBytes, "");
            return Replacement::dataFileChanged;
        }
    }

    if (FileError error = replacement.renameTo(target))
        fail(withReason("File rename failed", replacement.name() + " to " + target, error) +
             (placed.empty() ? "" : "; the next run places the fits again"));
    // The new data file is locked by its writer: the run keeps that lock, so that the data
    // file's name stays locked across the rename.
    run.locks.keep(replacement.takeLock());
    // From here the data file has its new content. Should the rename not be on disk yet, a
    // crash could still bring back the old file; the mark tells the next run which it finds.
    if (FileError error = files.syncFolderOf(target))
        fail(withReason("Disk flush failed", "folder of " + target, error) +
             "; the data file holds the merged fits, the next run finishes with " +
             savedFitsFileName);
    return Replacement::done;
}

// How many times the merge starts over when the data file changes while it is rewritten.
constexpr int mergeAttempts = 3;

}  // namespace

std::vector<RecordRemoval> waitingRemovals(FileSystem& files, const std::string& dataFileName) {
    const std::string identity = dataFileIdentity(files, dataFileName);
    const FileStatus status = dataFileStatusNow(files, dataFileName);
    TextFile saved = TextFile::openInput(files, savedFitsFileName, Links::refuse);
    SavedFits fits = readSavedFits(saved, identity, statusText(status));
    saved.close();
    std::vector<RecordRemoval> removals = fits.waitingRemovals();
    for (RecordRemoval& removal : removals) removal.dataFileIdentity = identity;
    return removals;
}

MergeOutcome mergeResults(FileSystem& files, const std::string& dataFileName, RunLocks& locks,
                          const std::function<void()>& copyingStarts, const MergePieces& pieces) {
    const MergeRun run{files, dataFileName, locks, pieces};
    std::uint64_t savedLength = 0;
    {
        TextFile saved = TextFile::openInput(files, savedFitsFileName, Links::refuse);
        savedLength = saved.length();
        const bool none = savedLength == 0;
        saved.close();
        if (none) {
            deleteFile(files, savedFitsFileName);
            return {};
        }
    }
    copyingStarts();
    const std::string identity = dataFileIdentity(files, run.dataFileName);
    for (int attempt = 1; attempt <= mergeAttempts; ++attempt) {
        const FileStatus before = dataFileStatusNow(files, run.dataFileName);
        TextFile saved = TextFile::openInput(files, savedFitsFileName, Links::refuse);
        SavedFits fits = readSavedFits(saved, identity, statusText(before), savedLength);
        saved.close();
        const std::string savedBytes = savedFitBytes(files);
        const std::string finishing =
            std::string("; the data file holds the merged fits, the next run finishes with ") +
            savedFitsFileName;
        if (!fits.anyForThisDataFile()) {
            // Nothing to place: the data file stays as it is; fits already in it are dropped.
            if (fits.anyDone())
                replaceSavedFitsFile(files, run.locks, recordsOf(savedBytes, fits.keptRecords()),
                                     finishing);
            return {fits.fitsOfOtherDataFiles()};
        }
        if (replaceDataFile(run, fits, savedBytes, identity, before) ==
            Replacement::dataFileChanged)
            continue;
        // The placed fits are marked as placed now.
        replaceSavedFitsFile(files, run.locks, recordsOf(savedBytes, fits.keptRecords()),
                             finishing);
        return {fits.fitsOfOtherDataFiles()};
    }
    fail("Data file changed during the merge: " + run.dataFileName + " (tried " +
         std::to_string(mergeAttempts) + " times; it and " + savedFitsFileName +
         " are as they were)");
}

}  // namespace torvelim
