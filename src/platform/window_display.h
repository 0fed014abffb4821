// The window back end: shows the raster in a real window and delivers the keys typed there.
#pragma once

#include <memory>

#include "base/display.h"

namespace torvelim {

std::unique_ptr<Display> makeWindowDisplay();

}  // namespace torvelim
