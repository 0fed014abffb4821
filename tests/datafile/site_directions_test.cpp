// The site pass: which direction each sample gives, the sites and collections in file order,
// the locations from the SIT records' degree texts, the counts, unreadable records and the
// failures of a cut file.
#include "datafile/site_directions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::ScratchFolder;
using testing::writeBytes;

SiteDirections sitesOf(const std::vector<std::string>& records,
                       RecordReading reading = RecordReading::checked) {
    writeBytes("DATA.DAT", crlf(records));
    return readSiteDirections(systemFileSystem(), "DATA.DAT", reading);
}

// A record that gives no direction: sample 4A below has nothing else and yields neither a line nor
// a plane.
const char* const step = "LAV, NRM, 195.7, 68.2, 5.037";

TEST(SiteDirections, EachSampleGivesItsFirstLineElseItsFirstPlane) {
    ScratchFolder folder;
    const SiteDirections sites = sitesOf({
        "COL, PB, 1, Serra",
        "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66",
        "BLO, 12, 3, 5, 44, 345, 22.57, 18.98, 1",
        "AMO, 1A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "\"PLA\" 100,10 3.1 4 \"5,10,15,20\"",
        "\"DIR\" 10,45 2.5 \"NRM,10,20\"",
        "\"DIR\" 11,46 2.5 \"NRM,10\"",
        step,
        "FIM, 0",
        "AMO, 2A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "\"PLA\" 120,5 3.1 4 \"5,10,15,20\"",
        "\"PLA\" 121,5 3.1 4 \"5,10,15\"",
        step,
        "AMO, 3A, 2.2, 10.8, N, XXX, 146, 47, C, 0, 0",
        "\"DIR\" 200,45 2.5 \"NRM,10,20\"",
        "AMO, 4A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        step,
        "FIM, 0",
    });
    ASSERT_EQ(sites.sites.size(), 1u);
    const SiteSamples& site = sites.sites[0];
    EXPECT_EQ(site.collection, "PB");
    EXPECT_EQ(site.siteNumber, 5.0);
    // The SIT record is the second in the file.
    EXPECT_EQ(site.record, 2u);
    EXPECT_EQ(site.samples, 3);  // 3A is tagged XXX
    EXPECT_EQ(site.lines, 1);
    EXPECT_EQ(site.planes, 1);
    // Counts samples with more than one line record, here 1A. The two planes of 2A do not add to
    // it.
    EXPECT_EQ(site.several, 1);
    // 4A counts as a sample but has no direction, so there are fewer directions than samples.
    ASSERT_EQ(site.directions.size(), 2u);
    // The name is put together from the collection PB, the 12 of the BLO record and the 1A of the
    // AMO record.
    EXPECT_EQ(site.directions[0].sample, "PB12-1A");
    EXPECT_FALSE(site.directions[0].direction.plane);
    EXPECT_EQ(site.directions[0].direction.declination, 10);
    EXPECT_EQ(site.directions[0].direction.inclination, 45);
    EXPECT_EQ(site.directions[1].sample, "PB12-2A");
    EXPECT_TRUE(site.directions[1].direction.plane);
    EXPECT_EQ(site.directions[1].direction.declination, 120);
    // By hand: -(23 + 30/60 + 15/3600) and -(46 + 10/60 + 5/3600).
    ASSERT_TRUE(site.latitude && site.longitude);
    EXPECT_NEAR(*site.latitude, -23.504166666666666, 1e-12);
    EXPECT_NEAR(*site.longitude, -46.168055555555556, 1e-12);
    EXPECT_EQ(sites.samples, 3);
    ASSERT_EQ(sites.collections.size(), 1u);
    EXPECT_EQ(sites.collections[0].name, "PB");
    EXPECT_EQ(sites.collections[0].siteCount, 1u);
}

