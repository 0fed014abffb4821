// The raster: pixel addressing, its byte layout, the edges and the scroll of the text layer.
#include "graphics/raster.h"

#include <gtest/gtest.h>

namespace torvelim {
namespace {

TEST(Raster, SetPixelsLandInTheirBitOfTheRowMajorBytes) {
    Raster raster;
    raster.set(0, 0, true);
    raster.set(9, 0, true);
    raster.set(639, 199, true);
    EXPECT_EQ(raster.bits()[0], 0x80);
    // The leftmost pixel of a byte is its highest bit: x = 9 falls in byte 9 / 8 = 1 at bit 9 % 8
    // = 1 from the left, 0x80 >> 1 = 0x40.
    EXPECT_EQ(raster.bits()[1], 0x40);
    EXPECT_EQ(raster.bits()[Raster::bytesPerRow * 200 - 1], 0x01);
    EXPECT_TRUE(raster.lit(9, 0));
    EXPECT_FALSE(raster.lit(8, 0));
    raster.set(9, 0, false);
    EXPECT_EQ(raster.bits()[1], 0x00);
}

TEST(Raster, PixelsOutsideAreIgnoredAndReadDark) {
    Raster raster;
    const int outside[][2] = {{-1, 0}, {640, 0}, {0, -1}, {0, 200}, {100000, 100000}};
    for (auto [x, y] : outside) {
        raster.set(x, y, true);
        EXPECT_FALSE(raster.lit(x, y)) << x << "," << y;
    }
    // The whole raster is compared because an unchecked write at (640, 0) would wrap to (0, 1),
    // which reading (640, 0) back need not show.
    EXPECT_EQ(raster, Raster());
}

TEST(Raster, ScrollUpMovesRowsAndDarkensTheFreedRows) {
    Raster raster;
    raster.set(5, 8, true);
    raster.set(6, 199, true);
    raster.set(7, 3, true);  // scrolled off the top
    raster.scrollUp(8);
    EXPECT_TRUE(raster.lit(5, 0));
    EXPECT_TRUE(raster.lit(6, 191));
    // Row 199 moved to 191, so the freed rows start at 200 - 8 = 192.
    for (int y = 192; y < 200; ++y)
        for (int x = 0; x < 640; ++x) ASSERT_FALSE(raster.lit(x, y));
    EXPECT_FALSE(raster.lit(7, 3));
    // More rows than the raster has: the pixels still lit at (5, 0) and (6, 191) must go too.
    raster.scrollUp(500);
    EXPECT_EQ(raster, Raster());
}

}  // namespace
}  // namespace torvelim
