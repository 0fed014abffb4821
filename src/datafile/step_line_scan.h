// The step records that nearly every line of a data file is, scanned without the general record
// scanner, for the merge's rewrite and its proof, which meet each of them two or three times.
#pragma once

#include <cstring>
#include <string_view>

#include "datafile/records.h"

namespace torvelim {

// A step record in the two shapes nearly all of them have: `LAV,` and the rest of the line, as
// laboratories write it, or `"LAV" ` and the rest, as the rewrite writes it. Either gives
// exactly what scanKeywordLine gives for the line, or false (any other shape, a zero byte in
// the rest, no line end with the byte behind it in `bytes`), and the caller asks
// scanKeywordLine.
inline bool scanPlainStepLine(std::string_view bytes, ScannedRecord& record) {
    std::size_t at;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "LAV,", 4) == 0) {
        at = 4;
    } else if (bytes.size() >= 6 && std::memcmp(bytes.data(), "\"LAV\" ", 6) == 0) {
        at = 6;
        while (at < bytes.size() && bytes[at] == ' ') ++at;
        // A separator behind the blanks, or nothing, is the general scanner's to decide.
        if (at == bytes.size() || bytes[at] == ',' || bytes[at] == '\r') return false;
    } else {
        return false;
    }
    const char* const begin = bytes.data() + at;
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', bytes.size() - at));
    if (!cr || std::memchr(begin, '\0', static_cast<std::size_t>(cr - begin))) return false;
    const std::size_t end = static_cast<std::size_t>(cr - bytes.data());
    if (end + 1 >= bytes.size()) return false;
    record.keyword = bytes.substr(at == 4 ? 0 : 1, 3);
    record.kind = RecordKind::step;
    record.form = MergeForm::restCopied;
    record.keywordEndedLine = false;
    record.rest = bytes.substr(at, end - at);
    record.length = end + 1 + (bytes[end + 1] == '\n' ? 1 : 0);
    return true;
}

// scanPlainStepLine, else scanKeywordLine.
inline bool scanKeywordLineQuickly(std::string_view bytes, ScannedRecord& record) {
    return scanPlainStepLine(bytes, record) || scanKeywordLine(bytes, record);
}

}  // namespace torvelim
