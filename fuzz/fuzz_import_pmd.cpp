// Fuzz target: an arbitrary .pmd file read as one specimen and written as a data file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datafile/magnetometer_formats.h"
#include "import_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::checkSiteImport(size, [&](ImportFrame frame) {
        ImportedSite site;
        site.number = 1;
        site.specimens.push_back(readPmdSpecimen(bytes, "F.pmd", frame));
        return site;
    });
    return 0;
}
