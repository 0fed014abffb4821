// What an import from another format gives: the collection's sites, specimens and steps, ready to
// be written as a keyword data file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace torvelim {

// The frame in which imported directions are given: the specimen's own axes, geographic
// (north, east, down) or corrected for the bedding's tilt.
enum class ImportFrame { specimen, geographic, tilt };

struct ImportedStep {
    std::string label;  // "NRM", "20MT", "300C" or the source's own
    double declination = 0;
    double inclination = 0;
    double intensity = 0;
};

struct ImportedSpecimen {
    std::string blockName;            // the block record's name
    std::string sampleName;           // the sample record's name
    double volume = 0;                // as the sample record holds it; 0 when unknown
    std::vector<ImportedStep> steps;  // in measurement order
    std::string source;               // where it was read ("file, line 12"), for messages
};

struct ImportedSite {
    int number = 0;
    std::optional<double> latitude;   // degrees, north positive
    std::optional<double> longitude;  // degrees, east positive
    std::vector<ImportedSpecimen> specimens;
};

struct ImportedCollection {
    std::string name;
    std::string comment;  // the collection record's comment: where the data came from
    std::vector<ImportedSite> sites;
};

}  // namespace torvelim
