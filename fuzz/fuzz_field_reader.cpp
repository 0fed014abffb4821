// Fuzz target: the field reader of TextFile on arbitrary bytes, and the number texts.
//
// The first byte of the input picks the sequence of read operations (a cycle through the
// operation table starting at a place given by its bits), the rest is the file. The reader is
// driven until the end of the file or one of its failure lines. Checked on the way: nothing at
// or behind the first Ctrl-Z is ever returned, text fields hold no zero byte, every read moves
// on (so the loop ends), numbers are finite, and the number texts of every number read have
// their documented shapes. Then openAppend on the same bytes followed by one written line must
// give the bytes cut at the first Ctrl-Z of their last 128 bytes, followed by that line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "datafile/file_system.h"
#include "datafile/number_text.h"
#include "datafile/text_file.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

using fuzzing::require;

constexpr char ctrlZ = 26;

// The readable part of a file: everything in front of its first Ctrl-Z.
std::string readablePart(const std::string& bytes) {
    size_t at = bytes.find(ctrlZ);
    return at == std::string::npos ? bytes : bytes.substr(0, at);
}

void checkNumberTexts(double value) {
    require(std::isfinite(value), "a number field gave a value that is not finite");
    const std::string text = numberText(value);
    require(text.size() >= 2 && (text[0] == ' ' || text[0] == '-'),
            "numberText without its sign position: " + text);
    const std::string fixed = oneDecimalText(value);
    require(fixed.size() == 6 || fixed[0] == '%', "oneDecimalText of odd shape: " + fixed);
    if (fitsSinglePrecision(value)) {
        const std::string trimmed = trimmedNumberText(value);
        require(!trimmed.empty() && (value < 0 || trimmed[0] != ' '),
                "trimmedNumberText kept the blank of a number >= 0: " + trimmed);
        // The text of a number reads back as (about) the same number.
        double back = 0;
        require(parseNumberValue(trimmed, back), "trimmedNumberText does not read back");
        const float single = static_cast<float>(value);
        require(back == 0
                    ? std::fabs(single) < 1e-30f
                    : std::fabs(back - single) <= 1e-6 * std::fabs(static_cast<double>(single)),
                "trimmedNumberText " + trimmed + " reads back as another number");
    }
}

// Reads the whole file with operations chosen by `choice`.
void readThrough(const std::string& bytes, unsigned choice) {
    FileSystem& files = systemFileSystem();
    TextFile file = TextFile::openInput(files, "FIELDS.DAT");
    const std::string readable = readablePart(bytes);
    require(file.length() == bytes.size(), "length differs from the size of the file");
    const int limit = 4 * static_cast<int>(bytes.size()) + 16;
    unsigned step = choice;
    for (int reads = 0; reads < limit; ++reads) {
        if (file.atEnd()) return;
        std::string text;
        switch (step++ % 9) {
            case 0:
                text = file.readTextField();
                require(text.find('\0') == std::string::npos, "text field with a zero byte");
                break;
            case 1:
                checkNumberTexts(file.readNumberField());
                break;
            case 2:
                checkNumberTexts(file.readSingleField());
                break;
            case 3:
                text = file.readLine();
                require(text.find('\r') == std::string::npos, "readLine returned a CR");
                break;
            case 4:
                text = file.readChar();
                require(text.size() == 1, "readChar returned no single byte");
                break;
            case 5:
                text = file.readDegreeText();
                require(!text.empty() && text.back() == ',', "degree text without its comma");
                break;
            case 6:
                text = file.readRestOfLine();
                break;
            case 7:
                file.skipRestOfLine();
                break;
            case 8:
                file.skipLine();
                break;
        }
        require(text.find(ctrlZ) == std::string::npos, "a read returned a Ctrl-Z");
        require(text.size() <= readable.size(), "a read returned more than the file holds");
        if (step % 5 == 0) step += choice >> 4;
    }
    fuzzing::finding("the reader did not reach the end of the file");
}

// openAppend on the bytes, then one line written.
void appendOnce(const std::string& bytes) {
    FileSystem& files = systemFileSystem();
    fuzzing::writeFile("APPEND.DAT", bytes);
    TextFile file = TextFile::openAppend(files, "APPEND.DAT");
    file.writeText("\"X\"   1.0   2.0   3.0  \"A\"\r\n");
    file.close();
    std::string expected = bytes;
    const size_t tail = bytes.size() > 128 ? bytes.size() - 128 : 0;
    const size_t cut = bytes.find(ctrlZ, tail);
    if (cut != std::string::npos) expected.resize(cut);
    expected += "\"X\"   1.0   2.0   3.0  \"A\"\r\n";
    require(fuzzing::readFile("APPEND.DAT") == expected, "openAppend wrote at the wrong place");
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    if (size == 0) return 0;
    fuzzing::freshFolder();
    const unsigned choice = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzzing::writeFile("FIELDS.DAT", bytes);
    fuzzing::guarded([&] { readThrough(bytes, choice); });
    fuzzing::guarded([&] {
        double value = 0;
        if (parseNumberValue(bytes, value)) checkNumberTexts(value);
        require(numberValue(bytes) == value, "numberValue and parseNumberValue differ");
        // The quick reading of plain decimals gives what the general reading gives, to the bit.
        double general = 1;
        const bool read = parseNumberValue(bytes, value);
        require(parseNumberValueGenerally(bytes, general) == read &&
                    std::memcmp(&general, &value, sizeof value) == 0,
                "parseNumberValue and parseNumberValueGenerally differ");
    });
    fuzzing::guarded([&] { appendOnce(bytes); });
    return 0;
}
