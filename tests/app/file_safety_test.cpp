// The built program against what can stand at the names it uses: links, FIFOs, devices and
// folders at the data file, "TORVELIM.$$1" and "TORVELIM.$$2"; a data file with a scratch
// file's name; another run holding the locks; stale scratch files of killed runs; and SIGTERM,
// SIGINT or SIGHUP during a headless merge of a large file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../bench/generated_data_file.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::readBytes;
using testing::runProgram;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

// A data file and one fit saved for its sample by an earlier run, and the data file that the
// merge makes of them (written out by hand from the record formats).
const std::string data = crlf({
    "COL, PB, 1, Serra",
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25",
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
    "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
    "LAV, NRM, 12.5, 45.1, 3.5",
    "LAV, 10, 10.1, 40.2, 2.5",
    "FIM, 0",
});
// One saved line for the only sample in data: its label joins the names of the COL, BLO and AMO
// records, PB, 12 and 3A. A merge turns this record into the DIR record of merged.
const std::string fits = "\"PB12-3A\"  12.5 -45.6   3.2  \"NRM,10\"\r\n";
// The expected text is compared byte for byte, so it also fixes how a merge rewrites the header
// records: 6.56 becomes 6.6, -2.25 becomes -2.2, and the 5 after 14 becomes 05. The DIR record
// made from fits stands between AMO and the first LAV, and the LAV values keep their digits.
const std::string merged = crlf({
    "\"COL\" \"PB\" 1 \"Serra\"",
    "\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 6.6,-2.2",
    "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
    "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
    "\"DIR\" 12.5,-45.6 3.2 \"NRM,10\"",
    "\"LAV\"  NRM, 12.5, 45.1, 3.5",
    "\"LAV\"  10, 10.1, 40.2, 2.5",
    "\"FIM\"  0",
});
// Content of the file that the planted links lead to. A run that wrote through such a link would
// change these bytes, which is what secretIsUntouched looks for.
const std::string secret = "someone's private file\r\n";

