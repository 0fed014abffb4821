// The program's entry point: hands the command line to runCommandLine.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/failure.h"

int main(int argc, char** argv) {
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        return torvelim::runCommandLine(arguments, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "torvelim: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "torvelim: unexpected failure\n";
    }
    return torvelim::exitFatal;
}
