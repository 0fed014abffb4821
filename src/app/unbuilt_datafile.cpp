// Placeholders until the data file layer lands; this file is removed then.
#include "app/commands.h"
#include "app/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"

namespace torvelim {
FileSystem& systemFileSystem() {
    static FileSystem files;
    return files;
}
SampleCatalogue buildCatalogue(FileSystem&, const std::string&) {
    fail("catalogue not built yet");
}
int listCommand(const std::string&, std::ostream&) {
    fail("--list not built yet");
}
}  // namespace torvelim
