// The catalogue pass: one reading of the whole data file that lists its samples.
#include "datafile/catalogue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/failure.h"
#include "datafile/number_text.h"
#include "datafile/record_removal.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

char upperCase(char byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool sameUpperCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperCase(a[i]) != upperCase(b[i])) return false;
    return true;
}

// The key of a label among the catalogue's labels: FNV-1a of its upper-cased bytes, folded so
// that its lower half spreads well.
std::uint64_t labelHash(std::string_view label) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char byte : label) {
        hash ^= static_cast<unsigned char>(upperCase(byte));
        hash *= 1099511628211ull;
    }
    return hash ^ (hash >> 29);
}

// The entries of each label (compared upper-cased) that the pass has met, in an open-addressing
// table of small slots (the label's hash and its first entry): a catalogue of hundreds
// of thousands of samples, nearly all of them of labels of their own, costs no allocation per
// entry and few cache misses. The entries of a label after its first are counted beside it.
class LabelCounter {
  public:
    // Room for about `count` labels.
    explicit LabelCounter(size_t count) {
        size_t size = 1024;
        while ((count + 1) * 2 > size) size *= 2;
        slots_.assign(size, Slot{});
    }
    // The place of entry `index` (0-based), whose label has labelHash `hash`, among the
    // entries of its label met so far.
    int ordinalOf(const std::vector<SampleEntry>& entries, size_t index, std::uint64_t hash) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::string& label = entries[index].label;
        const auto check = static_cast<std::uint32_t>(hash >> 32);
        const auto low = static_cast<std::uint32_t>(hash);
        for (size_t at = low & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.entry == 0) {
                slot = {check, static_cast<std::uint32_t>(index + 1), low};
                ++used_;
                return 1;
            }
            if (slot.check == check && sameUpperCase(entries[slot.entry - 1].label, label))
                return ++repeats_[slot.entry - 1] + 1;
        }
    }

  private:
    struct Slot {
        std::uint32_t check = 0;  // the upper half of the label's hash
        std::uint32_t entry = 0;  // the label's first entry, from 1; 0: a free slot
        std::uint32_t low = 0;    // the lower half, where the slot belongs: growing the table
                                  // needs no look at the labels, spread over the memory
    };
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.entry == 0) continue;
            size_t at = slot.low & (slots_.size() - 1);
            while (slots_[at].entry != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
    std::unordered_map<size_t, int> repeats_;  // first entry of a label: entries after it
};

// The entries of the catalogue as the pass finds them, with the labelHash of each label; once
// all are in, the ordinal of each among the entries of its label, and the repeated labels.
class EntryKeeper {
  public:
    explicit EntryKeeper(SampleCatalogue& catalogue) : catalogue_(catalogue) {}

    void keep(SampleEntry&& entry) {
        labelHashes_.push_back(labelHash(entry.label));
        catalogue_.entries.push_back(std::move(entry));
    }
    // The entries a piece made, with the labelHash of each label.
    void keepPiece(std::vector<SampleEntry>& piece, const std::vector<std::uint64_t>& hashes) {
        std::vector<SampleEntry>& entries = catalogue_.entries;
        entries.insert(entries.end(), std::make_move_iterator(piece.begin()),
                       std::make_move_iterator(piece.end()));
        labelHashes_.insert(labelHashes_.end(), hashes.begin(), hashes.end());
    }
    // About `total` entries are expected in all: room for them at once, instead of moving
    // them all again at every doubling on the way. Only ever grows; room that is never used
    // costs no memory, only addresses.
    // Only a hint: room the system will not give is left to the growth on the way.
    void expect(size_t total) {
        std::vector<SampleEntry>& entries = catalogue_.entries;
        if (total <= entries.capacity()) return;
        try {
            entries.reserve(
                std::max(total + total / 16, entries.capacity() + entries.capacity() / 2));
            labelHashes_.reserve(entries.capacity());
        } catch (const std::bad_alloc&) {
        }
    }

    // The ordinals and the repeated labels, on up to `threads` threads: the labels are shared
    // out among them by their hash (all entries of a label go to one thread), and each counts
    // its share in file order in a table small enough for its cache. A thread's table would
    // otherwise be one far larger than the cache, missed at nearly every label.
    void countOrdinals(unsigned threads) {
        const std::vector<SampleEntry>& entries = catalogue_.entries;
        const size_t count = entries.size();
        const auto shares = static_cast<unsigned>(
            std::clamp<size_t>(count / entriesPerShare, 1, std::max(threads, 1u)));
        struct Repeat {
            size_t index;
            int ordinal;
        };
        size_t firstRepeat = SIZE_MAX;
        runBatchesInOrder(
            shares, shares,
            [&] {
                return [&](size_t share) {
                    LabelCounter labels(count / shares + count / shares / 8);
                    std::vector<Repeat> repeats;
                    for (size_t i = 0; i < count; ++i) {
                        if (shareOf(labelHashes_[i], shares) != share) continue;
                        const int ordinal = labels.ordinalOf(entries, i, labelHashes_[i]);
                        if (ordinal > 1) repeats.push_back({i, ordinal});
                    }
                    return repeats;
                };
            },
            [&](std::vector<Repeat> repeats) {
                for (const Repeat& repeat : repeats) {
                    catalogue_.entries[repeat.index].ordinal = repeat.ordinal;
                    if (repeat.ordinal != 2) continue;
                    ++catalogue_.repeatedLabels;
                    firstRepeat = std::min(firstRepeat, repeat.index);
                }
            });
        if (firstRepeat != SIZE_MAX) catalogue_.firstRepeatedLabel = entries[firstRepeat].label;
        labelHashes_ = {};
    }

