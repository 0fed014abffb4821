// Sample PB12-3A of site 5 (steps NRM 12.5, 45.1 and 10 10.1, 40.2) as a merge writes a data
// file: its records up to the sample record, and the line and the plane that the fits of NRM, 10
// and the origin save behind it. The plane through the origin and both steps has the pole
// (267.57, 14.40), from the cross product of the two step vectors, and a MAD of 0.1 in tenths
// (zero but for the single-precision inclinations).
#pragma once

#include <string>

#include "support/test_support.h"

namespace torvelim::testing::merged3A {

inline const std::string head = crlf({
    "\"COL\" \"PB\" 1 \"Serra\"",
    "\"SIT\" 5 15,3,87 -23,30,15 -46,10,5 6.6,-2.2",
    "\"BLO\" \"12\" 1 14,05 30 2.4,4.7 1 ",
    "\"AMO\" \"3A\" 2.2 10.8 \"N\" \"B\",0,0 \"C\",0,0",
});
inline const std::string storedLine = "\"DIR\" 11.6,43.5 2.5 \"NRM,10,CENTRO\"\r\n";
inline const std::string storedPlane = "\"PLA\" 267.6,14.4 .1 3 \"NRM,10,CENTRO\"\r\n";

}  // namespace torvelim::testing::merged3A
