// Fuzz target: an arbitrary .sam file and the specimen files it names, read as one site and
// written as a data file. The input holds the .sam file, then the specimen files in the order
// the .sam file asks for them, separated by "\n=FILE=\n"; a name asked for beyond them has no
// file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datafile/magnetometer_formats.h"
#include "import_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = fuzzing::splitInput(input, "\n=FILE=\n", 5);
    size_t asked = 0;
    const SpecimenFileBytes specimenBytes = [&](const std::string&) -> std::optional<std::string> {
        if (++asked >= parts.size() || parts[asked].empty()) return std::nullopt;
        return std::string(parts[asked]);
    };
    fuzzing::checkSiteImport(size, [&](ImportFrame frame) {
        asked = 0;
        return readCitSite(parts[0], "F.sam", specimenBytes, 1, frame);
    });
    return 0;
}
