/*
 * Gives each test a private working directory and the file, shell and text helpers around it. A
 * ScratchFolder changes the current directory of the whole process, so relative names passed to
 * the helpers resolve inside it while it lives. File contents move as raw bytes, so CR LF line
 * ends survive comparison. Reading and writing report failure by throwing, while pdfTextOf records
 * a test failure and lets the test go on.
 */
#include "support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace torvelim::testing {

ScratchFolder::ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "torvelim-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

// The old directory is restored before the removal, so the process is not left in a deleted
// folder. Errors go into a code because a destructor must not throw.
ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

bool fileExists(const std::filesystem::path& file) {
    return std::filesystem::exists(file);
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// For example, "-0.5, S1" with index 2 gives "m0p5_S1_2": the minus precedes a digit, the point
// stands between digits, and the comma and blank share one underscore. The index keeps names
// distinct when two cases reduce to the same text.
std::string printedCaseName(const std::string& printed, std::size_t index) {
    auto digit = [&](std::size_t at) {
        return at < printed.size() && std::isdigit(static_cast<unsigned char>(printed[at]));
    };
    std::string name;
    for (std::size_t at = 0; at < printed.size(); ++at) {
        const char c = printed[at];
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (c == '-' && digit(at + 1))
            name += 'm';
        else if (c == '.' && at > 0 && digit(at - 1) && digit(at + 1))
            name += 'p';
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name + "_" + std::to_string(index);
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> scratchFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list, where namesIn
    // throws.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("TORVELIM.$$2", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t entryCountIn(const std::filesystem::path& folder) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    return entries;
}

std::string pdfTextOf(const std::filesystem::path& pdf) {
    std::filesystem::path text = pdf;
    text += ".txt";
    const std::string command = "pdftotext '" + pdf.string() + "' '" + text.string() + "'";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << command << " ended with status " << status;
        return "";
    }
    std::string words = readBytes(text);
    std::filesystem::remove(text);
    return words;
}

// The part replaced is the longest run of digits, letters a to f and hyphens after the prefix:
// "TORVELIM.$$2-1f-3: x" becomes "TORVELIM.$$2-*: x", the colon ending the run.
std::string withScratchNamesPlain(const std::string& text) {
    const std::string prefix = "TORVELIM.$$2-";
    const auto uniquePart = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
    };
    std::string plain;
    size_t from = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, from)) {
        size_t end = at + prefix.size();
        while (end < text.size() && uniquePart(text[end])) ++end;
        plain.append(text, from, at - from);
        plain += prefix + "*";
        // The search goes on in the original text behind the name, so the prefix just written to
        // plain is never matched again.
        from = end;
    }
    return plain + text.substr(from);
}

std::filesystem::path sourceDir() {
    return TORVELIM_SOURCE_DIR;
}

std::string virtualServerNumberOptions() {
    // The operators % and * group from the left: process 12345 gives 345 * 10 + 100 = 3550. Starts
    // lie ten apart, from 100 to 60090, which leaves -a room to step upwards before reaching a
    // neighbour's start.
    return "-a -n " + std::to_string(100 + getpid() % 6000 * 10);
}

}  // namespace torvelim::testing
