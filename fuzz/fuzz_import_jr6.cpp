// Fuzz target: an arbitrary .jr6 file read as one site and written as a data file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datafile/magnetometer_formats.h"
#include "import_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::checkSiteImport(
        size, [&](ImportFrame frame) { return readJr6Site(bytes, "F.jr6", 1, frame); });
    return 0;
}
