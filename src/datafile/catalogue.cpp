// The catalogue pass: one reading of the whole data file that lists its samples.
#include "datafile/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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

// The entries of each label (compared upper-cased) that the pass has met, in an open-addressing
// table of small slots (the label's hash and its first entry): a catalogue of hundreds
// of thousands of samples, nearly all of them of labels of their own, costs no allocation per
// entry and few cache misses. The entries of a label after its first are counted beside it.
class LabelCounter {
  public:
    // The place of entry `index` (0-based) among the entries of its label met so far.
    int ordinalOf(const std::vector<SampleEntry>& entries, size_t index) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::string& label = entries[index].label;
        const std::uint64_t hash = hashOf(label);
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
    static std::uint64_t hashOf(const std::string& label) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (char byte : label) {
            hash ^= static_cast<unsigned char>(upperCase(byte));
            hash *= 1099511628211ull;
        }
        return hash ^ (hash >> 29);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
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

// What the pass knows between records, and what it does with the samples it finds.
class PassState {
  public:
    PassState(const std::string& dataFileName, const EntryTaker& take)
        : dataFileName_(dataFileName), take_(take) {}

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
        if (!take_) return;  // only counted
        entry_.label = sampleLabel(collectionName_, blockText_, sampleName);
        entry_.recordNumber = recordNumber;
        entry_.selected = false;
        entry_.siteNumber = siteNumber_;
        entry_.byteOffset = byteOffset;
        entry_.sampleNameLength = static_cast<std::uint32_t>(sampleName.size());
        entry_.ordinal = 1;
        take_(entry_);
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

    int entryCount() const { return entryCount_; }

  private:
    const std::string& dataFileName_;
    const EntryTaker& take_;
    int entryCount_ = 0;
    std::string collectionName_;
    std::string blockName_;
    std::string blockText_ = "0";  // the number text of blockName, made for the first sample
    bool blockTextMade_ = true;
    double siteNumber_ = 0;
    SampleEntry entry_;  // handed to the taker, its storage kept from entry to entry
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

struct Finding {
    RecordKind kind = RecordKind::other;
    std::uint64_t record = 0;  // among the piece's records, from 0
    std::uint64_t byteOffset = 0;
    std::string text;
    double number = 0;
};

struct PieceScan {
    bool hasStart = false;         // a record starts in the piece
    std::uint64_t firstStart = 0;  // where the first record of the piece starts
    std::uint64_t stopAt = 0;      // where the piece's reading ended: the next record's start
    std::uint64_t records = 0;     // records read, each one line
    std::vector<Finding> findings;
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
                 std::size_t pieceBytes, bool stepsChecked)
        : files_(files),
          dataFileName_(dataFileName),
          fileSize_(fileSize),
          pieceBytes_(pieceBytes),
          stepsChecked_(stepsChecked),
          buffer_(std::make_unique_for_overwrite<char[]>(pieceBytes + tailBytes + 2)) {}

    PieceScan operator()(std::size_t piece) {
        PieceScan scan;
        const std::uint64_t begin = piece * pieceBytes_;
        const std::uint64_t end = std::min<std::uint64_t>(begin + pieceBytes_, fileSize_);
        // Two bytes before the piece tell whether a record starts right at its beginning.
        const std::uint64_t from = begin >= 2 ? begin - 2 : 0;
        const std::uint64_t until = std::min<std::uint64_t>(end + tailBytes, fileSize_);
        bool bytesEndTheFile = false;
        const std::string_view bytes = read(from, until, bytesEndTheFile);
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
                if (!next) return scan;
                if (from + *next >= begin) {
                    at = *next;
                    found = true;
                    break;
                }
            }
            if (!found) return scan;
        }
        if (from + at >= end) return scan;
        scan.hasStart = true;
        scan.firstStart = from + at;
        ScannedRecord scanned;
        while (from + at < end) {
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
                if (scanned.kind == RecordKind::sample && scanned.sampleTag != "XXX")
                    scan.findings.push_back({RecordKind::sample, scan.records, from + at,
                                             std::string(scanned.sampleName), 0});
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
        scan.stopAt = from + at;
        return scan;
    }

  private:
    static constexpr std::size_t tailBytes =
        16 * 1024;  // read behind the piece for its last record

