// Fault injection into a whole run that saves a plane (C), a line (G) and undoes the line (D):
// every file operation of the session is made to fail in turn (and every write with a full disk
// that takes part of it). For every failure point the run ends with one line naming a file, the
// data file holds its old or its complete new content, "TORVELIM.$$1" holds the saves made before
// the failure (a failed save or undo leaves the record whole or gone), and a later run without
// failures places exactly the saves that were not undone. The same for a session that removes
// stored records on the I screen.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "base/failure.h"
#include "base/keys.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "support/session_faults.h"
#include "support/test_display.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::CountingKeys;
using testing::crlf;
using testing::fileExists;
using testing::folderless;
using testing::occurrences;
using testing::readBytes;
using testing::savedFitsNow;
using testing::ScratchFolder;
using testing::writeBytes;

// Default marks 20, 30, 40 on 1A.
const std::string dataFile = crlf({
    "COL, PB, 1, Serra",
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
    "FIM",
});

// Left by an earlier run that broke off; D must never take it back.
const std::string earlierFit = "\"PB12-2A\" 170.0  60.0   2.0  \"10,20,30\"\r\n";

// Select 1A, go on, fit; C ends the results and saves the plane; G saves the line; D undoes it
// and F, which ends D's message, finishes.
const std::vector<std::string> sessionKeys = {keyEnter, "C", "R", "C", "G", "D", "F"};
constexpr int planeKey = 3, lineKey = 4, undoKey = 5, finishKey = 6;

struct RunEnd {
    bool failed = false;
    std::string message;
};

RunEnd runSession(FileSystem& files, CountingKeys& keys) {
    RunEnd run;
    try {
        interactiveCommand("DATA.DAT", keys, files);
    } catch (const FatalError& error) {
        run.failed = true;
        run.message = error.what();
    }
    return run;
}

TEST(FaultInjectionWithUndo, EveryFailurePointKeepsExactlyTheSavesNotUndone) {
    // The session without failures: where each save begins and ends, and what it leaves.
    std::vector<int> at;
    int operations = 0;
    std::string merged, plane, line;
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", dataFile);
        writeBytes(savedFitsFileName, earlierFit);
        FaultyFileSystem files(systemFileSystem());
        CountingKeys display(sessionKeys, files);
        RunEnd run = runSession(files, display);
        ASSERT_FALSE(run.failed) << run.message;
        at = display.operationsAtPoll;
        operations = files.totalCount();
        merged = readBytes("DATA.DAT");
        EXPECT_FALSE(fileExists(savedFitsFileName));
        // The earlier line and the plane; the undone line is not in it.
        EXPECT_EQ(occurrences(merged, "\"DIR\""), 1u);
        EXPECT_EQ(occurrences(merged, "\"PLA\""), 1u);
    }
    {
        // The records of the two saves, from a run broken off after G.
        ScratchFolder folder;
        writeBytes("DATA.DAT", dataFile);
        writeBytes(savedFitsFileName, earlierFit);
        FaultyFileSystem files(systemFileSystem());
        CountingKeys display({keyEnter, "C", "R", "C", "G"}, files);
        EXPECT_THROW(runSession(files, display), BreakOff);
        const std::string saves = savedFitsNow().substr(earlierFit.size());
        plane = saves.substr(0, saves.find("\r\n") + 2);
        line = saves.substr(plane.size());
        ASSERT_EQ(plane.rfind("\"*PLANE\"", 0), 0u) << saves;
        ASSERT_EQ(line.rfind("\"PB12-1A\"", 0), 0u) << saves;
    }
    ASSERT_EQ(at.size(), sessionKeys.size());
    ASSERT_LT(at[planeKey], at[lineKey]);
    ASSERT_LT(at[lineKey], at[undoKey]);
    ASSERT_LT(at[undoKey], at[finishKey]);
    ASSERT_LT(at[finishKey], operations);

    int undoPoints = 0;
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        for (FileError error : {EIO, ENOSPC}) {
            SCOPED_TRACE("operation " + std::to_string(ordinal) + ", " + describeFileError(error));
            ScratchFolder folder;
            writeBytes("DATA.DAT", dataFile);
            writeBytes(savedFitsFileName, earlierFit);
            FaultyFileSystem files(systemFileSystem());
            files.failAnyOperation(ordinal, error);
            files.setPartialWrites(error == ENOSPC);
            CountingKeys display(sessionKeys, files);
            RunEnd run = runSession(files, display);
            if (!files.failed()) continue;  // not a write: ENOSPC does not apply
            EXPECT_TRUE(run.failed);
            EXPECT_EQ(run.message.find('\n'), std::string::npos);
            EXPECT_TRUE(run.message.find("DATA.DAT") != std::string::npos ||
                        run.message.find("TORVELIM.$$") != std::string::npos)
                << run.message;
            EXPECT_TRUE(testing::scratchFilesIn().empty());
            const std::string data = readBytes("DATA.DAT");
            EXPECT_TRUE(data == dataFile || data == merged);

            const std::string fits = savedFitsNow();
            if (ordinal <= at[planeKey]) {
                EXPECT_EQ(fits, earlierFit);
            } else if (ordinal <= at[lineKey]) {
                EXPECT_TRUE(fits == earlierFit || fits == earlierFit + plane) << fits;
            } else if (ordinal <= at[undoKey]) {
                EXPECT_TRUE(fits == earlierFit + plane || fits == earlierFit + plane + line)
                    << fits;
            } else if (ordinal <= at[finishKey]) {
                ++undoPoints;
                EXPECT_TRUE(fits == earlierFit + plane + line || fits == earlierFit + plane)
                    << fits;
            }

            // The next run places what was saved and not undone, once.
            FaultyFileSystem clean(systemFileSystem());
            CountingKeys onlyContinue({"C"}, clean);
            RunEnd next = runSession(clean, onlyContinue);
            EXPECT_FALSE(next.failed) << next.message;
            const std::string placed = readBytes("DATA.DAT");
            if (ordinal > at[finishKey]) {
                EXPECT_EQ(placed, merged);
            } else {
                EXPECT_EQ(occurrences(placed, "\"PLA\""), occurrences(fits, "\"*PLANE\""));
                EXPECT_EQ(occurrences(placed, "\"DIR\""),
                          occurrences(fits, "\r\n") - occurrences(fits, "\"*PLANE\""));
                if (fits == earlierFit + plane) {
                    EXPECT_EQ(placed, merged);
                }
            }
            EXPECT_EQ(savedFitsNow(), "(removed)");
        }
    }
    // The undo opens, reads the length, cuts, flushes: each of them failed.
    EXPECT_GE(undoPoints, 4);
}

}  // namespace
}  // namespace torvelim

