// Fuzz target: any data file merged with any saved fits reads back as the same records plus
// the direction records of the fits, or the merge is refused with the data file untouched.
//
// The input is the data file, then the separator line "\n=$$1=\n", then the content of the
// saved-fit file. After a merge that ended normally, both files are read record by record with
// the readers of the data file and compared here, independently of the merge's own check:
// - the records of the old file stand in the new one in their order, and between them only
//   direction records stand, each right behind a sample record (or behind another inserted one)
//   and carrying the step list of a fit saved under that sample's label;
// - collection, site, block and sample records keep their texts exactly and their numbers up
//   to the rounding of the normalised form (16 digits, 7 digits, or tenths);
// - steps, FIM and DIR records keep their kind and the rest of their line; every other record
//   keeps the bytes of its line.
// A merge that failed left the data file and "TORVELIM.$$1" byte for byte as they were. A data
// file that the checked catalogue accepts is never refused by the check, but for the refusals
// that name a record which cannot be kept or a saved fit that would not read back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/display.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/merge_check.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/run_locks.h"
#include "datafile/text_file.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

using fuzzing::require;

// How closely a number of the new file must match the old one.
enum class Kept { full, single, tenths };

struct Field {
    bool isText = false;
    std::string text;
    double value = 0;
    Kept kept = Kept::full;
};

struct Record {
    MergeForm form = MergeForm::empty;
    std::string keyword;
    std::vector<Field> fields;  // of the four rewritten kinds
    std::string rest;           // steps, FIM, DIR: the rest of the line, leading blanks removed
    std::string line;           // other records: the bytes of the line, without its line end
    std::string label;          // sample records: the upper-cased label
    std::uint64_t line_number = 0;
};

Field text(std::string value) {
    Field field;
    field.isText = true;
    field.text = std::move(value);
    return field;
}

Field number(double value, Kept kept) {
    Field field;
    field.value = value;
    field.kept = kept;
    return field;
}

