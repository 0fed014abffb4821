// Reading PNG files back in the tests of the back ends.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace torvelim::testing {

struct PngPicture {
    int width = 0, height = 0;
    int channels = 0;              // 1 grey, 3 RGB
    std::vector<uint8_t> samples;  // row by row
    uint8_t at(int x, int y, int channel = 0) const {
        return samples[(static_cast<size_t>(y) * width + x) * channels + channel];
    }
};

// Reads a PNG as 8-bit grey or RGB; an empty picture (width 0) when it cannot be read.
inline PngPicture readPng(const std::string& file, bool rgb = false) {
    PngPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return picture;
    image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    picture.channels = rgb ? 3 : 1;
    picture.samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr)) {
        png_image_free(&image);
        return PngPicture();
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    return picture;
}

}  // namespace torvelim::testing
