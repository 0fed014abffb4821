// The command line of the built program: the help under its short name, options written after
// the data file name, output that cannot be written, and data files without samples.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// The status stays -1 when the command did not exit normally, and `out` stays empty when standard
// output went elsewhere than run.out.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with `arguments` (shell words) in the current folder; `output` is where
// standard output goes, as a shell redirection.
ProgramRun runProgram(const std::string& arguments, const std::string& output = ">run.out") {
    // The shell splits `arguments`, so 'ENTER C' in quotes reaches the program as one word.
    // Standard input is empty, so no run can wait for typing, and timeout ends a hanging run with
    // status 124, which no test here expects.
    std::string command = "timeout 60 '" + std::string(TORVELIM_BINARY) + "' " + arguments + " " +
                          output + " 2>run.err </dev/null";
    int raw = std::system(command.c_str());
    ProgramRun run;
    // std::system returns a wait status, not the exit code; WEXITSTATUS has a meaning only after
    // WIFEXITED.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // With output to /dev/full or closed, the shell creates no run.out, while run.err is there
    // after every run.
    if (fileExists("run.out")) run.out = readBytes("run.out");
    run.err = readBytes("run.err");
    return run;
}

// One sample with four steps, NRM to 30. The --fit cases call it PB12-3A: PB from the COL record,
// 12 from BLO and 3A from AMO.
const std::string data = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 195.7, 68.2, 5.0",
    "LAV, 10, 190.4, 67.6, 5.3",
    "LAV, 20, 185.0, 61.8, 5.9",
    "LAV, 30, 184.0, 57.4, 4.9",
    "FIM, 0",
});

TEST(CommandLine, DashHGivesTheHelp) {
    ScratchFolder folder;
    ProgramRun help = runProgram("--help");
    // Fatal, because the loop below compares every other form with this text.
    ASSERT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(help.out.rfind("torvelim DATAFILE ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\ntorvelim --help "), std::string::npos) << help.out;
    // DATA.DAT is not written in this test, so the help must come without a data file to read.
    for (const std::string arguments : {"-h", "DATA.DAT -h", "DATA.DAT --help"}) {
        SCOPED_TRACE(arguments);
        ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, help.out);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

// `meant` is the reordered command line that the message has to suggest.
struct OrderCase {
    std::string arguments;
    std::string meant;
};

class OptionAfterTheDataFile : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OptionAfterTheDataFile, SaysThatOptionsGoFirstAndHowTheLineWasMeant) {
    ScratchFolder folder;
    writeBytes("DEMO.DAT", data);
    ProgramRun run = runProgram(GetParam().arguments);
    // Status 2 marks a wrongly written command line; the cases further down expect 1 for runs that
    // fail on their output or data.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "torvelim: options go before the data file name: " + GetParam().meant +
                           " (torvelim --help lists the forms)\n");
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
    EXPECT_EQ(readBytes("DEMO.DAT"), data);
}

// The quotes around ENTER C are gone in the suggestion because the shell removed them. A missing
// script is shown as SCRIPT, and the unknown --lsit is moved to the front like a known option.
// Tests are named by index, since the arguments hold characters that test names may not.
INSTANTIATE_TEST_SUITE_P(
    Lines, OptionAfterTheDataFile,
    ::testing::Values(OrderCase{"DEMO.DAT --list", "torvelim --list DEMO.DAT"},
                      OrderCase{"DEMO.DAT --fit", "torvelim --fit DEMO.DAT"},
                      OrderCase{"DEMO.DAT --fit PB12-3A NRM,10",
                                "torvelim --fit DEMO.DAT PB12-3A NRM,10"},
                      OrderCase{"DEMO.DAT --keys 'ENTER C'", "torvelim --keys ENTER C DEMO.DAT"},
                      OrderCase{"DEMO.DAT --keys", "torvelim --keys SCRIPT DEMO.DAT"},
                      OrderCase{"DEMO.DAT --lsit", "torvelim --lsit DEMO.DAT"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct OutputCase {
    const char* what;
    std::string arguments;
};

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// Into a full disk or a closed standard output: one line and status 1, never a cut listing that
// looks complete.
TEST_P(UnwritableOutput, EndsWithOneLineAndStatus1) {
    // /dev/full opens normally and refuses the writes, which buffered output may notice only when
    // it is flushed; >&- leaves no descriptor to write to.
    for (const std::string output : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(output);
        // A new folder for each pass, so that no file of the pass before can satisfy a check.
        ScratchFolder folder;
        writeBytes("DATA.DAT", data);
        ProgramRun run = runProgram(GetParam().arguments, output);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "torvelim: cannot write to standard output\n");
        EXPECT_EQ(readBytes("DATA.DAT"), data);
    }
}

// The forms without a data file are here too: even the usage line for empty arguments ends with
// status 1 when it cannot be written.
INSTANTIATE_TEST_SUITE_P(
    Forms, UnwritableOutput,
    ::testing::Values(OutputCase{"help", "--help"}, OutputCase{"short help", "-h"},
                      OutputCase{"usage line", ""}, OutputCase{"list", "--list DATA.DAT"},
                      OutputCase{"fit of every sample", "--fit DATA.DAT"},
                      OutputCase{"fit of one sample", "--fit DATA.DAT PB12-3A NRM,10,20"}),
    testing::caseName<OutputCase>);

// `line` is appended directly to the file name, so a hint brings its own leading semicolon.
struct NoSampleCase {
    const char* what;
    std::string data;
    std::string line;  // what follows "no sample records in DATA.DAT"
};

class NoSampleRecords : public ::testing::TestWithParam<NoSampleCase> {};

const std::string lineFeedHint =
    "; its lines end in LF alone, the program reads CR LF: convert it with unix2dos";

// The interactive run stops before any window with the line, and --fit likewise.
TEST_P(NoSampleRecords, StopTheRunWithStatus1AndSayWhy) {
    // The keys C and F are never acted on, since the run has to end before it reaches a screen.
    for (const std::string arguments : {"--keys 'C F' DATA.DAT", "--fit DATA.DAT"}) {
        SCOPED_TRACE(arguments);
        ScratchFolder folder;
        writeBytes("DATA.DAT", GetParam().data);
        ProgramRun run = runProgram(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "no sample records in DATA.DAT" + GetParam().line + "\n");
        EXPECT_EQ(readBytes("DATA.DAT"), GetParam().data);
    }
}

// The LF case does hold an AMO record with a step, yet counts as having no samples. The hint is
// expected only there: one CR LF before a lone LF, as in the last case, is enough to leave it out.
INSTANTIATE_TEST_SUITE_P(
    Files, NoSampleRecords,
    ::testing::Values(NoSampleCase{"empty", "", ""},
                      NoSampleCase{"records but no sample", crlf({"COL, PB, 1, Serra", "FIM"}), ""},
                      NoSampleCase{"LF line ends",
                                   "COL, PB, 1, Serra\nAMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\n"
                                   "LAV, NRM, 195.7, 68.2, 5.0\nFIM, 0\n",
                                   lineFeedHint},
                      NoSampleCase{"LF after a CR LF", "COL, PB, 1, Serra\r\nOBS, a note\n", ""}),
    testing::caseName<NoSampleCase>);

}  // namespace
}  // namespace torvelim
