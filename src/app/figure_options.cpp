/*
 * Edits the caller's argument list in place: an option that is found is cut out with the argument
 * after it, and the figure language is chosen from the value so obtained.
 */
#include "app/figure_options.h"

#include <algorithm>

#include "base/failure.h"

namespace torvelim {

std::optional<std::string> takeOption(std::vector<std::string>& arguments, const char* option) {
    for (size_t at = 0; at < arguments.size(); ++at) {
        if (arguments[at] != option) continue;
        std::string value = at + 1 < arguments.size() ? arguments[at + 1] : "";
        // The end is capped at the size, so an option standing last is erased alone: in D.DAT
        // --lang, at is 1 and only that element goes.
        arguments.erase(arguments.begin() + static_cast<long>(at),
                        arguments.begin() + static_cast<long>(std::min(at + 2, arguments.size())));
        return value;
    }
    return std::nullopt;
}

FigureLanguage takeFigureLanguage(std::vector<std::string>& arguments) {
    const std::optional<std::string> chosen = takeOption(arguments, "--lang");
    if (!chosen) return FigureLanguage::english;
    // The empty value of a --lang standing last is refused here too.
    if (*chosen != "en" && *chosen != "pt") throw UsageError("--lang takes en or pt");
    return *chosen == "pt" ? FigureLanguage::portuguese : FigureLanguage::english;
}

}  // namespace torvelim