  private:
    // Fewer entries than this per thread are counted on fewer threads.
    static constexpr size_t entriesPerShare = 512;
    static unsigned shareOf(std::uint64_t hash, unsigned shares) {
        return static_cast<unsigned>(((hash >> 32) * shares) >> 32);
    }

    SampleCatalogue& catalogue_;
    std::vector<std::uint64_t> labelHashes_;  // of entries[i].label
};

[[noreturn]] void failToIdentify(const std::string& dataFileName, FileError error) {
    fail("Disk read failed: " + dataFileName + " (" + describeFileError(error) + ")");
}

}  // namespace

FileStatus dataFileStatusNow(FileSystem& files, const std::string& dataFileName) {
    FileStatus status;
    if (FileError error = files.status(dataFileName, status)) failToIdentify(dataFileName, error);
    return status;
}

std::string dataFileIdentity(FileSystem& files, const std::string& dataFileName) {
    std::string path;
    if (FileError error = files.resolvedPath(dataFileName, path))
        failToIdentify(dataFileName, error);
    return percentEncoded(path);
}

int sameSampleIn(const SampleCatalogue& to, const SampleCatalogue& from, int index) {
    const SampleEntry& wanted = from.entry(index);
    const std::string label = toUpper(wanted.label);
    for (int j = 1; j <= to.sampleCount(); ++j) {
        const SampleEntry& candidate = to.entry(j);
        if (candidate.ordinal == wanted.ordinal && toUpper(candidate.label) == label) return j;
    }
    return 0;
}

namespace {

// What one record, read field by field, tells the pass.
struct RecordFound {
    RecordKind kind = RecordKind::other;
    std::string text;              // the collection, block or sample name
    double number = 0;             // the site number
    bool excluded = false;         // a sample tagged "XXX"
    std::uint64_t sampleLine = 0;  // the line of a sample record, for its failure lines
};

// One record read field by field from where `data` stands (after lineEndsBefore line ends),
// checked as its kind must be when `checked`.
RecordFound readRecordFields(TextFile& data, bool checked, std::uint64_t lineEndsBefore) {
    const std::string keyword = data.readTextField();
    std::optional<RecordCheck> check;
    if (checked) check.emplace(data, keyword, lineEndsBefore);
    RecordCheck* const checking = check ? &*check : nullptr;
    RecordFound found;
    found.kind = recordKind(keyword);
    switch (found.kind) {
        case RecordKind::collection:
            found.text = readCollectionRecord(data, checking).collectionName;
            break;
        case RecordKind::site:
            found.number = readSiteRecord(data, checking).siteNumber;
            break;
        case RecordKind::block:
            found.text = readBlockRecord(data, checking).blockName;
            break;
        case RecordKind::sample: {
            found.sampleLine = data.lineEndsRead() + 1;
            SampleRecord sample = readSampleRecord(data, checking);
            found.excluded = isExcludedSample(sample);
            found.text = std::move(sample.sampleName);
            break;
        }
        case RecordKind::empty:
            break;
        case RecordKind::step:
            // The loader reads the steps; the checked pass makes sure it will read them
            // from their own lines.
            if (checking) {
                checkStepRecord(data, *checking);
                break;
            }
            data.skipRestOfLine();
            break;
        case RecordKind::other:
            data.skipRestOfLine();
            break;
    }
    return found;
}

// What the pass does with the samples it catalogues: counts them only, hands each to a taker,
// or keeps them.
struct EntryUse {
    const EntryTaker* take = nullptr;
    EntryKeeper* keep = nullptr;
    const EntryText* text = nullptr;
    bool wantsEntries() const { return take || keep || text; }
};

struct PieceScan;

// What the pass knows between records, and what it does with the samples it finds.
class PassState {
  public:
    PassState(const std::string& dataFileName, EntryUse use)
        : dataFileName_(dataFileName), use_(use) {}

    void collection(std::string name) { collectionName_ = std::move(name); }
    void site(double number) { siteNumber_ = number; }
    void block(std::string name) {
        blockName_ = std::move(name);
        blockTextMade_ = false;
    }
    // A catalogued sample: `line` is the line its record stands on.
    void sample(std::string_view sampleName, std::uint64_t recordNumber, std::uint64_t byteOffset,
                std::uint64_t line) {
        // Only a label needs the block name as a number, so a name beyond single precision
        // stops the pass only when a catalogued sample follows it.
        if (!blockTextMade_) {
            if (!blockNumberText(blockName_, blockText_))
                fail("Overflow: " + dataFileName_ + ", record " + std::to_string(line));
            blockTextMade_ = true;
        }
        ++entryCount_;
        if (!use_.wantsEntries()) return;  // only counted
        entry_.label = sampleLabel(collectionName_, blockText_, sampleName);
        entry_.recordNumber = recordNumber;
        entry_.selected = false;
        entry_.siteNumber = siteNumber_;
        entry_.byteOffset = byteOffset;
        entry_.sampleNameLength = static_cast<std::uint32_t>(sampleName.size());
        entry_.ordinal = 1;
        if (use_.keep) {
            use_.keep->keep(std::move(entry_));
        } else if (use_.text) {
            unwritten_.push_back(std::move(entry_));
            if (unwritten_.size() >= entriesWrittenAtOnce) writeText();
        } else {
            (*use_.take)(entry_);
        }
    }
    // The entries made here so far written, in front of any text a piece made.
    void writeText() {
        if (unwritten_.empty()) return;
        text_.clear();
        use_.text->format(unwritten_,
                          static_cast<std::uint64_t>(entryCount_) - unwritten_.size() + 1, text_);
        unwritten_.clear();
        use_.text->write(text_);
    }
    void apply(RecordFound& found, std::uint64_t recordNumber, std::uint64_t byteOffset) {
        switch (found.kind) {
            case RecordKind::collection:
                collection(std::move(found.text));
                break;
            case RecordKind::site:
                site(found.number);
                break;
            case RecordKind::block:
                block(std::move(found.text));
                break;
            case RecordKind::sample:
                if (!found.excluded) sample(found.text, recordNumber, byteOffset, found.sampleLine);
                break;
            default:
                break;
        }
    }
    // What a piece found, in file order: `recordsBefore` records and `lineEndsBefore` line
    // ends come before its first record.
    void takePiece(PieceScan& scan, std::uint64_t recordsBefore, std::uint64_t lineEndsBefore);

