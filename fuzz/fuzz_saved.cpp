// Fuzz target: the listing of the direction and plane records (torvelim --saved) of an arbitrary
// data file. It must end normally or in one failure line, leave the file as it was, and write
// only lines that are one JSON object each: a record read or a record reported with its number.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    const std::string content = fuzzing::freshDataFile(data, size);
    std::ostringstream out;
    fuzzing::Outcome outcome = fuzzing::guarded([&] { savedCommand("DATA.DAT", out); });
    require(fuzzing::readFile("DATA.DAT") == content, "the listing changed the data file");
    if (outcome.ending != fuzzing::Ending::normal) {
        require(outcome.ending == fuzzing::Ending::fatal, "the listing ended oddly");
        return 0;
    }
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        require(line.rfind("{\"sample\":", 0) == 0 && line.back() == '}', "not one JSON object");
        const bool read = line.find(",\"kind\":\"line\",") != std::string::npos ||
                          line.find(",\"kind\":\"plane\",") != std::string::npos;
        require(read || line.find(",\"record\":") != std::string::npos,
                "neither a record nor a report");
    }
    return 0;
}
