// The formats that torvelim --import reads: each a name on the command line and the reader that
// turns the named input files into an imported collection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datafile/imported_collection.h"

namespace torvelim {

class FileSystem;

// Reads every input file (all through `files`) and gives the collection with its directions in
// `frame`. Bad input stops with one line naming the file and the line (torvelim::fail).
using ImportReader = ImportedCollection (*)(FileSystem& files,
                                            const std::vector<std::string>& inputs,
                                            ImportFrame frame);

struct ImportFormat {
    std::string_view name;
    ImportReader read;
};

// Every format the program imports, one entry each.
const std::vector<ImportFormat>& importFormats();

}  // namespace torvelim