// Uses lstat, so a symbolic link is not followed. A missing name gives 0, which fails a comparison
// with 0600 just as changed permission bits do.
unsigned modeOf(const std::string& name) {
    struct stat status;
    return ::lstat(name.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// One row of the planted-name table. The plant step runs after the ordinary files exist, so it may
// remove or replace them. The error text may hold "{here}", which the test replaces with the
// current folder, and check may be null when the common checks suffice.
struct PlantCase {
    const char* what;
    std::function<void()> plant;  // after DATA.DAT, TORVELIM.$$1 and "secret" were written
    std::vector<std::string> arguments;
    int status;
    std::string error;            // the whole of standard error
    std::string dataAfter;        // DATA.DAT afterwards
    std::function<void()> check;  // what was planted is as it was
};

// Content and permissions are both compared, because a run could leave the bytes alone and still
// change the mode of the file behind a link.
void secretIsUntouched() {
    EXPECT_EQ(readBytes("secret"), secret);
    EXPECT_EQ(modeOf("secret"), 0600u);
}

// A FIFO without a writer makes a plain blocking open for reading wait, so a run that opened it
// carelessly would hang instead of reporting an error. The name must be free, since mkfifo fails
// on an existing one.
void fifoAt(const char* name) {
    ASSERT_EQ(::mkfifo(name, 0644), 0);
}

bool isFifo(const char* name) {
    struct stat status;
    return ::lstat(name, &status) == 0 && S_ISFIFO(status.st_mode);
}

// With saved fits in the folder, this one-key script runs the program to the merge: status 0 and
// DATA.DAT equal to merged. The rows that refuse a name use the same key, so the planted name is
// what makes the difference.
const std::vector<std::string> mergeRun = {"--keys", "C", "DATA.DAT"};

class PlantedNames : public ::testing::TestWithParam<PlantCase> {};

// The order matters: the ordinary files come first, then the plant, then the run. Status and the
// whole of standard error are compared, and DATA.DAT is read back even when the run was given
// another file, to show that it was not touched on the way.
TEST_P(PlantedNames, NothingPlantedIsFollowedWrittenOrWaitedOn) {
    const PlantCase& c = GetParam();
    ScratchFolder folder;
    writeBytes("DATA.DAT", data);
    writeBytes("TORVELIM.$$1", fits);
    writeBytes("secret", secret);
    // The mode is set explicitly because the mode of a newly created file depends on the umask,
    // and secretIsUntouched expects exactly 0600.
    ASSERT_EQ(chmod("secret", 0600), 0);
    c.plant();
    std::string error;
    EXPECT_EQ(runProgram(c.arguments, &error), c.status);
    std::string expected = c.error;
    // The folder is known only at run time, so the table cannot hold the absolute path. The 6 in
    // the replacement is the length of "{here}".
    if (size_t here = expected.find("{here}"); here != std::string::npos)
        expected.replace(here, 6, std::filesystem::current_path().string());
    EXPECT_EQ(error, expected);
    EXPECT_EQ(readBytes("DATA.DAT"), c.dataAfter);
    secretIsUntouched();
    if (c.check) c.check();
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlantedNames,
    ::testing::Values(
        PlantCase{"link at TORVELIM 2",
                  [] { std::filesystem::create_symlink("secret", "TORVELIM.$$2"); }, mergeRun, 0,
                  "", merged,
                  [] {
                      // The merge has succeeded while the link is still a link and its target is
                      // unchanged, so the new data file was not written through this name.
                      EXPECT_TRUE(std::filesystem::is_symlink("TORVELIM.$$2"));
                      // After a completed merge the saved fits are in the data file, and the file
                      // that held them is gone. A second run therefore cannot add them twice.
                      EXPECT_FALSE(fileExists("TORVELIM.$$1"));
                  }},
        PlantCase{"FIFO at TORVELIM 2", [] { fifoAt("TORVELIM.$$2"); }, mergeRun, 0, "", merged,
                  [] { EXPECT_TRUE(isFifo("TORVELIM.$$2")); }},
        PlantCase{"link at TORVELIM 1",
                  [] {
                      // The test has already written a regular file at this name, and
                      // create_symlink fails on a name that exists.
                      std::filesystem::remove("TORVELIM.$$1");
                      std::filesystem::create_symlink("secret", "TORVELIM.$$1");
                  },
                  mergeRun, 1,
                  "File open failed: TORVELIM.$$1 (a symbolic link, which is not followed)\n", data,
                  [] { EXPECT_TRUE(std::filesystem::is_symlink("TORVELIM.$$1")); }},
        PlantCase{"dangling link at TORVELIM 1",
                  [] {
                      // The target does not exist on purpose. An open that follows the link and
                      // may create the file would bring "nowhere" into being, so its absence
                      // afterwards shows that the link was refused before that.
                      std::filesystem::remove("TORVELIM.$$1");
                      std::filesystem::create_symlink("nowhere", "TORVELIM.$$1");
                  },
                  mergeRun, 1,
                  "File open failed: TORVELIM.$$1 (a symbolic link, which is not followed)\n", data,
                  [] { EXPECT_FALSE(fileExists("nowhere")); }},
        PlantCase{"FIFO at TORVELIM 1",
                  [] {
                      std::filesystem::remove("TORVELIM.$$1");
                      fifoAt("TORVELIM.$$1");
                  },
                  mergeRun, 1, "File open failed: TORVELIM.$$1 (not a regular file)\n", data,
                  [] { EXPECT_TRUE(isFifo("TORVELIM.$$1")); }},
        PlantCase{"FIFO as the data file",
                  [] { fifoAt("PIPE.DAT"); },
                  {"--keys", "C", "PIPE.DAT"},
                  1,
                  "File open failed: PIPE.DAT (not a regular file)\n",
                  data,
                  [] { EXPECT_EQ(readBytes("TORVELIM.$$1"), fits); }},
        PlantCase{"dev zero as the data file",
                  [] {},
                  {"--keys", "C", "/dev/zero"},
                  1,
                  "File open failed: /dev/zero (not a regular file)\n",
                  data,
                  [] { EXPECT_EQ(readBytes("TORVELIM.$$1"), fits); }},
        PlantCase{"a folder as the data file",
                  [] { std::filesystem::create_directory("FOLDER.DAT"); },
                  {"--keys", "C", "FOLDER.DAT"},
                  1,
                  "File open failed: FOLDER.DAT (Is a directory)\n",
                  data,
                  nullptr},
        PlantCase{"data file named TORVELIM 2",
                  [] { writeBytes("TORVELIM.$$2", data); },
                  {"--keys", "C", "TORVELIM.$$2"},
                  1,
                  "Data file refused: TORVELIM.$$2 has the name of a scratch file of the "
                  "program\n",
                  data,
                  [] {
                      // The refusal has to come before the merge: the file named as the data file
                      // and the saved fits both keep their bytes.
                      EXPECT_EQ(readBytes("TORVELIM.$$2"), data);
                      EXPECT_EQ(readBytes("TORVELIM.$$1"), fits);
                  }},
        PlantCase{"data file named TORVELIM 1",
                  [] {},
                  {"--keys", "C", "TORVELIM.$$1"},
                  1,
                  "Data file refused: TORVELIM.$$1 has the name of a scratch file of the "
                  "program\n",
                  data,
                  [] { EXPECT_EQ(readBytes("TORVELIM.$$1"), fits); }},
        PlantCase{"data file a link to TORVELIM 2",
                  [] {
                      // The link has an ordinary name and only its target is named like a scratch
                      // file, so the check has to work on the resolved path. That is why the
                      // message shows the absolute target and not LINK.DAT.
                      std::filesystem::create_directory("sub");
                      writeBytes("sub/TORVELIM.$$2", data);
                      std::filesystem::create_symlink("sub/TORVELIM.$$2", "LINK.DAT");
                  },
                  {"--keys", "C", "LINK.DAT"},
                  1,
                  "Data file refused: {here}/sub/TORVELIM.$$2 has the name of a scratch file "
                  "of the program\n",
                  data,
                  [] { EXPECT_EQ(readBytes("sub/TORVELIM.$$2"), data); }},
        PlantCase{"list of a FIFO",
                  [] { fifoAt("PIPE.DAT"); },
                  {"--list", "PIPE.DAT"},
                  1,
                  "File open failed: PIPE.DAT (not a regular file)\n",
                  data,
                  nullptr},
        PlantCase{"list of dev zero",
                  [] {},
                  {"--list", "/dev/zero"},
                  1,
                  "File open failed: /dev/zero (not a regular file)\n",
                  data,
                  nullptr},
        PlantCase{"fit of dev zero",
                  [] {},
                  {"--fit", "/dev/zero"},
                  1,
                  "File open failed: /dev/zero (not a regular file)\n",
                  data,
                  nullptr},
        PlantCase{"key script from a FIFO",
                  [] { fifoAt("KEYS"); },
                  {"--keys", "@KEYS", "DATA.DAT"},
                  1,
                  "File open failed: KEYS (not a regular file)\n",
                  data,
                  [] { EXPECT_EQ(readBytes("TORVELIM.$$1"), fits); }},
        PlantCase{"key script from dev zero",
                  [] {},
                  {"--keys", "@/dev/zero", "DATA.DAT"},
                  1,
                  "File open failed: /dev/zero (not a regular file)\n",
                  data,
                  nullptr}),
    testing::caseName<PlantCase>);

// ---- Locks ----

// An exclusive flock held by the test on a file, as another run would hold it.
class HeldLock {
  public:
    // The file must exist already, since the open does not create it. A read-only descriptor is
    // enough for an exclusive flock. LOCK_NB turns a lock held elsewhere into a failed expectation
    // instead of a test that waits.
    explicit HeldLock(const std::string& name) : descriptor_(::open(name.c_str(), O_RDONLY)) {
        EXPECT_GE(descriptor_, 0) << name;
        EXPECT_EQ(::flock(descriptor_, LOCK_EX | LOCK_NB), 0) << name;
    }
    // The lock belongs to the open file, so closing it gives the lock up. A HeldLock therefore has
    // to stay in scope until the run under test has ended.
    ~HeldLock() { ::close(descriptor_); }
    // A copy would close the same descriptor twice and could drop the lock while the other object
    // still counts on it.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int descriptor_;
};

// In each row the locked file and dataFile may be two names of one file. savedFitsExist decides
// whether TORVELIM.$$1 is written beforehand, and the same value is expected of its existence
// afterwards.
struct LockCase {
    const char* what;
    const char* locked;  // the file the other run holds
    const char* dataFile;
    bool savedFitsExist;
    std::string error;
};

class HeldLocks : public ::testing::TestWithParam<LockCase> {};

// An flock is tied to the file and not to the name, so a lock taken through real/DATA.DAT also
// stops a run that was given the link DATA.DAT. The message then shows the name the run was given.
TEST_P(HeldLocks, ASecondRunSaysWhichFileIsInUseAndTouchesNothing) {
    const LockCase& c = GetParam();
    ScratchFolder folder;
    std::filesystem::create_directory("real");
    writeBytes("real/DATA.DAT", data);
    std::filesystem::create_symlink("real/DATA.DAT", "DATA.DAT");
    if (c.savedFitsExist) writeBytes("TORVELIM.$$1", fits);
    // This file is not locked, so a run that got going could clear it away as stale. It has to
    // survive here because the run is refused first.
    writeBytes("TORVELIM.$$2", "stale, but not while another run may be writing");
    HeldLock held(c.locked);
    std::string error;
    // The script would select a sample, fit it, save the line and finish. A run that was not
    // stopped would thus leave visible changes in the files checked below.
    EXPECT_EQ(runProgram({"--keys", "ENTER C R G F", c.dataFile}, &error), 1);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(readBytes("real/DATA.DAT"), data);
    EXPECT_TRUE(std::filesystem::is_symlink("DATA.DAT"));
    // Checks both directions: saved fits that were there remain, and a run refused because of the
    // data file leaves no new TORVELIM.$$1 behind.
    EXPECT_EQ(fileExists("TORVELIM.$$1"), c.savedFitsExist);
    if (c.savedFitsExist) {
        EXPECT_EQ(readBytes("TORVELIM.$$1"), fits);
    }
    EXPECT_EQ(scratchFilesIn(), std::vector<std::string>{"TORVELIM.$$2"});
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HeldLocks,
    ::testing::Values(LockCase{"saved fits in use", "TORVELIM.$$1", "DATA.DAT", true,
                               "File in use by another run: TORVELIM.$$1\n"},
                      LockCase{"data file in use", "real/DATA.DAT", "real/DATA.DAT", true,
                               "File in use by another run: real/DATA.DAT\n"},
                      LockCase{"data file in use through a link", "real/DATA.DAT", "DATA.DAT", true,
                               "File in use by another run: DATA.DAT\n"},
                      LockCase{"data file in use, no saved fits yet", "real/DATA.DAT", "DATA.DAT",
                               false, "File in use by another run: DATA.DAT\n"}),
    testing::caseName<LockCase>);

// --list and --fit only read: they run beside a run that holds the locks, and create no
// "TORVELIM.$$1".
TEST(HeldLocks, ListAndFitOnlyReadAndCreateNoSavedFitFile) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", data);
    // The lock is held during the three runs below. An interactive run would end with status 1
    // here, while the reading commands must end with 0.
    HeldLock held("DATA.DAT");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", "DATA.DAT"},
          std::vector<std::string>{"--fit", "DATA.DAT"},
          std::vector<std::string>{"--fit", "DATA.DAT", "PB12-3A", "NRM,10,CENTRO"}}) {
        SCOPED_TRACE(arguments[0]);
        std::string error;
        EXPECT_EQ(runProgram(arguments, &error), 0) << error;
        EXPECT_FALSE(fileExists("TORVELIM.$$1"));
        EXPECT_EQ(readBytes("DATA.DAT"), data);
    }
}

