// A step record of a generated data file and the line the merge writes for it, written out by
// hand: step s of sample k, in the compact shape of laboratories for even s, with blanks for odd.
#pragma once

#include <string>
#include <utility>

namespace torvelim::testing {

inline std::pair<std::string, std::string> stepLinePair(int k, int s) {
    const std::string label = std::to_string(s * 5);
    const std::string value = std::to_string(k % 360) + "." + std::to_string(s % 10);
    if (s % 2 == 0)
        return {"LAV,\"" + label + "\"," + value + ",48.5,1.1941E-03",
                "\"LAV\" \"" + label + "\"," + value + ",48.5,1.1941E-03"};
    return {"LAV, " + label + ", " + value + ", 45.1, 3.5",
            "\"LAV\"  " + label + ", " + value + ", 45.1, 3.5"};
}

}  // namespace torvelim::testing
