// The site pass: one reading of the data file that gives each site its samples' directions.
#include "datafile/site_directions.h"

#include <cmath>

#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/stored_interpretation.h"
#include "datafile/text_file.h"

namespace torvelim {

std::vector<SiteDirection> SiteSamples::siteDirections() const {
    std::vector<SiteDirection> result;
    result.reserve(directions.size());
    for (const SampleDirection& d : directions) result.push_back(d.direction);
    return result;
}

// Puts the record number before the reason, so record 12 gives "record 12: " and then the reason
// it was rejected.
std::string unreadableNote(const UnreadableDirection& unreadable) {
    return "record " + std::to_string(unreadable.record) + ": " + unreadable.why;
}

// Minutes and seconds add to the size of the degrees, and the sign goes on last: "-12," with 30
// minutes gives -(12 + 0.5) = -12.5. One trailing comma is dropped first; text that is no number,
// or a sum that is not finite, gives nothing.
std::optional<double> degreesOf(const std::string& degreeText, double minutes, double seconds) {
    std::string_view text = degreeText;
    if (!text.empty() && text.back() == ',') text.remove_suffix(1);
    double degrees = 0;
    if (!isNumberText(text) || !parseNumberValue(text, degrees)) return std::nullopt;
    const size_t first = text.find_first_not_of(" \t");
    // The sign is taken from the text because the number loses it at zero: "-0" with 30 minutes
    // must give -0.5, not 0.5.
    const bool negative = first != std::string_view::npos && text[first] == '-';
    const double value = std::fabs(degrees) + minutes / 60 + seconds / 3600;
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

namespace {

// What the pass holds of the sample record it reads the DIR and PLA records of.
struct OpenSample {
    std::string label;
    int lineRecords = 0;  // DIR records, readable or not
    std::optional<SiteDirection> line;
    std::optional<SiteDirection> plane;
};

// Why a direction read from a record is none: an inclination beyond +-90 or a declination
// outside 0-360 (the merge writes them within).
std::string outOfRange(const StoredInterpretation& fit) {
    // Written as a negated "within" test so that a NaN, which fails every comparison, is rejected
    // too.
    if (!(fit.inclination >= -90 && fit.inclination <= 90))
        return "inclination outside -90 to 90: " + trimLeadingBlanks(numberText(fit.inclination));
    if (!(fit.declination >= 0 && fit.declination <= 360))
        return "declination outside 0 to 360: " + trimLeadingBlanks(numberText(fit.declination));
    return "";
}

// Builds the result from records handed over in file order. A sample stays open while its DIR and
// PLA records arrive, and is filed under the current site by the next collection, site or sample
// record, or by finish.
class SitePass {
  public:
    explicit SitePass(TextFile& data) : data_(data) {}

    void collection(const CollectionRecord& record, std::uint64_t line) {
        // The open sample has to be filed first, while site_ still points at the site it belongs
        // to.
        closeSample();
        collectionName_ = record.collectionName;
        // The third value is the index the collection's first site will get; the site count starts
        // at 0 and grows as sites are added.
        result_.collections.push_back({collectionName_, line, result_.sites.size(), 0});
        site_ = noSite;
    }
    void site(const SiteRecord& record, std::uint64_t line) {
        closeSample();
        ensureCollection();
        SiteSamples& site = result_.sites.emplace_back();
        site.collection = collectionName_;
        site.siteNumber = record.siteNumber;
        site.record = line;
        site.latitude =
            degreesOf(record.latitudeDegrees, record.latitudeMinutes, record.latitudeSeconds);
        site.longitude =
            degreesOf(record.longitudeDegrees, record.longitudeMinutes, record.longitudeSeconds);
        if (site.latitude && std::fabs(*site.latitude) > 90) {
            site.locationWhy = "latitude beyond 90 degrees";
            site.latitude.reset();
        } else if (!site.latitude) {
            site.locationWhy = "no readable latitude";
        } else if (!site.longitude) {
            site.locationWhy = "no readable longitude";
        }
        // A location is kept whole or not at all: a latitude of 95 with a good longitude leaves
        // neither.
        if (!site.latitude || !site.longitude) site.latitude.reset(), site.longitude.reset();
        ++result_.collections.back().siteCount;
        site_ = result_.sites.size() - 1;
    }
    void block(std::string name) {
        blockName_ = std::move(name);
        // The text form is made when the block's first sample needs it, then reused for the rest
        // of the block.
        blockTextMade_ = false;
    }
    void sample(std::string_view name, std::string_view tag, std::uint64_t line) {
        closeSample();
        // A sample tagged XXX has closed the one before it but opens none, so it is not counted
        // and its DIR and PLA records are dropped.
        if (tag == "XXX") return;
        ++result_.samples;
        // Samples with no site record since the last collection record share one group, which
        // stands in for a site and takes the line of its first sample.
        if (site_ == noSite) {
            ensureCollection();
            SiteSamples& group = result_.sites.emplace_back();
            group.collection = collectionName_;
            group.record = line;
            group.locationWhy = "no site record";
            ++result_.collections.back().siteCount;
            site_ = result_.sites.size() - 1;
        }
        ++result_.sites[site_].samples;
        if (!blockTextMade_) {
            // A block name beyond single precision names its samples as written.
            if (!blockNumberText(blockName_, blockText_)) blockText_ = blockName_;
            blockTextMade_ = true;
        }
        open_.emplace();
        open_->label = sampleLabel(collectionName_, blockText_, name);
    }
    // A DIR (plane false) or PLA record, its keyword read.
    void stored(bool plane, std::uint64_t line) {
        // Read even when no sample is open, because the caller goes straight on to the next record
        // and this one must be consumed.
        const StoredInterpretationReading reading = readStoredInterpretation(data_, plane);
        if (!open_) return;
        // Counted before the checks, so that an unreadable DIR record still counts towards the
        // site's number of samples with several.
        if (!plane) ++open_->lineRecords;
        std::string why = reading.error;
        if (reading.interpretation && why.empty()) why = outOfRange(*reading.interpretation);
        if (!why.empty()) {
            result_.sites[site_].unreadable.push_back({line, why});
            return;
        }
        const StoredInterpretation& fit = *reading.interpretation;
        std::optional<SiteDirection>& slot = plane ? open_->plane : open_->line;
        // The first readable record of each kind is kept; later ones don't replace it.
        if (!slot) slot = SiteDirection{plane, fit.declination, fit.inclination};
    }
    // The last sample has no record after it to close it. The result is moved out, so the pass is
    // finished after this call.
    SiteDirections finish() {
        closeSample();
        return std::move(result_);
    }

  private:
    // The largest size_t, which no index into the sites can reach.
    static constexpr size_t noSite = static_cast<size_t>(-1);

    void ensureCollection() {
        // The line number 0 marks a collection without a record of its own. After this call the
        // list has a last element for the site count.
        if (result_.collections.empty())
            result_.collections.push_back({"", 0, result_.sites.size(), 0});
    }
    void closeSample() {
        if (!open_) return;
        SiteSamples& site = result_.sites[site_];
        if (open_->lineRecords > 1) ++site.several;
        // A line goes before a plane, and a sample gives at most one direction: with two DIR
        // records and one PLA, all readable, the first DIR is filed, lines and several each grow
        // by one, and planes stays as it was.
        const std::optional<SiteDirection>& given = open_->line ? open_->line : open_->plane;
        if (given) {
            ++(given->plane ? site.planes : site.lines);
            site.directions.push_back({std::move(open_->label), *given});
        }
        open_.reset();
    }

    TextFile& data_;
    SiteDirections result_;
    std::string collectionName_;
    std::string blockName_;
    // Samples ahead of any block record are labelled with block "0"; the flag below starts true so
    // that this text is used as it stands.
    std::string blockText_ = "0";
    bool blockTextMade_ = true;
    size_t site_ = noSite;
    std::optional<OpenSample> open_;
};

// DIR and PLA records are known by the first three characters of their keyword.
int storedKind(std::string_view keyword) {
    // Returns 1 for DIR, 2 for PLA and 0 for anything else.
    if (keyword.size() < 3) return 0;
    const std::string prefix = keywordPrefix(keyword);
    return prefix == "DIR" ? 1 : prefix == "PLA" ? 2 : 0;
}

}  // namespace

SiteDirections readSiteDirections(FileSystem& files, const std::string& dataFileName,
                                  RecordReading reading) {
    TextFile data = TextFile::openInput(files, dataFileName);
    SiteDirections directions = readSiteDirections(data, reading);
    data.close();
    return directions;
}

SiteDirections readSiteDirections(TextFile& data, RecordReading reading) {
    const bool checked = reading == RecordReading::checked;
    if (checked) data.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    SitePass pass(data);
    ScannedRecord scanned;
    while (!data.atEnd()) {
        const std::uint64_t lineEndsBefore = data.lineEndsRead();
        const std::uint64_t line = lineEndsBefore + 1;
        // Steps and samples, nearly every record, are read at once from the buffer.
        if (checked && scanCheckedRecord(data.bufferedBytes(), scanned) &&
            storedKind(scanned.keyword) == 0) {
            if (recordKind(scanned.keyword) == RecordKind::sample)
                pass.sample(scanned.sampleName, scanned.sampleTag, line);
            // The scan leaves the reading position where it was, so the line is passed over here.
            data.skipScannedLine(scanned.length);
            continue;
        }
        const std::string keyword = data.readTextField();
        std::optional<RecordCheck> check;
        if (checked) check.emplace(data, keyword, lineEndsBefore);
        RecordCheck* const checking = check ? &*check : nullptr;
        if (const int stored = storedKind(keyword)) {
            // A DIR or PLA keyword whose quote was left open is not read as a direction; it goes
            // through the switch below.
            if (!data.lastQuoteOpen()) {
                pass.stored(stored == 2, line);
                continue;
            }
        }
        switch (recordKind(keyword)) {
            case RecordKind::collection:
                pass.collection(readCollectionRecord(data, checking), line);
                break;
            case RecordKind::site:
                pass.site(readSiteRecord(data, checking), line);
                break;
            case RecordKind::block:
                pass.block(readBlockRecord(data, checking).blockName);
                break;
            case RecordKind::sample: {
                const SampleRecord sample = readSampleRecord(data, checking);
                pass.sample(sample.sampleName, sample.sampleTag, line);
                break;
            }
            case RecordKind::empty:
                break;
            case RecordKind::step:
                if (checking) {
                    // With checking on, a step is read through for its check, though nothing of it
                    // enters the result.
                    checkStepRecord(data, *checking);
                    break;
                }
                data.skipRestOfLine();
                break;
            case RecordKind::other:
                data.skipRestOfLine();
                break;
        }
    }
    return pass.finish();
}

}  // namespace torvelim
