// Helpers shared by the tests: a scratch folder per test and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "datafile/file_system.h"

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

// The names of the entries of a folder, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// How many times `part` stands in `text`, overlapping ones counted.
size_t occurrences(const std::string& text, const std::string& part);

// The exit status of a shell command, -1 when it did not exit.
int shell(const std::string& command);

// The names of the scratch files the program writes ("TORVELIM.$$2..." with a part of their own)
// in a folder, sorted.
std::vector<std::string> scratchFilesIn(const std::filesystem::path& folder = ".");

// How many files and folders a folder holds.
std::size_t entryCountIn(const std::filesystem::path& folder = ".");

// The text of a PDF file as pdftotext reads it (one line of the page a line; what runs off the
// page left out), through a file beside it that is removed again; empty, with a test failure,
// when pdftotext fails.
std::string pdfTextOf(const std::filesystem::path& pdf);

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

// A test name made of a case as gtest prints it (its PrintTo): letters and digits, a minus sign
// before a digit as "m" and a decimal point between digits as "p" (so that -0.5 reads m0p5),
// every other run of characters as one "_"; then the case's index.
std::string printedCaseName(const std::string& printed, std::size_t index);

template <class Case>
std::string printedName(const ::testing::TestParamInfo<Case>& info) {
    return printedCaseName(::testing::PrintToString(info.param), info.index);
}

// A file system that hands every operation to another one (the machine's by default), for tests
// that change one or two operations and override only those.
class ForwardingFileSystem : public FileSystem {
  public:
    explicit ForwardingFileSystem(FileSystem& inner = systemFileSystem()) : inner_(inner) {}
    using FileSystem::open;
    OpenResult open(const std::string& name, OpenMode mode, Links links) override {
        return inner_.open(name, mode, links);
    }
    FileError size(const std::string& name, std::uint64_t& bytes) override {
        return inner_.size(name, bytes);
    }
    FileError remove(const std::string& name) override { return inner_.remove(name); }
    FileError rename(const std::string& from, const std::string& to) override {
        return inner_.rename(from, to);
    }
    FileError renameNoReplace(const std::string& from, const std::string& to) override {
        return inner_.renameNoReplace(from, to);
    }
    FileError syncFolderOf(const std::string& name) override { return inner_.syncFolderOf(name); }
    FileError copyPermissions(const std::string& from, const std::string& to) override {
        return inner_.copyPermissions(from, to);
    }
    FileError identity(const std::string& name, FileIdentity& identity) override {
        return inner_.identity(name, identity);
    }
    FileError listFolder(const std::string& folder, std::vector<std::string>& names) override {
        return inner_.listFolder(folder, names);
    }
    FileError status(const std::string& name, FileStatus& status) override {
        return inner_.status(name, status);
    }
    FileError resolvedPath(const std::string& name, std::string& path) override {
        return inner_.resolvedPath(name, path);
    }

  protected:
    FileSystem& inner_;
};

}  // namespace torvelim::testing