namespace torvelim {
namespace {

// The same for a session on the I screen that removes a stored line and a stored plane, keeps the
// plane again and undoes that keep (D), so that both go. The data file stands in the form the
// merge writes, so that what a later run leaves can be written out by hand for every state of
// "TORVELIM.$$1".
const std::string storedHead = crlf({
    "\"COL\" \"PB\" 1 \"Serra\"",
    "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
    "\"AMO\" \"1A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
});
const std::string storedLine = "\"DIR\" 184.2,58.6 1.2 \"20,30,40\"\r\n";
const std::string storedPlane = "\"PLA\" 90,10 3 3 \"20,30,40\"\r\n";
const std::string stepsOf1A = crlf({
    "\"LAV\" NRM, 195.7, 68.2, 5.0",
    "\"LAV\" 10, 190.4, 67.6, 5.3",
    "\"LAV\" 20, 185.0, 61.8, 5.9",
    "\"LAV\" 30, 184.0, 57.4, 4.9",
    "\"LAV\" 40, 181.9, 56.5, 3.2",
    "\"FIM\" 0",
    "\"AMO\" \"2A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
});
// The earlier fit of 2A goes in behind its sample record.
const std::string stepsOf2A =
    "\"DIR\" 170,60 2 \"10,20,30\"\r\n" + crlf({"\"LAV\" NRM, 172.3, 71.3, 2.1", "\"FIM\" 0"});
const std::string storedData = storedHead + storedLine + storedPlane + stepsOf1A +
                               crlf({"\"LAV\" NRM, 172.3, 71.3, 2.1", "\"FIM\" 0"});

std::string mergedWith(bool line, bool plane) {
    return storedHead + (line ? storedLine : "") + (plane ? storedPlane : "") + stepsOf1A +
           stepsOf2A;
}

// The records the session saves, written out by hand.
const std::string removeLine =
    "\"*REMOVE\" 1 1 \"<folder>/DATA.DAT\" \"PB12-1A\" \"%22DIR%22 184.2,58.6 1.2 "
    "%2220,30,40%22\"\r\n";
const std::string planeFields =
    " 2 1 \"<folder>/DATA.DAT\" \"PB12-1A\" \"%22PLA%22 90,10 3 3 %2220,30,40%22\"\r\n";
const std::string removePlane = "\"*REMOVE\"" + planeFields;
const std::string keepPlane = "\"*KEEP\"" + planeFields;

// Select 1A, I, ENTER removes the line, DOWN, ENTER removes the plane, ENTER keeps it, Z leaves
// the screen, D undoes the keep and F finishes.
const std::vector<std::string> removalKeys = {keyEnter, "C",      "I", keyEnter, keyDown,
                                              keyEnter, keyEnter, "Z", "D",      "F"};
constexpr int removeLineKey = 3, removePlaneKey = 5, keepKey = 6, undoKeepKey = 8,
              finishRemovalsKey = 9;

TEST(FaultInjectionWithRemovals, EveryFailurePointKeepsExactlyTheRemovalsSaved) {
    std::vector<int> at;
    int operations = 0;
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", storedData);
        writeBytes(savedFitsFileName, earlierFit);
        FaultyFileSystem files(systemFileSystem());
        CountingKeys display(removalKeys, files);
        RunEnd run = runSession(files, display);
        ASSERT_FALSE(run.failed) << run.message;
        at = display.operationsAtPoll;
        operations = files.totalCount();
        EXPECT_EQ(readBytes("DATA.DAT"), mergedWith(false, false));
        EXPECT_FALSE(fileExists(savedFitsFileName));
    }
    ASSERT_EQ(at.size(), removalKeys.size());
    ASSERT_LT(at[removeLineKey], at[removeLineKey + 1]);
    ASSERT_LT(at[removePlaneKey], at[keepKey]);
    ASSERT_LT(at[keepKey], at[keepKey + 1]);
    ASSERT_LT(at[undoKeepKey], at[finishRemovalsKey]);
    ASSERT_LT(at[finishRemovalsKey], operations);

