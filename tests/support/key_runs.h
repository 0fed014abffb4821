// The built program run on a key script through the shell (torvelim --keys SCRIPT DATAFILE) in
// the current folder, its standard output into run.out and its standard error into run.err.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace torvelim::testing {

struct Exit {
    int status = -1;
    std::string error;  // what the run wrote on standard error
};

inline Exit runKeys(const std::string& script, const std::string& dataFile = "DATA.DAT") {
    std::string command = std::string("'") + TORVELIM_BINARY + "' --keys '" + script + "' '" +
                          dataFile + "' >run.out 2>run.err";
    int raw = std::system(command.c_str());
    Exit exit;
    exit.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    exit.error = readBytes("run.err");
    return exit;
}

}  // namespace torvelim::testing
