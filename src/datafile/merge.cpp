// The end of the run: the fits saved in "TORVELIM.$$1" folded into the data file.
//
// The saved fits are read once into a table from the upper-cased sample label to the direction
// records of its fits, in the order saved. The data file is then rewritten record by record in
// its normalised form into a scratch file of its own beside it ("TORVELIM.$$2-...", see
// scratch_file.h), every sample record followed by the direction records of its label. The new file
// is flushed to disk, given the permission bits of the data file and renamed over it, so that the
// data file holds at every moment either its old or its complete new content. "TORVELIM.$$1" goes
// only after that. When anything fails on the way, the data file and "TORVELIM.$$1" stay as they
// were and the scratch file is removed.
#include "datafile/merge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/failure.h"
#include "app/store.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/run_locks.h"
#include "datafile/scratch_file.h"
#include "datafile/text_file.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"

namespace torvelim {

namespace {

constexpr char quote = '"';

// The direction records of every saved label (upper-cased), each record a whole line, and where
// each saved-fit record stands in "TORVELIM.$$1", so that the fits whose label no sample record
// of the data file carries can be kept, byte for byte, for a later run. Most samples have no
// saved fit; the sorted hashes of the labels answer that within a small array that stays in the
// cache while the data file streams through, before the table is asked.
class SavedFits {
  public:
    struct Span {
        std::uint64_t begin = 0, end = 0;  // byte offsets of one record in "TORVELIM.$$1"
    };
    void add(const std::string& label, const std::string& directionRecord, Span span) {
        Fits& fits = records_[label];
        fits.directions += directionRecord;
        saved_.emplace_back(label, span);
    }
    void finish() {
        hashes_.clear();
        for (const auto& entry : records_) hashes_.push_back(hash_(entry.first));
        std::sort(hashes_.begin(), hashes_.end());
    }
    // The direction records of a sample label; the label's fits count as placed from then on.
    const std::string* take(const std::string& label) {
        if (!std::binary_search(hashes_.begin(), hashes_.end(), hash_(label))) return nullptr;
        auto found = records_.find(label);
        if (found == records_.end()) return nullptr;
        found->second.placed = true;
        return &found->second.directions;
    }
    // Where the records of the labels that no sample record took stand, in the order saved.
    std::vector<Span> unplacedRecords() const {
        std::vector<Span> spans;
        for (const auto& [label, span] : saved_)
            if (!records_.at(label).placed) spans.push_back(span);
        return spans;
    }

