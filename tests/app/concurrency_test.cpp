// Two runs of the built program at once, many rounds: on two data files in one folder, on one
// data file from one folder, and on one data file from two folders (each with its own
// "TORVELIM.$$1"). Each run selects a sample, fits it, saves the fit and finishes. In every
// round each run either merges its fit or says that a file is in use and changes nothing; the
// data files then hold exactly what the runs that merged give one after the other: every fit
// once, none lost, none in the other data file, no data file made of another's content.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::fileExists;
using testing::occurrences;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

constexpr int rounds = 50;
// The rounds of one case stop early when they have taken this long (a slow machine, a
// sanitizer build); what each round checks does not depend on it.
constexpr auto longestRounds = std::chrono::seconds(60);

// Two samples of five steps each, in a collection of its own.
std::string dataFile(const std::string& collection) {
    return crlf({
        "COL, " + collection + ", 1, Serra",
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
        "LAV, 30, 181.4, 48.9, 0.6",
        "FIM",
    });
}

// Select the first (or second) sample, fit its default marks, save, finish.
const std::string onFirst = "ENTER C R G F";
const std::string onSecond = "DOWN ENTER C R G F";

struct Run {
    std::string folder;  // where it runs, from the round's folder
    std::string keys;
    std::string dataFile;  // as named from its folder
};

// The data file after runs one at a time on a fresh copy, in a folder of its own.
std::string oneAfterTheOther(const std::string& data, const std::vector<std::string>& keys) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", data);
    for (const std::string& script : keys)
        EXPECT_EQ(testing::runProgram({"--keys", script, "DATA.DAT"}), 0) << script;
    EXPECT_FALSE(fileExists("TORVELIM.$$1"));
    return readBytes("DATA.DAT");
}

struct Started {
    pid_t child;
    std::string errFile;
};

// Starts both runs as close together as the system allows and waits for both.
std::vector<int> runTogether(const std::vector<Run>& runs, std::vector<std::string>& errors) {
    std::vector<Started> started;
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string errFile = "run" + std::to_string(i) + ".err";
        started.push_back({testing::startProgram({"--keys", runs[i].keys, runs[i].dataFile},
                                                 "/dev/null", errFile, runs[i].folder),
                           errFile});
    }
    std::vector<int> statuses;
    errors.clear();
    for (const Started& run : started) {
        statuses.push_back(testing::waitForProgram(run.child));
        errors.push_back(readBytes(run.errFile));
        std::filesystem::remove(run.errFile);
    }
    return statuses;
}

bool saysInUse(const std::string& error) {
    return error.rfind("File in use by another run: ", 0) == 0 && occurrences(error, "\n") == 1 &&
           error.back() == '\n';
}