    const EntryUse& use() const { return use_; }
    int entryCount() const { return entryCount_; }

  private:
    const std::string& dataFileName_;
    EntryUse use_;
    int entryCount_ = 0;
    std::string collectionName_;
    std::string blockName_;
    std::string blockText_ = "0";  // the number text of blockName, made for the first sample
    bool blockTextMade_ = true;
    double siteNumber_ = 0;
    SampleEntry entry_;  // handed to the taker, its storage kept from entry to entry
    static constexpr std::size_t entriesWrittenAtOnce = 1024;
    std::vector<SampleEntry> unwritten_;  // made here, their text not written yet
    std::string text_;
};

// Whether the line starts with the bytes LAV in any letter case: a step record, which a file
// that passed the checked reading holds on that one line.
bool startsStepLine(std::string_view bytes) {
    return bytes.size() >= 3 && (bytes[0] | 0x20) == 'l' && (bytes[1] | 0x20) == 'a' &&
           (bytes[2] | 0x20) == 'v';
}

// The records of the file one after another from where `data` stands, up to the end of the
// file, or up to the first record that starts at or behind `stopAt`. `recordCounter` counts the
// records read.
void readRecords(TextFile& data, bool checked, bool stepsChecked, PassState& state,
                 std::uint64_t& recordCounter, std::uint64_t stopAt = UINT64_MAX) {
    ScannedRecord scanned;
    while (data.bytesRead() < stopAt && !data.atEnd()) {
        ++recordCounter;
        if (stepsChecked && startsStepLine(data.bufferedBytes())) {
            data.skipLine();
            continue;
        }
        const std::uint64_t recordStart = data.bytesRead();
        const std::uint64_t lineEndsBefore = data.lineEndsRead();
        // Nearly every record is read at once from the buffer; the others field by field.
        if (checked && scanCheckedRecord(data.bufferedBytes(), scanned, false)) {
            if (scanned.kind == RecordKind::sample && scanned.sampleTag != "XXX")
                state.sample(scanned.sampleName, recordCounter, recordStart, lineEndsBefore + 1);
            data.skipScannedLine(scanned.length);
            continue;
        }
        RecordFound found = readRecordFields(data, checked, lineEndsBefore);
        state.apply(found, recordCounter, recordStart);
    }
}

// ---- The checked pass over a large file, in pieces on several threads ----
//
// In a file that the checked reading accepts every record stands on one line, so the file can
// be cut at line ends (a CR, or a CR and the LF after it) into pieces read apart: each piece's
// records are scanned and checked on a thread of their own, which tells what it found (the
// names, site numbers and samples, each with its place among the piece's records), and the
// pass takes those findings in file order, as the reading of the whole file would have met
// them. A piece stops at the first record it cannot settle alone: one that does not fit its
// kind, one cut off by the end of what the piece read, anything beyond one line. From there
// the pass reads the file itself as it always did, up to the next piece, so every record that
// is refused is refused by that reading, with the same line, and whatever a piece could not
// settle is read exactly as before.
//
// A sample's entry needs the collection, block and site that stand before it, most often in
// an earlier piece. Each piece hands the context it ends in to the next one as soon as it knows
// it (from the context it started in and its own records), so that the piece's thread makes
// the entries, labels and their hashes while the pass only takes them in order. A piece that
// does not get its context (the piece before stopped early, or their records do not meet)
// leaves its samples to the pass, as before.

struct Finding {
    RecordKind kind = RecordKind::other;
    std::uint64_t record = 0;  // among the piece's records, from 0
    std::uint64_t byteOffset = 0;
    std::string text;  // the collection or block name; a sample's name once handed on
    double number = 0;
    std::string blockText;  // of a block: blockNumberText of its name, and whether it fits
    bool blockTextFits = true;
    // A sample scanned in place: its name among the piece's bytes, while the piece has them.
    bool nameInBytes = false;
    std::size_t nameAt = 0;
    std::size_t nameLength = 0;
};

struct PieceScan {
    std::uint64_t begin = 0;       // where the piece's bytes begin in the file
    bool hasStart = false;         // a record starts in the piece
    std::uint64_t firstStart = 0;  // where the first record of the piece starts
    std::uint64_t stopAt = 0;      // where the piece's reading ended: the next record's start
    std::uint64_t records = 0;     // records read, each one line
    bool reachedEnd = false;       // the piece settled every record that starts in it
    std::vector<Finding> findings;
    // Findings of the piece (see summarize): its last collection, site and block, and the
    // first catalogued sample before any block and after a block name that does not fit.
    static constexpr std::size_t none = SIZE_MAX;
    std::size_t lastCollection = none;
    std::size_t lastSite = none;
    std::size_t lastBlock = none;
    std::size_t firstSampleBeforeBlock = none;
    std::size_t firstSampleUnderUnfitBlock = none;
    // With the context the piece starts in, its samples are made here: their entries (when
    // the pass uses them, record numbers counted from the piece's first record), each label's
    // labelHash (when the pass keeps them), their number. The findings are then only those of
    // the context records.
    bool samplesMade = false;
    std::uint64_t samplesFound = 0;    // catalogued samples among the findings
    std::uint64_t recordsBefore = 0;   // the records and entries before the piece, as the
    std::uint64_t entriesBefore = 0;   // pieces before handed them over
    std::vector<SampleEntry> entries;  // each with its record number in the file
    std::vector<std::uint64_t> labelHashes;
    std::string text;            // of the entries, when the pass writes them
    FileError readError = 0;     // the piece's bytes could not be read
    std::exception_ptr failure;  // anything else that went wrong on the piece's thread
};

void PassState::takePiece(PieceScan& scan, std::uint64_t recordsBefore,
                          std::uint64_t lineEndsBefore) {
    if (scan.samplesMade) {
        entryCount_ += static_cast<int>(scan.samplesFound);
        if (use_.keep) {
            use_.keep->keepPiece(scan.entries, scan.labelHashes);
        } else if (use_.text) {
            writeText();
            if (!scan.text.empty()) use_.text->write(scan.text);
        } else if (use_.take) {
            for (const SampleEntry& entry : scan.entries) (*use_.take)(entry);
        }
    }
    for (Finding& finding : scan.findings) {
        switch (finding.kind) {
            case RecordKind::collection:
                collection(std::move(finding.text));
                break;
            case RecordKind::site:
                site(finding.number);
                break;
            case RecordKind::block:
                block(std::move(finding.text));
                break;
            default:
                sample(finding.text, recordsBefore + finding.record + 1, finding.byteOffset,
                       lineEndsBefore + finding.record + 1);
                break;
        }
    }
}

// What the records before a place in the file set for the samples after it.
struct SampleContext {
    std::string collectionName;
    std::string blockText = "0";  // blockNumberText of the last block's name
    bool blockTextFits = true;    // false: that name is beyond single precision
    double siteNumber = 0;
};

// Where a piece's first record starts, the context it stands in, and the records and
// catalogued samples before it.
struct PieceStart {
    std::uint64_t position = 0;
    SampleContext context;
    std::uint64_t recordsBefore = 0;
    std::uint64_t entriesBefore = 0;
};

// What a context record sets for the samples after it.
void advance(SampleContext& context, const Finding& finding) {
    switch (finding.kind) {
        case RecordKind::collection:
            context.collectionName = finding.text;
            break;
        case RecordKind::site:
            context.siteNumber = finding.number;
            break;
        case RecordKind::block:
            context.blockText = finding.blockText;
            context.blockTextFits = finding.blockTextFits;
            break;
        default:
            break;
    }
}

// The piece's own context records, looked at once on its thread, so that the context it ends
// in follows at once from the one it starts in (contextAtEnd).
void summarize(PieceScan& scan) {
    bool blockTextFits = true;
    for (std::size_t i = 0; i < scan.findings.size(); ++i) {
        Finding& finding = scan.findings[i];
        switch (finding.kind) {
            case RecordKind::collection:
                scan.lastCollection = i;
                break;
            case RecordKind::site:
                scan.lastSite = i;
                break;
            case RecordKind::block:
                finding.blockTextFits = blockNumberText(finding.text, finding.blockText);
                blockTextFits = finding.blockTextFits;
                scan.lastBlock = i;
                break;
            default:
                ++scan.samplesFound;
                if (scan.lastBlock == PieceScan::none) {
                    if (scan.firstSampleBeforeBlock == PieceScan::none)
                        scan.firstSampleBeforeBlock = i;
                } else if (!blockTextFits && scan.firstSampleUnderUnfitBlock == PieceScan::none) {
                    scan.firstSampleUnderUnfitBlock = i;
                }
                break;
        }
    }
}

// The finding of the first catalogued sample under a block name beyond single precision, when
// the piece starts in `start`: the pass reads on from there itself, and stops at that sample
// with the line that names it. PieceScan::none when there is none.
std::size_t cutAt(const SampleContext& start, const PieceScan& scan) {
    if (!start.blockTextFits && scan.firstSampleBeforeBlock != PieceScan::none)
        return scan.firstSampleBeforeBlock;
    return scan.firstSampleUnderUnfitBlock;
}

// The context the piece ends in, from the one it starts in, when it settles all of its
// records.
std::optional<PieceStart> contextAtEnd(const PieceStart& start, const PieceScan& scan) {
    if (!scan.reachedEnd || cutAt(start.context, scan) != PieceScan::none) return std::nullopt;
    PieceStart next{scan.stopAt, start.context, start.recordsBefore + scan.records,
                    start.entriesBefore + scan.samplesFound};
    if (scan.lastCollection != PieceScan::none)
        advance(next.context, scan.findings[scan.lastCollection]);
    if (scan.lastSite != PieceScan::none) advance(next.context, scan.findings[scan.lastSite]);
    if (scan.lastBlock != PieceScan::none) advance(next.context, scan.findings[scan.lastBlock]);
    return next;
}

// The starts of the pieces. The first piece starts at the start of the file; each piece, once
// scanned and given its own start, hands the context it ends in (contextAtEnd) to the next one,
// or nothing when it cannot tell. Whichever thread completes a link goes on along the pieces
// already scanned, so that no piece's thread has to wake up for the next one to get its start.
// Pieces are started in order and every piece is scanned, so each piece gets its start.
class PieceStarts {
  public:
    explicit PieceStarts(std::size_t pieceCount) : slots_(pieceCount + 1) {
        slots_[0].start.emplace();
        slots_[0].given = true;
    }
    // Piece `piece` is scanned and summarized (`scan` is null when that failed): the context
    // its first record stands in, once the pieces before handed it over, or nothing. Until then
    // other threads read the scan.
    std::optional<PieceStart> startOf(std::size_t piece, PieceScan* scan) {
        Slot& slot = slots_[piece];
        {
            std::lock_guard lock(mutex_);
            slot.scan = scan;
            slot.scanned = true;
            handOn(piece);
        }
        if (!scan) return std::nullopt;
        slot.handedOn.wait(0, std::memory_order_acquire);
        if (!slot.start || !scan->hasStart || slot.start->position != scan->firstStart)
            return std::nullopt;
        return std::move(slot.start);
    }

