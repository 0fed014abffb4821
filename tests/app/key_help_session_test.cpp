// The list of keys (? or F1) on both screens of a run: shown until a key, which is not carried
// out, and the screen afterwards exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "app/commands.h"
#include "base/keys.h"
#include "graphics/screen_fixture.h"
#include "graphics/text_layer.h"
#include "support/test_display.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::readBytes;
using testing::ScratchFolder;
using testing::TestDisplay;
using testing::writeBytes;

bool shows(const Raster& raster, int row, const std::string& text) {
    return testing::sameTextCells(raster, testing::textPicture(row, 3, text), row, 3,
                                  2 + static_cast<int>(text.size()));
}

TEST(KeyHelpScreen, ShownUntilAKeyThenTheScreenAsItWas) {
    ScratchFolder folder;
    const std::string data = crlf({
        "COL, PB, 1, Serra",
        "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1",
        "AMO, 3A, 2.2, 10.8, N, B, 0, 0, C, 0, 0",
        "LAV, NRM, 12.5, 45.1, 3.5",
        "LAV, 10, 10.1, 40.2, 2.5",
        "FIM, 0",
    });
    writeBytes("DATA.DAT", data);
    // Selection: ?, the list until C (not carried out: the selection stays), ENTER, C.
    // Analysis: F1, the list until P (not carried out: the sample stays), then R G F.
    TestDisplay keys(
        {"?", "", "C", keyEnter, "C", keyF1, "", "P", keyUp, keyEnter, "A", "R", "G", "F"});
    EXPECT_EQ(interactiveCommand("DATA.DAT", keys), exitSuccess);
    ASSERT_EQ(keys.atPoll.size(), 14u);
    EXPECT_TRUE(shows(keys.atPoll[1], 2, "Teclas da tela de selecao"));
    EXPECT_TRUE(shows(keys.atPoll[1], 8, "C                  continua com as amostras marcadas"));
    EXPECT_TRUE(keys.atPoll[3] == keys.atPoll[0]);
    EXPECT_TRUE(shows(keys.atPoll[6], 2, "Teclas da tela de analise"));
    EXPECT_TRUE(shows(keys.atPoll[6], 10,
                      "D                  desfaz a ultima gravacao desta "
                      "execucao"));
    EXPECT_TRUE(shows(keys.atPoll[6], 12,
                      "E                  etapas em rede de igual area e queda da intensidade"));
    EXPECT_TRUE(keys.atPoll[8] == keys.atPoll[5]);
    // The run went on with the sample: its line is in the data file.
    EXPECT_NE(readBytes("DATA.DAT").find("\"DIR\" 11.6,43.5 2.5 \"NRM,10,CENTRO\"\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace torvelim
