// The built program killed with SIGKILL while it merges: a headless run (torvelim --keys C)
// on a generated data file of some megabytes with fits saved for many of its samples by an
// earlier run goes straight to the merge, and is killed at a random moment, many times. After
// every kill the data file must be exactly its old content or exactly its complete new content
// (the content one uninterrupted run gives a copy), and "TORVELIM.$$1" must hold every saved fit
// and removal (as saved, or handed over with the mark of the new data file) unless the merge
// finished; a later run then leaves exactly the new content: every fit once, none lost, none
// twice, and every removed record gone once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "datafile/merge.h"
#include "support/test_support.h"

extern char** environ;

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::scratchFilesIn;
using testing::ScratchFolder;
using testing::writeBytes;

constexpr int samples = 9000;  // about 3 MB
constexpr int kills = 80;
// The kills stop early when they have taken this long (a slow machine, a sanitizer build).
constexpr auto longestKilling = std::chrono::seconds(90);

// Sites, blocks and samples of ten steps each; a line saved for every seventh sample and a plane
// for every fourteenth; every 21st sample has the same stored line twice, the first of which is
// removed (removed a second time, the other would go too).
// A removal names the data file by its absolute name, which `fits` holds as "@HERE@".
struct Generated {
    std::string data;
    std::string fits;
    // The fits as they are saved beside DATA.DAT in the current folder.
    std::string fitsHere() const {
        const std::string here = std::filesystem::canonical("DATA.DAT").string();
        std::string saved = fits;
        for (size_t at = saved.find("@HERE@"); at != std::string::npos; at = saved.find("@HERE@"))
            saved.replace(at, 6, here);
        return saved;
    }
};

// Fifty samples to a site and a block.
int blockOf(int sample) {
    return (sample - 1) / 50 + 1;
}

Generated generate() {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> noise(-2, 2);
    Generated out;
    out.data = "COL, KT, 7, \"generated for the kill test\"\r\n";
    char line[160];
    for (int sample = 1; sample <= samples; ++sample) {
        if (sample % 50 == 1) {
            std::snprintf(line, sizeof line,
                          "SIT, %d, 12, 5, 91, -22, 10, 5, -47, 30, 0, 810.5, 1.25\r\n",
                          sample / 50 + 1);
            out.data += line;
            std::snprintf(line, sizeof line, "BLO, %d, 1, 14, 5, 30, 2.5, 4.5, 1\r\n",
                          blockOf(sample));
            out.data += line;
        }
        std::snprintf(line, sizeof line, "AMO, %dA, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n", sample);
        out.data += line;
        if (sample % 21 == 0) {
            out.data += "\"DIR\" 1,2 3 \"OLD\"\r\n\"DIR\" 1,2 3 \"OLD\"\r\n";
            std::snprintf(
                line, sizeof line,
                "\"*REMOVE\" 1 1 \"@HERE@\" \"KT%d-%dA\" \"%%22DIR%%22 1,2 3 %%22OLD%%22\"\r\n",
                blockOf(sample), sample);
            out.fits += line;
        }
        for (int step = 0; step < 10; ++step) {
            std::snprintf(line, sizeof line, "LAV, %dMT, %.1f, %.1f, %.3f\r\n", step * 10,
                          180 + noise(random) + step, 50 + noise(random), 10.0 - step * 0.9);
            out.data += line;
        }
        out.data += "FIM, 0\r\n";
        if (sample % 7 == 0) {
            std::snprintf(line, sizeof line, "\"KT%d-%dA\" %6.1f%6.1f%6.1f  \"40MT,50MT,60MT\"\r\n",
                          blockOf(sample), sample, 180 + noise(random), 50 + noise(random),
                          2 + noise(random) / 2);
            out.fits += line;
        }
        // And a plane for every fourteenth, saved as C saves it (any sample of the label).
        if (sample % 14 == 0) {
            std::snprintf(line, sizeof line,
                          "\"*PLANE\" %6.1f%6.1f%6.1f  \"0MT,10MT,20MT\" 1 \"\" \"KT%d-%dA\" 3\r\n",
                          90 + noise(random), 10 + noise(random), 5 + noise(random),
                          blockOf(sample), sample);
            out.fits += line;
        }
    }
    return out;
}

// Every line of `fits` once, in any order, and one hand-over mark.
bool isHandOverOf(const std::string& handOver, const std::string& fits) {
    auto lines = [](const std::string& text) {
        std::vector<std::string> all;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            all.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        std::sort(all.begin(), all.end());
        return all;
    };
    std::vector<std::string> handed = lines(handOver);
    auto mark = std::find_if(handed.begin(), handed.end(), [](const std::string& line) {
        return line.rfind("\"*PLACED\" ", 0) == 0;
    });
    if (mark == handed.end()) return false;
    handed.erase(mark);
    return handed == lines(fits);
}

