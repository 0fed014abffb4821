// The merge's rewrite of the records whose rest of the line is copied (steps and end records),
// and of runs of the step records that nearly every line of a data file is, straight into the
// bytes to be written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvelim {

// A record whose rest of the line is copied, behind `output`: its keyword's first three
// characters upper-cased in quotes, the rest, CR LF. A rest that starts with a comma (an empty
// first field) keeps it behind a comma: the blank would let the reader take that comma as the
// keyword's separator.
void appendRestCopied(std::string& output, std::string_view keyword, std::string_view rest);

struct PlainStepLines {
    std::size_t bytes = 0;  // read from the start of the bytes, line ends included
    std::uint64_t lines = 0;
};

// The step records at the start of `bytes` that scanPlainStepLine takes, one behind the other,
// each as appendRestCopied writes it. Stops in front of the first line it does not take, the
// first line that starts at or behind byte `limit`, or once `output` holds `outputLimit` bytes.
PlainStepLines appendPlainStepLines(std::string_view bytes, std::size_t limit, std::string& output,
                                    std::size_t outputLimit);

}  // namespace torvelim
