// Fuzz target: the results merge of an arbitrary data file with an arbitrary "TORVELIM.$$1".
//
// The input is the data file, then the separator line "\n=$$1=\n", then the content of the
// saved-fit file, in which "@HERE@" stands for the data file's absolute name and "@NOW@" for its
// identity as a hand-over mark writes it (so that fits and marks of this very data file occur). The
// merge ends normally or in one of its failure lines, and:
// - normally: no scratch file ("TORVELIM.$$2...") is left; with an empty "TORVELIM.$$1" the data
//   file is byte for byte as it was and "TORVELIM.$$1" is gone; otherwise the data file is the
//   rewrite of its readable part, which ends in CR LF (or untouched when every fit names another
//   data file), and "TORVELIM.$$1" is gone or keeps the fits that no sample record took; when the
//   saved fits are records as the save command writes them, the kept ones are some of them, byte
//   for byte and in their order;
// - by a failure: the data file and "TORVELIM.$$1" are byte for byte as they were and
//   no scratch file is left.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/display.h"
#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"
#include "datafile/run_locks.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

using fuzzing::require;

// The bytes that a reader sees: everything in front of the first Ctrl-Z.
size_t readableLength(const std::string& bytes) {
    size_t at = bytes.find('\x1a');
    return at == std::string::npos ? bytes.size() : at;
}

// The lines of a saved-fit file when every one of them has the shape the save command writes:
// the quoted label, three "####.#" fields, two blanks and the quoted step list, each line ended
// by CR LF. Empty when some line has another shape.
std::vector<std::string> savedFitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) return {};
        std::string line = bytes.substr(start, end - start);
        start = end + 2;
        // Zero bytes never reach a saved record: the field reader drops them.
        if (line.size() < 2 || line[0] != '"' || line.find('\0') != std::string::npos) return {};
        size_t labelEnd = line.find('"', 1);
        if (labelEnd == std::string::npos || line.size() < labelEnd + 1 + 18 + 4) return {};
        for (int field = 0; field < 3; ++field) {
            // Exactly the "####.#" text of its own value, which starts with a blank for the
            // values the save command writes (-90 to 360).
            const std::string text = line.substr(labelEnd + 1 + 6 * field, 6);
            double value = 0;
            if (text[0] != ' ' || !parseNumberValue(text, value) || oneDecimalText(value) != text)
                return {};
        }
        std::string rest = line.substr(labelEnd + 19);
        if (rest.compare(0, 3, "  \"") != 0 || rest.back() != '"' ||
            rest.find_first_of("\r\n\x1a") != rest.npos)
            return {};
        // Behind the step list, the sample's ordinal and the quoted data file may follow.
        const size_t stepsEnd = rest.find('"', 3);
        if (stepsEnd != rest.size() - 1) {
            const size_t digits = rest.find_first_not_of("0123456789", stepsEnd + 2);
            if (rest.compare(stepsEnd, 2, "\" ") != 0 || digits == stepsEnd + 2 ||
                digits == std::string::npos || rest.compare(digits, 2, " \"") != 0 ||
                rest.find('"', digits + 2) != rest.size() - 1)
                return {};
        }
        lines.push_back(line);
    }
    return lines;
}

// Whether every line of `kept` is one of `saved`, in the same order.
bool keptInOrder(const std::vector<std::string>& kept, const std::vector<std::string>& saved) {
    size_t next = 0;
    for (const std::string& line : kept) {
        while (next < saved.size() && saved[next] != line) ++next;
        if (next == saved.size()) return false;
        ++next;
    }
    return true;
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    fuzzing::freshFolder();
    const auto parts =
        fuzzing::splitInput({reinterpret_cast<const char*>(data), size}, "\n=$$1=\n", 2);
    const std::string oldData(parts[0]);
    fuzzing::writeFile("DATA.DAT", oldData);
    std::string savedFits(parts[1]);
    struct stat status;
    if (stat("DATA.DAT", &status) != 0) fuzzing::finding("cannot see DATA.DAT");
    const std::string here = std::filesystem::canonical("DATA.DAT").string();
    const std::string now = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) +
                            ":" + std::to_string(status.st_size) + ":" +
                            std::to_string(status.st_mtim.tv_sec) + "." +
                            std::to_string(status.st_mtim.tv_nsec);
    for (const auto& [placeholder, text] : {std::pair<std::string, std::string>{"@HERE@", here},
                                            std::pair<std::string, std::string>{"@NOW@", now}})
        for (size_t at = savedFits.find(placeholder); at != std::string::npos;
             at = savedFits.find(placeholder, at + text.size()))
            savedFits.replace(at, placeholder.size(), text);
    fuzzing::writeFile(savedFitsFileName, savedFits);

    RunLocks locks;
    fuzzing::Outcome outcome =
        fuzzing::guarded([&] { mergeResults(systemFileSystem(), "DATA.DAT", locks, [] {}); });

    const std::string newData = fuzzing::readFile("DATA.DAT");
    require(!fuzzing::scratchFileLeft(), "a scratch file was left behind");
    if (outcome.ending != fuzzing::Ending::normal) {
        require(outcome.ending == fuzzing::Ending::fatal, "the merge ended oddly");
        require(newData == oldData, "a failed merge changed the data file: " + outcome.message);
        require(fuzzing::readFile(savedFitsFileName) == savedFits,
                "a failed merge changed TORVELIM.$$1: " + outcome.message);
        return 0;
    }
    if (savedFits.empty()) {
        require(!fuzzing::fileExists(savedFitsFileName), "TORVELIM.$$1 was left behind");
        require(newData == oldData, "a merge without saved fits changed the data file");
        return 0;
    }
    if (fuzzing::fileExists(savedFitsFileName)) {
        const std::string keptBytes = fuzzing::readFile(savedFitsFileName);
        require(!keptBytes.empty(), "an empty TORVELIM.$$1 was kept");
        const std::vector<std::string> saved = savedFitLines(savedFits);
        if (!saved.empty()) {
            const std::vector<std::string> kept = savedFitLines(keptBytes);
            require(!kept.empty() && keptInOrder(kept, saved),
                    "the fits kept in TORVELIM.$$1 are not those saved");
        }
    }
    // Fits of other data files only: the data file stays as it was.
    if (newData == oldData) return 0;
    // The rewrite is made of whole lines; only the readable part of the old file is kept.
    require(newData.find('\x1a') == std::string::npos, "the rewrite holds a Ctrl-Z");
    if (readableLength(oldData) == 0) require(newData.empty(), "an empty file gained lines");
    require(newData.empty() || newData.size() >= 2, "the rewrite is cut");
    require(newData.empty() || newData.compare(newData.size() - 2, 2, "\r\n") == 0,
            "the rewrite does not end with a line end");
    return 0;
}
