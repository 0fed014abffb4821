// The end of the run: the fits saved in "TORVELIM.$$1" folded into the data file.
//
// The saved fits are read once into a table from the upper-cased sample label to the direction
// records of its fits, in the order saved. The data file is then rewritten record by record in
// its normalised form into "TORVELIM.$$2" beside it, every sample record followed by the
// direction records of its label. The new file is flushed to disk, given the permission bits of
// the data file and renamed over it, so that the data file holds at every moment either its old
// or its complete new content. "TORVELIM.$$1" goes only after that. When anything fails on the
// way, the data file and "TORVELIM.$$1" stay as they were and "TORVELIM.$$2" is removed.
#include "datafile/merge.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/failure.h"
#include "app/store.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/text_file.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"

namespace torvelim {

namespace {

constexpr char quote = '"';

// The saved fits, in the order saved, with where each record stands in "TORVELIM.$$1" so that
// those that stay can be kept byte for byte for a later run. A fit names its sample label
// (upper-cased) and, when saved by this version, the sample's ordinal among the catalogued
// samples of that label and the data file; such a fit of another data file is not placed here.
// A fit without a data file goes after every sample record of its label, as fits always did.
// Most samples have no saved fit; the sorted hashes of the labels answer that within a small
// array that stays in the cache while the data file streams through, before the table is asked.
class SavedFits {
  public:
    struct Span {
        std::uint64_t begin = 0, end = 0;  // byte offsets of one record in "TORVELIM.$$1"
    };
    struct Fit {
        std::string label;
        std::string directionRecord;
        int ordinal = 0;  // 0: any sample of the label
        Span span;
        bool ofThisDataFile = true;
        bool placed = false;
    };
    void add(Fit fit) {
        if (fit.ofThisDataFile) fitsOfLabel_[fit.label].push_back(fits_.size());
        fits_.push_back(std::move(fit));
    }
    void finish() {
        hashes_.clear();
        for (const auto& entry : fitsOfLabel_) hashes_.push_back(hash_(entry.first));
        std::sort(hashes_.begin(), hashes_.end());
    }
    // The direction records that follow a sample record of the label (upper-cased): every fit of
    // the label without an ordinal and, for a catalogued sample (not tagged "XXX"), the fits of
    // its ordinal, in the order saved. They count as placed from then on.
    const std::string* take(const std::string& label, bool catalogued) {
        if (!std::binary_search(hashes_.begin(), hashes_.end(), hash_(label))) return nullptr;
        auto found = fitsOfLabel_.find(label);
        if (found == fitsOfLabel_.end()) return nullptr;
        const int ordinal = catalogued ? ++samplesOfLabel_[label] : 0;
        directions_.clear();
        for (size_t index : found->second) {
            Fit& fit = fits_[index];
            if (fit.ordinal != 0 && fit.ordinal != ordinal) continue;
            directions_ += fit.directionRecord;
            fit.placed = true;
        }
        return directions_.empty() ? nullptr : &directions_;
    }
    // Whether any fit may belong to this data file: only then is the data file rewritten.
    bool anyOfThisDataFile() const { return !fitsOfLabel_.empty(); }
    // Where the records that stay in "TORVELIM.$$1" stand, in the order saved: the fits of
    // another data file and those that no sample record took.
    std::vector<Span> unplacedRecords() const {
        std::vector<Span> spans;
        for (const Fit& fit : fits_)
            if (!fit.placed) spans.push_back(fit.span);
        return spans;
    }
    int fitsOfOtherDataFiles() const {
        return static_cast<int>(std::count_if(fits_.begin(), fits_.end(),
                                              [](const Fit& fit) { return !fit.ofThisDataFile; }));
    }

