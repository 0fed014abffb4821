/*
 * Turns a record removal, or the keep that cancels it, into one line of text, and compares two of
 * them. The record's bytes are percent-encoded on the way out, so quotes and line ends inside them
 * cannot break the quoted field; percentDecoded reverses that.
 */
#include "datafile/record_removal.h"

namespace torvelim {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string percentEncoded(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, bytes from 128 up would be negative, pass the test below 32 and
        // index digits out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '"' || c == '%') {
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 15];
        } else {
            text += c;
        }
    }
    return text;
}

bool percentDecoded(std::string_view text, std::string& bytes) {
    bytes.clear();
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            bytes += text[at];
            continue;
        }
        const int high = at + 1 < text.size() ? hexValue(text[at + 1]) : -1;
        const int low = at + 2 < text.size() ? hexValue(text[at + 2]) : -1;
        // A text cut short, such as "%2", also fails here; bytes then keeps what was decoded
        // before it.
        if (high < 0 || low < 0) return false;
        // "%22" gives 2 * 16 + 2 = 34, the quote.
        bytes += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return true;
}

std::string removalRecordText(const RecordRemoval& removal) {
    return std::string("\"") + (removal.keep ? keepMark : removalMark) + "\" " +
           std::to_string(removal.place) + " " + std::to_string(removal.sampleOrdinal) + " \"" +
           removal.dataFileIdentity + "\" \"" + removal.sampleLabel + "\" \"" +
           percentEncoded(removal.recordBytes) + "\"\r\n";
}

// Leaves keep out, so a keep record matches the removal it cancels.
bool sameRemovedRecord(const RecordRemoval& a, const RecordRemoval& b) {
    return a.place == b.place && a.sampleOrdinal == b.sampleOrdinal &&
           a.dataFileIdentity == b.dataFileIdentity && a.sampleLabel == b.sampleLabel &&
           a.recordBytes == b.recordBytes;
}

}  // namespace torvelim
