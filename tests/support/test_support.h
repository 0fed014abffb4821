// Helpers shared by the tests: a scratch folder per test and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>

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

// The folder of the source tree, for fixtures and examples.
std::filesystem::path sourceDir();

}  // namespace torvelim::testing
