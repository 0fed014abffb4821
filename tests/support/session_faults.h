// Pieces of the fault-injection tests of whole sessions: a key list that notes the file
// operations made by each poll, and "TORVELIM.$$1" read with the scratch folder's name hidden.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "datafile/faulty_file_system.h"
#include "datafile/merge.h"
#include "support/test_display.h"
#include "support/test_support.h"

namespace torvelim::testing {

// The test display, noting how many file operations the run had made at each poll.
struct CountingKeys : TestDisplay {
    CountingKeys(std::vector<std::string> keys, const FaultyFileSystem& files)
        : TestDisplay(std::move(keys)) {
        onPoll = [this, &files] { operationsAtPoll.push_back(files.totalCount()); };
    }
    CountingKeys(const CountingKeys&) = delete;  // onPoll notes into this object
    std::vector<int> operationsAtPoll;
};

// A saved fit names its data file by its absolute name, which differs from one scratch folder
// to the next: the records are compared with the current folder's name written as "<folder>".
inline std::string folderless(std::string text) {
    const std::string folder = std::filesystem::canonical(std::filesystem::current_path()).string();
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "<folder>");
    return text;
}

inline std::string savedFits() {
    return folderless(readBytes(savedFitsFileName));
}

inline std::string savedFitsNow() {
    return fileExists(savedFitsFileName) ? savedFits() : "(removed)";
}

}  // namespace torvelim::testing