  private:
    struct Fits {
        std::string directions;
        bool placed = false;
    };
    std::unordered_map<std::string, Fits> records_;
    std::vector<std::pair<std::string, Span>> saved_;
    std::vector<size_t> hashes_;
    std::hash<std::string> hash_;
};

std::string withReason(const std::string& what, const std::string& name, FileError error) {
    return what + ": " + name + " (" + describeFileError(error) + ")";
}

// A value rounded to tenths: nearest(10 v) / 10, halves to the even whole number, which must
// lie in -32768 .. 32767. The tenfold value is formed in the value's own precision: 0.35 as a
// double (stored a little below) makes the half 3.5 and goes to .4, as -0.25 goes to -.2; 1.15
// read as a single makes 11.5 in single precision and goes to 1.2, as the value was written.
template <typename Real>
Real roundedToTenths(Real value, const TextFile& file, std::uint64_t record) {
    Real whole = std::nearbyint(Real(10) * value);
    if (!(whole >= Real(-32768) && whole <= Real(32767)))
        fail("Overflow: " + file.name() + ", record " + std::to_string(record) + " (" +
             numberText(value) + " does not fit in tenths, -3276.8 .. 3276.7)");
    return whole / Real(10);
}

double tenths(double value, const TextFile& file, std::uint64_t record) {
    return roundedToTenths(value, file, record);
}

float singleTenths(float value, const TextFile& file, std::uint64_t record) {
    return roundedToTenths(value, file, record);
}

// The number item of a double: its number text and one blank.
std::string numberItem(double value) {
    return numberText(value) + " ";
}

SavedFits readSavedFits(TextFile& saved) {
    SavedFits fits;
    while (!saved.atEnd()) {
        const std::uint64_t record = saved.lineEndsRead() + 1;
        const std::uint64_t begin = saved.bytesRead();
        std::string label = saved.readTextField();
        double declination = saved.readNumberField();
        double inclination = saved.readNumberField();
        double mad = saved.readNumberField();
        std::string steps = saved.readTextField();
        std::string lines = "\"DIR\" ";
        lines += trimmedNumberText(tenths(declination, saved, record));
        lines += ',';
        lines += trimmedNumberText(tenths(inclination, saved, record));
        lines += numberItem(tenths(mad, saved, record));
        lines += quote;
        lines += steps;
        lines += quote;
        lines += "\r\n";
        fits.add(toUpper(label), lines, {begin, saved.bytesRead()});
    }
    fits.finish();
    return fits;
}

// The context of the rewrite: the last collection name and block name met, from which the
// sample labels are built as the catalogue builds them. The number text of the block name is
// made at the first sample record behind it: a name beyond single precision stops the merge
// only when a sample needs it.
struct RewriteContext {
    std::string collectionName;
    std::string blockName;
    std::string blockText = "0";
    bool blockTextMade = true;
};

void writeQuoted(TextFile& out, const std::string& text) {
    out.writeText(std::string_view(&quote, 1));
    out.writeText(text);
    out.writeText(std::string_view(&quote, 1));
}

void rewriteCollection(TextFile& in, TextFile& out, RewriteContext& context) {
    CollectionRecord collection = readCollectionRecord(in);
    out.writeText(" ");
    writeQuoted(out, collection.collectionName);
    out.writeText(" " + trimmedNumberText(collection.collectionNumber) + " ");
    writeQuoted(out, collection.collectionComment);
    out.writeText("\r\n");
    context.collectionName = std::move(collection.collectionName);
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
    writeQuoted(out, block.blockName);
    std::string minutes = trimmedNumberText(block.blockMinutes + 100);
    if (minutes.size() > 2) minutes.erase(0, minutes.size() - 2);
    out.writeText(" " + trimmedNumberText(block.blockValue1) + " " +
                  trimmedNumberText(block.blockWhole) + "," + minutes);
    out.writeNumber(block.blockValue2);
    out.writeText(trimmedNumberText(tenths(block.blockValue3, in, record)) + "," +
                  trimmedNumberText(tenths(block.blockValue4, in, record)));
    out.writeNumber(block.blockValue5);
    out.writeText("\r\n");
    context.blockName = std::move(block.blockName);
    context.blockTextMade = false;
}

void rewriteSample(TextFile& in, TextFile& out, RewriteContext& context, SavedFits& fits,
                   std::uint64_t record) {
    SampleRecord sample = readSampleRecord(in);
    if (!context.blockTextMade) {
        if (!blockNumberText(context.blockName, context.blockText))
            fail("Overflow: " + in.name() + ", record " + std::to_string(record));
        context.blockTextMade = true;
    }
    out.writeText(" ");
    writeQuoted(out, sample.sampleName);
    out.writeNumber(sample.sampleLength);
    out.writeText(trimmedNumberText(sample.sampleVolume) + " ");
    writeQuoted(out, sample.sampleNote);
    out.writeText(" ");
    writeQuoted(out, sample.sampleTag);
    out.writeText("," + trimmedNumberText(sample.sampleTagValue1) + "," +
                  trimmedNumberText(sample.sampleTagValue2) + " ");
    writeQuoted(out, sample.secondTag);
    out.writeText("," + trimmedNumberText(sample.secondTagValue1) + "," +
                  trimmedNumberText(sample.secondTagValue2) + "\r\n");

    // Every fit saved under the sample's label follows, once each, whether or not the sample
    // was selected in this run.
    const std::string* found =
        fits.take(toUpper(context.collectionName + context.blockText + "-" + sample.sampleName));
    if (found) out.writeText(*found);
}

// The normalised form of one known record after its keyword.
void rewriteRecord(TextFile& in, TextFile& out, RewriteContext& context, SavedFits& fits,
                   RecordKind kind, std::uint64_t record) {
    switch (kind) {
        case RecordKind::collection:
            rewriteCollection(in, out, context);
            break;
        case RecordKind::site:
            rewriteSite(in, out, record);
            break;
        case RecordKind::block:
            rewriteBlock(in, out, context, record);
            break;
        case RecordKind::sample:
            rewriteSample(in, out, context, fits, record);
            break;
        case RecordKind::empty:
            out.writeText("\r\n");
            break;
        case RecordKind::step:
        case RecordKind::other:
            break;
    }
}

// Every record of the data file in its normalised form, with the direction records of the
// saved fits after their sample records.
void rewriteDataFile(TextFile& in, TextFile& out, SavedFits& fits) {
    RewriteContext context;
    std::string copied;  // a copied record, written in one piece
    while (!in.atEnd()) {
        const std::uint64_t record = in.lineEndsRead() + 1;
        const std::string keyword = in.readTextField();
        const RecordKind kind = recordKind(keyword);
        if (kind == RecordKind::step || kind == RecordKind::other) {
            copied.assign(1, quote);
            copied += keywordPrefix(keyword);
            copied += "\" ";
            copied += in.readRestOfLine();
            copied += "\r\n";
            out.writeText(copied);
            continue;
        }
        if (!keyword.empty()) writeQuoted(out, keywordPrefix(keyword));
        try {
            rewriteRecord(in, out, context, fits, kind, record);
        } catch (const SingleOverflow& overflow) {
            fail("Overflow: " + in.name() + ", record " + std::to_string(record) + " (" +
                 std::string(overflow.what()).substr(std::string("Overflow: ").size()) + ")");
        }
    }
}

// Writes the new content into the replacement file and makes it ready to take the data file's
// place: on disk, with the data file's permission bits. On failure the replacement is removed
// (by the ScratchFile).
void prepareReplacement(Store& store, SavedFits& fits, const std::string& target,
                        ScratchFile& replacement) {
    FileSystem& files = *store.files;
    TextFile in = TextFile::openInput(files, store.dataFileName);
    TextFile& out = replacement.text();
    rewriteDataFile(in, out, fits);
    in.close();
    out.flushToDisk();
    out.close();
    if (FileError error = files.copyPermissions(target, replacement.name()))
        fail(withReason("Permission copy failed", target, error));
    // The replacement's own folder entry reaches the disk before it is renamed.
    if (FileError error = files.syncFolderOf(replacement.name()))
        fail(withReason("Disk flush failed", "folder of " + replacement.name(), error));
}

void replaceDataFile(Store& store, SavedFits& fits) {
    FileSystem& files = *store.files;
    const std::string target = fileToReplace(store.dataFileName);
    // In the folder of the file replaced, so that the rename stays within one file system.
    ScratchFile replacement(files, folderOf(target));
    prepareReplacement(store, fits, target, replacement);
    if (FileError error = replacement.renameTo(target))
        fail(withReason("File rename failed", replacement.name() + " to " + target, error));
    // The new data file is locked by its writer: the run keeps that lock, so that the data
    // file's name stays locked across the rename.
    store.locks.keep(replacement.takeLock());
    // From here the data file has its new content. Should the rename not be on disk yet,
    // a crash could still bring back the old file, so the saved fits are then kept.
    if (FileError error = files.syncFolderOf(target))
        fail(withReason("Disk flush failed", "folder of " + target, error) +
             "; the data file holds the merged fits, " + savedFitsFileName + " was kept");
}

void showCopyingMessage(Screen& screen) {
    placeCursor(screen, 23, 6);
    showText(screen, std::string(56, ' '));
    placeCursor(screen, 24, 6);
    showText(screen, std::string(71, ' '));
    placeCursor(screen, 23, 6);
    showLine(screen, "Copiando os resultados...");
}

// Fits whose label no sample record of the data file carries (saved while working on another
// data file in this folder, say) are not dropped: "TORVELIM.$$1" is replaced by a file of just
// those records, byte for byte, in the same crash-safe way as the data file, so that a later run
// can place them. On failure "TORVELIM.$$1" keeps all its records.
void keepUnplacedFits(FileSystem& files, RunLocks& locks,
                      const std::vector<SavedFits::Span>& spans) {
    const std::string kept = "; the data file holds the merged fits, " +
                             std::string(savedFitsFileName) + " was kept whole";
    std::optional<ScratchFile> replacement;
    try {
        TextFile in = TextFile::openInput(files, savedFitsFileName, Links::refuse);
        replacement.emplace(files, "");
        TextFile& out = replacement->text();
        std::string record;
        for (const SavedFits::Span& span : spans) {
            while (in.bytesRead() < span.begin) in.readChar();
            record.clear();
            while (in.bytesRead() < span.end) record += in.readChar();
            // The last record of the file may lack its line end.
            if (!record.empty() && record.back() != '\n' && record.back() != '\r') record += "\r\n";
            out.writeText(record);
        }
        in.close();
        out.flushToDisk();
        out.close();
    } catch (const FatalError& error) {
        replacement.reset();
        fail(std::string(error.what()) + kept);
    }
    if (FileError error = replacement->renameTo(savedFitsFileName)) {
        const std::string name = replacement->name();
        replacement.reset();
        fail(withReason("File rename failed", name + " to " + savedFitsFileName, error) + kept);
    }
    // As with the data file, the new "TORVELIM.$$1" stays locked by this run.
    locks.keep(replacement->takeLock());
}

}  // namespace

void mergeResults(Store& store) {
    FileSystem& files = *store.files;
    bool merged = false;
    std::vector<SavedFits::Span> unplaced;
    {
        TextFile saved = TextFile::openInput(files, savedFitsFileName, Links::refuse);
        if (saved.length() > 0) {
            showCopyingMessage(store.screen);
            SavedFits fits = readSavedFits(saved);
            saved.close();
            replaceDataFile(store, fits);
            unplaced = fits.unplacedRecords();
            merged = true;
        }
    }
    if (!unplaced.empty()) {
        keepUnplacedFits(files, store.locks, unplaced);
        setTextMode(store.screen);
        return;
    }
    try {
        deleteFile(files, savedFitsFileName);
    } catch (const FatalError& error) {
        if (!merged) throw;
        fail(std::string(error.what()) + "; its fits are in the data file now, delete it " +
             "before the next run");
    }
    setTextMode(store.screen);
}

}  // namespace torvelim
