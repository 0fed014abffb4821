// Reading the command line and running the form it names.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace torvelim {

// Runs the program for the arguments after the program's name; returns the exit status.
// Fatal failures and break-offs arrive here as exceptions and are reported as one line on err.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace torvelim
