#include "datafile/step_line_rewrite.h"

#include "datafile/records.h"
#include "datafile/step_line_scan.h"

namespace torvelim {

void appendRestCopied(std::string& output, std::string_view keyword, std::string_view rest) {
    char head[6] = {'"', 0, 0, 0, '"', ' '};
    for (int i = 0; i < 3; ++i) {
        const char byte = keyword[static_cast<std::size_t>(i)];
        head[i + 1] = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
    }
    const std::size_t first = rest.find_first_not_of(' ');
    if (first != std::string_view::npos && rest[first] == ',') head[5] = ',';
    output.append(head, sizeof head);
    output.append(rest);
    output.append("\r\n", 2);
}

// Each line is scanned by scanPlainStepLine itself, so that the run takes exactly the lines and
// the rests that the record by record rewrite takes; what it saves is the work around each line.
PlainStepLines appendPlainStepLines(std::string_view bytes, std::size_t limit, std::string& output,
                                    std::size_t outputLimit) {
    PlainStepLines run;
    ScannedRecord scanned;
    while (run.bytes < limit && output.size() < outputLimit &&
           scanPlainStepLine(bytes.substr(run.bytes), scanned)) {
        appendRestCopied(output, scanned.keyword, scanned.rest);
        run.bytes += scanned.length;
        ++run.lines;
    }
    return run;
}

}  // namespace torvelim
