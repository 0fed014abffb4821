// torvelim --list, run as the built program: the catalogue as tab-separated text, its exit
// statuses, and hostile data files that must end in a catalogue or a defined failure line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::sourceDir;
using testing::writeBytes;

struct ListRun {
    int status = -1;  // -1: killed by a signal
    std::string out;
    std::string err;
};

std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the program on a data file in the current folder; a run that hangs is stopped by
// timeout(1) and shows as status 124. `options` go in front of --list.
ListRun runList(const std::string& dataFile, const std::string& options = "") {
    std::string command = "timeout 120 " + quotedForShell(TORVELIM_BINARY) + " " + options +
                          " --list " + quotedForShell(dataFile) + " >list.out 2>list.err";
    int status = std::system(command.c_str());
    ListRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readBytes("list.out");
    run.err = readBytes("list.err");
    return run;
}

const std::string header = "index\tlabel\trecord\tsite\n";

// The listing as the catalogue pass in this process makes it.
std::string listingOf(const std::string& dataFile) {
    SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), dataFile);
    std::ostringstream out;
    out << header;
    for (int i = 1; i <= catalogue.sampleCount(); ++i)
        out << i << '\t' << catalogue.entry(i).label << '\t' << catalogue.entry(i).recordNumber
            << '\t' << trimLeadingBlanks(numberText(catalogue.entry(i).siteNumber)) << '\n';
    return out.str();
}

TEST(ListCommand, DemoFile) {
    ScratchFolder folder;
    const std::string demo = readBytes(sourceDir() / "examples" / "DEMO.DAT");
    writeBytes("DEMO.DAT", demo);
    ListRun run = runList("DEMO.DAT");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(header + "1\tPB12-1A\t4\t5\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out, listingOf("DEMO.DAT"));
    // Listing only reads: no saved-fit file appears.
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
    EXPECT_EQ(readBytes("DEMO.DAT"), demo);
}

TEST(ListCommand, ColumnsAreIndexLabelRecordAndSite) {
    ScratchFolder folder;
    writeBytes("dados.dat",
               "COL, pb, 1, x\r\n"
               "BLO, 07, 0,0,0,0,0,0,0\r\n"
               "AMO, 1a, 1, 1, N, B, 0, 0, C, 0, 0\r\n"
               "SIT, 7.5, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n"
               "AMO, 2, 1, 1, N, XXX, 0, 0, C, 0, 0\r\n"
               "\r\n"
               "SIT, -3, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n"
               "AMO, \"3 c\", 1, 1, N, B, 0, 0, C, 0, 0\r\n"
               "SIT, 123456789, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n"
               "AMO, 4, 1, 1, N, B, 0, 0, C, 0, 0\r\n");
    ListRun run = runList("dados.dat");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header +
                           "1\tpb7-1a\t3\t0\n"
                           "2\tpb7-3 c\t8\t-3\n"
                           "3\tpb7-4\t10\t123456789\n");
}

// The site number as the analysis screen shows it, in double precision, so that a number
// beyond single precision lists as the session shows it rather than stopping the listing.
TEST(ListCommand, SiteNumbersAsTheSessionShowsThem) {
    ScratchFolder folder;
    writeBytes("D.DAT",
               "SIT, 3.5e38, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n"
               "AMO, 1, 1, 1, N, B, 0, 0, C, 0, 0\r\n"
               "SIT, -1D+308, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n"
               "AMO, 2, 1, 1, N, B, 0, 0, C, 0, 0\r\n"
               "SIT, 2.25, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n"
               "AMO, 3, 1, 1, N, B, 0, 0, C, 0, 0\r\n");
    ListRun run = runList("D.DAT");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, header + "1\t0-1\t2\t3.5D+38\n2\t0-2\t4\t-1D+308\n3\t0-3\t6\t2.25\n");
}