  private:
    struct Slot {
        bool given = false;  // `start` is known (or known to be unknown)
        std::optional<PieceStart> start;
        bool scanned = false;
        PieceScan* scan = nullptr;
        std::atomic<int> handedOn{0};  // the next piece was given its start
    };

    // With the mutex held: the starts of the pieces from `piece` on, as far as they can be told.
    void handOn(std::size_t piece) noexcept {
        for (; piece + 1 < slots_.size(); ++piece) {
            Slot& slot = slots_[piece];
            if (!slot.given || !slot.scanned || slot.handedOn.load(std::memory_order_relaxed))
                return;
            Slot& next = slots_[piece + 1];
            try {
                if (slot.start && slot.scan && slot.scan->hasStart &&
                    slot.start->position == slot.scan->firstStart)
                    next.start = contextAtEnd(*slot.start, *slot.scan);
            } catch (...) {
                next.start.reset();  // the pieces from here on leave their samples to the pass
            }
            next.given = true;
            slot.handedOn.store(1, std::memory_order_release);
            slot.handedOn.notify_one();
        }
    }

    std::mutex mutex_;
    std::vector<Slot> slots_;
};

// The vectors of the pieces the pass took, emptied (but for the entries, which are made again
// in place), for the pieces still to come. Memory that
// each piece's thread allocated anew and the pass freed would go back to the system piece by
// piece (a call that stops every thread of the program) and be faulted in again.
class SpareVectors {
  public:
    void take(PieceScan& scan) {
        std::lock_guard lock(mutex_);
        if (spares_.empty()) return;
        Spare& spare = spares_.back();
        scan.findings = std::move(spare.findings);
        scan.entries = std::move(spare.entries);
        scan.labelHashes = std::move(spare.labelHashes);
        scan.text = std::move(spare.text);
        spares_.pop_back();
    }
    void give(PieceScan& scan) noexcept {
        scan.findings.clear();
        scan.labelHashes.clear();
        scan.text.clear();
        try {
            std::lock_guard lock(mutex_);
            if (spares_.size() >= 64) return;
            spares_.push_back({std::move(scan.findings), std::move(scan.entries),
                               std::move(scan.labelHashes), std::move(scan.text)});
        } catch (...) {
            // Only kept for later: the vectors are freed instead.
        }
    }

