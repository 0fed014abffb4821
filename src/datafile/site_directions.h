// The directions of each site of a data file, as the site means take them: one pass through the
// file that groups the samples by their site record and takes one direction from each sample.
//
// A site is the run of sample records after one SIT record, up to the next SIT or COL record.
// Each sample not tagged "XXX" gives at most one direction: its first readable DIR record (a
// line), or, when it has none, its first readable PLA record (a plane, by its pole). Samples
// outside any site (before the first SIT record, or after a COL record before the next SIT
// record) form a group of their own without a site number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "paleo/site_statistics.h"

namespace torvelim {

class TextFile;

struct SampleDirection {
    std::string sample;  // the sample's label, as the catalogue names it
    SiteDirection direction;
};

// A DIR or PLA record of a site's samples that gives no direction.
struct UnreadableDirection {
    std::uint64_t record = 0;  // its line in the data file
    std::string why;           // e.g. "declination is not a number: x"
};

// The record and its reason as --sites notes them: "record 12: declination is not a number: x".
std::string unreadableNote(const UnreadableDirection& unreadable);

struct SiteSamples {
    std::string collection;            // the name of the collection record before the site
    std::optional<double> siteNumber;  // empty for samples outside any site
    std::uint64_t record = 0;          // the line of the SIT record (of the first sample without)
    // The location in degrees, north and east positive; empty (with the reason) when the SIT
    // record's degree text holds no number or the latitude lies beyond +-90.
    std::optional<double> latitude, longitude;
    std::string locationWhy;
    int samples = 0;  // sample records not tagged "XXX"
    int lines = 0;
    int planes = 0;
    int several = 0;                              // samples with more than one DIR record
    std::vector<SampleDirection> directions;      // in file order
    std::vector<UnreadableDirection> unreadable;  // in file order

    std::vector<SiteDirection> siteDirections() const;
};

// The sites of one collection record (the sites before any collection record form one of an
// empty name): indices into SiteDirections::sites.
struct SiteCollection {
    std::string name;
    std::uint64_t record = 0;  // the line of its COL record; 0 before any
    std::size_t firstSite = 0;
    std::size_t siteCount = 0;
};

struct SiteDirections {
    std::vector<SiteSamples> sites;  // in file order, groups outside any site among them
    std::vector<SiteCollection> collections;
    int samples = 0;  // all sample records not tagged "XXX"
};

// The degrees of a SIT record's latitude or longitude: the degree text (as read, with its
// comma), minutes and seconds, the sign of the degree text applying to all three ("-0," 30 0 is
// -0.5). Empty when the degree text holds no number or a value is not finite.
std::optional<double> degreesOf(const std::string& degreeText, double minutes, double seconds);

// One reading of the whole data file. Checked: every record must fit its kind (RecordCheck), as
// for the catalogue; lenient: the readers as they always read. Fatal failures as the text
// layer reports them ("Input past end of file: ..." for a file cut inside a record).
SiteDirections readSiteDirections(FileSystem& files, const std::string& dataFileName,
                                  RecordReading reading = RecordReading::checked);
SiteDirections readSiteDirections(TextFile& data, RecordReading reading);

}  // namespace torvelim
