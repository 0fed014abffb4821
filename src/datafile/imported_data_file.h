// An imported collection written as a keyword data file: the records the program reads, in the
// normalised form the merge writes, so that the merge rewrites the file as it stands.
//
//     "COL" "NAME" 1 "comment"
//     "SIT" 1 0,0,0 -23,30,14.4 -46,10,5 0,0
//     "BLO" "1" 0 0,00 0 0,0 0
//     "AMO" "BG01A" 0 10.8 "" "",0,0 "",0,0
//     "LAV" NRM, 12.5, 45.1, 3.5
//     "FIM" 0
//
// Every site is a site record (latitude and longitude as signed degrees, minutes and seconds;
// zeros where the source has none), every specimen a block record (when its block differs from
// the one before) and a sample record with its steps and an end record. Lines end in CR LF.
#pragma once

#include <string>

#include "datafile/imported_collection.h"

namespace torvelim {

class FileSystem;

// The records of the collection, in order. A collection that cannot be written so that it reads
// back as the same specimens stops with one line naming the specimen's source: a name that is
// empty or holds a quote or a control byte, a block name that is not a number, a value that is
// not finite, two specimens with one label (compared upper-cased, as saved fits find them).
std::string importedDataFileBytes(const ImportedCollection& collection);

// Writes the collection as the data file `outName`: into a scratch file beside it, flushed to
// disk, read back by the checked catalogue (one entry per specimen, no label twice), then
// renamed to its name. An existing `outName` stops the import unless `replaceExisting`, also one
// that appears while the file is written (the rename then refuses to replace it); any failure
// up to the rename leaves no file behind and `outName` as it was. A failing flush of the folder
// after the rename stops with a line that says the file is written and complete.
void writeImportedDataFile(FileSystem& files, const ImportedCollection& collection,
                           const std::string& outName, bool replaceExisting);

}  // namespace torvelim