  private:
    struct Spare {
        std::vector<Finding> findings;
        std::vector<SampleEntry> entries;
        std::vector<std::uint64_t> labelHashes;
        std::string text;
    };
    std::mutex mutex_;
    std::vector<Spare> spares_;
};

// What the pieces make of their samples, as the pass uses them.
struct PieceWork {
    bool entries = false;             // the entries, labels and all
    bool labelHashes = false;         // the labelHash of each label
    const EntryText* text = nullptr;  // the text of the entries
};

constexpr char ctrlZ = 26;

// Where the record after the line end at `cr` starts in `bytes` (which begin at file offset
// `base`), or nothing when the bytes end too early to tell (an LF may follow).
std::optional<std::uint64_t> startAfterLineEnd(std::string_view bytes, std::size_t cr,
                                               bool bytesEndTheFile) {
    if (cr + 1 < bytes.size()) return cr + 1 + (bytes[cr + 1] == '\n' ? 1 : 0);
    if (bytesEndTheFile) return cr + 1;
    return std::nullopt;
}

// The bytes a piece read, as an open file from which a record is read field by field: the
// file's bytes from `base` on, and its end where they end (the first Ctrl-Z is cut off already).
class PieceBytes final : public OpenFile {
  public:
    void show(std::uint64_t base, std::string_view bytes) {
        base_ = base;
        bytes_ = bytes;
    }
    FileError readAt(std::uint64_t offset, char* bytes, std::size_t capacity,
                     std::size_t& count) override {
        count = 0;
        if (offset < base_) return EINVAL;
        if (offset - base_ >= bytes_.size()) return 0;
        const auto at = static_cast<std::size_t>(offset - base_);
        count = std::min(capacity, bytes_.size() - at);
        std::memcpy(bytes, bytes_.data() + at, count);
        return 0;
    }
    FileError writeAt(std::uint64_t, const char*, std::size_t) override { return EBADF; }
    FileError size(std::uint64_t& bytes) override {
        bytes = base_ + bytes_.size();
        return 0;
    }
    FileError truncate(std::uint64_t) override { return EBADF; }
    FileError sync() override { return 0; }
    FileError close() override { return 0; }
    FileError lock(std::unique_ptr<FileLock>&) override { return EBADF; }
    FileError identity(FileIdentity&) override { return EBADF; }

  private:
    std::uint64_t base_ = 0;
    std::string_view bytes_;
};

class PieceScanner {
  public:
    PieceScanner(FileSystem& files, const std::string& dataFileName, std::uint64_t fileSize,
                 std::size_t pieceBytes, bool stepsChecked, PieceWork work, PieceStarts& starts,
                 SpareVectors& spares)
        : files_(files),
          dataFileName_(dataFileName),
          fileSize_(fileSize),
          pieceBytes_(pieceBytes),
          stepsChecked_(stepsChecked),
          work_(work),
          starts_(starts),
          spares_(spares) {}

