// Fuzz target: the scans of a pair of lines, one of a data file and one of its rewrite, that
// the proof of a merge uses for the step lines and the ends of step lists, against the general
// record scanners. The input is the old line's bytes, a zero byte, and the new line's bytes;
// the first byte of the input picks which keywords stand in front of both (usually those of the
// pair scans). Wherever a pair scan takes a pair, the general scanners take each line as a
// record of the same kind with the same keyword and rest (leading blanks aside), of the lengths
// the pair scan gave. The same input, each part behind a sample keyword, goes to the sample
// scan, which must agree with scanCheckedRecord wherever it takes a line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "datafile/number_text.h"
#include "datafile/records.h"
#include "datafile/sample_line_scan.h"
#include "datafile/step_line_scan.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

using fuzzing::require;

// Wherever the sample scan takes a line, scanCheckedRecord takes it as the same sample record.
void checkSampleScan(const std::string& bytes) {
    PlainSampleLine line;
    if (!scanPlainSampleLine(bytes, line)) return;
    ScannedRecord record;
    require(scanCheckedRecord(bytes, record) && record.kind == RecordKind::sample &&
                record.form == MergeForm::sample && record.keyword == "AMO",
            "a sample line taken that scanCheckedRecord does not take as one");
    require(record.sampleName == line.texts[0] && record.sampleNote == line.texts[1] &&
                record.sampleTag == line.texts[2] && record.secondTag == line.texts[3],
            "a sample line taken with other texts");
    for (int number = 0; number < 6; ++number) {
        double value = 1;
        require(parseNumberValue(line.numbers[number], value) &&
                    std::memcmp(&value, &record.sampleNumbers[number], sizeof value) == 0,
                "a sample line taken with another number");
    }
    require(record.length == line.length, "a sample line taken with another length");
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = std::min(input.find('\0'), input.size());
    static const char* const oldKeywords[] = {"LAV,", "FIM", "", "lav,"};
    static const char* const newKeywords[] = {"\"LAV\" ", "\"FIM\" ", "", "\"LAV\"  "};
    const unsigned choice = data[0];
    const std::string oldBytes = oldKeywords[choice % 4] + std::string(input.substr(0, split));
    const std::string newBytes = newKeywords[(choice / 4) % 4] +
                                 std::string(input.substr(std::min(split + 1, input.size())));
    static const char* const sampleKeywords[] = {"AMO,", "\"AMO\" "};
    checkSampleScan(sampleKeywords[(choice / 16) % 2] + std::string(input.substr(0, split)));
    checkSampleScan(sampleKeywords[(choice / 32) % 2] +
                    std::string(input.substr(std::min(split + 1, input.size()))));
    std::size_t oldLength = 0, newLength = 0;
    const bool stepPair = sameStepLinePair(oldBytes, newBytes, oldLength, newLength);
    const bool endPair = !stepPair && sameEndLinePair(oldBytes, newBytes, oldLength, newLength);
    if (!stepPair && !endPair) return 0;
    ScannedRecord before, after;
    require(scanKeywordLineQuickly(oldBytes, before) && scanKeywordLineQuickly(newBytes, after),
            "a pair taken that the general scanners do not take");
    require(before.kind == after.kind && before.form == after.form &&
                before.form == MergeForm::restCopied && before.keyword == after.keyword,
            "a pair taken whose lines are records of other kinds");
    // The proof compares the rests without their leading blanks.
    const auto unblanked = [](std::string_view rest) {
        return rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    };
    require(unblanked(before.rest) == unblanked(after.rest), "a pair taken whose rests differ");
    require(before.length == oldLength && after.length == newLength,
            "a pair taken with other lengths than the general scanners give");
    require(stepPair ? before.kind == RecordKind::step
                     : before.keyword == "FIM" && before.keywordEndedLine,
            "a pair taken as the wrong record");
    return 0;
}
