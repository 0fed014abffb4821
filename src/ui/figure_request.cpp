/*
 * Reduces a sample label to a file name stem and hands the run's figure writer a request that
 * points into the store for the sample, its steps and, if it belongs to this sample, the fit. What
 * the writer gives back, a failure text or nothing, selects the message for the user.
 */
#include "ui/figure_request.h"

#include <ostream>

#include "datafile/scratch_file.h"

namespace torvelim {

std::string figureFileBaseOf(const std::string& label) {
    std::string base = label;
    for (char& c : base) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '/') c = '_';
    }
    // The search resumes at the replaced spot, so "a...b" becomes "a__.b" and the third dot stays.
    for (size_t at = base.find(".."); at != std::string::npos; at = base.find("..", at))
        base.replace(at, 2, "__");
    if (base.empty()) return "_";
    if (base.front() == '-') base.front() = '_';
    return base;
}

std::string writeFigureOfCurrentSample(Store& store) {
    const std::string base = figureFileBaseOf(store.catalogue.entry(store.currentSample).label);
    const std::string shown = base + ".pdf, " + base + ".svg";
    const std::string folder = folderOf(store.dataFileName);
    FigureRequest request;
    request.sample = &store.catalogue.entry(store.currentSample);
    request.steps = &store.steps;
    if (store.currentFit.sampleIndex != 0 && store.currentFit.sampleIndex == store.currentSample)
        request.lastFit = &store.currentFit;
    request.dataFileName = store.dataFileName;
    for (const char* extension : {".pdf", ".svg"})
        request.fileNames.push_back((folder.empty() ? "" : folder + "/") + base + extension);
    // Stands as the failure when no writer is set; otherwise the writer's result replaces it.
    std::optional<std::string> failure = "no figure writer in this run";
    if (store.writeFigure) failure = store.writeFigure(request);
    if (!failure) return "Figura gravada: " + shown;
    if (store.notices) *store.notices << *failure << "\n";
    return "Figura nao gravada: " + shown;
}

}  // namespace torvelim
