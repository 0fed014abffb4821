// The raster saved as a PNG image with libpng's simplified interface, which reports failures as
// results rather than with long jumps.
#include "platform/raster_png.h"

#include <png.h>

#include <cstdint>
#include <vector>

#include "base/failure.h"
#include "graphics/raster.h"

namespace torvelim {

void writeRasterPng(const Raster& raster, const std::string& fileName) {
    std::vector<uint8_t> grey(static_cast<size_t>(Raster::width) * Raster::height);
    for (int y = 0; y < Raster::height; ++y)
        for (int x = 0; x < Raster::width; ++x)
            grey[static_cast<size_t>(y) * Raster::width + x] = raster.lit(x, y) ? 255 : 0;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = Raster::width;
    image.height = Raster::height;
    image.format = PNG_FORMAT_GRAY;
    if (!png_image_write_to_file(&image, fileName.c_str(), 0, grey.data(), Raster::width,
                                 nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        fail("Cannot write screenshot: " + fileName + " (" + reason + ")");
    }
}

}  // namespace torvelim
