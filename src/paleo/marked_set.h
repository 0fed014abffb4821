// The marked entries of the step series, gathered in step order at each drawing of the
// analysis screen: the input of the fits and of the marked-entry vector diagram.
#pragma once

#include <vector>

namespace torvelim {

struct MarkedPoint {
    int stepIndex = 0;                   // index of the entry in the step series (1-based)
    double x = 0, y = 0, z = 0;          // north, east, down
    double north = 0, east = 0, up = 0;  // plotting copies: north = x, east = y, up = -z
};

struct MarkedSet {
    std::vector<MarkedPoint> points;  // points[0] is the first marked entry
    int firstMarkedIndex = 0;         // kept from the previous drawing when nothing is marked
    int markedCount() const { return static_cast<int>(points.size()); }
};

}  // namespace torvelim