    // Nothing escapes: the start of the next piece is handed over in every case, and a failure
    // reaches the pass with the piece.
    PieceScan operator()(std::size_t piece) noexcept {
        PieceScan scan;
        bool handedOver = false;  // the scan went to the starts
        try {
            spares_.take(scan);
            scanPiece(piece, scan);
            summarize(scan);
            handedOver = true;
            std::optional<PieceStart> start = starts_.startOf(piece, &scan);
            if (start) {
                makeSamples(std::move(*start), scan);
            } else {
                keepSampleNames(scan);
            }
        } catch (...) {
            if (!handedOver) starts_.startOf(piece, nullptr);
            scan.failure = std::current_exception();
        }
        return scan;
    }

  private:
    static constexpr std::size_t tailBytes =
        16 * 1024;  // read behind the piece for its last record

    void scanPiece(std::size_t piece, PieceScan& scan) {
        const std::uint64_t begin = piece * pieceBytes_;
        scan.begin = begin;
        const std::uint64_t end = std::min<std::uint64_t>(begin + pieceBytes_, fileSize_);
        // Two bytes before the piece tell whether a record starts right at its beginning.
        const std::uint64_t from = begin >= 2 ? begin - 2 : 0;
        const std::uint64_t until = std::min<std::uint64_t>(end + tailBytes, fileSize_);
        bool bytesEndTheFile = false;
        const std::string_view bytes = read(from, until, bytesEndTheFile, scan);
        if (scan.readError) return;
        from_ = from;
        bytes_ = bytes;
        // The first record that starts at or behind `begin`.
        std::uint64_t at = 0;  // in bytes
        if (begin == 0) {
            at = 0;
        } else {
            bool found = false;
            for (std::size_t cr = 0; cr < bytes.size(); ++cr) {
                if (bytes[cr] != '\r') continue;
                const auto next = startAfterLineEnd(bytes, cr, bytesEndTheFile);
                if (!next) return;
                if (from + *next >= begin) {
                    at = *next;
                    found = true;
                    break;
                }
            }
            if (!found) return;
        }
        if (from + at >= end) return;
        scan.hasStart = true;
        scan.firstStart = from + at;
        ScannedRecord scanned;
        const std::size_t limit = static_cast<std::size_t>(end - from);  // in bytes
        while (from + at < end) {
            // Nearly every record is a step of the compact shape, one run of them behind
            // another record: taken in one go, with nothing to find in them.
            scan.records += compactSteps_.skip(bytes, at, limit);
            if (from + at >= end) break;
            const std::string_view rest = bytes.substr(at);
            if (stepsChecked_ && startsStepLine(rest)) {
                const std::size_t cr = rest.find('\r');
                if (cr == std::string_view::npos) break;
                const auto next = startAfterLineEnd(rest, cr, bytesEndTheFile);
                if (!next) break;
                at += *next;
                ++scan.records;
                continue;
            }
            if (scanCheckedRecord(rest, scanned, false)) {
                if (scanned.kind == RecordKind::sample && scanned.sampleTag != "XXX") {
                    Finding& finding = scan.findings.emplace_back();
                    finding.kind = RecordKind::sample;
                    finding.record = scan.records;
                    finding.byteOffset = from + at;
                    finding.nameInBytes = true;
                    finding.nameAt =
                        static_cast<std::size_t>(scanned.sampleName.data() - bytes.data());
                    finding.nameLength = scanned.sampleName.size();
                }
                at += scanned.length;
                ++scan.records;
                continue;
            }
            // Read field by field, the record must end at its line end.
            const std::size_t cr = rest.find('\r');
            if (cr == std::string_view::npos) break;
            const auto next = startAfterLineEnd(rest, cr, bytesEndTheFile);
            if (!next || !readAlone(from + at, from + at + *next, scan)) break;
            at += *next;
            ++scan.records;
        }
        scan.reachedEnd = from + at >= end;
        scan.stopAt = from + at;
    }

    std::string_view sampleName(const Finding& finding) const {
        if (!finding.nameInBytes) return finding.text;
        return bytes_.substr(finding.nameAt, finding.nameLength);
    }

    // The samples' names copied out of the piece's bytes, which the next piece reads over,
    // for the pass to make their entries.
    void keepSampleNames(PieceScan& scan) const {
        for (Finding& finding : scan.findings) {
            if (!finding.nameInBytes) continue;
            finding.text = sampleName(finding);
            finding.nameInBytes = false;
        }
    }

