// torvelim --sites, run as the built program: one JSON line a site in file order with its mean
// and pole, then one line a collection with its mean pole; the numbers against an independent
// python3 computation, the undefined ones null with the reason, the table form, the failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

struct SitesRun {
    int status = -1;
    std::string out;
    std::string err;
};

SitesRun runSites(const std::string& arguments) {
    const std::string command =
        std::string("'") + TORVELIM_BINARY + "' " + arguments + " >sites.out 2>sites.err";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes("sites.out"),
            readBytes("sites.err")};
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text of field `key` of a JSON line, from `from` on: a number, null, or a quoted text.
std::string fieldText(const std::string& line, const std::string& key, size_t from = 0) {
    const std::string mark = "\"" + key + "\":";
    const size_t at = line.find(mark, from);
    if (at == std::string::npos) return "(missing)";
    const size_t start = at + mark.size();
    if (line[start] == '"') return line.substr(start, line.find('"', start + 1) - start + 1);
    return line.substr(start, line.find_first_of(",}", start) - start);
}

double number(const std::string& line, const std::string& key, size_t from = 0) {
    const std::string text = fieldText(line, key, from);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    EXPECT_TRUE(end && *end == '\0' && !text.empty()) << key << ": " << text;
    return value;
}

// A site line's mean and pole against expected values: angles to 1e-7 degrees (the program's
// PI has ten decimals), r to 1e-9, k to 1e-6 of itself.
struct SiteValues {
    double dec, inc, r, k, a95;
    double poleLatitude, poleLongitude, dp, dm;
};

void expectSite(const std::string& line, const SiteValues& v) {
    EXPECT_NEAR(number(line, "dec"), v.dec, 1e-7);
    EXPECT_NEAR(number(line, "inc"), v.inc, 1e-7);
    EXPECT_NEAR(number(line, "r"), v.r, 1e-9);
    EXPECT_NEAR(number(line, "k"), v.k, 1e-6 * v.k);
    EXPECT_NEAR(number(line, "a95"), v.a95, 1e-7);
    const size_t pole = line.find("\"vgp\":{");
    ASSERT_NE(pole, std::string::npos) << line;
    EXPECT_NEAR(number(line, "lat", pole), v.poleLatitude, 1e-7);
    EXPECT_NEAR(number(line, "lon", pole), v.poleLongitude, 1e-6);
    EXPECT_NEAR(number(line, "dp", pole), v.dp, 1e-7);
    EXPECT_NEAR(number(line, "dm", pole), v.dm, 1e-7);
}

const std::string sample = "AMO, 1A, 2.2, 10.8, N, B, 146, 47, C, 0, 0";
std::string sampleNamed(const std::string& name) {
    return "AMO, " + name + ", 2.2, 10.8, N, B, 146, 47, C, 0, 0";
}

const std::vector<std::string> dataFile = {
    sampleNamed("0A"),
    "\"DIR\" 1,2 1 \"NRM,10,20\"",
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 503.60, 3.66",
    "BLO, 12, 3, 5, 44, 345, 22.57, 18.98, 1",
    sampleNamed("1A"),
    "\"DIR\" 10,-40 1 \"NRM,10,20\"",
    sampleNamed("2A"),
    "\"DIR\" 15,-45 1 \"NRM,10,20\"",
    "\"DIR\" 16,-45 1 \"NRM,10\"",
    sampleNamed("3A"),
    "\"DIR\" 5,-38 1 \"NRM,10,20\"",
    sampleNamed("4A"),
    "\"PLA\" 100,10 2 4 \"5,10,15,20\"",
    sampleNamed("5A"),
    "SIT, 6, 15, 3, 87, 10, 0, 0, 20, 0, 0, 503.60, 3.66",
    sampleNamed("1A"),
    "\"DIR\" 190,30 1 \"NRM,10,20\"",
    sampleNamed("2A"),
    "\"DIR\" 185,25 1 \"NRM,10,20\"",
    sampleNamed("3A"),
    "\"DIR\" 195,35 1 \"NRM,10,20\"",
    "SIT, 7, 15, 3, 87, 0, 0, 0, 10, 0, 0, 503.60, 3.66",
    sampleNamed("1A"),
    "\"DIR\" 90,0 1 \"NRM,10,20\"",
    "SIT, 8, 15, 3, 87, 0, 0, 0, 10, 0, 0, 503.60, 3.66",
    sampleNamed("1A"),
    "\"PLA\" 90,0 1 4 \"NRM,10,20\"",
    sampleNamed("2A"),
    "\"PLA\" 0,0 1 4 \"NRM,10,20\"",
};

