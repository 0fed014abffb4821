// The 3 x 5 pixel font in cells of 4 x 6 pixels: its glyph table and the drawing of a text
// from a cell of the 160 x 33 font grid, wrapping at the right edge and at the bottom.
#include "graphics/tiny_font.h"

#include <array>
#include <climits>
#include <cstdint>

namespace torvelim {

namespace {

// One glyph per character code, written in octal: each digit is a pixel row, top row first;
// within a digit 4 is the left pixel, 2 the middle one, 1 the right one. Codes 0 to 31 and 127
// are blank and the small letters repeat the capitals.
// clang-format off
constexpr std::array<uint16_t, 128> tinyGlyphs = {
    0, 0, 0, 0, 0, 0, 0, 0,  // 0-7
    0, 0, 0, 0, 0, 0, 0, 0,  // 8-15
    0, 0, 0, 0, 0, 0, 0, 0,  // 16-23
    0, 0, 0, 0, 0, 0, 0, 0,  // 24-31
    000000, 022202, 055000, 057575, 024712, 041241, 022457, 022000,  // 32-39
    012221, 042224, 052725, 002720, 000012, 000700, 000020, 001224,  // 40-47
    025552, 026227, 061247, 061216, 012471, 074617, 034757, 071222,  // 48-55
    075757, 075716, 002020, 002024, 012421, 007070, 042124, 071202,  // 56-63
    025774, 025755, 065656, 034443, 065556, 074647, 074644, 034553,  // 64-71
    055755, 072227, 011552, 045655, 044447, 057555, 015754, 075557,  // 72-79
    075744, 075572, 065655, 034216, 072222, 055557, 055552, 055575,  // 80-87
    055255, 055222, 071247, 032223, 004221, 062226, 025000, 000007,  // 88-95
    021000, 025755, 065656, 034443, 065556, 074647, 074644, 034553,  // 96-103
    055755, 072227, 011552, 045655, 044447, 057555, 015754, 075557,  // 104-111
    075744, 075572, 065655, 034216, 072222, 055557, 055552, 055575,  // 112-119
    055255, 055222, 071247, 012621, 022222, 042324, 070000, 000000,  // 120-127
};
// clang-format on

constexpr int glyphWidth = 3, glyphHeight = 5;
constexpr int cellWidth = 4, cellHeight = 6;
// A glyph that would start at this height or lower continues on font row 1.
constexpr long long lowestGlyphTop = 198;

bool glyphPixel(uint16_t glyph, int column, int row) {
    return (glyph >> (14 - (3 * row + column))) & 1;
}

int nextFontRow(int row) {
    return row < INT_MAX ? row + 1 : row;
}

}  // namespace

void drawTinyText(Screen& screen, const std::string& text, int column, int row) {
    screen.fontCol = column;
    screen.fontRow = row;
    // Positions in wide integers: a caller's column or row far off the grid must not overflow.
    const long long startX = cellWidth * static_cast<long long>(column) - cellWidth;
    long long x = startX;
    long long y = cellHeight * static_cast<long long>(row) - cellHeight;
    for (char character : text) {
        if (x >= Raster::width) {
            x = startX;
            screen.fontRow = nextFontRow(screen.fontRow);
            y = cellHeight * static_cast<long long>(screen.fontRow) - cellHeight;
        }
        if (y >= lowestGlyphTop) {
            screen.fontRow = 1;
            y = 0;
        }
        auto code = static_cast<unsigned char>(character);
        // Codes 128 to 255 have no glyph and draw nothing.
        uint16_t glyph = code < tinyGlyphs.size() ? tinyGlyphs[code] : 0;
        if (x >= 0 && x + glyphWidth <= Raster::width && y >= 0 &&
            y + glyphHeight <= Raster::height) {
            // A glyph row is three pixels of one byte of the raster or of two beside each other.
            const int left = static_cast<int>(x), top = static_cast<int>(y);
            const int byteLeft = left & ~7;
            for (int j = 0; j < glyphHeight; ++j) {
                const unsigned row = (glyph >> (3 * (glyphHeight - 1 - j))) & 7u;
                const unsigned placed = row << (16 - glyphWidth - (left & 7));
                screen.raster.storeBits(byteLeft, top + j, static_cast<uint8_t>(placed >> 8), 0);
                if (placed & 0xFFu)
                    screen.raster.storeBits(byteLeft + 8, top + j, static_cast<uint8_t>(placed), 0);
            }
            x += cellWidth;
            continue;
        }
        for (int j = 0; j < glyphHeight; ++j)
            for (int i = 0; i < glyphWidth; ++i) {
                long long px = x + i, py = y + j;
                if (glyphPixel(glyph, i, j) && px >= 0 && px < Raster::width && py >= 0 &&
                    py < Raster::height)
                    screen.raster.set(static_cast<int>(px), static_cast<int>(py), true);
            }
        x += cellWidth;
    }
    screen.fontRow = nextFontRow(screen.fontRow);
}

}  // namespace torvelim
