#include "app/import_formats.h"

namespace torvelim {

const std::vector<ImportFormat>& importFormats() {
    static const std::vector<ImportFormat> formats = {};
    return formats;
}

}  // namespace torvelim
