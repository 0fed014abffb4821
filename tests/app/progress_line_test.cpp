// The progress line of long runs, on a clock the test sets: nothing for work that ends within
// the delay, then the count rewritten in place no oftener than the interval, and a line feed at
// the end. The whole-file --plot writes it when the delay is zero, and not otherwise.
#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "datafile/file_system.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using std::chrono::milliseconds;

struct ProgressCase {
    const char* what;
    std::vector<int> doneAtMilliseconds;  // item k + 1 done at this time
    std::string expected;
};

class ProgressLineTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLineTest, ShowsTheCountOnlyOnceTheWorkTakesLong) {
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto now = start;
    std::ostringstream out;
    const std::vector<int>& times = GetParam().doneAtMilliseconds;
    ProgressLine progress(out, "figures", times.size(), {milliseconds(1000), milliseconds(250)},
                          [&] { return now; });
    for (size_t k = 0; k < times.size(); ++k) {
        now = start + milliseconds(times[k]);
        progress.advance(k + 1);
    }
    progress.finish();
    EXPECT_EQ(out.str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressLineTest,
    ::testing::Values(ProgressCase{"within the second", {100, 500, 999}, ""},
                      ProgressCase{"no work", {}, ""},
                      // Shown at 1000 ms, then at 1300 (not at 1100, too soon), 1600 and 1850;
                      // the last count comes with the line feed.
                      ProgressCase{"longer than a second",
                                   {400, 1000, 1100, 1300, 1400, 1600, 1850, 1900},
                                   "figures 2/8\rfigures 4/8\rfigures 6/8\rfigures 7/8\rfigures "
                                   "8/8\n"},
                      ProgressCase{"last count shown already", {1200}, "figures 1/1\n"}),
    testing::caseName<ProgressCase>);

// Six samples; the progress comes through plotCommand's error stream.
std::string sixSamples() {
    std::vector<std::string> lines = {"COL,\"PB\",1,\"teste\"", "BLO,\"012\",1,2,30,4,5.5,6.5,7"};
    for (int k = 1; k <= 6; ++k) {
        lines.push_back("AMO,\"" + std::to_string(k) + "A\",2.2,11,\"\",\"T\",0,0,\"\",0,0");
        lines.insert(lines.end(), {"LAV,\"NRM\",10,40,5", "LAV,\"10\",12,42,4", "FIM"});
    }
    return testing::crlf(lines);
}

TEST(PlotProgressTest, WholeFileShowsItsCountWhenTheDelayIsZero) {
    testing::ScratchFolder folder;
    testing::writeBytes("DADOS.DAT", sixSamples());
    std::ostringstream err;
    ASSERT_EQ(plotCommand({"DADOS.DAT", "--out", "all.pdf"}, err, systemFileSystem(),
                          RecordReading::checked, {milliseconds(0), milliseconds(0)}),
              0);
    EXPECT_EQ(err.str(),
              "figures 1/6\rfigures 2/6\rfigures 3/6\rfigures 4/6\rfigures 5/6\rfigures 6/6\n");
}

TEST(PlotProgressTest, NothingForARunShorterThanTheDelayOrForOneSample) {
    testing::ScratchFolder folder;
    testing::writeBytes("DADOS.DAT", sixSamples());
    std::ostringstream err;
    ASSERT_EQ(plotCommand({"DADOS.DAT", "--out", "all.pdf"}, err, systemFileSystem(),
                          RecordReading::checked, {std::chrono::hours(1), milliseconds(0)}),
              0);
    ASSERT_EQ(plotCommand({"DADOS.DAT", "PB12-1A", "--out", "one.pdf"}, err, systemFileSystem(),
                          RecordReading::checked, {milliseconds(0), milliseconds(0)}),
              0);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace torvelim
