// Fuzz target: a whole headless run, torvelim --keys SCRIPT DATA.DAT, on arbitrary data with an
// arbitrary key sequence and an arbitrary "TORVELIM.$$1" left by an earlier run.
//
// The input is the keys, the separator line "\n=DATA=\n", the data file, the separator line
// "\n=$$1=\n" and the saved fits. Each byte of the keys is one key of the script (at most
// mostKeys of them, so every run is short): "\n" and "\r" are ENTER, "8" "2" "4" "6" the arrows
// up, down, left, right, "9" and "3" Page Up and Page Down, "_" a blank, "." a poll without a
// key; other printable bytes are themselves; the remaining bytes name ENTER, an arrow, a page
// key, an idle poll, C or F. When the keys are used up the display breaks the run off.
//
// The run ends with status 0, with a failure line (1) or broken off (3), the line being one
// line; in front of it, and alone on a normal end, only the run's notices (repeated labels,
// fits kept for another data file), one line each. No scratch file ("TORVELIM.$$2...") stays
// behind. Unless the run ended normally the data file is byte for byte as it was and
// "TORVELIM.$$1" still holds the fits it held. (What a normal end leaves in "TORVELIM.$$1", the
// fits that no sample record took, is checked by the merge target.)
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "base/failure.h"
#include "datafile/merge.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

using fuzzing::require;

constexpr size_t mostKeys = 160;

std::string scriptOf(std::string_view keys) {
    static const char* const others[] = {"ENTER", "UP",   "DOWN", "LEFT", "RIGHT",
                                         "PGUP",  "PGDN", "IDLE", "C",    "F"};
    std::string script;
    for (size_t i = 0; i < keys.size() && i < mostKeys; ++i) {
        const unsigned char byte = static_cast<unsigned char>(keys[i]);
        switch (byte) {
            case '\n':
            case '\r':
                script += "ENTER";
                break;
            case '8':
                script += "UP";
                break;
            case '2':
                script += "DOWN";
                break;
            case '4':
                script += "LEFT";
                break;
            case '6':
                script += "RIGHT";
                break;
            case '9':
                script += "PGUP";
                break;
            case '3':
                script += "PGDN";
                break;
            case '_':
            case ' ':
                script += "SPACE";
                break;
            case '.':
                script += "IDLE";
                break;
            default:
                if (byte > ' ' && byte < 127)
                    script += static_cast<char>(byte);
                else
                    script += others[byte % 10];
        }
        script += ' ';
    }
    return script;
}

size_t readableLength(const std::string& bytes) {
    size_t at = bytes.find('\x1a');
    return at == std::string::npos ? bytes.size() : at;
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    fuzzing::freshFolder();
    const auto first =
        fuzzing::splitInput({reinterpret_cast<const char*>(data), size}, "\n=DATA=\n", 2);
    const auto rest = fuzzing::splitInput(first[1], "\n=$$1=\n", 2);
    const std::string script = scriptOf(first[0]);
    const std::string oldData(rest[0]);
    const std::string savedFits(rest[1]);
    fuzzing::writeFile("DATA.DAT", oldData);
    fuzzing::writeFile(savedFitsFileName, savedFits);

    std::ostringstream out, err;
    int status = -1;
    fuzzing::guarded([&] { status = runCommandLine({"--keys", script, "DATA.DAT"}, out, err); });
    std::string message = err.str();
    // The notices of the run come first, one line each: the warnings of its start, the reason
    // of each figure that could not be drawn or written while it ran (the screen says so and
    // the run goes on), and the fits kept at its end.
    auto startsWithNotice = [&message] {
        if (message.find('\n') == std::string::npos) return false;
        for (const char* notice :
             {"Warning: ", "Cannot draw the figure: ", "Cannot write the figure: ", "Kept "})
            if (message.rfind(notice, 0) == 0) return true;
        return false;
    };
    while (startsWithNotice()) message.erase(0, message.find('\n') + 1);
    require(status == exitSuccess || status == exitFatal || status == exitBreakOff,
            "exit status " + std::to_string(status) + ": " + message);
    require(!fuzzing::scratchFileLeft(), "a scratch file was left behind");
    if (status == exitSuccess) {
        require(message.empty(), "a normal end wrote to stderr: " + message);
        return 0;
    }
    require(message.size() > 1 && message.find('\n') == message.size() - 1,
            "the failure is not one line: " + message);
    require(fuzzing::readFile("DATA.DAT") == oldData,
            "a run that did not end normally changed the data file: " + message);
    const std::string nowSaved = fuzzing::readFile(savedFitsFileName);
    const size_t kept = readableLength(savedFits);
    require(fuzzing::fileExists(savedFitsFileName) && nowSaved.size() >= kept &&
                nowSaved.compare(0, kept, savedFits, 0, kept) == 0,
            "a run that did not end normally lost saved fits: " + message);
    return 0;
}