    const std::string line = earlierFit + removeLine;
    const std::string both = line + removePlane;
    const std::string kept = both + keepPlane;
    int points = 0;
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        for (FileError error : {EIO, ENOSPC}) {
            SCOPED_TRACE("operation " + std::to_string(ordinal) + ", " + describeFileError(error));
            ScratchFolder folder;
            writeBytes("DATA.DAT", storedData);
            writeBytes(savedFitsFileName, earlierFit);
            FaultyFileSystem files(systemFileSystem());
            files.failAnyOperation(ordinal, error);
            files.setPartialWrites(error == ENOSPC);
            CountingKeys display(removalKeys, files);
            RunEnd run = runSession(files, display);
            if (!files.failed()) continue;
            ++points;
            EXPECT_TRUE(run.failed);
            EXPECT_EQ(run.message.find('\n'), std::string::npos);
            EXPECT_TRUE(testing::scratchFilesIn().empty());
            const std::string data = readBytes("DATA.DAT");
            EXPECT_TRUE(data == storedData || data == mergedWith(false, false));

            // Every save whole or not made; the keep's undo whole or not made.
            const std::string fits = savedFitsNow();
            if (ordinal <= at[removeLineKey]) {
                EXPECT_EQ(fits, earlierFit);
            } else if (ordinal <= at[removePlaneKey]) {
                EXPECT_TRUE(fits == earlierFit || fits == line) << fits;
            } else if (ordinal <= at[keepKey]) {
                EXPECT_TRUE(fits == line || fits == both) << fits;
            } else if (ordinal <= at[undoKeepKey]) {
                EXPECT_TRUE(fits == both || fits == kept) << fits;
            } else if (ordinal <= at[finishRemovalsKey]) {
                EXPECT_TRUE(fits == kept || fits == both) << fits;
            }

            // The next run carries out what stands, once.
            FaultyFileSystem clean(systemFileSystem());
            CountingKeys onlyContinue({"C"}, clean);
            RunEnd next = runSession(clean, onlyContinue);
            EXPECT_FALSE(next.failed) << next.message;
            const std::string placed = readBytes("DATA.DAT");
            if (ordinal > at[finishRemovalsKey]) {
                EXPECT_EQ(placed, mergedWith(false, false));
            } else {
                const bool lineGoes = fits.find(removeLine) != std::string::npos;
                const bool planeGoes = fits.find(removePlane) != std::string::npos &&
                                       fits.find(keepPlane) == std::string::npos;
                EXPECT_EQ(placed, mergedWith(!lineGoes, !planeGoes));
            }
            EXPECT_EQ(savedFitsNow(), "(removed)");
        }
    }
    EXPECT_GE(points, 40);
}

}  // namespace
}  // namespace torvelim