    // The piece's samples made in `context`, the one its first record stands in, up to what
    // the pass has to read itself (cutAt).
    void makeSamples(PieceStart start, PieceScan& scan) const {
        SampleContext& context = start.context;
        if (const std::size_t cut = cutAt(context, scan); cut != PieceScan::none) {
            scan.records = scan.findings[cut].record;
            scan.stopAt = scan.findings[cut].byteOffset;
            scan.findings.resize(cut);
            scan.samplesFound = 0;
            for (const Finding& finding : scan.findings)
                if (finding.kind == RecordKind::sample) ++scan.samplesFound;
        }
        scan.samplesMade = true;
        scan.recordsBefore = start.recordsBefore;
        scan.entriesBefore = start.entriesBefore;
        // The entries a spare vector holds are made again in place: their labels' storage
        // stays on this thread instead of being freed by the pass and allocated again here.
        std::size_t made = 0;
        if (work_.labelHashes) scan.labelHashes.reserve(scan.findings.size());
        std::size_t kept = 0;  // findings of the context records, kept for the pass
        for (std::size_t i = 0; i < scan.findings.size(); ++i) {
            Finding& finding = scan.findings[i];
            if (finding.kind != RecordKind::sample) {
                advance(context, finding);
                if (kept != i) scan.findings[kept] = std::move(finding);
                ++kept;
                continue;
            }
            if (!work_.entries) continue;
            const std::string_view name = sampleName(finding);
            SampleEntry& entry =
                made < scan.entries.size() ? scan.entries[made] : scan.entries.emplace_back();
            ++made;
            makeSampleLabel(entry.label, context.collectionName, context.blockText, name);
            entry.recordNumber = start.recordsBefore + finding.record + 1;
            entry.selected = false;
            entry.siteNumber = context.siteNumber;
            entry.byteOffset = finding.byteOffset;
            entry.sampleNameLength = static_cast<std::uint32_t>(name.size());
            entry.ordinal = 1;
            if (work_.labelHashes) scan.labelHashes.push_back(labelHash(entry.label));
        }
        scan.findings.resize(kept);
        scan.entries.resize(made);
        if (work_.text && !scan.entries.empty())
            work_.text->format(scan.entries, start.entriesBefore + 1, scan.text);
    }

    // The bytes of the file from `from` to `until`, up to the first Ctrl-Z among them;
    // `endsFile` tells whether the file ends there (one byte more is asked for at its end as
    // the catalogue found it, in case it grew). A failure to read is left in `scan`.
    std::string_view read(std::uint64_t from, std::uint64_t until, bool& endsFile,
                          PieceScan& scan) {
        endsFile = false;
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(pieceBytes_ + tailBytes + 2);
        if (!file_) {
            // The pass has the file open: a piece that cannot open it too leaves its records to
            // the pass.
            OpenResult opened = files_.open(dataFileName_, OpenMode::read);
            if (!opened.file) return {};
            file_ = std::move(opened.file);
        }
        const auto wanted = static_cast<std::size_t>(until - from);
        const std::size_t asked = until == fileSize_ ? wanted + 1 : wanted;
        std::size_t have = 0;
        while (have < asked) {
            std::size_t count = 0;
            if (FileError error =
                    file_->readAt(from + have, buffer_.get() + have, asked - have, count)) {
                scan.readError = error;
                return {};
            }
            if (count == 0) break;
            have += count;
        }
        if (have < asked) {
            endsFile = true;
        } else {
            have = wanted;
        }
        std::string_view bytes(buffer_.get(), have);
        const std::size_t z = bytes.find(ctrlZ);
        if (z == std::string_view::npos) return bytes;
        endsFile = true;
        return bytes.substr(0, z);
    }

    // The record at `start` read field by field and checked, on a reading of the piece's own;
    // true when it fits its kind and ends where the line does (`next`). A failure is left to
    // the pass, which reads the record again and says where it is.
    bool readAlone(std::uint64_t start, std::uint64_t next, PieceScan& scan) {
        try {
            if (!reading_) {
                auto bytes = std::make_unique<PieceBytes>();
                pieceBytesShown_ = bytes.get();
                reading_.emplace(TextFile::forReading(dataFileName_, std::move(bytes)));
                reading_->setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
                // A record read alone is one line, nearly always a short one.
                reading_->setReadSize(1024);
            }
            pieceBytesShown_->show(from_, bytes_);
            reading_->continueAt(start, 0);
            RecordFound found = readRecordFields(*reading_, true, 0);
            if (reading_->bytesRead() != next || reading_->lineEndsRead() != 1) return false;
            if (found.kind == RecordKind::sample && found.excluded) return true;
            if (found.kind == RecordKind::collection || found.kind == RecordKind::site ||
                found.kind == RecordKind::block || found.kind == RecordKind::sample) {
                Finding& finding = scan.findings.emplace_back();
                finding.kind = found.kind;
                finding.record = scan.records;
                finding.byteOffset = start;
                finding.text = std::move(found.text);
                finding.number = found.number;
            }
            return true;
        } catch (const FatalError&) {
            reading_.reset();
            return false;
        }
    }

