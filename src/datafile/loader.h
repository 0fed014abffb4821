// Loading one sample's steps from the data file into a step series.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "datafile/file_system.h"
#include "datafile/step_series.h"

namespace torvelim {

struct SampleEntry;
class TextFile;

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

// Loads samples one after another from one opening of the data file, as loadSample loads each:
// a sample whose record stands in the bytes read for the one before is read from them, so the
// samples of a whole file, loaded in file order, are read in one pass. The file's status is
// asked before every load; a file that changed takes the way of loadSample.
class SampleLoader {
  public:
    SampleLoader(FileSystem& files, std::string dataFileName, FileStatus catalogued);
    ~SampleLoader();
    SampleLoader(const SampleLoader&) = delete;
    SampleLoader& operator=(const SampleLoader&) = delete;
    std::variant<StepSeries, LoadRefusal> load(const SampleEntry& sample);

  private:
    FileSystem& files_;
    std::string dataFileName_;
    FileStatus catalogued_;
    std::unique_ptr<TextFile> file_;
};

}  // namespace torvelim
