// The options the figure forms (--plot, --plot-site, --plot-poles) share. Each may stand anywhere
// among the form's arguments, before the data file name or after it, and is taken out of them
// before the rest are read by their places.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "figures/figure.h"

namespace torvelim {

// The value of the option, taken out of the arguments with it (empty when it is the last
// argument); none when the option is not there.
std::optional<std::string> takeOption(std::vector<std::string>& arguments, const char* option);

// --lang en|pt: the language of the figure's texts, English by default; any other value is a
// usage error.
FigureLanguage takeFigureLanguage(std::vector<std::string>& arguments);

}  // namespace torvelim