TEST(SiteDirections, GroupsSitesByCollectionAndSamplesOutsideAnySite) {
    ScratchFolder folder;
    // The records visit each way a sample can lie outside a site: 0A before any collection, and 3A
    // behind a new COL record but before its SIT record. The second shows that a new collection
    // ends the site before it.
    const SiteDirections sites = sitesOf({
        "AMO, 0A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "\"DIR\" 10,45 2.5 \"NRM,10,20\"",
        "COL, PB, 1, Serra",
        "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66",
        "AMO, 1A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "SIT, 6, 15, 3, 87, -0, 30, 0, 0, 0, 0, 503.60, 3.66",
        "AMO, 2A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "\"DIR\" 12,40 2.5 \"NRM,10,20\"",
        "COL, SR, 2, Geral",
        "AMO, 3A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "SIT, 21, 15, 3, 87, 10, 0, 0, 20, 0, 0, 503.60, 3.66",
        "COL, XX, 3, Empty",
    });
    struct Expected {
        std::string collection;
        std::optional<double> site;
        int samples, lines;
    };
    // Samples outside a site get an entry without a site number. Site 21 has no samples and is
    // listed all the same.
    const std::vector<Expected> expected = {{"", std::nullopt, 1, 1},
                                            {"PB", 5.0, 1, 0},
                                            {"PB", 6.0, 1, 1},
                                            {"SR", std::nullopt, 1, 0},
                                            {"SR", 21.0, 0, 0}};
    ASSERT_EQ(sites.sites.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sites.sites[i].collection, expected[i].collection);
        EXPECT_EQ(sites.sites[i].siteNumber, expected[i].site);
        EXPECT_EQ(sites.sites[i].samples, expected[i].samples);
        EXPECT_EQ(sites.sites[i].lines, expected[i].lines);
    }
    // Without a collection the prefix is empty, and without a BLO record the number is 0, which
    // gives "0-0A".
    EXPECT_EQ(sites.sites[0].directions[0].sample, "0-0A");
    EXPECT_FALSE(sites.sites[0].latitude);
    ASSERT_TRUE(sites.sites[2].latitude);
    EXPECT_EQ(*sites.sites[2].latitude, -0.5);  // the sign of "-0" reaches the minutes
    struct Group {
        std::string name;
        size_t first, count;
    };
    // Each collection covers a run of consecutive sites: PB starts at index 1 and has 2, so SR
    // starts at 3. XX has none, and its first index 5 equals the number of sites, so it must not
    // be used to look one up.
    const std::vector<Group> groups = {{"", 0, 1}, {"PB", 1, 2}, {"SR", 3, 2}, {"XX", 5, 0}};
    ASSERT_EQ(sites.collections.size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(sites.collections[i].name, groups[i].name);
        EXPECT_EQ(sites.collections[i].firstSite, groups[i].first);
        EXPECT_EQ(sites.collections[i].siteCount, groups[i].count);
    }
}

TEST(SiteDirections, UnreadableRecordsAreNotedAndTheNextReadableOneCounts) {
    ScratchFolder folder;
    // The four lines of 1A are records 3 to 6. The first three fail in different ways, and the
    // fourth, 20,-45, becomes the direction.
    const SiteDirections sites = sitesOf({
        "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66",
        "AMO, 1A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "\"DIR\" x,45 2.5 \"NRM,10,20\"",
        "\"DIR\" 10,95 2.5 \"NRM,10,20\"",
        "\"DIR\" 361,45 2.5 \"NRM,10,20\"",
        "\"DIR\" 20,-45 2.5 \"NRM,10,20\"",
        "AMO, 2A, 2.2, 10.8, N, B, 146, 47, C, 0, 0",
        "\"DIR\" 30",
        "\"PLA\" 40,5 3.1 4 \"5,10,15,20\"",
    });
    ASSERT_EQ(sites.sites.size(), 1u);
    const SiteSamples& site = sites.sites[0];
    ASSERT_EQ(site.directions.size(), 2u);
    EXPECT_EQ(site.directions[0].direction.declination, 20);
    EXPECT_EQ(site.directions[0].direction.inclination, -45);
    // The only line of 2A cannot be read, so the sample falls back to its plane instead of going
    // without a direction.
    EXPECT_TRUE(site.directions[1].direction.plane);
    EXPECT_EQ(site.several, 1);  // 1A; 2A has one DIR record, unreadable, and gives its plane
    // The notes come in file order and give the offending text as it stands in the record; 95 and
    // 361 are numbers but lie outside their ranges.
    const std::vector<std::string> notes = {
        "record 3: declination is not a number: x",
        "record 4: inclination outside -90 to 90: 95",
        "record 5: declination outside 0 to 360: 361",
        "record 8: the record ends before its inclination",
    };
    std::vector<std::string> noted;
    for (const UnreadableDirection& record : site.unreadable)
        noted.push_back(unreadableNote(record));
    // The whole lists are compared, so an extra note would fail the test as well as a missing one.
    EXPECT_EQ(noted, notes);
}

