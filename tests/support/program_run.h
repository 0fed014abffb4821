// The built program run as a child process in the current folder: its arguments handed over
// as they are (no shell), standard input from /dev/null, standard output and error into files,
// SIGHUP, SIGINT and SIGTERM at their default actions whatever the test runner set.
//
// A child that runs far longer than any run of these tests is killed (a hang shows as status
// -SIGKILL rather than as a test that never ends); no result depends on how long a run takes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace torvelim::testing {

inline constexpr auto hangLimit = std::chrono::seconds(60);

// Starts TORVELIM_BINARY with the arguments; -1 when it cannot be started.
// The output files are named from the test's current folder; the program runs in `folder`
// when one is given.
inline pid_t startProgram(const std::vector<std::string>& arguments,
                          const std::string& outFile = "/dev/null",
                          const std::string& errFile = "/dev/null",
                          const std::string& folder = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> words = {TORVELIM_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawn(&child, TORVELIM_BINARY, &actions, &attributes, argv.data(), environ) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The exit status of the child, or -signal when a signal ended it.
inline int waitForProgram(pid_t child) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() - start > hangLimit) kill(child, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Runs the program to its end; its standard error in `error` when asked for.
inline int runProgram(const std::vector<std::string>& arguments, std::string* error = nullptr) {
    const pid_t child = startProgram(arguments, "/dev/null", error ? "run.err" : "/dev/null");
    if (child < 0) return -1;
    const int status = waitForProgram(child);
    if (error) {
        error->clear();
        const int descriptor = ::open("run.err", O_RDONLY);
        char buffer[4096];
        ssize_t count;
        while (descriptor >= 0 && (count = ::read(descriptor, buffer, sizeof buffer)) > 0)
            error->append(buffer, static_cast<size_t>(count));
        if (descriptor >= 0) ::close(descriptor);
        ::unlink("run.err");
    }
    return status;
}

}  // namespace torvelim::testing
