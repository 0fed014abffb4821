// The raster saved as a PNG image, for the screenshots of the headless back end.
#pragma once

#include <string>

namespace torvelim {

class Raster;

// Writes a 640 x 200 8-bit grey image, lit pixels white on black. Stops the program with
// "Cannot write screenshot: FILE" when the file cannot be written.
void writeRasterPng(const Raster& raster, const std::string& fileName);

}  // namespace torvelim
