// Helpers shared by the libFuzzer targets of fuzz/: a scratch folder that is the current
// directory of the whole fuzzing process, whole-file reads and writes, the splitting of one
// input into the files of a run, and the rule that a run may end only by the program's own
// failure lines.
//
// The folder lies in /dev/shm when there is one, so that the flushes to disk of the merge and
// of G cost nothing; every run starts from an empty folder.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/failure.h"

namespace torvelim::fuzzing {

// Stops the fuzzer with a report: libFuzzer keeps the input that got here.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void require(bool condition, const std::string& what) {
    if (!condition) finding(what);
}

// The scratch folder, made once and entered; emptied by clear() before each run.
class ScratchFolder {
  public:
    static ScratchFolder& instance() {
        static ScratchFolder folder;
        return folder;
    }
    void clear() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error))
            std::filesystem::remove_all(entry.path(), error);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    ScratchFolder() {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string pattern = (base / "torvelim-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) finding("cannot make a scratch folder in " + base.string());
        path_ = pattern;
        std::filesystem::current_path(path_);
        std::atexit([] { std::filesystem::remove_all(instance().path_); });
    }
    std::filesystem::path path_;
};

// Enters a freshly emptied scratch folder; call at the start of every run.
inline void freshFolder() {
    ScratchFolder::instance().clear();
}

inline void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) finding("cannot write the scratch file " + name);
}

inline bool fileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(name, error);
}

// Whether a scratch file of the program ("TORVELIM.$$2...") is in the current folder.
inline bool scratchFileLeft() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        if (entry.path().filename().string().rfind("TORVELIM.$$2", 0) == 0) return true;
    return false;
}

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Enters a freshly emptied scratch folder and writes the input there as the data file DATA.DAT;
// returns its bytes, for the check that a reader left the file as it was.
inline std::string freshDataFile(const std::uint8_t* data, std::size_t size) {
    freshFolder();
    std::string content(reinterpret_cast<const char*>(data), size);
    writeFile("DATA.DAT", content);
    return content;
}

// The numbers of an input after its first byte, `most` at the most: raw doubles when the first
// byte's lowest bit is set (NaN, infinities, the largest values), else 16-bit whole numbers in
// hundredths (exact zeros, equal values). The input holds at least its first byte.
inline std::vector<double> valuesAfterFirstByte(const std::uint8_t* data, std::size_t size,
                                                std::size_t most) {
    const bool raw = data[0] & 1;
    const std::size_t width = raw ? sizeof(double) : sizeof(std::int16_t);
    std::vector<double> values;
    for (std::size_t at = 1; at + width <= size && values.size() < most; at += width) {
        if (raw) {
            double value;
            std::memcpy(&value, data + at, sizeof value);
            values.push_back(value);
        } else {
            std::int16_t value;
            std::memcpy(&value, data + at, sizeof value);
            values.push_back(value / 100.0);
        }
    }
    return values;
}

// A figure drawn as SVG: not empty, and no NaN or infinity written into it.
inline void requireFiniteSvg(const std::string& svg) {
    require(!svg.empty(), "no figure drawn");
    for (const char* bad : {"nan", "inf"})
        require(svg.find(bad) == std::string::npos, std::string("SVG holds ") + bad);
}

// The parts of an input separated by `separator`; the last part takes the rest, so that every
// input gives exactly `count` parts (missing ones empty).
inline std::vector<std::string_view> splitInput(std::string_view input, std::string_view separator,
                                                size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    parts.push_back(input);
    while (parts.size() < count) parts.push_back(std::string_view());
    return parts;
}

// How a run ended.
enum class Ending { normal, fatal, usage, breakOff };

struct Outcome {
    Ending ending = Ending::normal;
    std::string message;  // the failure line
};

// Runs `work`; the program's own failures are the defined endings of a run, and each must be
// one line. Anything else thrown is a finding.
template <typename Work>
Outcome guarded(Work&& work) {
    Outcome outcome;
    try {
        work();
    } catch (const FatalError& error) {
        outcome = {Ending::fatal, error.what()};
    } catch (const UsageError& error) {
        outcome = {Ending::usage, error.what()};
    } catch (const BreakOff& error) {
        outcome = {Ending::breakOff, error.what()};
    } catch (const std::exception& error) {
        finding(std::string("unexpected exception: ") + error.what());
    } catch (...) {
        finding("unexpected exception of unknown type");
    }
    if (outcome.ending != Ending::normal) {
        require(!outcome.message.empty(), "empty failure message");
        require(outcome.message.find_first_of("\r\n") == std::string::npos,
                "failure message of more than one line: " + outcome.message);
    }
    return outcome;
}

}  // namespace torvelim::fuzzing