    // The bytes of the file from `from` to `until`, up to the first Ctrl-Z among them;
    // `endsFile` tells whether the file ends there (one byte more is asked for at its end as
    // the catalogue found it, in case it grew).
    std::string_view read(std::uint64_t from, std::uint64_t until, bool& endsFile) {
        endsFile = false;
        if (!file_) {
            OpenResult opened = files_.open(dataFileName_, OpenMode::read);
            if (!opened.file) return {};
            file_ = std::move(opened.file);
        }
        const auto wanted = static_cast<std::size_t>(until - from);
        const std::size_t asked = until == fileSize_ ? wanted + 1 : wanted;
        std::size_t have = 0;
        while (have < asked) {
            std::size_t count = 0;
            if (file_->readAt(from + have, buffer_.get() + have, asked - have, count) != 0 ||
                count == 0)
                break;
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
                found.kind == RecordKind::block || found.kind == RecordKind::sample)
                scan.findings.push_back(
                    {found.kind, scan.records, start, std::move(found.text), found.number});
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
    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<OpenFile> file_;
    std::optional<TextFile> reading_;        // of the piece's bytes, for the records read alone
    PieceBytes* pieceBytesShown_ = nullptr;  // the open file of that reading
    std::uint64_t from_ = 0;                 // the piece's bytes and where they start
    std::string_view bytes_;
};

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
    runBatchesInOrder(
        pieceCount, pieces.threads,
        [&] {
            return PieceScanner(files, dataFileName, fileSize, pieces.pieceBytes,
                                pieces.stepsChecked);
        },
        [&](PieceScan scan) {
            if (!inStep || !scan.hasStart) return;
            if (position < scan.firstStart) readUpTo(scan.firstStart);
            if (position != scan.firstStart) {
                inStep = false;  // the end of the file, or a record over the piece's start
                return;
            }
            for (Finding& finding : scan.findings) {
                switch (finding.kind) {
                    case RecordKind::collection:
                        state.collection(std::move(finding.text));
                        break;
                    case RecordKind::site:
                        state.site(finding.number);
                        break;
                    case RecordKind::block:
                        state.block(std::move(finding.text));
                        break;
                    default:
                        state.sample(finding.text, recordCounter + finding.record + 1,
                                     finding.byteOffset, lineEnds + finding.record + 1);
                        break;
                }
            }
            recordCounter += scan.records;
            lineEnds += scan.records;
            position = scan.stopAt;
            dataAtPosition = false;
        });
    readUpTo(UINT64_MAX);
}

SampleCatalogue catalogueOf(FileSystem& files, TextFile& data, const std::string& dataFileName,
                            bool checked, const EntryTaker& take, const CataloguePieces& pieces,
                            int* entryCount = nullptr) {
    SampleCatalogue catalogue;
    // The status before the file is read: a change during the pass shows in a later status.
    catalogue.dataFileStatus = dataFileStatusNow(files, dataFileName);
    catalogue.dataFileIdentity = dataFileIdentity(files, dataFileName);
    PassState state(dataFileName, take);
    // Only the machine's own file system is read on several threads: a file system that tests
    // make fail at a given operation sees the operations of one reading, in their order.
    const bool inPieces = checked && pieces.threads > 1 && &files == &systemFileSystem() &&
                          catalogue.dataFileStatus.size > pieces.pieceBytes;
    if (inPieces) {
        readRecordsInPieces(files, dataFileName, data, state, catalogue.dataFileStatus.size,
                            pieces);
    } else {
        std::uint64_t recordCounter = 0;
        readRecords(data, checked, checked && pieces.stepsChecked, state, recordCounter);
    }
    if (entryCount) *entryCount = state.entryCount();
    data.close();
    return catalogue;
}

TextFile openForPass(FileSystem& files, const std::string& dataFileName, RecordReading reading) {
    TextFile data = TextFile::openInput(files, dataFileName);
    if (reading == RecordReading::checked) data.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    return data;
}

}  // namespace

SampleCatalogue buildCatalogue(FileSystem& files, const std::string& dataFileName,
                               RecordReading reading, const CataloguePieces& pieces) {
    TextFile data = openForPass(files, dataFileName, reading);
    SampleCatalogue catalogue;
    LabelCounter entriesOfLabel;
    const EntryTaker keep = [&](const SampleEntry& found) {
        catalogue.entries.push_back(found);
        SampleEntry& entry = catalogue.entries.back();
        entry.ordinal = entriesOfLabel.ordinalOf(catalogue.entries, catalogue.entries.size() - 1);
        if (entry.ordinal == 2 && catalogue.repeatedLabels++ == 0)
            catalogue.firstRepeatedLabel = entry.label;
    };
    SampleCatalogue made =
        catalogueOf(files, data, dataFileName, reading == RecordReading::checked, keep, pieces);
    made.entries = std::move(catalogue.entries);
    made.repeatedLabels = catalogue.repeatedLabels;
    made.firstRepeatedLabel = std::move(catalogue.firstRepeatedLabel);
    return made;
}

SampleCatalogue streamCatalogue(FileSystem& files, const std::string& dataFileName,
                                RecordReading reading, const EntryTaker& take,
                                const CataloguePieces& pieces) {
    TextFile data = openForPass(files, dataFileName, reading);
    return catalogueOf(files, data, dataFileName, reading == RecordReading::checked, take, pieces);
}

int countCatalogueEntries(FileSystem& files, const std::string& dataFileName, RecordReading reading,
                          const CataloguePieces& pieces) {
    TextFile data = openForPass(files, dataFileName, reading);
    int count = 0;
    catalogueOf(files, data, dataFileName, reading == RecordReading::checked, EntryTaker(), pieces,
                &count);
    return count;
}

}  // namespace torvelim
