// Fuzz target: the merge with the data file cut into small pieces, rewritten on several threads,
// against the merge that rewrites it from start to end.
//
// The first three bytes of the input give the size of the pieces (8 to 135 bytes), how far
// behind its nominal place the end of a piece is looked for (less than a piece) and how much a
// piece reads behind its end at first; the rest is the data file, then the separator line
// "\n=$$1=\n", then the content of the saved-fit file, in which "@HERE@" stands for the data
// file's absolute name. Both merges must leave the same data file and the same saved-fit file,
// or fail with the same line (but for the names of their scratch files).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "datafile/file_system.h"
#include "datafile/merge.h"
#include "datafile/run_locks.h"
#include "fuzz_support.h"

namespace {

// A failure line with the part of its own of every scratch file name ("TORVELIM.$$2-...") left
// out: each merge names its own.
std::string withoutScratchParts(std::string line) {
    const std::string scratch = std::string(torvelim::replacementFileName) + "-";
    for (std::size_t at = line.find(scratch); at != std::string::npos;
         at = line.find(scratch, at + 1)) {
        std::size_t end = at + scratch.size();
        while (end < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '-'))
            ++end;
        line.erase(at + scratch.size() - 1, end - (at + scratch.size() - 1));
    }
    return line;
}

struct Merged {
    std::string data, fits, failure;
    bool operator==(const Merged&) const = default;
};

Merged merged(const std::string& data, const std::string& fits,
              const torvelim::MergePieces& pieces) {
    using namespace torvelim;
    fuzzing::writeFile("DATA.DAT", data);
    fuzzing::writeFile(savedFitsFileName, fits);
    RunLocks locks;
    const fuzzing::Outcome outcome = fuzzing::guarded([&] {
        mergeResults(
            systemFileSystem(), "DATA.DAT", locks, [] {}, pieces);
    });
    fuzzing::require(
        outcome.ending == fuzzing::Ending::normal || outcome.ending == fuzzing::Ending::fatal,
        "the merge ended oddly");
    fuzzing::require(!fuzzing::scratchFileLeft(), "a scratch file was left behind");
    Merged result;
    result.data = fuzzing::readFile("DATA.DAT");
    if (fuzzing::fileExists(savedFitsFileName)) result.fits = fuzzing::readFile(savedFitsFileName);
    if (outcome.ending != fuzzing::Ending::normal)
        result.failure = withoutScratchParts(outcome.message);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    if (size < 3) return 0;
    fuzzing::freshFolder();
    MergePieces small;
    small.bytes = 8 + data[0] % 128;
    small.reach = 1 + data[1] % (small.bytes - 1);
    small.firstRead = 1 + data[2] % 64;
    const auto parts =
        fuzzing::splitInput({reinterpret_cast<const char*>(data) + 3, size - 3}, "\n=$$1=\n", 2);
    const std::string oldData(parts[0]);
    std::string savedFits(parts[1]);
    fuzzing::writeFile("DATA.DAT", oldData);
    const std::string here = std::filesystem::canonical("DATA.DAT").string();
    for (std::size_t at = savedFits.find("@HERE@"); at != std::string::npos;
         at = savedFits.find("@HERE@", at + here.size()))
        savedFits.replace(at, 6, here);

    const Merged whole = merged(oldData, savedFits, {});
    fuzzing::require(merged(oldData, savedFits, small) == whole,
                     "the merge in pieces differs from the merge from start to end");
    return 0;
}