TEST(SitesCommand, GivesEachSiteItsMeanAndPoleAndEachCollectionItsPole) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", crlf(dataFile));
    const SitesRun run = runSites("--sites DATA.DAT");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;

    // The samples before any site: no site, no location, no pole.
    EXPECT_EQ(lines[0].substr(0, 45), "{\"collection\":\"\",\"site\":null,\"lat\":null,\"lon\"");
    EXPECT_EQ(fieldText(lines[0], "vgp"), "null");
    EXPECT_EQ(fieldText(lines[0], "samples"), "1");

    // Site 5, three lines and a plane; python3 (see tests/paleo/site_statistics_test.cpp for the
    // method): mm88([(10,-40),(15,-45),(5,-38)], [(100,10)]) and
    // vgp(-(23+30/60+15/3600), -(46+10/60+5/3600), dec, inc, a95).
    const std::string& a = lines[1];
    EXPECT_EQ(a.substr(0, 32), "{\"collection\":\"PB\",\"site\":5,\"lat");
    EXPECT_NEAR(number(a, "lat"), -23.504166666666666, 1e-12);
    EXPECT_NEAR(number(a, "lon"), -46.168055555555556, 1e-12);
    struct Count {
        const char* key;
        const char* value;
    };
    for (const Count c : {Count{"samples", "5"}, Count{"lines", "3"}, Count{"planes", "1"},
                          Count{"several", "1"}, Count{"n", "4"}})
        EXPECT_EQ(fieldText(a, c.key), c.value) << c.key;
    expectSite(a, {12.01382990909627, -40.83276776967137, 3.9866595704205565, 187.40026212141603,
                   7.1354757067016426, 78.97965887313462, 45.52630483602184, 5.251640962382715,
                   8.65713076110106});
    EXPECT_EQ(a.find("why"), std::string::npos);

    // Site 6, reversed; python3: fisher([(190,30),(185,25),(195,35)]), vgp(10, 20, ...): the
    // pole stays southern.
    const std::string& b = lines[2];
    expectSite(b, {189.83162934432505, 30.06287154039321, 2.98671462773418, 150.54150986385866,
                   10.082925054721157, -62.106771741050686, 359.4755882203149, 6.210328120723276,
                   11.190913546845053});

    // Site 7, one direction: r = 1, k and a95 null; by hand D 90, I 0 at (0, 10) puts the pole
    // on the equator at 100 E, with dp and dm null.
    const std::string& c = lines[3];
    EXPECT_EQ(fieldText(c, "r"), "1");
    EXPECT_EQ(fieldText(c, "k"), "null");
    EXPECT_EQ(fieldText(c, "a95"), "null");
    const size_t vgpC = c.find("\"vgp\":{");
    ASSERT_NE(vgpC, std::string::npos);
    EXPECT_NEAR(number(c, "lat", vgpC), 0, 1e-7);
    EXPECT_NEAR(number(c, "lon", vgpC), 100, 1e-7);
    EXPECT_EQ(fieldText(c, "dp", vgpC), "null");
    EXPECT_EQ(fieldText(c, "why"), "\"one direction\"");

    // Site 8, planes only: no mean.
    const std::string& d = lines[4];
    EXPECT_EQ(fieldText(d, "n"), "2");
    EXPECT_EQ(fieldText(d, "dec"), "null");
    EXPECT_EQ(fieldText(d, "vgp"), "null");
    EXPECT_EQ(fieldText(d, "why"), "\"planes only\"");

    // The collection before any COL record has no site with a mean of two or more.
    EXPECT_EQ(lines[5],
              "{\"collection\":\"\",\"pole\":{\"lat\":null,\"lon\":null,\"n\":0,\"k\":null,\"a95\":"
              "null,\"reversed\":0},\"why\":\"no site pole of a mean of two directions or more\"}");
    // PB: the poles of sites 5 and 6 (7 has one direction); python3: coll([vgpA, vgpB]).
    const std::string& pole = lines[6];
    EXPECT_EQ(pole.substr(0, 35), "{\"collection\":\"PB\",\"pole\":{\"lat\":79");
    EXPECT_NEAR(number(pole, "lat"), 79.0082641461154, 1e-7);
    EXPECT_NEAR(number(pole, "lon"), 157.151247353613, 1e-6);
    EXPECT_EQ(fieldText(pole, "n"), "2");
    EXPECT_NEAR(number(pole, "k"), 10.024138749027443, 1e-5);
    EXPECT_NEAR(number(pole, "a95"), 89.85478477801117, 1e-6);
    EXPECT_EQ(fieldText(pole, "reversed"), "1");
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
    }
}