// A file of several megabytes, read in pieces: the listing written as the entries are found is
// the one worked out here while the file was made; the same file with a record that does not
// fit its kind as its very last line lists nothing, not even the header.
TEST(ListCommand, LargeFileListsItsEntriesOrNothing) {
    ScratchFolder folder;
    std::string bytes;
    std::string expected = header;
    std::uint64_t record = 0;
    auto put = [&](const std::string& line) {
        bytes += line + "\r\n";
        ++record;
    };
    int index = 0;
    for (int sample = 0; bytes.size() < 6'000'000; ++sample) {
        if (sample % 100 == 0) put("COL, C" + std::to_string(sample / 100) + ", 1, x");
        if (sample % 30 == 0)
            put("SIT, " + std::to_string(sample / 30 + 1) + ".5, 1, 1, 1, 1,0,0, 2,0,0, 0, 0");
        if (sample % 7 == 0) put("BLO, " + std::to_string(sample % 50) + ", 0,0,0,0,0,0,0");
        const bool excluded = sample % 13 == 5;
        put("AMO, S" + std::to_string(sample) + ", 1, 1, N, " + (excluded ? "XXX" : "B") +
            ", 0, 0, C, 0, 0");
        if (!excluded)
            expected += std::to_string(++index) + "\tC" + std::to_string(sample / 100) +
                        std::to_string(sample / 7 * 7 % 50) + "-S" + std::to_string(sample) + "\t" +
                        std::to_string(record) + "\t" + std::to_string(sample / 30 + 1) + ".5\n";
        for (int step = 0; step < 16; ++step) put("LAV, " + std::to_string(step) + ", 1, 2, 3");
        put("FIM");
    }
    writeBytes("GRANDE.DAT", bytes);
    ListRun run = runList("GRANDE.DAT");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The first byte that differs, rather than megabytes of listing.
    const auto differ =
        std::mismatch(run.out.begin(), run.out.end(), expected.begin(), expected.end());
    EXPECT_TRUE(run.out == expected) << "from byte " << (differ.first - run.out.begin()) << ": "
                                     << std::string(differ.first, run.out.end()).substr(0, 80);

    writeBytes("GRANDE.DAT", bytes + "LAV, 1, 2\r\n");
    run = runList("GRANDE.DAT");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Record does not fit its kind: GRANDE.DAT, record " +
                           std::to_string(record + 1) + " (LAV): 2 fields where LAV has 4\n");
}

// A data file without a sample record says so, and how to mend the usual cause.
TEST(ListCommand, NoSampleRecordsIsAFailureThatSaysWhy) {
    struct Case {
        std::string data;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"", "no sample records in D.DAT\n"},
        {"COL, PB, 1, x\r\nSIT, 1, 1, 1, 1, 1,0,0, 2,0,0, 0, 0\r\n",
         "no sample records in D.DAT\n"},
        {"AMO, 1, 1, 1, N, XXX, 0, 0, C, 0, 0\r\n", "no sample records in D.DAT\n"},
        {"COL, PB, 1, x\nAMO, 1, 1, 1, N, B, 0, 0, C, 0, 0\nLAV, NRM, 1, 2, 3\nFIM\n",
         "no sample records in D.DAT; its lines end in LF alone, the program reads CR LF: "
         "convert it with unix2dos\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.data);
        ScratchFolder folder;
        writeBytes("D.DAT", test.data);
        ListRun run = runList("D.DAT");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, header);
        EXPECT_EQ(run.err, test.err);
        EXPECT_EQ(readBytes("D.DAT"), test.data);
    }
}

TEST(ListCommand, ExistingSavedFitsStay) {
    ScratchFolder folder;
    writeBytes("D.DAT", "AMO, 1, 1, 1, N, B, 0, 0, C, 0, 0\r\n");
    const std::string saved = "\"0-1\" 1 2 3 \"NRM\"\r\n";
    writeBytes("TORVELIM.$$1", saved);
    ListRun run = runList("D.DAT");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header + "1\t0-1\t1\t0\n");
    EXPECT_EQ(readBytes("TORVELIM.$$1"), saved);
}

TEST(ListCommand, MissingDataFile) {
    ScratchFolder folder;
    ListRun run = runList("NOPE.DAT");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "File not found: NOPE.DAT\n");
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

// Checked, the record is too short for its kind; read leniently, it takes its missing fields
// from the lines after it and runs into the end of the file.
TEST(ListCommand, ItemCutOffByTheEndOfTheFile) {
    ScratchFolder folder;
    writeBytes("D.DAT", "COL, PB, 1, x\r\nAMO, 1, 1, 1, N\r\n");
    ListRun run = runList("D.DAT");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Record does not fit its kind: D.DAT, record 2 (AMO): 4 fields where AMO has 10\n");
    run = runList("D.DAT", "--lenient");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Input past end of file: D.DAT, record 2\n");
}

// A run on hostile bytes: exit 0 with a listing, or exit 1 with one defined failure line.
void expectDefinedEnding(const ListRun& run) {
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << ": " << run.err;
    if (run.status == 0) {
        EXPECT_EQ(run.out.rfind(header, 0), 0u);
        EXPECT_EQ(run.err, "");
        return;
    }
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // A file without samples is listed as its header before the line that says so.
    const bool noSamples = run.err.rfind("no sample records in ", 0) == 0;
    EXPECT_EQ(run.out, noSamples ? header : "");
    bool defined = noSamples || run.err.rfind("Input past end of file: ", 0) == 0 ||
                   run.err.rfind("Overflow: ", 0) == 0 ||
                   run.err.rfind("Record does not fit its kind: ", 0) == 0;
    EXPECT_TRUE(defined) << run.err;
}

struct FixtureCase {
    const char* name;
    int status;
    std::string out;  // with status 1: the failure line on standard error
    std::string options = "";
};

