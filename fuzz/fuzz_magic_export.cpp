// Fuzz target: the MagIC export of an arbitrary data file, and the import of what it wrote. The
// export must end with all five tables or in one failure line with none; the data file stays
// as it was; the tables it wrote must read as MagIC tables (the import may still refuse a value
// the data file writer cannot hold, with one line).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/commands.h"
#include "datafile/file_system.h"
#include "datafile/magic_export.h"
#include "datafile/magic_import.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    const std::string content = fuzzing::freshDataFile(data, size);
    std::filesystem::create_directory("out");
    const fuzzing::Outcome outcome =
        fuzzing::guarded([&] { exportMagicCommand("DATA.DAT", "out"); });
    require(fuzzing::readFile("DATA.DAT") == content, "the export changed the data file");
    require(!fuzzing::scratchFileLeft(), "a scratch file was left");
    int tables = 0;
    for (const char* table : magicTableFiles)
        tables += fuzzing::fileExists(std::string("out/") + table);
    if (outcome.ending != fuzzing::Ending::normal) {
        require(outcome.ending == fuzzing::Ending::fatal, "the export ended oddly");
        require(tables == 0, "a failed export left tables");
        return 0;
    }
    require(tables == 5, "an export without its five tables");
    const fuzzing::Outcome imported = fuzzing::guarded([&] {
        readMagicFolder(systemFileSystem(), {"out", "?"}, ImportFrame::specimen);
    });
    // Only the location "?" that no collection has, or a value beyond what a step holds.
    require(imported.ending == fuzzing::Ending::normal ||
                (imported.ending == fuzzing::Ending::fatal &&
                 (imported.message.rfind("No location ?", 0) == 0 ||
                  imported.message.rfind("No demagnetisation steps", 0) == 0 ||
                  imported.message.find("beyond 90 degrees") != std::string::npos)),
            "the exported tables do not read back: " + imported.message);
    return 0;
}
