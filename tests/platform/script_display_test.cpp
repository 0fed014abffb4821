// The headless back end: the key script's tokens and errors, one token per poll, screenshots as
// PNG, and the end of the script as a break-off.
#include "platform/script_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "base/keys.h"
#include "graphics/drawing.h"
#include "graphics/raster.h"
#include "platform/png_support.h"
#include "platform/raster_png.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readPng;
using testing::ScratchFolder;
using testing::writeBytes;

// What each poll of the display returns, "#shot FILE" for a screenshot token.
std::vector<std::string> describe(const std::vector<KeyToken>& tokens) {
    std::vector<std::string> out;
    for (const auto& token : tokens) {
        // A key is reported as its raw string. The longer words "#idle" and "#shot ..." cannot be
        // mistaken for the one-character key "#", which the comment cases below also expect.
        switch (token.kind) {
            case KeyToken::Kind::Key:
                out.push_back(token.key);
                break;
            case KeyToken::Kind::Idle:
                out.push_back("#idle");
                break;
            case KeyToken::Kind::Shot:
                out.push_back("#shot " + token.shotFile);
                break;
        }
    }
    return out;
}

TEST(KeyScript, EveryTokenKindGivesItsKey) {
    // Single characters stand for themselves and keep their case: C and c are two different keys.
    auto tokens = parseKeyScript(
        "ENTER UP DOWN LEFT RIGHT PGUP PGDN SPACE IDLE C c R + - @ 7 SHOT=first.png F1 ?");
    std::vector<std::string> expected = {
        keyEnter, keyUp, keyDown, keyLeft, keyRight, keyPageUp, keyPageDown,      " ", "#idle", "C",
        "c",      "R",   "+",     "-",     "@",      "7",       "#shot first.png"};
    // The length 2 is needed because the key begins with a NUL: built from the plain literal, the
    // string would stop there and be empty.
    expected.push_back(std::string("\0\x3b", 2));  // F1: scan code 59
    expected.push_back("?");
    EXPECT_EQ(describe(tokens), expected);
    // The list above uses the same constants as the parser's callers, so a wrong constant would go
    // unnoticed there. These two lines pin the actual bytes: NUL and 77 for the right arrow, a
    // carriage return for ENTER.
    EXPECT_EQ(keyRight, std::string("\0\x4d", 2));
    EXPECT_EQ(keyEnter, "\r");
}

TEST(KeyScript, TokensAreSeparatedByBlanksTabsAndLineEnds) {
    // Runs of separators count as one: the "\r\n\n" between ENTER and C must not yield empty
    // tokens.
    auto tokens = parseKeyScript("  DOWN\tENTER\r\n\nC  \n");
    EXPECT_EQ(describe(tokens), (std::vector<std::string>{keyDown, keyEnter, "C"}));
    EXPECT_TRUE(parseKeyScript("").empty());
    EXPECT_TRUE(parseKeyScript(" \t\r\n").empty());
}

class BadToken : public ::testing::TestWithParam<std::string> {};

// The bad word stands between two valid ones, so only it can cause the error, and the good token
// before it does not save the script.
TEST_P(BadToken, IsAUsageError) {
    EXPECT_THROW(parseKeyScript("DOWN " + GetParam() + " ENTER"), UsageError) << GetParam();
}

// The refused words cover names in the wrong case, unknown names, two characters in one word, a
// SHOT without a file name or without the .png ending, and characters outside printable ASCII,
// both as a single byte and as a two-byte UTF-8 sequence.
INSTANTIATE_TEST_SUITE_P(Tokens, BadToken,
                         ::testing::Values("enter", "Enter", "ESC", "CC", "UPP",
                                           "SHOT=", "SHOT=shot", "SHOT=.png", "SHOT", "shot=a.png",
                                           std::string("\x01"), std::string("\x7f"),
                                           std::string("\xe7"), "\xc3\xa7"),
                         testing::printedName<std::string>);

TEST(KeyScript, AtFileReadsTheTokensOfThatFileInPlace) {
    ScratchFolder folder;
    writeBytes("keys.txt", "DOWN\r\nENTER\r\n@more.txt\r\nSHOT=a.png\r\n");
    writeBytes("more.txt", "IDLE C");
    auto tokens = parseKeyScript("UP @keys.txt RIGHT");
    // The nested file is expanded where it is named: more.txt gives "#idle" and C after ENTER and
    // before the rest of keys.txt, and RIGHT follows only when keys.txt is used up.
    EXPECT_EQ(describe(tokens), (std::vector<std::string>{keyUp, keyDown, keyEnter, "#idle", "C",
                                                          "#shot a.png", keyRight}));
}

