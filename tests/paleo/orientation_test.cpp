// The rotations from specimen to geographic coordinates and the bedding correction, against
// values computed independently in python3 (math module only): the geographic direction by a
// rotation of the specimen vector about y through the x axis' plunge and then about the
// vertical through its azimuth; the bedding correction by Rodrigues' rotation formula about
// the strike (dip direction + 90) through the dip, which brings the down-dip line to horizontal
// and the bedding pole to vertical.
#include "paleo/orientation.h"

#include <gtest/gtest.h>

#include "paleo/directions.h"

namespace torvelim {
namespace {

struct RotationCase {
    double declination, inclination;  // before
    double azimuth, angle;            // x azimuth and plunge, or dip direction and dip
    double expectedDeclination, expectedInclination;
};

Direction rotated(const RotationCase& c, bool tilt) {
    const Vector3 v = directionToVector(c.declination, c.inclination, 1);
    const Vector3 out =
        tilt ? tiltCorrected(v, c.azimuth, c.angle) : specimenToGeographic(v, c.azimuth, c.angle);
    Direction d = vectorToDirection(out);
    if (d.declination < 0) d.declination += 360;
    return d;
}

TEST(Orientation, SpecimenToGeographic) {
    const RotationCase cases[] = {
        {30, 20, 110, -35, 138.5710, -10.7549},
        {200, -45, 300, 60, 259.1961, -68.2787},
        {0, 0, 75, 0, 75, 0},     // the x axis itself: at its azimuth
        {0, 90, 75, 0, 255, 90},  // z down when x is horizontal
    };
    for (const RotationCase& c : cases) {
        const Direction d = rotated(c, false);
        EXPECT_NEAR(d.declination, c.expectedDeclination, 2e-3) << c.declination;
        EXPECT_NEAR(d.inclination, c.expectedInclination, 2e-3) << c.declination;
    }
}

TEST(Orientation, TiltCorrection) {
    const RotationCase cases[] = {
        {50, 30, 120, 40, 63.9700, 11.1063},
        {350, -10, 20, 75, 296.1442, -60.3138},
        {120, 40, 120, 40, 120, 0},  // the down-dip line becomes horizontal
    };
    for (const RotationCase& c : cases) {
        const Direction d = rotated(c, true);
        EXPECT_NEAR(d.declination, c.expectedDeclination, 2e-3) << c.declination;
        EXPECT_NEAR(d.inclination, c.expectedInclination, 2e-3) << c.declination;
    }
}

}  // namespace
}  // namespace torvelim
