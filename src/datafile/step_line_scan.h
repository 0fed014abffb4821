// The step records that nearly every line of a data file is, scanned without the general record
// scanner, for the merge's rewrite and its proof, which meet each of them two or three times.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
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

// A step line as a laboratory writes it, `LAV,` and its rest, next to the line the rewrite makes
// of it, `"LAV" ` and the same rest byte for byte: nearly every pair of lines that the proof of a
// rewrite meets. True only where scanPlainStepLine takes both lines as step records whose rests
// are the same once their leading blanks are left out, the byte behind each CR in its buffer;
// `oldLength` and `newLength` are then the lengths it gives them. A rest that is blank up to a
// comma or its CR, or holds a byte below 14 (a zero byte, a tab, an LF) in front of its CR, is
// left to scanPlainStepLine (false). The rests are compared eight bytes at a time while the old
// one's CR is looked for.
inline bool sameStepLinePair(std::string_view oldBytes, std::string_view newBytes,
                             std::size_t& oldLength, std::size_t& newLength) {
    constexpr std::size_t oldKeyword = 4, newKeyword = 6;
    if (oldBytes.size() <= oldKeyword || newBytes.size() <= newKeyword ||
        std::memcmp(oldBytes.data(), "LAV,", oldKeyword) != 0 ||
        std::memcmp(newBytes.data(), "\"LAV\" ", newKeyword) != 0)
        return false;
    const char* const before = oldBytes.data() + oldKeyword;
    const char* const after = newBytes.data() + newKeyword;
    // Bytes of both rests that the buffers hold.
    const std::size_t room = std::min(oldBytes.size() - oldKeyword, newBytes.size() - newKeyword);
    // Behind the rewrite's keyword, blanks are passed over and a comma or CR ends the scan.
    std::size_t first = 0;
    while (first < room && before[first] == ' ') ++first;
    if (first == room || before[first] == ',' || before[first] == '\r') return false;
    std::size_t at = 0;  // of the old rest's first byte below 14 once found
    bool found = false;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (; at + 8 <= room; at += 8) {
            std::uint64_t word, other;
            std::memcpy(&word, before + at, 8);
            std::memcpy(&other, after + at, 8);
            // The lowest marked byte is the first byte below 14 of the word.
            const std::uint64_t marks = (word - ones * 14) & ~word & highs;
            const std::uint64_t differences = word ^ other;
            if (marks == 0) {
                if (differences != 0) return false;
                continue;
            }
            const int stop = std::countr_zero(marks) / 8;
            // The bytes up to the stop, the stop included, must be the same in both.
            const std::uint64_t upToStop =
                stop == 7 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * (stop + 1))) - 1;
            if ((differences & upToStop) != 0) return false;
            at += static_cast<std::size_t>(stop);
            found = true;
            break;
        }
    }
    for (; !found && at < room; ++at) {
        if (before[at] != after[at]) return false;
        if (static_cast<unsigned char>(before[at]) < 14) {
            found = true;
            break;
        }
    }
    if (!found || before[at] != '\r') return false;
    // The byte behind each CR tells whether an LF belongs to the line end.
    if (oldKeyword + at + 1 >= oldBytes.size() || newKeyword + at + 1 >= newBytes.size())
        return false;
    oldLength = oldKeyword + at + 1 + (before[at + 1] == '\n' ? 1 : 0);
    newLength = newKeyword + at + 1 + (after[at + 1] == '\n' ? 1 : 0);
    return true;
}

// The line that ends nearly every step list, `FIM` alone, next to the rewrite's `"FIM" ` alone:
// true only for exactly these lines, each with the byte behind its CR in the buffer, which
// scanKeywordLine takes as the keyword FIM ending its line; `oldLength` and `newLength` are then
// the lengths it gives them.
inline bool sameEndLinePair(std::string_view oldBytes, std::string_view newBytes,
                            std::size_t& oldLength, std::size_t& newLength) {
    constexpr std::size_t oldCr = 3, newCr = 6;
    if (oldBytes.size() <= oldCr + 1 || newBytes.size() <= newCr + 1 ||
        std::memcmp(oldBytes.data(), "FIM\r", oldCr + 1) != 0 ||
        std::memcmp(newBytes.data(), "\"FIM\" \r", newCr + 1) != 0)
        return false;
    oldLength = oldCr + 1 + (oldBytes[oldCr + 1] == '\n' ? 1 : 0);
    newLength = newCr + 1 + (newBytes[newCr + 1] == '\n' ? 1 : 0);
    return true;
}

// scanPlainStepLine, else scanKeywordLine.
inline bool scanKeywordLineQuickly(std::string_view bytes, ScannedRecord& record) {
    return scanPlainStepLine(bytes, record) || scanKeywordLine(bytes, record);
}

}  // namespace torvelim