TEST(KeyScript, UnreadableOrEndlesslyNestedScriptFilesAreUsageErrors) {
    ScratchFolder folder;
    EXPECT_THROW(parseKeyScript("@missing.txt"), UsageError);
    // The file names itself, so every reading would open another one; the nesting limit ends this.
    writeBytes("loop.txt", "C @loop.txt");
    EXPECT_THROW(parseKeyScript("@loop.txt"), UsageError);
    writeBytes("bad.txt", "C BOGUS");
    EXPECT_THROW(parseKeyScript("@bad.txt"), UsageError);
}

// A '#' that starts a word in a script file comments out the rest of its line; inline, and
// inside a word, it is an ordinary character.
struct CommentCase {
    // Goes to the parser as it is; fileText plays a part only where this names @keys.txt.
    std::string inlineScript;
    std::string fileText;  // written to keys.txt
    std::vector<std::string> expected;
};

class KeyScriptComments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(KeyScriptComments, StandOnlyInFiles) {
    ScratchFolder folder;
    writeBytes("keys.txt", GetParam().fileText);
    EXPECT_EQ(describe(parseKeyScript(GetParam().inlineScript)), GetParam().expected);
}

// In the third case the words after '#' would each make the script fail or add a key if they were
// parsed, so the comment must be dropped before its words are looked at. In the last case the
// inline '#' is a key both times, while the one in the file hides UP; that comment ends with the
// file and does not swallow the inline '#' after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyScriptComments,
    ::testing::Values(
        CommentCase{"@keys.txt", "# select the first sample\r\nENTER C\r\n", {keyEnter, "C"}},
        CommentCase{"@keys.txt", "ENTER # then on\nDOWN\n#C\nA", {keyEnter, keyDown, "A"}},
        CommentCase{"@keys.txt", "ENTER #DOWN BOGUS @missing.txt\r\nR", {keyEnter, "R"}},
        CommentCase{"@keys.txt", "C # no line end after the comment", {"C"}},
        CommentCase{"@keys.txt", "SHOT=a#1.png C", {"#shot a#1.png", "C"}},
        CommentCase{"# C @keys.txt #", "DOWN # UP", {"#", "C", keyDown, "#"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// "C#" in a file is no key: a word that starts with '#' is a comment, any other word a token.
TEST(KeyScript, AWordWithATrailingHashInAFileIsStillAToken) {
    ScratchFolder folder;
    writeBytes("keys.txt", "C#");
    EXPECT_THROW(parseKeyScript("@keys.txt"), UsageError);
}

// The error line of a script that is refused.
std::string refusal(const std::string& script) {
    try {
        parseKeyScript(script);
    } catch (const UsageError& error) {
        return error.what();
    }
    // A script that passes gives a text no error line equals, so the comparison fails and shows
    // it.
    return "accepted";
}

TEST(KeyScript, ScriptFilesNestFourDeepAndNoDeeper) {
    ScratchFolder folder;
    writeBytes("k1.txt", "@k2.txt 1");
    writeBytes("k2.txt", "@k3.txt 2");
    writeBytes("k3.txt", "@k4.txt 3");
    writeBytes("k4.txt", "4");
    // Each file names the next one before its own digit, so the deepest digit comes first.
    EXPECT_EQ(describe(parseKeyScript("@k1.txt")), (std::vector<std::string>{"4", "3", "2", "1"}));
    writeBytes("k4.txt", "@k5.txt 4");
    // k5.txt exists, so the refusal can only come from the depth and not from a missing file.
    writeBytes("k5.txt", "5");
    EXPECT_EQ(refusal("@k1.txt"), "key script files nested more than 4 deep at @k5.txt");
}

TEST(KeyScript, AScriptOfMoreThan16MegabytesIsRefusedWithoutReadingOn) {
    ScratchFolder folder;
    const size_t limit = size_t{16} << 20;
    // The inline text counts too: "@exact.txt" and the file are 16 MB together.
    const std::string atExact = "@exact.txt";
    // "@exact.txt" has 10 characters, so the file gets 16777216 - 10 = 16777206 bytes: one C and
    // 16777205 blanks. The sum is exactly the limit, which is still accepted.
    writeBytes("exact.txt", "C" + std::string(limit - atExact.size() - 1, ' '));
    EXPECT_EQ(describe(parseKeyScript(atExact)), (std::vector<std::string>{"C"}));
    writeBytes("long.txt", "C" + std::string(limit, ' '));
    EXPECT_EQ(refusal("@long.txt"), "key script longer than 16 MB at @long.txt");
    // The inline text is now 12 characters long, which puts the sum 2 bytes over the limit.
    EXPECT_EQ(refusal("C @exact.txt"), "key script longer than 16 MB at @exact.txt");
    EXPECT_EQ(refusal(std::string(limit + 1, ' ')),
              "key script longer than 16 MB at the --keys argument");
    // An endless device is no regular file and is not read at all.
    try {
        parseKeyScript("@/dev/zero");
        ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "File open failed: /dev/zero (not a regular file)");
    }
    // Files that name each other many times count each time they are read: 20 reads of a
    // file of 1 MB of blanks.
    writeBytes("blanks.txt", std::string(size_t{1} << 20, ' '));
    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += "@blanks.txt ";
    // Fifteen readings with the 240 bytes of many.txt and the 9 inline ones still fit; the
    // sixteenth passes 16 MB. Counted once, blanks.txt would leave the script far below the limit.
    writeBytes("many.txt", twenty);
    EXPECT_EQ(refusal("@many.txt"), "key script longer than 16 MB at @blanks.txt");
}

TEST(ScriptDisplay, EachPollTakesOneTokenAndTheEndBreaksTheRunOff) {
    auto display = makeScriptDisplay(parseKeyScript("C IDLE RIGHT"));
    Raster raster;
    display->setGraphicsMode();
    display->idle(raster);  // takes no token
    EXPECT_EQ(display->readKey(raster), "C");
    display->idle(raster);
    // IDLE uses up a poll and answers with the empty string, meaning no key.
    EXPECT_EQ(display->readKey(raster), "");
    EXPECT_EQ(display->readKey(raster), keyRight);
    try {
        display->readKey(raster);
        ADD_FAILURE() << "no break-off";
    } catch (const BreakOff& end) {
        EXPECT_STREQ(end.what(), "key script ended");
    }
    // The end is lasting: a caller that polls again after the first break-off gets another one.
    EXPECT_THROW(display->readKey(raster), BreakOff);
}

TEST(ScriptDisplay, ShotSavesTheScreenAtItsPollAndThatPollGoesOn) {
    ScratchFolder folder;
    Screen screen;
    auto display = makeScriptDisplay(parseKeyScript("SHOT=one.png C SHOT=two.png SHOT=three.png"));
    // The screen only borrows the pointer; the local variable display remains the owner.
    screen.display = display.get();
    plot(screen, 3, 4);
    EXPECT_EQ(readKey(screen), "C");  // one.png shows the first pixel only
    plot(screen, 600, 150);
    EXPECT_THROW(readKey(screen), BreakOff);  // writes two.png and three.png, then the end
    auto one = readPng("one.png"), two = readPng("two.png"), three = readPng("three.png");
    // readPng answers with width 0 and no samples on failure, so these checks must stop the test
    // before at() indexes the samples.
    ASSERT_EQ(one.width, 640);
    ASSERT_EQ(two.width, 640);
    EXPECT_EQ(one.at(3, 4), 255);
    EXPECT_EQ(one.at(600, 150), 0);
    EXPECT_EQ(two.at(3, 4), 255);
    EXPECT_EQ(two.at(600, 150), 255);
    // Both shots are taken within one poll with nothing drawn in between, so they must be equal.
    EXPECT_EQ(three.samples, two.samples);
}

TEST(RasterPng, RoundTripGivesEveryPixelWhiteOnBlack) {
    ScratchFolder folder;
    Raster raster;
    uint32_t state = 12345;  // a fixed pseudo-random picture
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x) {
            // The unsigned arithmetic wraps modulo 2^32 by definition, so the picture is the same
            // on each run. The low bits of such a generator repeat quickly (bit 0 just
            // alternates); bit 16 has a period of 2^17 = 131072, longer than the 640 * 200 =
            // 128000 pixels.
            state = state * 1103515245u + 12345u;
            raster.set(x, y, (state >> 16) & 1);
        }
    writeRasterPng(raster, "picture.png");
    auto picture = readPng("picture.png");
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 200);
    // Mismatches are counted and checked once, so that a broken picture gives one failure and not
    // one for each pixel.
    int mismatches = 0;
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x)
            mismatches += picture.at(x, y) != (raster.lit(x, y) ? 255 : 0);
    EXPECT_EQ(mismatches, 0);
}

TEST(RasterPng, AFileThatCannotBeWrittenEndsTheProgramNamingIt) {
    ScratchFolder folder;
    try {
        writeRasterPng(Raster(), "no-such-folder/shot.png");
        ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
        // Only the path is looked for, which leaves the rest of the message free to change.
        EXPECT_NE(std::string(error.what()).find("no-such-folder/shot.png"), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace torvelim
