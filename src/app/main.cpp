// The program's entry point: hands the command line to runCommandLine.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/failure.h"

namespace {

// A standard stream closed by the caller gets /dev/null, opened for reading only, under its
// number: a file the program opens can never take that number and receive the output, and a
// write to the stream still fails as it would on the closed one.
void keepStandardStreamsOccupied() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDONLY);
            if (opened >= 0 && opened != stream) close(opened);
        }
}

}  // namespace

int main(int argc, char** argv) {
    keepStandardStreamsOccupied();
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