TEST(HeldLocks, AnInteractiveRunCreatesTheSavedFitFileAndLetsGoAtItsEnd) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", data);
    // Broken off when the keys are used up: TORVELIM.$$1 stays, empty.
    EXPECT_EQ(runProgram({"--keys", "ENTER C", "DATA.DAT"}), 3);
    // Asserted before the read, so that a missing file is not mistaken for an empty one.
    ASSERT_TRUE(fileExists("TORVELIM.$$1"));
    EXPECT_EQ(readBytes("TORVELIM.$$1"), "");
    // The locks went with the run: the next one runs to its end.
    writeBytes("TORVELIM.$$1", fits);
    // The first run ended early with status 3. Had its locks outlived it, this run would stop with
    // the message that a file is in use.
    EXPECT_EQ(runProgram({"--keys", "C", "DATA.DAT"}), 0);
    EXPECT_EQ(readBytes("DATA.DAT"), merged);
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
}

// ---- Stale scratch files ----

TEST(StaleScratchFiles, ARunRemovesThoseOfKilledRunsInBothFolders) {
    ScratchFolder folder;
    // The data file lies in another folder than the saved fits, so the run has two folders to
    // clear: the current one and that of the data file.
    std::filesystem::create_directory("data");
    writeBytes("data/DATA.DAT", data);
    writeBytes("TORVELIM.$$1", fits);
    writeBytes("secret", secret);
    ASSERT_EQ(chmod("secret", 0600), 0);
    writeBytes("TORVELIM.$$2", std::string(5000, 'x'));  // as the program once named it
    writeBytes("TORVELIM.$$2-999999-1-0abcdef01", "half of a data file");
    writeBytes("data/TORVELIM.$$2-999999-2-012345678", "half of another");
    // A relative link target is resolved from the folder of the link, so "../secret" is the file
    // written above. The link has a scratch file's name but is no regular file, and the run has to
    // leave it in place.
    std::filesystem::create_symlink("../secret", "data/TORVELIM.$$2");
    writeBytes("data/TORVELIM.$$2-live", "a live run writes this");
    // The lock is what tells this file from the stale ones beside it. It has to be taken before
    // the run starts.
    HeldLock live("data/TORVELIM.$$2-live");
    EXPECT_EQ(runProgram({"--keys", "C", "data/DATA.DAT"}), 0);
    EXPECT_EQ(readBytes("data/DATA.DAT"), merged);
    EXPECT_TRUE(scratchFilesIn().empty());
    EXPECT_EQ(scratchFilesIn("data"),
              (std::vector<std::string>{"TORVELIM.$$2", "TORVELIM.$$2-live"}));
    EXPECT_EQ(readBytes("data/TORVELIM.$$2-live"), "a live run writes this");
    secretIsUntouched();
}

