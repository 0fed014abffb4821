// The headless back end in the built program: torvelim --keys SCRIPT DATAFILE. A bad script is a
// usage error before any file is touched; a screenshot shows what was drawn before the poll that
// took it; the end of the script is a break-off with its own line and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "graphics/raster.h"
#include "graphics/text_layer.h"
#include "platform/png_support.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::readPng;
using testing::ScratchFolder;
using testing::writeBytes;

const std::string data =
    "COL, PB, 1, Serra\r\n"
    "SIT, 5, 15, 3, 87, -23, 30, 15, -46, 10, 5, 6.56, -2.25\r\n"
    "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1\r\n"
    "AMO, 1A, 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n"
    "LAV, NRM, 195.7, 68.2, 5.0\r\n"
    "LAV, 10, 190.4, 67.6, 5.3\r\n"
    "LAV, 20, 185.0, 61.8, 5.9\r\n"
    "FIM, 0\r\n";

struct RunResult {
    int status = -1;
    std::string error;
};

RunResult runKeys(const std::string& script) {
    std::string command = std::string("'") + TORVELIM_BINARY + "' --keys '" + script +
                          "' DATA.DAT >run.out 2>run.err";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes("run.err")};
}

TEST(ScriptRun, ABadTokenIsAUsageErrorBeforeAnyFileIsTouched) {
    for (const std::string script : {"C BOGUS", "DOWN SHOT=picture", "@missing-keys.txt"}) {
        ScratchFolder folder;
        writeBytes("DATA.DAT", data);
        RunResult run = runKeys(script);
        EXPECT_EQ(run.status, 2) << script;
        EXPECT_NE(run.error.find("torvelim:"), std::string::npos) << run.error;
        EXPECT_FALSE(fileExists("TORVELIM.$$1")) << script;
        EXPECT_EQ(readBytes("DATA.DAT"), data);
    }
}

TEST(ScriptRun, ShotShowsTheSelectionScreenAndTheEndBreaksOffWithStatus3) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", data);
    RunResult run = runKeys("DOWN SHOT=selection.png");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.error, "key script ended\n");
    EXPECT_EQ(readBytes("DATA.DAT"), data);  // a break-off does not merge
    EXPECT_TRUE(fileExists("TORVELIM.$$1"));

    auto shot = readPng("selection.png");
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 200);
    // Text row 1 holds the prompt of the selection screen, drawn with the text layer.
    Screen expected;
    showText(expected,
             "Selecione (x) as amostras usando <ENTER> e as teclas de flechas; (C) "
             "continua:");
    int wrong = 0, lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < Raster::width; ++x) {
            wrong += (shot.at(x, y) == 255) != expected.raster.lit(x, y);
            lit += shot.at(x, y) == 255;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 500);
    // Every pixel is white or black.
    for (uint8_t sample : shot.samples) ASSERT_TRUE(sample == 0 || sample == 255);
}

TEST(ScriptRun, EShowsTheSampleViewsAndTheNextKeyIsCarriedOut) {
    ScratchFolder folder;
    writeBytes("DATA.DAT", data);
    RunResult run = runKeys("ENTER C SHOT=before.png E SHOT=e.png Z SHOT=after.png F");
    EXPECT_EQ(run.status, 0) << run.error;
    auto before = readPng("before.png"), shown = readPng("e.png"), after = readPng("after.png");
    ASSERT_EQ(shown.width, 640);
    EXPECT_EQ(after.samples, before.samples);  // the analysis screen exactly as it was
    EXPECT_NE(shown.samples, before.samples);
    Screen expected;
    placeCursor(expected, 1, 46);
    showText(expected, "Intensidade / intensidade inicial");
    int wrong = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 360; x < Raster::width; ++x)
            wrong += (shown.at(x, y) == 255) != expected.raster.lit(x, y);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace torvelim