  private:
    std::vector<Fit> fits_;
    std::unordered_map<std::string, std::vector<size_t>> fitsOfLabel_;
    std::unordered_map<std::string, int> samplesOfLabel_;  // catalogued samples met so far
    std::string directions_;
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

// The saved fits of "TORVELIM.$$1"; `dataFile` is the identity of the data file merged into.
SavedFits readSavedFits(TextFile& saved, const std::string& dataFile) {
    SavedFits fits;
    while (!saved.atEnd()) {
        const std::uint64_t record = saved.lineEndsRead() + 1;
        const std::uint64_t begin = saved.bytesRead();
        std::string label = saved.readTextField();
        double declination = saved.readNumberField();
        double inclination = saved.readNumberField();
        double mad = saved.readNumberField();
        std::string steps = saved.readTextField();
        SavedFits::Fit fit;
        // A record of this version goes on: the sample's ordinal and the data file's identity.
        if (!saved.fieldEndedLine()) {
            const double ordinal = saved.readNumberField();
            const bool onItsLine = !saved.fieldEndedLine();
            std::string identity = onItsLine ? saved.readTextField() : std::string();
            saved.skipRestOfLine();
            if (onItsLine && !identity.empty() && ordinal >= 1 && ordinal <= 1e9 &&
                ordinal == std::floor(ordinal)) {
                fit.ordinal = static_cast<int>(ordinal);
                fit.ofThisDataFile = identity == dataFile;
            }
        }
        std::string lines = "\"DIR\" ";
        lines += trimmedNumberText(tenths(declination, saved, record));
        lines += ',';
        lines += trimmedNumberText(tenths(inclination, saved, record));
        lines += numberItem(tenths(mad, saved, record));
        lines += quote;
        lines += steps;
        lines += quote;
        lines += "\r\n";
        fit.label = toUpper(label);
        fit.directionRecord = std::move(lines);
        fit.span = {begin, saved.bytesRead()};
        fits.add(std::move(fit));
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

    // The fits saved on this sample follow, once each, whether or not the sample was selected
    // in this run; so do the fits of its label that name no sample ordinal.
    const std::string* found =
        fits.take(toUpper(context.collectionName + context.blockText + "-" + sample.sampleName),
                  !isExcludedSample(sample));
    if (found) out.writeText(*found);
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
}

// The file that is replaced: the data file itself, or the file a symbolic link of that name
// leads to, so that the link stays a link and its file gets the new content.
std::string fileToReplace(const std::string& dataFileName) {
    std::error_code error;
    if (!std::filesystem::is_symlink(dataFileName, error)) return dataFileName;
    std::filesystem::path target = std::filesystem::canonical(dataFileName, error);
    return error ? dataFileName : target.string();
}

// "TORVELIM.$$2" in the folder of the file replaced, so that the rename stays within one file
// system.
std::string replacementName(const std::string& target) {
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    return (folder / replacementFileName).string();
}

// Writes the new content into the replacement file and makes it ready to take the data file's
// place: on disk, with the data file's permission bits. On failure the replacement is removed.
void prepareReplacement(Store& store, SavedFits& fits, const std::string& target,
                        const std::string& replacement) {
    FileSystem& files = *store.files;
    try {
        TextFile in = TextFile::openInput(files, store.dataFileName);
        TextFile out = TextFile::openOutput(files, replacement);
        rewriteDataFile(in, out, fits);
        in.close();
        out.flushToDisk();
        out.close();
        if (FileError error = files.copyPermissions(target, replacement))
            fail(withReason("Permission copy failed", target, error));
        // The replacement's own folder entry reaches the disk before it is renamed.
        if (FileError error = files.syncFolderOf(replacement))
            fail(withReason("Disk flush failed", "folder of " + replacement, error));
    } catch (...) {
        files.remove(replacement);
        throw;
    }
}

void replaceDataFile(Store& store, SavedFits& fits) {
    FileSystem& files = *store.files;
    const std::string target = fileToReplace(store.dataFileName);
    const std::string replacement = replacementName(target);
    prepareReplacement(store, fits, target, replacement);
    if (FileError error = files.rename(replacement, target)) {
        files.remove(replacement);
        fail(withReason("File rename failed", replacement + " to " + target, error));
    }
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
void keepUnplacedFits(FileSystem& files, const std::vector<SavedFits::Span>& spans) {
    const std::string kept = "; the data file holds the merged fits, " +
                             std::string(savedFitsFileName) + " was kept whole";
    try {
        TextFile in = TextFile::openInput(files, savedFitsFileName);
        TextFile out = TextFile::openOutput(files, replacementFileName);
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
        files.remove(replacementFileName);
        fail(std::string(error.what()) + kept);
    }
    if (FileError error = files.rename(replacementFileName, savedFitsFileName)) {
        files.remove(replacementFileName);
        fail(withReason("File rename failed",
                        std::string(replacementFileName) + " to " + savedFitsFileName, error) +
             kept);
    }
}

// One line for the user when fits of another data file stay in "TORVELIM.$$1".
void noteKeptFits(Store& store, int count) {
    if (count == 0 || !store.notices) return;
    *store.notices << "Kept " << count << (count == 1 ? " fit" : " fits")
                   << " of another data file in " << savedFitsFileName << "\n";
}

}  // namespace

void mergeResults(Store& store) {
    FileSystem& files = *store.files;
    bool merged = false;
    int keptForOthers = 0;
    std::vector<SavedFits::Span> unplaced;
    {
        TextFile saved = TextFile::openInput(files, savedFitsFileName);
        if (saved.length() > 0) {
            showCopyingMessage(store.screen);
            SavedFits fits = readSavedFits(saved, dataFileIdentity(files, store.dataFileName));
            saved.close();
            keptForOthers = fits.fitsOfOtherDataFiles();
            if (!fits.anyOfThisDataFile()) {
                // Every fit belongs to another data file: this one stays as it is.
                noteKeptFits(store, keptForOthers);
                setTextMode(store.screen);
                return;
            }
            replaceDataFile(store, fits);
            unplaced = fits.unplacedRecords();
            merged = true;
        }
    }
    if (!unplaced.empty()) {
        keepUnplacedFits(files, unplaced);
        noteKeptFits(store, keptForOthers);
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
