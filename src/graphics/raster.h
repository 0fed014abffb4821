// The 640 x 200 one-bit picture that everything is drawn into. Back ends only show it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace torvelim {

class Raster {
  public:
    static constexpr int width = 640;
    static constexpr int height = 200;
    static constexpr int bytesPerRow = width / 8;

    bool lit(int x, int y) const {
        if (!inside(x, y)) return false;
        return (bits_[index(x, y)] >> (7 - x % 8)) & 1;
    }
    // Pixels outside the raster are ignored.
    void set(int x, int y, bool on) {
        if (!inside(x, y)) return;
        uint8_t mask = static_cast<uint8_t>(1u << (7 - x % 8));
        if (on)
            bits_[index(x, y)] |= mask;
        else
            bits_[index(x, y)] &= static_cast<uint8_t>(~mask);
    }
    // set() for a pixel the caller has placed inside the raster already.
    void setInside(int x, int y, bool on) {
        uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
        uint8_t& byte = bits_[index(x, y)];
        byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }
    // The eight pixels from x (a multiple of 8) on in row y, inside the raster, the leftmost
    // in the high bit: `lit` set and `dark` cleared, the others left as they are.
    void storeBits(int x, int y, uint8_t lit, uint8_t dark) {
        uint8_t& byte = bits_[index(x, y)];
        byte = static_cast<uint8_t>((byte & ~dark) | lit);
    }
    // The bytes as bits() lays them out, for drawing code that steps through them itself.
    uint8_t* drawingBytes() { return bits_.data(); }
    void clear() { bits_.fill(0); }
    // Moves the picture up by `rows` pixel rows; the rows that come free at the bottom are dark.
    void scrollUp(int rows) {
        if (rows <= 0) return;
        if (rows >= height) return clear();
        auto freed = std::copy(bits_.begin() + rows * bytesPerRow, bits_.end(), bits_.begin());
        std::fill(freed, bits_.end(), uint8_t{0});
    }
    // Row-major, 80 bytes a row, the leftmost pixel in the high bit.
    const std::array<uint8_t, bytesPerRow * height>& bits() const { return bits_; }
    bool operator==(const Raster&) const = default;

    static bool inside(int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; }

  private:
    static int index(int x, int y) { return y * bytesPerRow + x / 8; }
    std::array<uint8_t, bytesPerRow * height> bits_{};
};

}  // namespace torvelim
