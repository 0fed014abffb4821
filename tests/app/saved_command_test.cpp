// torvelim --saved, run as the built program: every DIR and PLA record of the data file as JSON
// lines in file order, each with the label of its sample; unreadable records reported with
// their record number while the rest go on; nothing written, no lock taken.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/merge.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// The status starts at -1, which no exit status can equal, so a run that did not end by itself
// fails a comparison with 0, 1 or 2.
struct SavedRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs in the current folder, so the caller must first have made a ScratchFolder and written
// DATA.DAT there. The options go in front of --saved, and the quotes around the program keep a
// path with spaces as one word for the shell.
SavedRun runSaved(const std::string& options = "") {
    std::string command = std::string("'") + TORVELIM_BINARY + "' " + options +
                          " --saved DATA.DAT >saved.out 2>saved.err";
    int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit status; WEXITSTATUS has a meaning only where
    // WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes("saved.out"),
            readBytes("saved.err")};
}

// Records 1 and 2 of each data file built here. The PB of the first and the 12 of the second make
// up the PB12- of the expected labels, so a change here has to be followed there.
const std::string head = crlf({
    "COL, PB, 1, Serra",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
});

struct SavedCase {
    const char* name;
    // The first of these is record 4 of the file, after the two of head and the sample record.
    std::vector<std::string> records;  // behind the sample record of PB12-3A
    // Without line ends; an empty list means that the run must write nothing at all.
    std::vector<std::string> lines;    // the expected output lines
};

TEST(SavedCommand, ListsEveryLineAndPlaneRecordOrReportsIt) {
    // Opens each expected line, since the data of a case holds this one sample only.
    const std::string sample = "{\"sample\":\"PB12-3A\",";
    const std::vector<SavedCase> cases = {
        {"a line as the merge writes it",
         {"\"DIR\" 12.5,-45.6 3.2 \"NRM,10\""},
         {sample + "\"kind\":\"line\",\"dec\":12.5,\"inc\":-45.6,\"mad\":3.2,\"steps\":[\"NRM\","
                   "\"10\"]}"}},
        {"a plane as the merge writes it",
         {"\"PLA\" 76.6,10 19.4 9 \"30MT,40MT,50MT,CENTRO\""},
         {sample + "\"kind\":\"plane\",\"dec\":76.6,\"inc\":10,\"mad\":19.4,\"n\":9,\"steps\":["
                   "\"30MT\",\"40MT\",\"50MT\",\"CENTRO\"]}"}},
        {"keywords in other cases, empty steps, values with an exponent",
         {"Direcao, 1E1, -.5, 0, \"\"", "plano, 1, 2, 3, 4, A"},
         {sample + "\"kind\":\"line\",\"dec\":10,\"inc\":-0.5,\"mad\":0,\"steps\":[]}",
          sample + "\"kind\":\"plane\",\"dec\":1,\"inc\":2,\"mad\":3,\"n\":4,\"steps\":[\"A\"]}"}},
        {"unreadable records between readable ones",
         {"\"PLA\" x,2 3 4 \"A\"", "DIR, 1, 2", "pla", "\"DIR\" 1,2 3 \"A\" extra",
          "\"PLA\" 1,2 3 4 \"open", "\"DIR\" 5,6 7 \"B\""},
         {sample + "\"record\":4,\"error\":\"declination is not a number: x\"}",
          sample + "\"record\":5,\"error\":\"the record ends before its MAD\"}",
          sample + "\"record\":6,\"error\":\"the record ends before its declination\"}",
          sample + "\"record\":7,\"error\":\"fields after the steps: extra\"}",
          sample + "\"record\":8,\"error\":\"the quote of steps does not close\"}",
          sample + "\"kind\":\"line\",\"dec\":5,\"inc\":6,\"mad\":7,\"steps\":[\"B\"]}"}},
        {"other records are not listed", {"NOTA, DIR 1,2 3 \"A\"", "DIS, 1, 2, 3, \"A\""}, {}},
    };
    for (const SavedCase& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        // The sample record is record 3, which fixes the numbers in the expected errors: in the
        // case of unreadable records the plane with declination x is record 4, the one with the
        // open quote record 8, and the readable line after it record 9.
        std::string data = head + "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n";
        for (const std::string& record : test.records) data += record + "\r\n";
        data += crlf({"LAV, NRM, 12.5, 45.1, 3.5", "FIM"});
        writeBytes("DATA.DAT", data);
        const SavedRun run = runSaved();
        // Holds for the cases with unreadable records too: these are reported on standard output
        // and do not change the status.
        EXPECT_EQ(run.status, 0) << run.err;
        std::string expected;
        // Output lines end in a bare line feed, though the records of the data file end in CR LF.
        for (const std::string& line : test.lines) expected += line + "\n";
        EXPECT_EQ(run.out, expected);
        // Compared byte for byte, so even a rewrite in another form would show.
        EXPECT_EQ(readBytes("DATA.DAT"), data);
        EXPECT_FALSE(fileExists(savedFitsFileName));
    }
}

// Each record goes with the sample record before it, also a sample kept out of the analysis;
// one before any sample names none.
TEST(SavedCommand, RecordsGoWithTheSampleBeforeThem) {
    ScratchFolder folder;
    // The second BLO record changes the block from 12 to 7, so the label of the last sample must
    // begin with PB7-, not with the block in force at the start.
    writeBytes("DATA.DAT", head + crlf({
                                      "\"DIR\" 1,2 3 \"A\"",
                                      "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
                                      "\"PLA\" 4,5 6 3 \"B\"",
                                      "BLO, 7, 1, 14, 5, 30, 2.44, 4.66, 1",
                                      "AMO, 1X, 2.2, 10.8, N, XXX, 0, 0, C, 0, 0",
                                      "\"DIR\" 7,8 9 \"C\"",
                                  }));
    const SavedRun run = runSaved();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "{\"sample\":null,\"kind\":\"line\",\"dec\":1,\"inc\":2,\"mad\":3,\"steps\":[\"A\"]}\n"
        "{\"sample\":\"PB12-3A\",\"kind\":\"plane\",\"dec\":4,\"inc\":5,\"mad\":6,\"n\":3,"
        "\"steps\":[\"B\"]}\n"
        "{\"sample\":\"PB7-1X\",\"kind\":\"line\",\"dec\":7,\"inc\":8,\"mad\":9,\"steps\":["
        "\"C\"]}\n");
}

TEST(SavedCommand, ABadDataFileEndsInOneLine) {
    ScratchFolder folder;
    // The sample record, record 3, breaks off after its third field. Unlike an unreadable DIR or
    // PLA record, this ends the run with status 1 and no output.
    writeBytes("DATA.DAT", head + "AMO, 3A, 2.2\r\n");
    const SavedRun run = runSaved();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("DATA.DAT, record 3"), run.err.find("DATA.DAT")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // The command line becomes DATA.DAT --saved DATA.DAT; status 2 keeps a wrong call apart from
    // the 1 of a bad data file.
    EXPECT_EQ(runSaved("DATA.DAT").status, 2);  // two data files name no form
}

}  // namespace
}  // namespace torvelim
