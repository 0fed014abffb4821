// The 3 x 5 pixel font: its table, the text position, the wraps at the right edge and at the
// bottom, and drawing over the raster without erasing.
#include "graphics/tiny_font.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "graphics/drawing.h"

namespace torvelim {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Comparing complete sets of lit pixels catches stray pixels anywhere on the raster, not just
// missing ones in the glyph.
Pixels litPixels(const Raster& raster) {
    Pixels pixels;
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x)
            if (raster.lit(x, y)) pixels.insert({x, y});
    return pixels;
}

// The pixels of an octal glyph value placed with its top-left pixel at (x, y).
Pixels glyphPixels(int octal, int x, int y) {
    // Each octal digit is one row of three pixels, the top row first. Bit 14 is the top-left
    // pixel: 025755 reads 2, 5, 7, 5, 5, which is 010, 101, 111, 101, 101, the letter A.
    Pixels pixels;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
            if ((octal >> (14 - (3 * j + i))) & 1) pixels.insert({x + i, y + j});
    return pixels;
}

// The glyph value read back from the raster at (x, y).
int glyphAt(const Raster& raster, int x, int y) {
    int value = 0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
            if (raster.lit(x + i, y + j)) value |= 1 << (14 - (3 * j + i));
    return value;
}

// The pixels are written out by hand here, so this test does not depend on the octal decoding of
// the helpers. Afterwards the font position is at the start column of the next row.
TEST(TinyFont, LetterAAtTheFirstCellLightsItsTenPixels) {
    Screen screen;
    drawTinyText(screen, "A", 1, 1);
    EXPECT_EQ(
        litPixels(screen.raster),
        (Pixels{{1, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {2, 3}, {0, 4}, {2, 4}}));
    EXPECT_EQ(screen.fontCol, 1);
    EXPECT_EQ(screen.fontRow, 2);
}

TEST(TinyFont, TableGlyphsAsGiven) {
    struct Case {
        char character;
        int octal;
    };
    const Case cases[] = {{'0', 025552}, {'1', 026227}, {'-', 000700}, {'+', 002720},
                          {'.', 000020}, {'|', 022222}, {'~', 070000}, {'Z', 071247},
                          {'z', 071247}, {'m', 057555}, {'#', 057575}, {'{', 012621},
                          {'}', 042324}, {'`', 021000}, {'@', 025774}, {'_', 000007}};
    for (const auto& item : cases) {
        Screen screen;
        drawTinyText(screen, std::string(1, item.character), 11, 4);
        // Column 11, row 4 starts at pixel (4 * 10, 6 * 3) = (40, 18). The first check reads only
        // the glyph's own 3 x 5 box; the second also rejects pixels outside it.
        EXPECT_EQ(glyphAt(screen.raster, 40, 18), item.octal) << item.character;
        EXPECT_EQ(litPixels(screen.raster), glyphPixels(item.octal, 40, 18)) << item.character;
    }
}

TEST(TinyFont, SmallLettersAreDrawnAsCapitals) {
    Screen small, capital;
    drawTinyText(small, "abcdefghijklmnopqrstuvwxyz", 1, 10);
    drawTinyText(capital, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 10);
    EXPECT_EQ(small.raster, capital.raster);
}

TEST(TinyFont, CodesWithoutAGlyphDrawNothingButTakeTheirCell) {
    Screen screen;
    // Codes from 0x80 up are negative where char is signed, so they must not reach a table as they
    // are. The six codes take six cells, which puts the A at x 6 * 4 = 24.
    std::string text = {'\x01', '\x1f', '\x7f', '\x80', '\xe7', '\xff', 'A'};
    drawTinyText(screen, text, 1, 1);
    EXPECT_EQ(litPixels(screen.raster), glyphPixels(025755, 24, 0));
}

// Columns 152 to 160 hold nine characters, the last at x 636. The tenth, a B, returns to column
// 152 and not to column 1, one row of six pixels lower. The final font row is 7, one below the
// last row used.
TEST(TinyFont, TwelveCharactersAtColumn152WrapAfterNineToTheStartColumn) {
    Screen screen;
    drawTinyText(screen, "ABABABABABAB", 152, 5);
    Pixels expected;
    for (int n = 0; n < 12; ++n) {
        int x = n < 9 ? 604 + 4 * n : 604 + 4 * (n - 9);
        int y = n < 9 ? 24 : 30;
        Pixels glyph = glyphPixels(n % 2 == 0 ? 025755 : 065656, x, y);
        expected.insert(glyph.begin(), glyph.end());
    }
    EXPECT_EQ(litPixels(screen.raster), expected);
    EXPECT_EQ(screen.fontRow, 7);
    EXPECT_EQ(screen.fontCol, 152);
}

TEST(TinyFont, TextRunningBelowRow33ContinuesOnRow1) {
    Screen screen;
    // A, B and C take columns 158 to 160 of row 33, so the wrap at the right edge and the one at
    // the bottom happen together on D. It keeps the start column, x 628, at y 0.
    drawTinyText(screen, "ABCD", 158, 33);  // D wraps to row 34, which is row 1
    Pixels expected = glyphPixels(025755, 628, 192);
    for (auto [octal, x, y] :
         {std::tuple{065656, 632, 192}, {034443, 636, 192}, {065556, 628, 0}}) {
        Pixels glyph = glyphPixels(octal, x, y);
        expected.insert(glyph.begin(), glyph.end());
    }
    EXPECT_EQ(litPixels(screen.raster), expected);
    EXPECT_EQ(screen.fontRow, 2);

    // A start row past the bottom wraps in the same way as one reached while drawing.
    Screen below;
    drawTinyText(below, "A", 1, 34);
    EXPECT_EQ(litPixels(below.raster), glyphPixels(025755, 0, 0));
    EXPECT_EQ(below.fontRow, 2);
}

TEST(TinyFont, EmptyTextDrawsNothingAndStillAdvancesTheRow) {
    Screen screen;
    drawTinyText(screen, "", 7, 12);
    EXPECT_EQ(screen.raster, Raster());
    EXPECT_EQ(screen.fontCol, 7);
    EXPECT_EQ(screen.fontRow, 13);
}

TEST(TinyFont, DrawsOverTheRasterWithoutErasingAndLeavesTheTextCursor) {
    Screen screen;
    // On a fully lit raster any cleared pixel shows, and glyphs such as "-" leave most of their
    // cell unlit. This differs from the text layer, where a character replaces its whole cell. The
    // text cursor is separate from the font position and must not move.
    fillBox(screen, 0, 0, 639, 199);
    screen.cursorRow = 7;
    screen.cursorColumn = 9;
    drawTinyText(screen, "AB-x", 3, 3);
    EXPECT_EQ(litPixels(screen.raster).size(), 640u * 200u);
    EXPECT_EQ(screen.cursorRow, 7);
    EXPECT_EQ(screen.cursorColumn, 9);
}

// Turning such a column or row into pixels with plain int arithmetic would overflow. Only the
// return from the call and the kept start column are checked; the resulting row and pixels are
// left open.
TEST(TinyFont, PositionsFarOffTheGridAreHarmless) {
    const std::pair<int, int> positions[] = {{INT_MAX, 1}, {INT_MIN, 5},       {1, INT_MAX},
                                             {5, INT_MIN}, {INT_MAX, INT_MAX}, {0, 0}};
    for (auto [column, row] : positions) {
        Screen screen;
        drawTinyText(screen, "ABC", column, row);
        EXPECT_EQ(screen.fontCol, column);
    }
}

}  // namespace
}  // namespace torvelim
