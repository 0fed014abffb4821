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
#include <string>
#include <unordered_map>
#include <vector>

#include "app/failure.h"
#include "app/store.h"
#include "datafile/file_system.h"
#include "datafile/merge_check.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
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

// A value rounded to tenths (tenthsOf); one that does not fit stops the merge.
template <typename Real>
Real roundedToTenths(Real value, const TextFile& file, std::uint64_t record) {
    Real tenths = 0;
    if (!tenthsOf(value, tenths))
        fail("Overflow: " + file.name() + ", record " + std::to_string(record) + " (" +
             numberText(value) + " does not fit in tenths, -3276.8 .. 3276.7)");
    return tenths;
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

// What the normalised form has right behind a text field.
enum class After { blank, comma, lineEnd };

// Whether a text reads back the same written bare: it must neither start like a quoted field
// nor lose bytes to the trimming and the separators of an unquoted one.
bool readsBackBare(const std::string& text) {
    return !text.empty() && text.front() != quote && text.front() != ' ' && text.front() != '\t' &&
           text.back() != ' ' &&
           text.find_first_of(std::string_view(",\r\n\0", 4)) == std::string::npos;
}

// A text field of a rewritten record: in quotes; or, when it holds a quote itself, bare and
// ended by a comma (which the normalised form already has after some fields). A text that
// cannot be written either way stops the merge, naming its record.
void writeTextField(TextFile& out, const std::string& text, After after, const TextFile& in,
                    std::uint64_t record) {
    if (text.find(quote) == std::string::npos) {
        writeQuoted(out, text);
        return;
    }
    if (!readsBackBare(text))
        fail("Merge refused: " + in.name() + ", record " + std::to_string(record) +
             ": the text \"" + shownText(text) +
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
}

void rewriteSample(TextFile& in, TextFile& out, RewriteContext& context, SavedFits& fits,
                   std::uint64_t record, std::uint64_t ordinal,
                   std::vector<InsertedLines>& inserted) {
    SampleRecord sample = readSampleRecord(in);
    if (!context.blockTextMade) {
        if (!blockNumberText(context.blockName, context.blockText))
            fail("Overflow: " + in.name() + ", record " + std::to_string(record));
        context.blockTextMade = true;
    }
    out.writeText(" ");
    writeTextField(out, sample.sampleName, After::blank, in, record);
    out.writeNumber(sample.sampleLength);
    out.writeText(trimmedNumberText(sample.sampleVolume) + " ");
    writeTextField(out, sample.sampleNote, After::blank, in, record);
    out.writeText(" ");
    writeTextField(out, sample.sampleTag, After::comma, in, record);
    out.writeText("," + trimmedNumberText(sample.sampleTagValue1) + "," +
                  trimmedNumberText(sample.sampleTagValue2) + " ");
    writeTextField(out, sample.secondTag, After::comma, in, record);
    out.writeText("," + trimmedNumberText(sample.secondTagValue1) + "," +
                  trimmedNumberText(sample.secondTagValue2) + "\r\n");

    // Every fit saved under the sample's label follows, once each, whether or not the sample
    // was selected in this run.
    const std::string* found =
        fits.take(toUpper(context.collectionName + context.blockText + "-" + sample.sampleName));
    if (found) {
        out.writeText(*found);
        inserted.push_back({ordinal, *found});
    }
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

// Every record of the data file in its normalised form, with the direction records of the
// saved fits after their sample records; `inserted` is told which lines went where.
void rewriteDataFile(TextFile& in, TextFile& out, SavedFits& fits,
                     std::vector<InsertedLines>& inserted) {
    RewriteContext context;
    std::string copied;  // a copied record, written in one piece
    std::uint64_t ordinal = 0;
    while (!in.atEnd()) {
        ++ordinal;
        const std::uint64_t record = in.lineEndsRead() + 1;
        in.startCapture();
        const std::string keyword = in.readTextField();
        const MergeForm form = mergeForm(in, keyword);
        if (form == MergeForm::copiedWhole) {
            rewriteCopiedWhole(in, out);
            continue;
        }
        in.cancelCapture();
        if (form == MergeForm::restCopied) {
            const std::string rest = in.readRestOfLine();
            copied.assign(1, quote);
            copied += keywordPrefix(keyword);
            // A rest that starts with a comma (an empty first field) keeps it behind a comma:
            // the blank would let the reader take that comma as the keyword's separator.
            const size_t first = rest.find_first_not_of(' ');
            copied += first != std::string::npos && rest[first] == ',' ? "\"," : "\" ";
            copied += rest;
            copied += "\r\n";
            out.writeText(copied);
            continue;
        }
        if (!keyword.empty()) writeQuoted(out, keywordPrefix(keyword));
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
                rewriteSample(in, out, context, fits, record, ordinal, inserted);
                break;
            case MergeForm::empty:
                out.writeText("\r\n");
                break;
            case MergeForm::restCopied:
            case MergeForm::copiedWhole:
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
        TextFile in = openDataFileForRewrite(files, store.dataFileName);
        TextFile out = TextFile::openOutput(files, replacement);
        std::vector<InsertedLines> inserted;
        rewriteDataFile(in, out, fits, inserted);
        in.close();
        out.flushToDisk();
        out.close();
        checkRewrite(files, store.dataFileName, replacement, inserted);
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

}  // namespace

void mergeResults(Store& store) {
    FileSystem& files = *store.files;
    bool merged = false;
    std::vector<SavedFits::Span> unplaced;
    {
        TextFile saved = TextFile::openInput(files, savedFitsFileName);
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
        keepUnplacedFits(files, unplaced);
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
