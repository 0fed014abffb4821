// The forms of the command line, each a function that returns the exit status.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/progress_line.h"
#include "datafile/catalogue.h"

namespace torvelim {

class Display;
class FileSystem;
struct ImportFormat;
struct SampleCatalogue;
struct StepSeries;

// Stops the program with one line when the catalogue holds no sample: "no sample records in
// DATA.DAT", and how to convert the file when its lines end in LF alone.
void requireSamples(FileSystem& files, const std::string& dataFileName,
                    const SampleCatalogue& catalogue);
[[noreturn]] void failForNoSamples(FileSystem& files, const std::string& dataFileName);
// Whether the start of the file has line feeds and not one CR LF: a file written on Linux,
// whose lines the program does not see as lines.
bool linesEndInLineFeedAlone(FileSystem& files, const std::string& dataFileName);
// A file whose lines end in LF alone is one long line to the checked reading, which would
// report its first record as too long; it is told as a file without samples, with the hint.
void refuseLineFeedOnlyFile(FileSystem& files, const std::string& dataFileName,
                            RecordReading reading);

// torvelim --list DATAFILE: the catalogue as tab-separated text.
int listCommand(const std::string& dataFileName, std::ostream& out,
                RecordReading reading = RecordReading::checked);

// torvelim --saved DATAFILE: every DIR and PLA record of the data file as JSON lines.
int savedCommand(const std::string& dataFileName, std::ostream& out,
                 RecordReading reading = RecordReading::checked);

// torvelim --sites DATAFILE [--tsv]: each site's mean direction and virtual geomagnetic pole,
// then each collection's mean pole, as JSON lines or as tab-separated tables.
enum class SitesForm { jsonLines, table };
int sitesCommand(const std::string& dataFileName, std::ostream& out, SitesForm form,
                 FileSystem& files, RecordReading reading = RecordReading::checked);

// torvelim --fit DATAFILE [LABEL [STEPS]] and torvelim --fit DATAFILE [LABEL] --auto: fits from
// the command line as JSON lines.
int fitCommand(std::vector<std::string> arguments, std::ostream& out, std::ostream& err,
               RecordReading reading = RecordReading::checked);

// Marks exactly the listed steps (comma-separated labels, as --fit takes them) and unmarks the
// rest; says what is wrong with the list, if anything.
std::optional<std::string> markListedSteps(StepSeries& steps, const std::string& list,
                                           const std::string& sampleLabel);

// torvelim --plot DATAFILE LABEL [STEPS] --out FILE and torvelim --plot DATAFILE --out FILE.pdf:
// the figure of one sample as SVG, PDF or PNG, or one PDF page per sample.
int plotCommand(std::vector<std::string> arguments, std::ostream& err,
                RecordReading reading = RecordReading::checked);
// The same with every file reached through `files`, so that tests can make operations fail; the
// progress line of a whole-file run comes after `progress.after`.
int plotCommand(std::vector<std::string> arguments, std::ostream& err, FileSystem& files,
                RecordReading reading = RecordReading::checked,
                const ProgressTiming& progress = {});
// torvelim --plot-site DATAFILE SITE [--lang en|pt] --out FILE: the figure of one site's
// directions and mean; SITE is the site number, or COLLECTION:NUMBER.
int plotSiteCommand(std::vector<std::string> arguments, std::ostream& err, FileSystem& files,
                    RecordReading reading = RecordReading::checked);
// torvelim --plot-poles DATAFILE [--lang en|pt] --out FILE: the VGPs of every site and the
// collections' poles.
int plotPolesCommand(std::vector<std::string> arguments, FileSystem& files,
                     RecordReading reading = RecordReading::checked);

// torvelim --export-magic DATAFILE FOLDER: MagIC 3.0 tables of the data file in FOLDER.
int exportMagicCommand(const std::string& dataFileName, const std::string& folder,
                       RecordReading reading = RecordReading::checked);
int exportMagicCommand(const std::string& dataFileName, const std::string& folder,
                       FileSystem& files, RecordReading reading = RecordReading::checked);

// torvelim --import FORMAT FILE... --out DATAFILE [--collection NAME] [--frame F] [--force]:
// the input files read by the format's reader among `formats` and written as a new data file.
int importCommand(const std::vector<std::string>& arguments, std::ostream& out, FileSystem& files,
                  const std::vector<ImportFormat>& formats);

// torvelim DATAFILE and torvelim --keys SCRIPT DATAFILE: the interactive run on a display.
int interactiveCommand(const std::string& dataFileName, Display& display,
                       RecordReading reading = RecordReading::checked);
// The same run with every file reached through `files`, so that tests can make file operations
// fail on purpose; its warnings go to standard error, or to `notices`.
int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files);
int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files,
                       std::ostream& notices, RecordReading reading = RecordReading::checked);

}  // namespace torvelim
