// The figure of one sample as the command line and the interactive run draw it: its steps, the
// fit of its marks or its saved lines and planes, written to a file that is replaced only by a
// complete new one.
#pragma once

#include <optional>
#include <string>

#include "figures/figure.h"

namespace torvelim {

class FileSystem;
struct FigureRequest;
struct SampleEntry;
struct StepSeries;

// The steps of a loaded series (the origin entry left out), each fitted when it is marked, and
// the fit of the marks as --fit makes it (none with fewer than three).
FigureSample figureOfMarks(const StepSeries& steps, const std::string& label);

// The sample's DIR and PLA records in the data file, added to the figure; the readable ones
// replace the fit of the marks (origin saved). Returns whether any was readable.
bool addSavedFits(FigureSample& figure, FileSystem& files, const std::string& dataFileName,
                  const SampleEntry& sample);

// The figure of a sample without a step list: its saved lines and planes, or the fit of its
// default marks when it has none.
FigureSample figureOfSavedOrDefault(const StepSeries& steps, FileSystem& files,
                                    const std::string& dataFileName, const SampleEntry& sample);

// Writes the bytes as `name`: written beside it and renamed into place, so that a failure never
// leaves a partial figure. A failure is fatal with one line naming the file.
void writeFigureFile(FileSystem& files, const std::string& name, const std::string& bytes);

// X: the figure of the request's sample with its last fit (none: its saved lines and planes, or
// no fit), written as each of the request's files in the format of its extension. The files
// are replaced together or not at all: each is written beside its name first, and when a later
// rename fails the files renamed before it get their old bytes back. Returns the failure as one
// line, or nothing.
std::optional<std::string> writeRequestedFigure(FileSystem& files, const FigureRequest& request);

}  // namespace torvelim
