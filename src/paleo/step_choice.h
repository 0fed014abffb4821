// The automatic choice of the steps of a sample's characteristic component: the contiguous run
// of demagnetisation steps that best forms a straight line, with the figures behind the choice.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "paleo/directions.h"

namespace torvelim {

struct StepChoiceLimits {
    int minSteps = 3;
    double maxMad = 10;         // free-line maximum angular deviation, degrees
    double maxDang = 10;        // angle between the free line and the run's centre of mass, degrees
    double dangWeight = 3;      // the misfit of a run is MAD + dangWeight * DANG
    double degreesPerStep = 1;  // how many degrees of misfit one more step of the run is worth
};

struct StepChoice {
    int first = 0;          // index of the run's first step in the input
    int last = 0;           // index of its last step (inclusive)
    bool anchored = false;  // the run reaches the last step: the line goes through the origin
    double mad = 0;         // free-line MAD, degrees
    double dang = 0;        // degrees
    Vector3 freeLine;       // unit vector, from the later steps towards the earlier ones
    Vector3 anchoredLine;   // unit vector of the line through the origin, same sense
    int stepCount() const { return last - first + 1; }
};

struct StepChoiceOutcome {
    std::optional<StepChoice> choice;
    std::string why;  // why there is no choice; empty when there is one
};

// The steps are the measured vectors (north, east, down) in treatment order, the origin not
// included. Never NaN: a run whose line or centre is undefined does not qualify.
StepChoiceOutcome chooseComponentSteps(std::span<const Vector3> steps,
                                       const StepChoiceLimits& limits = {});

}  // namespace torvelim
