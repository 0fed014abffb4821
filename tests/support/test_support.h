// Helpers shared by the tests: a scratch folder per test and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace torvelim::testing {

// A fresh empty folder that is the current directory for the lifetime of the object (the
// program keeps its scratch files in the current directory); removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
bool fileExists(const std::filesystem::path& file);

// The names of the scratch files the program writes ("TORVELIM.$$2..." with a part of their own)
// in a folder, sorted.
std::vector<std::string> scratchFilesIn(const std::filesystem::path& folder = ".");

// A text with the part of its own of every scratch file name ("TORVELIM.$$2-...") written "*",
// so that failure lines can be compared.
std::string withScratchNamesPlain(const std::string& text);

// The folder of the source tree, for fixtures and examples.
std::filesystem::path sourceDir();

// The xvfb-run options that choose a virtual X server's number: -a, starting from a number of
// this test process's own, so that the servers of tests running at once seldom try one number.
std::string virtualServerNumberOptions();

// Lines joined with CR LF, each line ended by one.
std::string crlf(const std::vector<std::string>& lines);

// A test name made of a table case's description (its field `what`): letters and digits, words
// joined by "_", and the case's index.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name + "_" + std::to_string(info.index);
}

}  // namespace torvelim::testing