    FileSystem& files_;
    const std::string& dataFileName_;
    std::uint64_t fileSize_;
    std::size_t pieceBytes_;
    bool stepsChecked_;
    PieceWork work_;
    PieceStarts& starts_;
    SpareVectors& spares_;
    std::unique_ptr<char[]> buffer_;  // made on the piece's thread, where a failure is caught
    std::unique_ptr<OpenFile> file_;
    CompactStepRecords compactSteps_;        // the step records passed over in runs
    std::optional<TextFile> reading_;        // of the piece's bytes, for the records read alone
    PieceBytes* pieceBytesShown_ = nullptr;  // the open file of that reading
    std::uint64_t from_ = 0;                 // the piece's bytes and where they start
    std::string_view bytes_;
};

// Fewer bytes than any sample record takes: its keyword and the separators of its ten fields
// alone take more.
constexpr std::uint64_t shortestSampleRecord = 8;

// The checked pass in pieces: `data` is the pass's own reading of the file, from its start.
void readRecordsInPieces(FileSystem& files, const std::string& dataFileName, TextFile& data,
                         PassState& state, std::uint64_t fileSize, const CataloguePieces& pieces) {
    std::uint64_t recordCounter = 0;
    std::uint64_t lineEnds = 0;
    std::uint64_t position = 0;  // where the next record starts
    bool dataAtPosition = true;  // `data` stands there, with lineEnds line ends read
    bool inStep = true;          // the pieces still meet the reading: their findings are taken
    auto readUpTo = [&](std::uint64_t stopAt) {
        if (!dataAtPosition) data.continueAt(position, lineEnds);
        readRecords(data, true, pieces.stepsChecked, state, recordCounter, stopAt);
        position = data.bytesRead();
        lineEnds = data.lineEndsRead();
        dataAtPosition = true;
    };
    const std::size_t pieceCount =
        static_cast<std::size_t>((fileSize + pieces.pieceBytes - 1) / pieces.pieceBytes);
    const EntryUse& use = state.use();
    const PieceWork work{use.wantsEntries(), use.keep != nullptr, use.text};
    PieceStarts starts(pieceCount);
    SpareVectors spares;
    runBatchesInOrder(
        pieceCount, pieces.threads,
        [&] {
            return PieceScanner(files, dataFileName, fileSize, pieces.pieceBytes,
                                pieces.stepsChecked, work, starts, spares);
        },
        [&](PieceScan scan) {
            struct GiveBack {
                SpareVectors& spares;
                PieceScan& scan;
                ~GiveBack() { spares.give(scan); }
            } giveBack{spares, scan};
            if (scan.failure) std::rethrow_exception(scan.failure);
            if (!inStep) return;
            // A failure to read the file ends the pass as one in the pass's own reading does
            // (behind the records before the piece), never taken for a piece that could not be
            // settled.
            if (scan.readError) {
                if (position < scan.begin) readUpTo(scan.begin);
                fail("Disk read failed: " + dataFileName + " (" +
                     describeFileError(scan.readError) + ")");
            }
            if (!scan.hasStart) return;
            // Samples made in the context that the pieces before handed over stand where the
            // pass stands; any other piece may leave the pass some records to read first.
            if (!scan.samplesMade && position < scan.firstStart) readUpTo(scan.firstStart);
            if (position != scan.firstStart ||
                (scan.samplesMade &&
                 (scan.recordsBefore != recordCounter ||
                  scan.entriesBefore != static_cast<std::uint64_t>(state.entryCount())))) {
                inStep = false;  // the end of the file, or a record over the piece's start
                return;
            }
            state.takePiece(scan, recordCounter, lineEnds);
            recordCounter += scan.records;
            lineEnds += scan.records;
            position = scan.stopAt;
            dataAtPosition = false;
            // The entries to come as dense as those so far, but no more than sample records of
            // the shortest kind fill the file.
            if (use.keep && position > 0)
                use.keep->expect(static_cast<std::size_t>(
                    std::min(static_cast<double>(state.entryCount()) *
                                 static_cast<double>(fileSize) / static_cast<double>(position),
                             static_cast<double>(fileSize / shortestSampleRecord))));
        });
    readUpTo(UINT64_MAX);
}

TextFile openForPass(FileSystem& files, const std::string& dataFileName, RecordReading reading) {
    TextFile data = TextFile::openInput(files, dataFileName);
    if (reading == RecordReading::checked) data.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    return data;
}

// The pass into `catalogue`, whose entries `use` keeps when it keeps them; the number of
// entries catalogued.
int catalogueOf(FileSystem& files, const std::string& dataFileName, RecordReading reading,
                EntryUse use, const CataloguePieces& pieces, SampleCatalogue& catalogue) {
    TextFile data = openForPass(files, dataFileName, reading);
    const bool checked = reading == RecordReading::checked;
    // The status before the file is read: a change during the pass shows in a later status.
    catalogue.dataFileStatus = dataFileStatusNow(files, dataFileName);
    catalogue.dataFileIdentity = dataFileIdentity(files, dataFileName);
    PassState state(dataFileName, use);
    // Only the machine's own file system is read on several threads: a file system that tests
    // make fail at a given operation sees the operations of one reading, in their order.
    const bool inPieces = checked && pieces.threads > 1 && &files == &systemFileSystem() &&
                          catalogue.dataFileStatus.size > pieces.pieceBytes;
    try {
        if (inPieces) {
            readRecordsInPieces(files, dataFileName, data, state, catalogue.dataFileStatus.size,
                                pieces);
        } else {
            std::uint64_t recordCounter = 0;
            readRecords(data, checked, checked && pieces.stepsChecked, state, recordCounter);
        }
    } catch (const FatalError&) {
        // Every entry found before the failure is written, as a taker would have had it.
        if (use.text) state.writeText();
        throw;
    }
    if (use.text) state.writeText();
    data.close();
    return state.entryCount();
}

}  // namespace

SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading, const CataloguePieces& pieces) {
    SampleCatalogue catalogue;
    EntryKeeper keeper(catalogue);
    catalogueOf(files, dataFileName, reading, {.keep = &keeper}, pieces, catalogue);
    keeper.countOrdinals(pieces.threads);
    return catalogue;
}

SampleCatalogue streamCatalogue(FileSystem& files, const std::string& dataFileName,
                                RecordReading reading, const EntryTaker& take,
                                const CataloguePieces& pieces) {
    SampleCatalogue catalogue;
    catalogueOf(files, dataFileName, reading, {.take = take ? &take : nullptr}, pieces, catalogue);
    return catalogue;
}

SampleCatalogue writeCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading, const EntryText& text,
                               const CataloguePieces& pieces) {
    SampleCatalogue catalogue;
    catalogueOf(files, dataFileName, reading, {.text = &text}, pieces, catalogue);
    return catalogue;
}

int countCatalogueEntries(FileSystem& files, const std::string& dataFileName, RecordReading reading,
                          const CataloguePieces& pieces) {
    SampleCatalogue catalogue;
    return catalogueOf(files, dataFileName, reading, {}, pieces, catalogue);
}

}  // namespace torvelim
