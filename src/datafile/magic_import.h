// The import of a MagIC 3.0 folder: measurements.txt with specimens.txt, samples.txt and
// sites.txt (locations.txt if there is one) as one collection of the keyword data file.
//
// Names, one-to-one (the inverse of the export's): the collection is the location; a site named
// location, "-", a whole number (PB-5) keeps its number, other sites are numbered on from the
// largest; a specimen named location, a block number and "-" and a name (PB12-3A, with no
// leading zero in the block number) becomes block 12, sample 3A, label PB12-3A, and any other
// specimen becomes block 0 with its whole name as the sample's, label PB0-<name>.
//
// Steps: the rows whose method codes hold LT-NO, LT-AF-Z or LT-T-Z, in the table's order. The
// label is the row's description where that names the row's treatment ("5" for 5 mT, as the
// export writes the data file's own label), else "NRM", "<mT>MT" or "<degrees C>C" from the
// treatment. The intensity is magn_volume in A/m, else magn_moment divided by the specimen's
// volume, else magn_moment as it stands (Am2).
//
// Directions: specimen frame as the rows hold them; geographic rotated with the sample's
// azimuth and dip (of its x axis, dip positive downward) where the samples table gives both,
// as they stand otherwise; tilt then also rotated about the strike of the bedding
// (bed_dip_direction, bed_dip of the sample, else of its site) until the bed lies flat.
#pragma once

#include <string>
#include <vector>

#include "datafile/imported_collection.h"

namespace torvelim {

class FileSystem;

// One table of the folder: its name for messages and its bytes. `present` is false for a table
// that is not there.
struct MagicTableBytes {
    std::string fileName;
    std::string bytes;
    bool present = false;
};

struct MagicFolderBytes {
    MagicTableBytes measurements, specimens, samples, sites, locations;
};

// The collections of the tables, one per location in the order their specimens first appear
// in the measurements. Bad input stops with one line naming the file and the line: a table
// that is not the one named, a truncated row, a number cell that holds no number, a specimen,
// sample or site that its parent table does not hold, or one named twice with two parents
// (a duplicate), an orientation beyond its range.
std::vector<ImportedCollection> readMagicCollections(const MagicFolderBytes& tables,
                                                     ImportFrame frame);

// The reader of torvelim --import magic FOLDER [LOCATION]: the tables of FOLDER, and of them the
// collection of LOCATION, which may be left out when the folder holds one location only.
ImportedCollection readMagicFolder(FileSystem& files, const std::vector<std::string>& inputs,
                                   ImportFrame frame);

}  // namespace torvelim
