// Fuzz target: the site pass and torvelim --sites on an arbitrary data file, checked and
// lenient, and the site screen of what it read. It must end normally or in one failure line,
// leave the file as it was, write one JSON object a line with no NaN or infinity, and draw the
// screen without a failure.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/commands.h"
#include "datafile/file_system.h"
#include "datafile/site_directions.h"
#include "fuzz_support.h"
#include "graphics/screen.h"
#include "graphics/site_screen.h"

namespace {

// The line without the texts of its JSON strings, which may hold anything the file held.
std::string withoutStrings(const std::string& line) {
    std::string rest;
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (inString && line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            inString = !inString;
            rest += '"';
        } else if (!inString) {
            rest += line[i];
        }
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    using fuzzing::require;
    const std::string content = fuzzing::freshDataFile(data, size);
    for (RecordReading reading : {RecordReading::checked, RecordReading::lenient}) {
        std::ostringstream out;
        const fuzzing::Outcome outcome = fuzzing::guarded([&] {
            sitesCommand("DATA.DAT", out, SitesForm::jsonLines, systemFileSystem(), reading);
        });
        require(fuzzing::readFile("DATA.DAT") == content, "the listing changed the data file");
        require(!fuzzing::fileExists("TORVELIM.$$1"), "the listing made a scratch file");
        if (outcome.ending != fuzzing::Ending::normal) {
            require(outcome.ending == fuzzing::Ending::fatal, "the listing ended oddly");
            continue;
        }
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            require(line.rfind("{\"collection\":", 0) == 0 && line.back() == '}',
                    "not one JSON object");
            const std::string values = withoutStrings(line);
            require(
                values.find("nan") == std::string::npos && values.find("inf") == std::string::npos,
                "a number that is not finite: " + line);
        }
        // The screen of every site read, the cursor on the first and on the last.
        const SiteDirections sites = readSiteDirections(systemFileSystem(), "DATA.DAT", reading);
        std::vector<SiteScreenEntry> entries;
        for (const SiteSamples& site : sites.sites) {
            SiteScreenEntry& entry = entries.emplace_back();
            entry.name = site.collection;
            entry.directions = site.siteDirections();
            entry.mean = siteMean(entry.directions);
        }
        Screen screen;
        const fuzzing::Outcome drawn = fuzzing::guarded([&] {
            drawSiteScreen(screen, entries, 0);
            drawSiteScreen(screen, entries, static_cast<int>(entries.size()) - 1);
        });
        require(drawn.ending == fuzzing::Ending::normal,
                "the site screen failed: " + drawn.message);
    }
    return 0;
}
