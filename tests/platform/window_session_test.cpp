// A whole session in a real window: the program runs in a virtual X server (xvfb-run) and
// xdotool types what a user types: select a sample, mark the CENTRO entry, redraw, fit, save,
// finish. The data file it leaves must be exactly what the same keys give without a window,
// with the one direction record of the fit after its sample.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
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

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string sessionData = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 195.7, 68.2, 5.0",
    "LAV, 10, 190.4, 67.6, 5.3",
    "LAV, 20, 185.0, 61.8, 5.9",
    "LAV, 30, 184.0, 57.4, 4.9",
    "LAV, 40, 181.9, 56.5, 3.2",
    "FIM, 0",
    "AMO, 2A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 172.3, 71.3, 2.1",
    "LAV, 10, 166.2, 67.6, 2.2",
    "LAV, 20, 177.7, 55.7, 1.5",
    "FIM",
});

int exitStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs the program on DATA.DAT in a virtual X server and types `keys` (xdotool key names) into
// its window, `delay` milliseconds apart; returns the exit status of the run.
int typedSession(const std::string& keys, int delay) {
    writeBytes("session.sh",
               "program=\"$1\"\n"
               "\"$program\" DATA.DAT >program.out 2>&1 &\n"
               "pid=$!\n"
               "id=$(xdotool search --sync --onlyvisible --name '^TORVELIM$' | head -n 1)\n"
               "xdotool windowfocus --sync \"$id\"\n"
               "xdotool key --delay " +
                   std::to_string(delay) + " " + keys +
                   "\n"
                   "wait \"$pid\"\n");
    std::string command = "timeout 120 xvfb-run " + testing::virtualServerNumberOptions() +
                          " -s '-screen 0 1280x1024x24' sh session.sh '" +
                          std::string(TORVELIM_BINARY) + "' >session.out 2>&1";
    int status = exitStatus(std::system(command.c_str()));
    EXPECT_EQ(status, 0) << readBytes("session.out") << readBytes("program.out");
    return status;
}

TEST(WindowSession, TypedSessionMergesTheSavedFit) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed (Debian package xdotool)";
    ScratchFolder folder;

    // The same session without a window, for the expected file.
    std::filesystem::create_directory("headless");
    writeBytes("headless/DATA.DAT", sessionData);
    std::string headless = "cd headless && '" + std::string(TORVELIM_BINARY) +
                           "' --keys 'ENTER C DOWN DOWN DOWN ENTER A R G F' DATA.DAT";
    ASSERT_EQ(exitStatus(std::system(headless.c_str())), 0);
    const std::string expected = readBytes("headless/DATA.DAT");
    ASSERT_NE(expected.find("\"AMO\" \"1A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n\"DIR\" "),
              std::string::npos);
    ASSERT_NE(expected.find(" \"20,30,40,CENTRO\"\r\n\"LAV\"  NRM"), std::string::npos);

    writeBytes("DATA.DAT", sessionData);
    // Select the first sample and continue; mark CENTRO (three entries down from the cursor),
    // redraw, fit, save with the key that removes the results, finish.
    typedSession("Return c Down Down Down Return a r g f", 80);
    EXPECT_EQ(readBytes("DATA.DAT"), expected);
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
    EXPECT_TRUE(testing::scratchFilesIn().empty());
}

// Typed at 10 ms a key, as fast as a user types, the keys act as if typed slowly. On the
// analysis screen of 1A the cursor starts at entry 20 with 20, 30, 40 marked: Up Up goes to NRM,
// Return marks it and moves on to 10, Down goes to 20, Return unmarks 20. The fit saved is
// that of NRM, 30, 40, whatever the speed.
TEST(WindowSession, KeysTypedQuicklyActAsTypedOneByOne) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed (Debian package xdotool)";
    ScratchFolder folder;
    writeBytes("DATA.DAT", sessionData);
    typedSession("Return c Up Up Return Down Return a r g f", 10);
    const std::string merged = readBytes("DATA.DAT");
    const size_t sample =
        merged.find("\"AMO\" \"1A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0\r\n\"DIR\" ");
    ASSERT_NE(sample, std::string::npos) << merged;
    const size_t end = merged.find("\r\n", merged.find("\"DIR\"", sample));
    EXPECT_EQ(merged.substr(end - 12, 14), " \"NRM,30,40\"\r\n") << merged;
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

}  // namespace
}  // namespace torvelim
