// Fuzz target: an arbitrary .pmd file read as one specimen and written as a data file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "datafile/magnetometer_formats.h"
#include "import_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ImportFrame frame = fuzzing::frameOf(size);
    fuzzing::checkImport([&] {
        ImportedCollection collection;
        collection.sites.emplace_back();
        collection.sites.back().number = 1;
        collection.sites.back().specimens.push_back(readPmdSpecimen(bytes, "F.pmd", frame));
        return collection;
    });
    return 0;
}
