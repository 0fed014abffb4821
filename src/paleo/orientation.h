// The rotations that bring a direction measured in a specimen's own axes into geographic
// coordinates and then into the coordinates of its bedding restored to horizontal.
//
// Vectors are (north, east, down), as in directions.h. The specimen's axes follow the usual
// laboratory convention (e.g. Tauxe 2010, Essentials of Paleomagnetism, ch. 9): its x axis
// points at azimuth A with plunge P (positive downwards), its y axis is horizontal at A + 90,
// and z completes the right-handed set (at azimuth A + 180, plunge 90 - P).
#pragma once

#include "paleo/directions.h"

namespace torvelim {

// The specimen-coordinate vector v in geographic coordinates: x A1 + y A2 + z A3, with A1, A2
// and A3 the specimen's axes as unit vectors in geographic coordinates.
Vector3 specimenToGeographic(const Vector3& v, double xAzimuth, double xPlunge);

// The geographic vector v with the bedding (dipping `dip` degrees towards `dipDirection`)
// rotated back to horizontal about its strike: the down-dip line becomes horizontal towards
// the dip direction.
Vector3 tiltCorrected(const Vector3& v, double dipDirection, double dip);

}  // namespace torvelim
