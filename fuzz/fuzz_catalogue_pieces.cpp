// Fuzz target: the checked catalogue pass read in pieces on several threads against the same
// pass read from start to end on one thread.
//
// The first byte of the input gives the size of the pieces (1 to 64 bytes), the rest is the
// data file. Both passes must give the same catalogue (every field of every entry and the
// repeated labels) or the same failure line; a file the pass accepts gives the same again when
// its step lines are passed over, as the second pass of --list reads it. The pass that hands
// each entry over hands over the same entries in pieces as on one thread, and the pass that
// writes a text for the entries writes the same text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "fuzz_support.h"

namespace {

std::string outcomeOf(const torvelim::CataloguePieces& pieces) {
    using namespace torvelim;
    SampleCatalogue catalogue;
    const fuzzing::Outcome outcome = fuzzing::guarded([&] {
        catalogue = buildCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::checked, pieces);
    });
    if (outcome.ending != fuzzing::Ending::normal) return "failure: " + outcome.message;
    std::string text = std::to_string(catalogue.repeatedLabels) + catalogue.firstRepeatedLabel;
    for (const SampleEntry& entry : catalogue.entries)
        text += "\n" + entry.label + "|" + std::to_string(entry.recordNumber) + "|" +
                std::to_string(entry.siteNumber) + "|" + std::to_string(entry.byteOffset) + "|" +
                std::string(entry.sampleName()) + "|" + std::to_string(entry.ordinal);
    return text;
}

// The entries as the pass that hands each one over hands them over, then its failure line.
std::string streamedOutcomeOf(const torvelim::CataloguePieces& pieces) {
    using namespace torvelim;
    std::string text;
    const fuzzing::Outcome outcome = fuzzing::guarded([&] {
        streamCatalogue(
            systemFileSystem(), "DATA.DAT", RecordReading::checked,
            [&](const SampleEntry& entry) {
                text += entry.label + "|" + std::to_string(entry.recordNumber) + "|" +
                        std::to_string(entry.siteNumber) + "|" + std::to_string(entry.byteOffset) +
                        "|" + std::string(entry.sampleName()) + "|" +
                        std::to_string(entry.ordinal) + "\n";
            },
            pieces);
    });
    if (outcome.ending != fuzzing::Ending::normal) text += "failure: " + outcome.message;
    return text;
}

// The text written for the entries (each entry's index and fields), then the failure line.
std::string writtenOutcomeOf(const torvelim::CataloguePieces& pieces) {
    using namespace torvelim;
    std::string text;
    EntryText writer;
    writer.format = [](std::span<const SampleEntry> entries, std::uint64_t firstIndex,
                       std::string& lines) {
        for (const SampleEntry& entry : entries)
            lines += std::to_string(firstIndex++) + "|" + entry.label + "|" +
                     std::to_string(entry.recordNumber) + "|" + std::to_string(entry.siteNumber) +
                     "|" + std::to_string(entry.byteOffset) + "\n";
    };
    writer.write = [&](std::string_view lines) { text += lines; };
    const fuzzing::Outcome outcome = fuzzing::guarded([&] {
        writeCatalogue(systemFileSystem(), "DATA.DAT", RecordReading::checked, writer, pieces);
    });
    if (outcome.ending != fuzzing::Ending::normal) text += "failure: " + outcome.message;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    if (size == 0) return 0;
    fuzzing::freshFolder();
    const std::size_t pieceBytes = 1 + data[0] % 64;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzzing::writeFile("DATA.DAT", bytes);

    const std::string whole = outcomeOf({bytes.size() + 1, 1, false});
    require(outcomeOf({pieceBytes, 3, false}) == whole,
            "the pass in pieces differs from the pass from start to end");
    require(streamedOutcomeOf({pieceBytes, 3, false}) ==
                streamedOutcomeOf({bytes.size() + 1, 1, false}),
            "the entries handed over in pieces differ from those of the pass from start to end");
    require(
        writtenOutcomeOf({pieceBytes, 3, false}) == writtenOutcomeOf({bytes.size() + 1, 1, false}),
        "the text written in pieces differs from that of the pass from start to end");
    if (whole.rfind("failure: ", 0) != 0) {
        require(outcomeOf({pieceBytes, 3, true}) == whole,
                "the pass over the step lines differs from the checked pass");
    }
    return 0;
}