TEST(SiteDirections, ALocationWithoutANumberIsNoneWithItsReason) {
    ScratchFolder folder;
    const SiteDirections sites = sitesOf(
        {
            "SIT, 5, 15, 3, 87, S23, 30, 15, -46, 10, 5, 503.60, 3.66",
            "SIT, 6, 15, 3, 87, 95, 0, 0, -46, 10, 5, 503.60, 3.66",
        },
        RecordReading::lenient);
    // Both sites stay in the result: a bad location costs only the location, not the site.
    ASSERT_EQ(sites.sites.size(), 2u);
    EXPECT_FALSE(sites.sites[0].latitude);
    // The longitude of this site, -46, could be read, but a location is given whole or not at all.
    EXPECT_FALSE(sites.sites[0].longitude);
    EXPECT_EQ(sites.sites[0].locationWhy, "no readable latitude");
    EXPECT_FALSE(sites.sites[1].latitude);
    // The 95 is a proper number, so the reason differs from that of the first site.
    EXPECT_EQ(sites.sites[1].locationWhy, "latitude beyond 90 degrees");
}

struct DegreeCase {
    const char* what;
    // The degrees come as text, with the comma that follows them in the record, because as a
    // number "-0" could lose the sign that the minutes and seconds need.
    const char* text;
    double minutes, seconds;
    // Empty when the text holds no number.
    std::optional<double> degrees;
};

class DegreesOfTest : public ::testing::TestWithParam<DegreeCase> {};

TEST_P(DegreesOfTest, AppliesTheSignOfTheDegreeTextToAllThree) {
    const DegreeCase& c = GetParam();
    const auto degrees = degreesOf(c.text, c.minutes, c.seconds);
    // Checked first, so that the comparison below never reads a missing expected value.
    ASSERT_EQ(degrees.has_value(), c.degrees.has_value());
    if (degrees) {
        EXPECT_NEAR(*degrees, *c.degrees, 1e-12);
    }
}

// By hand: degrees + minutes / 60 + seconds / 3600, negative when the degree text is.
INSTANTIATE_TEST_SUITE_P(
    Cases, DegreesOfTest,
    ::testing::Values(DegreeCase{"southern", "-23,", 30, 15, -23.504166666666666},
                      DegreeCase{"minus zero", "-0,", 30, 0, -0.5},
                      DegreeCase{"zero", "0,", 30, 0, 0.5},
                      DegreeCase{"plus sign", "+5,", 6, 0, 5.1},
                      DegreeCase{"leading zeros", "-046,", 10, 5, -46.168055555555556},
                      DegreeCase{"decimal degrees", "12.25,", 0, 0, 12.25},
                      DegreeCase{"no number", "S23,", 0, 0, std::nullopt},
                      DegreeCase{"empty", ",", 0, 0, std::nullopt}),
    testing::caseName<DegreeCase>);

TEST(SiteDirections, AFileCutInsideARecordEndsWithTheUsualFailure) {
    ScratchFolder folder;
    // The record stops after the latitude, 7 of the 12 values that the other SIT records have, so
    // the file ends where the longitude should follow.
    writeBytes("DATA.DAT", "SIT, 5, 15, 3, 87, -23, 30, 15\r\n");
    // Lenient reading does not excuse a file that ends inside a record; both modes must fail.
    for (RecordReading reading : {RecordReading::checked, RecordReading::lenient}) {
        try {
            readSiteDirections(systemFileSystem(), "DATA.DAT", reading);
            // Reached only if nothing was thrown. It marks the test as failed without leaving it,
            // so the other mode is still tried.
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("DATA.DAT"), std::string::npos) << message;
            // The message must be a single line, and it must name the file.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace torvelim
