// X on the analysis screen: the figure of the current sample written as LABEL.pdf and
// LABEL.svg beside the data file. The ui asks for the files through the run's figure writer,
// which the app fills with the figures code; ui itself draws no figure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/store.h"

namespace torvelim {

struct FigureRequest {
    const SampleEntry* sample = nullptr;
    const StepSeries* steps = nullptr;
    // The fit of R on this sample since it was loaded; null when there is none.
    const FittedLine* lastFit = nullptr;
    std::string dataFileName;
    // The files to write, each in the format of its extension: LABEL.pdf and LABEL.svg.
    std::vector<std::string> fileNames;
};

// The label as a file name of its own: a slash, "..", a leading dash and every byte outside
// printable ASCII become '_', and an empty label is "_".
std::string figureFileBaseOf(const std::string& label);

// X: asks the run's figure writer for the files of the current sample and returns what row 23
// says: "Figura gravada: PB12-1A.pdf, PB12-1A.svg", or "Figura nao gravada: ..." when they
// could not be written (the reason then goes to the run's notices).
std::string writeFigureOfCurrentSample(Store& store);

}  // namespace torvelim
