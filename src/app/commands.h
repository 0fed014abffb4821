// The forms of the command line, each a function that returns the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace torvelim {

class Display;
class FileSystem;
struct SampleCatalogue;

// Stops the program with one line when the catalogue holds no sample: "no sample records in
// DATA.DAT", and how to convert the file when its lines end in LF alone.
void requireSamples(FileSystem& files, const std::string& dataFileName,
                    const SampleCatalogue& catalogue);

// torvelim --list DATAFILE: the catalogue as tab-separated text.
int listCommand(const std::string& dataFileName, std::ostream& out);

// torvelim --fit DATAFILE [LABEL [STEPS]]: fits from the command line as JSON lines.
int fitCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// torvelim DATAFILE and torvelim --keys SCRIPT DATAFILE: the interactive run on a display.
int interactiveCommand(const std::string& dataFileName, Display& display);
// The same run with every file reached through `files`, so that tests can make file operations
// fail on purpose; its warnings go to standard error, or to `notices`.
int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files);
int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files,
                       std::ostream& notices);

}  // namespace torvelim
