// The forms of the command line, each a function that returns the exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "datafile/catalogue.h"

namespace torvelim {

class Display;
class FileSystem;

// torvelim --list DATAFILE: the catalogue as tab-separated text.
int listCommand(const std::string& dataFileName, std::ostream& out,
                RecordReading reading = RecordReading::checked);

// torvelim --fit DATAFILE [LABEL [STEPS]]: fits from the command line as JSON lines.
int fitCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
               RecordReading reading = RecordReading::checked);

// torvelim DATAFILE and torvelim --keys SCRIPT DATAFILE: the interactive run on a display.
int interactiveCommand(const std::string& dataFileName, Display& display,
                       RecordReading reading = RecordReading::checked);
// The same run with every file reached through `files`, so that tests can make file operations
// fail on purpose.
int interactiveCommand(const std::string& dataFileName, Display& display, FileSystem& files,
                       RecordReading reading = RecordReading::checked);

}  // namespace torvelim
