// torvelim --export-magic DATAFILE FOLDER: the data file as MagIC 3.0 tables in FOLDER (see
// datafile/magic_export.h). The data file is only read: no lock is taken on it.
#include <string>

#include "app/commands.h"
#include "base/failure.h"
#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/magic_export.h"

namespace torvelim {

int exportMagicCommand(const std::string& dataFileName, const std::string& folder,
                       FileSystem& files, RecordReading reading) {
    // The folder is looked at first, so that a refused export touches nothing at all.
    requireFolderWithoutMagicTables(files, folder);
    refuseLineFeedOnlyFile(files, dataFileName, reading);
    // The catalogue pass checks every record as the interactive run does before anything is
    // written.
    requireSamples(files, dataFileName, buildCatalogue(files, dataFileName, reading));
    writeMagicTables(files, dataFileName, folder, reading);
    return exitSuccess;
}

int exportMagicCommand(const std::string& dataFileName, const std::string& folder,
                       RecordReading reading) {
    return exportMagicCommand(dataFileName, folder, systemFileSystem(), reading);
}

}  // namespace torvelim
