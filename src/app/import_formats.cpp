#include "app/import_formats.h"

#include "datafile/magic_import.h"

namespace torvelim {

const std::vector<ImportFormat>& importFormats() {
    static const std::vector<ImportFormat> formats = {
        {"magic", readMagicFolder},
    };
    return formats;
}

}  // namespace torvelim