TEST(SitesCommand, TheTableHasTheSameValuesUnderAHeader) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", crlf(dataFile));
    const SitesRun json = runSites("--sites DATA.DAT");
    const SitesRun table = runSites("--sites DATA.DAT --tsv");
    ASSERT_EQ(table.status, 0) << table.err;
    const std::vector<std::string> rows = linesOf(table.out);
    ASSERT_EQ(rows.size(), 10u) << table.out;
    EXPECT_EQ(rows[0],
              "collection\tsite\tlat\tlon\tsamples\tlines\tplanes\tseveral\tn\tdec\tinc\tr\tk\t"
              "a95\tvgp_lat\tvgp_lon\tdp\tdm\twhy");
    // Row of site 5: the same digits as the JSON line.
    const std::string a = linesOf(json.out)[1];
    const std::string expected = "PB\t5\t" + fieldText(a, "lat") + "\t" + fieldText(a, "lon") +
                                 "\t5\t3\t1\t1\t4\t" + fieldText(a, "dec") + "\t" +
                                 fieldText(a, "inc") + "\t" + fieldText(a, "r") + "\t" +
                                 fieldText(a, "k") + "\t" + fieldText(a, "a95") + "\t";
    EXPECT_EQ(rows[2].substr(0, expected.size()), expected);
    EXPECT_EQ(rows[5].substr(rows[5].size() - 12), "\tplanes only");
    EXPECT_EQ(rows[6], "");
    EXPECT_EQ(rows[7], "collection\tpole_lat\tpole_lon\tn\tk\ta95\treversed\twhy");
    EXPECT_EQ(rows[9].substr(0, 3), "PB\t");
}

// The session of the README on the demo data: ten lines and two planes saved in sites 5 and 6.
const std::string demoSession =
    "'ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER ENTER C R G P R G P R G P "
    "R C P R G P R G P R G P R G P R G P R C P R G P R G F'";

TEST(SitesCommand, GivesTheDemoSitesMeansAfterAHeadlessSession) {
    ScratchFolder folder;
    std::filesystem::copy_file(testing::sourceDir() / "examples" / "DEMO.DAT", "DEMO.DAT");
    ASSERT_EQ(runSites("--keys " + demoSession + " DEMO.DAT").status, 0);
    const SitesRun run = runSites("--sites DEMO.DAT");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 7u) << run.out;
    // python3, mm88 and vgp of tests/paleo/site_statistics_test.cpp on the seven lines and the
    // plane of site 5 as `torvelim --saved DEMO.DAT` lists them (one decimal each), at
    // -(23+30/60+15/3600), -(46+10/60+5/3600).
    const std::string& a = lines[0];
    for (const char* count : {"\"samples\":8", "\"lines\":7", "\"planes\":1", "\"n\":8"})
        EXPECT_NE(a.find(count), std::string::npos) << count;
    expectSite(a, {181.3930436137273, 45.939727789107025, 7.965114170060962, 186.32206862667405,
                   4.104043099893195, -85.97808442174576, 295.89685437569125, 3.3491391186691097,
                   5.24309284498307});
    // The picture of the site screen in the README is the program's own.
    ASSERT_EQ(runSites("--keys 'M SHOT=sites.png X C F' DEMO.DAT").status, 0);
    EXPECT_EQ(readBytes("sites.png"), readBytes(testing::sourceDir() / "docs/screens/sites.png"))
        << "make docs/screens/sites.png again with the README's key script";
}

TEST(SitesCommand, FailsWithOneLineAndNoOutputBeyondWhatWasRead) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string arguments;
        int status;
        std::string errStart;
    };
    const std::vector<Case> cases = {
        {"cut inside a record", "COL, PB, 1, Serra\r\nSIT, 5, 15, 3", "--sites DATA.DAT", 1,
         "Record does not fit its kind: DATA.DAT, record 2"},
        {"cut inside a record, lenient", "COL, PB, 1, Serra\r\nSIT, 5, 15, 3",
         "--lenient --sites DATA.DAT", 1, "Input past end of file: DATA.DAT"},
        {"no samples", "COL, PB, 1, Serra\r\n", "--sites DATA.DAT", 1,
         "no sample records in DATA.DAT"},
        {"missing file", "", "--sites MISSING.DAT", 1, "File not found: MISSING.DAT"},
        {"extra argument", "", "--sites DATA.DAT --csv", 2, "torvelim: --sites takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        writeBytes("DATA.DAT", c.bytes);
        const SitesRun run = runSites(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(testing::fileExists("TORVELIM.$$1"));
    }
}

// Whichever file operation fails, the command ends with one line naming the data file, writes
// nothing and leaves the file as it was.
TEST(SitesCommand, AFailingFileOperationEndsWithOneLineAndNoOutput) {
    ScratchFolder folder;
    const std::string bytes = crlf(dataFile);
    writeBytes("DATA.DAT", bytes);
    FaultyFileSystem counting(systemFileSystem());
    std::ostringstream whole;
    ASSERT_EQ(sitesCommand("DATA.DAT", whole, SitesForm::jsonLines, counting), 0);
    const int operations = counting.totalCount();
    ASSERT_GT(operations, 1);
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE("operation " + std::to_string(ordinal));
        FaultyFileSystem faulty(systemFileSystem());
        faulty.failAnyOperation(ordinal);
        std::ostringstream out;
        try {
            sitesCommand("DATA.DAT", out, SitesForm::jsonLines, faulty);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& failure) {
            const std::string line = failure.what();
            EXPECT_NE(line.find("DATA.DAT"), std::string::npos) << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(readBytes("DATA.DAT"), bytes);
    }
}

}  // namespace
}  // namespace torvelim
