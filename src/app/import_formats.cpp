/*
 * Holds the table of import formats, built on the first call and shared by reference with later
 * callers.
 */
#include "app/import_formats.h"

#include "datafile/magic_import.h"
#include "datafile/magnetometer_formats.h"

namespace torvelim {

const std::vector<ImportFormat>& importFormats() {
    static const std::vector<ImportFormat> formats = {
        {"cit", readCitFiles},
        {"jr6", readJr6Files},
        {"pmd", readPmdFiles},
        {"magic", readMagicFolder},
    };
    return formats;
}

}  // namespace torvelim
