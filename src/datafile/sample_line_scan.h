// The sample records of a data file and of its rewrite in the shape nearly all of them have,
// scanned without the general record scanner, for the proof of a merge's rewrite, which meets
// each of them twice.
#pragma once

#include <cstddef>
#include <string_view>

namespace torvelim {

// The fields of a sample record as they stand in its line.
struct PlainSampleLine {
    std::string_view texts[4];    // the name, note, tag and second tag, inside their quotes
    std::string_view numbers[6];  // the number texts, in the order of SampleRecord
    std::size_t length = 0;       // of the whole line, its line end included
};

// A sample record as a laboratory (`AMO,`) or the rewrite (`"AMO" `) writes it: its ten fields
// one comma or one blank apart, each text quoted with no quote, CR, LF or zero byte inside,
// each number plain (an optional sign, digits with at most one point, at least one digit, at
// most 300 bytes), the last one ended by the CR of the line end, with the byte behind it in
// `bytes`. Where it takes a line, scanCheckedRecord takes it as a sample record with the
// keyword AMO, the same texts, the values parseNumberValue makes of the number texts (none of
// which can fail) and the same length. False for any other shape.
bool scanPlainSampleLine(std::string_view bytes, PlainSampleLine& line);

}  // namespace torvelim
