// Fuzz target: the scans of a pair of lines, one of a data file and one of its rewrite, that
// the proof of a merge uses for the step lines and the ends of step lists, against the general
// record scanners. The input is the old line's bytes, a zero byte, and the new line's bytes;
// the first byte of the input picks which keywords stand in front of both (usually those of the
// pair scans). Wherever a pair scan takes a pair, the general scanners take each line as a
// record of the same kind with the same keyword and rest, of the lengths the pair scan gave.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datafile/records.h"
#include "datafile/step_line_scan.h"
#include "fuzz_support.h"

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
    require(before.rest == after.rest, "a pair taken whose rests differ");
    require(before.length == oldLength && after.length == newLength,
            "a pair taken with other lengths than the general scanners give");
    require(stepPair ? before.kind == RecordKind::step
                     : before.keyword == "FIM" && before.keywordEndedLine,
            "a pair taken as the wrong record");
    return 0;
}
