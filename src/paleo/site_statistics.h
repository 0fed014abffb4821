// Site means of sample directions, the sites' virtual geomagnetic poles and the mean pole of a
// collection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "paleo/directions.h"

namespace torvelim {

// One sample's interpretation as a site mean takes it: a line by its direction, a plane by its
// pole (declination and inclination in degrees).
struct SiteDirection {
    bool plane = false;
    double declination = 0;
    double inclination = 0;
};

// The mean of a site's directions: Fisher (1953) for lines only, McFadden and McElhinny (1988)
// for lines and planes. Fields without a defined value are empty and `why` says why.
struct SiteMean {
    int n = 0;  // directions used
    int lines = 0;
    int planes = 0;
    std::optional<double> declination;
    std::optional<double> inclination;
    std::optional<double> resultant;  // R
    std::optional<double> precision;  // k
    std::optional<double> alpha95;    // degrees
    std::string why;
    // The direction taken on each plane (nearest the mean), in the order of the planes given,
    // for the screen and the figures.
    std::vector<Direction> planePoints;
};

SiteMean siteMean(const std::vector<SiteDirection>& directions);

// A site's virtual geomagnetic pole from its mean direction and location (Butler 1992); dp and dm
// are empty when the mean has no alpha95.
struct VirtualPole {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> dp;
    std::optional<double> dm;
};

std::optional<VirtualPole> virtualPole(double siteLatitude, double siteLongitude,
                                       const SiteMean& mean);

// The Fisher mean of a collection's poles, southern ones taken as their antipodes.
struct CollectionPole {
    int n = 0;
    int reversed = 0;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> precision;  // K
    std::optional<double> alpha95;    // A95
    std::string why;
};

CollectionPole collectionPole(const std::vector<VirtualPole>& poles);

}  // namespace torvelim
