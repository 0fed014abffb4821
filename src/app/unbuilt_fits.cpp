// Placeholders until the fits and the loader land; this file is removed then.
#include "app/commands.h"
#include "app/failure.h"
#include "datafile/loader.h"

namespace torvelim {
std::optional<std::string> loadSample(Store&, int) {
    fail("loader not built yet");
}
int fitCommand(const std::vector<std::string>&, std::ostream&, std::ostream&) {
    fail("--fit not built yet");
}
}  // namespace torvelim
