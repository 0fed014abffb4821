// The export of a data file as MagIC 3.0 tables: measurements.txt, specimens.txt, samples.txt,
// sites.txt and locations.txt in one folder.
//
// Names, one-to-one: specimen = sample = the sample's label (PB12-3A); site = collection name,
// "-", site number (PB-5); location = collection name (PB). Intensities are written as
// magn_volume in A/m: the data file holds magnetisations. Directions stand as the data file
// holds them, and the samples carry no orientation (SO-NO).
#pragma once

#include <string>

#include "datafile/catalogue.h"

namespace torvelim {

class FileSystem;

// The names of the five tables, as they stand in the folder.
inline constexpr const char* magicTableFiles[] = {"measurements.txt", "specimens.txt",
                                                  "samples.txt", "sites.txt", "locations.txt"};

// Stops with one line when `folder` cannot be listed or holds one of the tables already.
void requireFolderWithoutMagicTables(FileSystem& files, const std::string& folder);

// One pass over the data file (whose records the caller has checked), writing the five tables
// into `folder`, each under a scratch name beside its final one; they are renamed into place
// only when all five are complete, so a failure leaves the folder as it was. A sample without a
// collection record before it, a label that two samples share (compared upper-cased) or a text
// that a table cannot hold stops the export with one line naming the data file and the record.
// Samples tagged XXX are left out, as from the analysis.
// Sites carry their mean direction and virtual geomagnetic pole, locations the mean of the
// poles of their sites of two directions or more.
void writeMagicTables(FileSystem& files, const std::string& dataFileName, const std::string& folder,
                      RecordReading reading = RecordReading::checked);

}  // namespace torvelim