TEST(TwoRunsAtOnce, OnTwoDataFilesInOneFolder) {
    const std::string a = dataFile("PA"), b = dataFile("PB");
    const std::string mergedA = oneAfterTheOther(a, {onFirst});
    const std::string mergedB = oneAfterTheOther(b, {onSecond});
    ASSERT_EQ(occurrences(mergedA, "\"DIR\""), 1u);
    ASSERT_EQ(occurrences(mergedB, "\"DIR\""), 1u);

    ScratchFolder folder;
    const auto start = std::chrono::steady_clock::now();
    int conflicts = 0, played = 0;
    for (int round = 0; round < rounds; ++round) {
        if (std::chrono::steady_clock::now() - start > longestRounds) break;
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ++played;
        writeBytes("A.DAT", a);
        writeBytes("B.DAT", b);
        std::vector<std::string> errors;
        const std::vector<int> statuses =
            runTogether({{"", onFirst, "A.DAT"}, {"", onSecond, "B.DAT"}}, errors);
        const std::string afterA = readBytes("A.DAT"), afterB = readBytes("B.DAT");
        for (int run = 0; run < 2; ++run) {
            const std::string& after = run == 0 ? afterA : afterB;
            if (statuses[run] == 0) {
                EXPECT_EQ(after, run == 0 ? mergedA : mergedB) << "run " << run;
            } else {
                ++conflicts;
                EXPECT_EQ(statuses[run], 1);
                EXPECT_TRUE(saysInUse(errors[run])) << errors[run];
                EXPECT_EQ(after, run == 0 ? a : b) << "run " << run;
            }
        }
        EXPECT_NE(statuses[0] + statuses[1], 2) << errors[0] << errors[1];
        EXPECT_FALSE(fileExists("TORVELIM.$$1"));
        EXPECT_TRUE(scratchFilesIn().empty());
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("[ two runs ] two data files: %d rounds, %d runs found a file in use\n", played,
                conflicts);
}

// Both runs on one data file, from one folder or each from a folder of its own.
void twoRunsOnOneDataFile(const std::vector<std::string>& folders, const std::string& dataName) {
    const std::string data = dataFile("PB");
    const std::string onlyFirst = oneAfterTheOther(data, {onFirst});
    const std::string onlySecond = oneAfterTheOther(data, {onSecond});
    const std::string firstThenSecond = oneAfterTheOther(data, {onFirst, onSecond});
    const std::string secondThenFirst = oneAfterTheOther(data, {onSecond, onFirst});
    ASSERT_EQ(occurrences(firstThenSecond, "\"DIR\""), 2u);
    ASSERT_EQ(occurrences(secondThenFirst, "\"DIR\""), 2u);

    ScratchFolder folder;
    std::filesystem::create_directory("data");
    for (const std::string& name : folders)
        if (!name.empty()) std::filesystem::create_directory(name);
    const auto start = std::chrono::steady_clock::now();
    int conflicts = 0, played = 0;
    for (int round = 0; round < rounds; ++round) {
        if (std::chrono::steady_clock::now() - start > longestRounds) break;
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ++played;
        writeBytes("data/DATA.DAT", data);
        std::vector<std::string> errors;
        const std::vector<int> statuses = runTogether(
            {{folders[0], onFirst, dataName}, {folders[1], onSecond, dataName}}, errors);
        const std::string after = readBytes("data/DATA.DAT");
        for (int run = 0; run < 2; ++run)
            if (statuses[run] != 0) {
                ++conflicts;
                EXPECT_EQ(statuses[run], 1);
                EXPECT_TRUE(saysInUse(errors[run])) << errors[run];
            }
        if (statuses[0] == 0 && statuses[1] == 0) {
            EXPECT_TRUE(after == firstThenSecond || after == secondThenFirst) << after;
        } else if (statuses[0] == 0) {
            EXPECT_EQ(after, onlyFirst);
        } else if (statuses[1] == 0) {
            EXPECT_EQ(after, onlySecond);
        } else {
            ADD_FAILURE() << "neither run merged: " << errors[0] << errors[1];
        }
        // Every fit merged is there once.
        EXPECT_EQ(occurrences(after, "\"DIR\""),
                  static_cast<size_t>((statuses[0] == 0) + (statuses[1] == 0)));
        for (const std::string& name : folders) {
            EXPECT_FALSE(
                fileExists(std::filesystem::path(name.empty() ? "." : name) / "TORVELIM.$$1"));
            EXPECT_TRUE(scratchFilesIn(name.empty() ? "." : name).empty());
        }
        EXPECT_TRUE(scratchFilesIn("data").empty());
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("[ two runs ] one data file from %s: %d rounds, %d runs found a file in use\n",
                folders[0] == folders[1] ? "one folder" : "two folders", played, conflicts);
}

TEST(TwoRunsAtOnce, OnOneDataFileFromOneFolder) {
    twoRunsOnOneDataFile({"", ""}, "data/DATA.DAT");
}

// Here only the lock on the data file keeps the runs apart, also across the rename that
// replaces it.
TEST(TwoRunsAtOnce, OnOneDataFileFromTwoFolders) {
    twoRunsOnOneDataFile({"one", "two"}, "../data/DATA.DAT");
}

}  // namespace
}  // namespace torvelim
