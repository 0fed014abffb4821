#include "datafile/step_line_rewrite.h"

#include <cstring>

#include "datafile/records.h"
#include "datafile/step_line_scan.h"

namespace torvelim {

namespace {

constexpr std::size_t headSize = 6, lineEndSize = 2;

// What appendRestCopied writes in front of the rest, at `head`.
void putHead(char* head, std::string_view keyword, std::string_view rest) {
    head[0] = '"';
    for (std::size_t i = 0; i < 3; ++i) {
        const char byte = keyword[i];
        head[i + 1] = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
    }
    head[4] = '"';
    const std::size_t first = rest.find_first_not_of(' ');
    head[5] = first != std::string_view::npos && rest[first] == ',' ? ',' : ' ';
}

}  // namespace

void appendRestCopied(std::string& output, std::string_view keyword, std::string_view rest) {
    char head[headSize];
    putHead(head, keyword, rest);
    output.append(head, headSize);
    output.append(rest);
    output.append("\r\n", lineEndSize);
}

// Each line is scanned by scanPlainStepLine itself, so that the run takes exactly the lines and
// the rests that the record by record rewrite takes; what it saves is the work around each line.
// The lines are put together in a block on the stack and appended to the output a block at a
// time; a line longer than the block is appended on its own.
PlainStepLines appendPlainStepLines(std::string_view bytes, std::size_t limit, std::string& output,
                                    std::size_t outputLimit) {
    constexpr std::size_t blockSize = 8192;
    char block[blockSize];
    std::size_t used = 0;
    PlainStepLines run;
    ScannedRecord scanned;
    while (run.bytes < limit && output.size() + used < outputLimit &&
           scanPlainStepLine(bytes.substr(run.bytes), scanned)) {
        const std::string_view keyword = scanned.keyword, rest = scanned.rest;
        const std::size_t lineSize = headSize + rest.size() + lineEndSize;
        if (lineSize > blockSize - used) {
            output.append(block, used);
            used = 0;
        }
        if (lineSize > blockSize) {
            appendRestCopied(output, keyword, rest);
        } else {
            char* const line = block + used;
            putHead(line, keyword, rest);
            std::memcpy(line + headSize, rest.data(), rest.size());
            line[headSize + rest.size()] = '\r';
            line[headSize + rest.size() + 1] = '\n';
            used += lineSize;
        }
        run.bytes += scanned.length;
        ++run.lines;
    }
    output.append(block, used);
    return run;
}

}  // namespace torvelim
