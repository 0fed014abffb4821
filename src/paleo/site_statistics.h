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

// Lines only: Fisher. A line and a plane or more: McFadden and McElhinny (1988), each plane's
// point nearest the mean iterated from the mean of the lines. Planes only: no mean.
SiteMean siteMean(const std::vector<SiteDirection>& directions);

// The Fisher (1953) statistics of unit vectors: the mean direction, R, k = (N - 1) / (N - R)
// and alpha95 = arccos(1 - (N - R) / R (20^(1 / (N - 1)) - 1)). Empty fields with `why` where
// they are not defined: no mean when R vanishes (the vectors cancel out), k and alpha95 for one
// vector, k for N = R (alpha95 is then 0), alpha95 when the directions are too scattered for a
// 95 % circle.
struct FisherStatistics {
    int n = 0;
    std::optional<Direction> mean;  // length 1
    double resultant = 0;
    std::optional<double> precision;
    std::optional<double> alpha95;
    std::string why;
};
FisherStatistics fisherStatistics(const std::vector<Vector3>& unitVectors);

// A site's virtual geomagnetic pole from its mean direction and location (Butler 1992); dp and dm
// are empty when the mean has no alpha95.
struct VirtualPole {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> dp;
    std::optional<double> dm;
};

// Empty when the mean has no direction or the location is no place on the globe (a latitude
// beyond +-90 or a value that is not finite).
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

// The poles given are all taken; the caller chooses them (the sites with a mean of N >= 2).
CollectionPole collectionPole(const std::vector<VirtualPole>& poles);

// `count` points (count >= 3) of the small circle at `radius` degrees around `centre`, evenly
// spaced and in order, as directions of length 1: the alpha95 circle of a mean, or a plane's
// great circle with the plane's pole and a radius of 90.
std::vector<Direction> circleAround(double declination, double inclination, double radius,
                                    int count);

}  // namespace torvelim
