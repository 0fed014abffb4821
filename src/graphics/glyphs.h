// The 8 x 8 character shapes of the text layer.
#pragma once

#include <array>
#include <cstdint>

namespace torvelim {

// Eight rows, top first; in each row the high bit is the leftmost pixel. Printable ASCII
// (32 to 126) has its own shape; every other code shows an open box, so that a byte the program
// cannot show still takes a visible place.
using TextGlyph = std::array<uint8_t, 8>;
const TextGlyph& textGlyph(unsigned char code);

}  // namespace torvelim
