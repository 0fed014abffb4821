// Loading one sample's steps from the data file into a step series.
#pragma once

#include <string>
#include <variant>

#include "datafile/step_series.h"

namespace torvelim {

class FileSystem;
struct FileStatus;
struct SampleEntry;

// Why a sample cannot be worked on.
enum class LoadRefusal {
    noSteps,          // no step record
    tooManySteps,     // more than the series holds
    dataFileChanged,  // the data file is not as the catalogue found it: read the catalogue again
};

// The refusal as the failure lines and the fit output name it.
const char* refusalText(LoadRefusal refusal);

// Loads the sample the catalogue entry `sample` describes (steps, vectors, difference vectors,
// "CENTRO" entry, default marks, cursor, header values) from the data file, which the catalogue
// found with status `catalogued`. The load goes straight to where the catalogue found the sample
// record and confirms that the sample is there; when the data file changed since the catalogue
// was made, or the record there is not that sample, nothing is loaded and the refusal is
// dataFileChanged. Fatal file failures end the program as usual.
std::variant<StepSeries, LoadRefusal> loadSample(FileSystem& files, const std::string& dataFileName,
                                                 const FileStatus& catalogued,
                                                 const SampleEntry& sample);

}  // namespace torvelim