// ---- Signals ----

class SignalDuringMerge : public ::testing::TestWithParam<int> {};

// A merge of some tens of megabytes is caught while its scratch file is being written (the
// folder is watched until the file appears); the signal then removes it and ends the run by
// that signal. The data file and the saved fits stay as they were.
TEST_P(SignalDuringMerge, RemovesTheHalfWrittenScratchFile) {
    const int signal = GetParam();
    ScratchFolder folder;
    // The size gives the merge enough to write that polling has a chance to see the scratch file.
    // The content is kept in memory, both to restore it for another attempt and to compare it at
    // the end.
    bench::writeGeneratedDataFile("DATA.DAT", 30'000'000, 11);
    const std::string old = readBytes("DATA.DAT");
    const std::string saved = "\"PB00-0A\"  10.0  20.0   1.5  \"0,5\"\r\n";
    int caught = 0;
    // Catching the merge halfway is a race, so there are up to five attempts, and the loop ends
    // with the first one caught. Both files are written afresh each time, because a merge that
    // finished has changed the data file and used up the saved fits.
    for (int attempt = 0; attempt < 5 && caught == 0; ++attempt) {
        SCOPED_TRACE(attempt);
        writeBytes("DATA.DAT", old);
        writeBytes("TORVELIM.$$1", saved);
        const pid_t child = testing::startProgram({"--keys", "C", "DATA.DAT"});
        ASSERT_GT(child, 0);
        bool writing = false;
        int status = 0;
        for (;;) {
            if (!scratchFilesIn().empty()) {
                writing = true;
                break;
            }
            // Ends the polling when the program is done before a scratch file was seen. This call
            // has then already reaped the child, so the attempt must go on without another wait or
            // a signal.
            if (waitpid(child, &status, WNOHANG) == child) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!writing) continue;  // finished before it was seen; the next attempt
        kill(child, signal);
        const int ended = testing::waitForProgram(child);
        // Holds for both outcomes: a finished merge and an interrupted one each leave no scratch
        // file.
        EXPECT_TRUE(scratchFilesIn().empty());
        if (ended == 0) continue;  // the merge finished before the signal came
        ++caught;
        EXPECT_EQ(ended, -signal);
        EXPECT_EQ(readBytes("DATA.DAT"), old);
        EXPECT_EQ(readBytes("TORVELIM.$$1"), saved);
    }
    // Without this the test would pass when no attempt caught the merge while writing and nothing
    // had been checked.
    EXPECT_EQ(caught, 1);
}

// The names of parameterised tests may hold only letters, digits and underscores, so the signal's
// description is cut to four letters and its number added. On Linux SIGTERM, "Terminated" with
// number 15, becomes Term15.
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringMerge, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(strsignal(info.param)).substr(0, 4) +
                                    std::to_string(info.param);
                         });

}  // namespace
}  // namespace torvelim