TEST(ListCommand, BadInputFixtures) {
    const std::vector<FixtureCase> cases = {
        {"nul_bytes.dat", 0, header + "1\tPB12-3A\t4\t5\n"},
        {"ctrl_z_in_record.dat", 1,
         "Record does not fit its kind: ctrl_z_in_record.dat, record 4 (AMO): 3 fields where AMO "
         "has 10\n"},
        {"ctrl_z_in_record.dat", 1, "Input past end of file: ctrl_z_in_record.dat, record 4\n",
         "--lenient"},
        {"ctrl_z_after_records.dat", 0, header + "1\tPB12-3A\t4\t5\n"},
        {"no_final_line_end.dat", 0, header + "1\tPB12-3A\t4\t5\n2\tPB12-3B\t8\t5\n"},
        {"lone_cr.dat", 0, header + "1\tPB12-3A\t4\t5\n2\tPB12-3B\t8\t5\n"},
        // Without CRs the file is one line: the collection comment swallows the rest.
        {"lf_only.dat", 1,
         "no sample records in lf_only.dat; its lines end in LF alone, the program reads CR LF: "
         "convert it with unix2dos\n"},
        {"lf_only.dat", 1,
         "no sample records in lf_only.dat; its lines end in LF alone, the program reads CR LF: "
         "convert it with unix2dos\n",
         "--lenient"},
        {"binary.dat", -1, ""},  // any defined ending
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.options);
        ScratchFolder folder;
        writeBytes(c.name, readBytes(sourceDir() / "tests" / "fixtures" / "bad_input" / c.name));
        ListRun run = runList(c.name, c.options);
        expectDefinedEnding(run);
        if (c.status == 0) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, c.out);
        } else if (c.status == 1) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.out);
        }
        EXPECT_FALSE(fileExists("TORVELIM.$$1"));
    }
}

TEST(ListCommand, LinesOfSeveralMegabytes) {
    ScratchFolder folder;
    const std::string longName(5'000'000, 'n');
    writeBytes("LONG.DAT", "COL, PB, 1, x\r\nBLO, 1, 0,0,0,0,0,0,0\r\nAMO, " + longName +
                               ", 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n" +
                               std::string(5'000'000, 'x'));
    ListRun run = runList("LONG.DAT");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, header + "1\tPB1-" + longName + "\t3\t0\n");

    std::mt19937 random(7);
    std::string noise(5'000'000, '\0');
    for (char& byte : noise) byte = static_cast<char>(random() % 256);
    for (const std::string& line : {noise, "\"" + noise, "LAV, " + noise}) {
        writeBytes("NOISE.DAT", line);
        expectDefinedEnding(runList("NOISE.DAT"));
    }
}

struct FormCase {
    std::string form;   // the options and arguments in front of the data file name
    int lenientStatus;  // the exit status of the same form with --lenient
};

// Every form that builds the catalogue stops at a record that does not fit its kind, with one
// line and exit 1, before anything is shown (no screen shot is taken) and without touching the
// data file; with --lenient the same form reads the file as before.
TEST(CommandLine, EveryFormChecksTheRecordsFirst) {
    const std::string bytes =
        "COL, PB, 1, x\r\nBLO, 12, 1, 14, 5, 30, 2.44, 4.66\r\n1\r\n"
        "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\nLAV, NRM, 12.5, 45.1, 3.5\r\nFIM\r\n";
    const std::vector<FormCase> cases = {
        {"--list", 0},
        {"--fit", 0},
        {"--keys SHOT=shown.png", 3},  // the key script ends: the run breaks off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        for (const bool lenient : {false, true}) {
            ScratchFolder folder;
            writeBytes("D.DAT", bytes);
            std::string command = "timeout 120 " + quotedForShell(TORVELIM_BINARY) +
                                  (lenient ? " --lenient " : " ") + c.form +
                                  " D.DAT >run.out 2>run.err";
            int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(readBytes("D.DAT"), bytes);
            if (lenient) {
                EXPECT_EQ(WEXITSTATUS(status), c.lenientStatus) << readBytes("run.err");
                continue;
            }
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(readBytes("run.out"), "");
            EXPECT_EQ(readBytes("run.err"),
                      "Record does not fit its kind: D.DAT, record 2 (BLO): 7 fields where BLO "
                      "has 8\n");
            EXPECT_FALSE(fileExists("shown.png"));
        }
    }
}

// --lenient is named by --help and needs a form behind it.
TEST(CommandLine, LenientOption) {
    ScratchFolder folder;
    const std::string program = quotedForShell(TORVELIM_BINARY);
    int status = std::system((program + " --help >help.out 2>help.err").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(readBytes("help.out").find("\ntorvelim --lenient ...  "), std::string::npos);
    status = std::system((program + " --lenient >run.out 2>run.err").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readBytes("run.err"),
              "torvelim: --lenient goes before a data file name (torvelim --help lists the "
              "forms)\n");
}

}  // namespace
}  // namespace torvelim