// Starts torvelim --keys C DATA.DAT in the current folder, its output thrown away.
pid_t startMerge() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* arguments[] = {TORVELIM_BINARY, "--keys", "C", "DATA.DAT", nullptr};
    pid_t child = 0;
    int error = posix_spawn(&child, TORVELIM_BINARY, &actions, nullptr,
                            const_cast<char* const*>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);
    return child;
}

// The exit status of the child, or -signal when a signal ended it.
int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(KillDuringMerge, DataFileIsAlwaysTheOldOrTheCompleteNewContent) {
    const Generated generated = generate();
    ASSERT_GT(generated.data.size(), 2'000'000u);

    // One uninterrupted run on a copy: the new content, and how long a run takes.
    std::string newData;
    std::chrono::steady_clock::duration runTime{};
    {
        ScratchFolder folder;
        writeBytes("DATA.DAT", generated.data);
        writeBytes(savedFitsFileName, generated.fitsHere());
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(waitFor(startMerge()), 0);
        runTime = std::chrono::steady_clock::now() - start;
        newData = readBytes("DATA.DAT");
        ASSERT_FALSE(fileExists(savedFitsFileName));
    }
    ASSERT_NE(newData, generated.data);
    ASSERT_GT(newData.size(), generated.data.size());
    auto count = [](const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++found;
        return found;
    };
    ASSERT_EQ(count(newData, "\r\n\"DIR\" "), static_cast<size_t>(samples / 7 + samples / 21));
    ASSERT_EQ(count(newData, "\"DIR\" 1,2 3 \"OLD\""), static_cast<size_t>(samples / 21));
    ASSERT_EQ(count(newData, "\r\n\"PLA\" "), static_cast<size_t>(samples / 14));

    ScratchFolder folder;
    std::mt19937 random(7);
    const auto killingStart = std::chrono::steady_clock::now();
    int killed = 0, keptOld = 0, gotNew = 0, duringWrite = 0, finished = 0, fitsLeft = 0,
        handedOver = 0;
    for (int attempt = 0; attempt < kills; ++attempt) {
        if (std::chrono::steady_clock::now() - killingStart > longestKilling) break;
        SCOPED_TRACE("kill " + std::to_string(attempt + 1));
        writeBytes("DATA.DAT", generated.data);
        const std::string savedFits = generated.fitsHere();
        writeBytes(savedFitsFileName, savedFits);
        // Any moment of the run: start, catalogue, merge, replacement, removal of the fits; every
        // other kill aims at the last tenth, where the fits are handed over and the data file is
        // renamed.
        const long long runMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
        std::uniform_int_distribution<long long> moment =
            attempt % 2 == 0 ? std::uniform_int_distribution<long long>(0, runMicroseconds * 9 / 10)
                             : std::uniform_int_distribution<long long>(
                                   runMicroseconds * 85 / 100, runMicroseconds * 105 / 100);
        pid_t child = startMerge();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        const int status = waitFor(child);
        if (status == -SIGKILL) {
            ++killed;
        } else {
            ++finished;
            EXPECT_EQ(status, 0);
        }

        const std::string data = readBytes("DATA.DAT");
        const bool isOld = data == generated.data;
        const bool isNew = data == newData;
        ASSERT_TRUE(isOld || isNew)
            << "the data file has " << data.size() << " bytes, neither " << generated.data.size()
            << " (old) nor " << newData.size() << " (new)";
        // A scratch file a kill left is removed by the next run (below, or the next round's).
        if (!scratchFilesIn().empty()) ++duringWrite;
        const bool fitsLeftThere = fileExists(savedFitsFileName);
        const std::string fits = fitsLeftThere ? readBytes(savedFitsFileName) : "";
        if (fitsLeftThere && fits != savedFits) {
            EXPECT_TRUE(isHandOverOf(fits, savedFits)) << fits.substr(0, 200);
            ++handedOver;
        }
        if (isOld) {
            ++keptOld;
            ASSERT_TRUE(fitsLeftThere);
        } else {
            ++gotNew;
            if (fitsLeftThere) ++fitsLeft;
        }
        // The next run completes the merge: the new content exactly, each fit once.
        EXPECT_EQ(waitFor(startMerge()), 0);
        EXPECT_EQ(readBytes("DATA.DAT"), newData);
        EXPECT_FALSE(fileExists(savedFitsFileName));
        EXPECT_TRUE(scratchFilesIn().empty());
    }
    EXPECT_GT(killed, 0);
    std::printf(
        "[ kill test ] %d runs killed (%d while the new data file was being written), "
        "%d finished first; the data file was old %d times, new %d times (%d of them with "
        "TORVELIM.$$1 not yet removed), never anything else; %d times the fits were handed "
        "over; the next run always gave the new content exactly\n",
        killed, duringWrite, finished, keptOld, gotNew, fitsLeft, handedOver);
}

}  // namespace
}  // namespace torvelim