std::string withoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::vector<Record> readRecords(const std::string& name) {
    std::vector<Record> records;
    TextFile file = openDataFileForRewrite(systemFileSystem(), name);
    std::string collection, block;
    while (!file.atEnd()) {
        Record record;
        record.line_number = file.lineEndsRead() + 1;
        file.startCapture();
        record.keyword = file.readTextField();
        record.form = mergeForm(file, record.keyword);
        if (record.form == MergeForm::copiedWhole) {
            if (!file.fieldEndedLine()) file.skipLine();
            record.line = withoutLineEnd(file.stopCapture());
            records.push_back(std::move(record));
            continue;
        }
        file.cancelCapture();
        std::vector<Field>& f = record.fields;
        switch (record.form) {
            case MergeForm::collection: {
                CollectionRecord r = readCollectionRecord(file);
                f = {text(r.collectionName), number(r.collectionNumber, Kept::single),
                     text(r.collectionComment)};
                collection = r.collectionName;
                break;
            }
            case MergeForm::site: {
                SiteRecord r = readSiteRecord(file);
                f = {number(r.siteNumber, Kept::full),
                     number(r.day, Kept::single),
                     number(r.month, Kept::single),
                     number(r.year, Kept::single),
                     text(r.latitudeDegrees),
                     number(r.latitudeMinutes, Kept::single),
                     number(r.latitudeSeconds, Kept::single),
                     text(r.longitudeDegrees),
                     number(r.longitudeMinutes, Kept::single),
                     number(r.longitudeSeconds, Kept::single),
                     number(r.siteValue1, Kept::tenths),
                     number(r.siteValue2, Kept::tenths)};
                break;
            }
            case MergeForm::block: {
                BlockRecord r = readBlockRecord(file);
                f = {text(r.blockName),
                     number(r.blockValue1, Kept::single),
                     number(r.blockWhole, Kept::single),
                     number(r.blockMinutes, Kept::single),
                     number(r.blockValue2, Kept::full),
                     number(r.blockValue3, Kept::tenths),
                     number(r.blockValue4, Kept::tenths),
                     number(r.blockValue5, Kept::full)};
                block = r.blockName;
                break;
            }
            case MergeForm::sample: {
                SampleRecord r = readSampleRecord(file);
                f = {text(r.sampleName),
                     number(r.sampleLength, Kept::full),
                     number(r.sampleVolume, Kept::single),
                     text(r.sampleNote),
                     text(r.sampleTag),
                     number(r.sampleTagValue1, Kept::single),
                     number(r.sampleTagValue2, Kept::single),
                     text(r.secondTag),
                     number(r.secondTagValue1, Kept::single),
                     number(r.secondTagValue2, Kept::single)};
                std::string blockText;
                if (blockNumberText(block, blockText))
                    record.label = toUpper(collection + blockText + "-" + r.sampleName);
                break;
            }
            case MergeForm::restCopied:
                record.rest = trimLeadingBlanks(file.readRestOfLine());
                break;
            case MergeForm::empty:
            case MergeForm::copiedWhole:
                break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

bool closeEnough(const Field& before, const Field& after) {
    const double a = before.value, b = after.value;
    if (a == b) return true;
    const double scale = std::fabs(a);
    switch (before.kept) {
        case Kept::full:
            return std::fabs(a - b) <= 2e-15 * scale;
        case Kept::single:
            return std::fabs(a - b) <= 6e-7 * scale + 1e-44;
        case Kept::tenths:
            return std::fabs(a - b) <= 0.0501 + 6e-7 * scale;
    }
    return false;
}

bool sameRecord(const Record& before, const Record& after) {
    if (before.form != after.form) return false;
    switch (before.form) {
        case MergeForm::copiedWhole:
            return before.line == after.line;
        case MergeForm::restCopied:
            return before.rest == after.rest &&
                   recordKind(before.keyword) == recordKind(after.keyword) &&
                   keywordPrefix(before.keyword) == keywordPrefix(after.keyword);
        case MergeForm::empty:
            return after.keyword.empty();
        default:
            break;
    }
    if (before.fields.size() != after.fields.size()) return false;
    for (size_t i = 0; i < before.fields.size(); ++i) {
        const Field& a = before.fields[i];
        const Field& b = after.fields[i];
        if (a.isText ? a.text != b.text : !closeEnough(a, b)) return false;
    }
    return true;
}

// The step lists saved under each upper-cased label.
std::multimap<std::string, std::string> savedStepLists() {
    std::multimap<std::string, std::string> lists;
    TextFile saved = TextFile::openInput(systemFileSystem(), savedFitsFileName);
    while (!saved.atEnd()) {
        std::string label = saved.readTextField();
        if (label == "*PLACED") {  // a hand-over mark: a count, a data file and its status
            saved.readNumberField();
            saved.readTextField();
            saved.readTextField();
            saved.skipRestOfLine();
            continue;
        }
        for (int i = 0; i < 3; ++i) saved.readNumberField();
        lists.emplace(toUpper(label), saved.readTextField());
        // A record of this version goes on with the sample's ordinal and the data file.
        if (!saved.fieldEndedLine()) {
            saved.readNumberField();
            if (!saved.fieldEndedLine()) saved.readTextField();
            saved.skipRestOfLine();
        }
    }
    return lists;
}

// An inserted direction record for a sample label: "DIR" and a rest of the line that ends in
// the step list of a fit of that label, in quotes.
bool insertedFor(const Record& record, const std::string& label,
                 const std::multimap<std::string, std::string>& lists) {
    if (record.form != MergeForm::restCopied || record.keyword != "DIR") return false;
    const std::string& rest = record.rest;
    const size_t open = rest.find('"');
    if (open == std::string::npos || rest.size() < open + 2 || rest.back() != '"') return false;
    const std::string steps = rest.substr(open + 1, rest.size() - open - 2);
    auto [first, last] = lists.equal_range(label);
    for (auto it = first; it != last; ++it)
        if (it->second == steps) return true;
    return false;
}

bool acceptedByTheCheckedCatalogue() {
    fuzzing::Outcome outcome =
        fuzzing::guarded([] { buildCatalogue(systemFileSystem(), "CHECKED.DAT"); });
    return outcome.ending == fuzzing::Ending::normal;
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    fuzzing::freshFolder();
    const auto parts =
        fuzzing::splitInput({reinterpret_cast<const char*>(data), size}, "\n=$$1=\n", 2);
    const std::string oldData(parts[0]);
    const std::string savedFits(parts[1]);
    fuzzing::writeFile("DATA.DAT", oldData);
    fuzzing::writeFile("OLD.DAT", oldData);
    fuzzing::writeFile(savedFitsFileName, savedFits);

    RunLocks locks;
    fuzzing::Outcome outcome =
        fuzzing::guarded([&] { mergeResults(systemFileSystem(), "DATA.DAT", locks, [] {}); });

    require(!fuzzing::fileExists(replacementFileName), "TORVELIM.$$2 was left behind");
    if (outcome.ending != fuzzing::Ending::normal) {
        require(outcome.ending == fuzzing::Ending::fatal, "the merge ended oddly");
        require(fuzzing::readFile("DATA.DAT") == oldData,
                "a failed merge changed the data file: " + outcome.message);
        require(fuzzing::readFile(savedFitsFileName) == savedFits,
                "a failed merge changed TORVELIM.$$1: " + outcome.message);
        if (outcome.message.rfind("Merge refused: ", 0) == 0) {
            fuzzing::writeFile("CHECKED.DAT", oldData);
            const bool cannotBeKept =
                outcome.message.find("cannot be written so that it reads back") !=
                    std::string::npos ||
                outcome.message.find("would change the samples that the step") !=
                    std::string::npos ||
                outcome.message.find("holds a line end") != std::string::npos;
            require(cannotBeKept || !acceptedByTheCheckedCatalogue(),
                    "the check refused a file the checked catalogue accepts: " + outcome.message);
        }
        return 0;
    }
    if (savedFits.empty()) return 0;
    // A merge that found no fit of this data file (all name another one, or are in it already)
    // leaves it untouched without reading it; the merge target checks which those are.
    if (fuzzing::readFile("DATA.DAT") == oldData) return 0;

    // The saved fits are read as the merge read them; the merge did, so this cannot fail.
    fuzzing::writeFile(savedFitsFileName, savedFits);
    std::multimap<std::string, std::string> lists;
    std::vector<Record> before, after;
    fuzzing::Outcome reading = fuzzing::guarded([&] {
        lists = savedStepLists();
        before = readRecords("OLD.DAT");
        after = readRecords("DATA.DAT");
    });
    require(reading.ending == fuzzing::Ending::normal,
            "the merged data file does not read back: " + reading.message);

    size_t next = 0;
    std::string label;       // of the sample record last matched, while fits may follow it
    bool mayInsert = false;  // right behind a sample record or an inserted record
    for (const Record& record : after) {
        if (next < before.size() && sameRecord(before[next], record)) {
            mayInsert = before[next].form == MergeForm::sample;
            label = before[next].label;
            ++next;
            continue;
        }
        require(mayInsert && insertedFor(record, label, lists),
                "record on line " + std::to_string(record.line_number) +
                    " of the merged file is neither the old record " +
                    (next < before.size() ? "of line " + std::to_string(before[next].line_number)
                                          : std::string("(none left)")) +
                    " nor a fit of its sample");
    }
    if (next < before.size())
        fuzzing::finding("the old record of line " + std::to_string(before[next].line_number) +
                         " is missing from the merged file");
    return 0;
}
