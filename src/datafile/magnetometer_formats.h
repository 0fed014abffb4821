// Readers of the magnetometers' text formats for torvelim --import: cit (the .sam file of a
// 2G cryogenic magnetometer's CIT format and the specimen files it names), jr6 (the text
// files of AGICO spinner magnetometers) and pmd (PaleoMac specimen files). Each turns bytes
// into sites, specimens and steps, so that tests and fuzz targets can read without files;
// the *Files forms read the named files through a FileSystem. Bad input stops with one line
// naming the file and the line ("Import refused: A.jr6, line 3: ...").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/imported_collection.h"

namespace torvelim {

class FileSystem;

// One .jr6 file as site `siteNumber`: its specimens in the order they first appear, each with
// its lines in file order.
ImportedSite readJr6Site(std::string_view bytes, const std::string& fileName, int siteNumber,
                         ImportFrame frame);
// Every file one site, numbered from 1 in the order given.
ImportedCollection readJr6Files(FileSystem& files, const std::vector<std::string>& inputs,
                                ImportFrame frame);

// One .pmd file: one specimen, block 1.
ImportedSpecimen readPmdSpecimen(std::string_view bytes, const std::string& fileName,
                                 ImportFrame frame);
// Every file one specimen, all of them in site 1.
ImportedCollection readPmdFiles(FileSystem& files, const std::vector<std::string>& inputs,
                                ImportFrame frame);

// The bytes of a specimen file named by a .sam file, or nothing when there is no such file.
using SpecimenFileBytes = std::function<std::optional<std::string>(const std::string& name)>;
// One .sam file as site `siteNumber`, its specimens read from the files it names.
ImportedSite readCitSite(std::string_view samBytes, const std::string& samName,
                         const SpecimenFileBytes& specimenBytes, int siteNumber, ImportFrame frame);
// Every .sam file one site, numbered from 1; specimen files are looked for in the .sam's folder.
ImportedCollection readCitFiles(FileSystem& files, const std::vector<std::string>& inputs,
                                ImportFrame frame);

}  // namespace torvelim
