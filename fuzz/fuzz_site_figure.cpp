// The site and poles figures of arbitrary values: the first byte says how the rest is read, as
// raw doubles (NaN, infinities, the largest values) or as 16-bit whole numbers in hundredths
// (exact zeros, poles, antipodes), which figure is drawn and in which language. The site figure
// takes the mean (declination, inclination, alpha95, k), the VGP (latitude, longitude, dp, dm) and
// then three values a direction (a plane when the first is negative, declination, inclination); the
// poles figure takes the collection's pole (latitude, longitude, A95, K) and then six values a VGP
// (site latitude and longitude, pole latitude and longitude, dp, dm). The SVG must be drawn and
// hold no NaN or infinity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "figures/site_figure.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    if (size == 0) return 0;
    const bool poles = data[0] & 2;
    const FigureLanguage language =
        data[0] & 4 ? FigureLanguage::portuguese : FigureLanguage::english;
    const std::vector<double> values = fuzzing::valuesAfterFirstByte(data, size, 8 + 60 * 6);
    if (values.size() < 8) return 0;
    std::string svg;
    if (poles) {
        FigureCollection collection;
        collection.name = "F";
        collection.pole.latitude = values[0];
        collection.pole.longitude = values[1];
        collection.pole.alpha95 = values[2];
        collection.pole.precision = values[3];
        for (std::size_t k = 4; k + 6 <= values.size(); k += 6)
            collection.poles.push_back(
                {std::to_string(k), values[k], values[k + 1],
                 VirtualPole{values[k + 2], values[k + 3], values[k + 4], values[k + 5]}});
        svg = renderPolesFigure({collection, collection}, FigureFormat::svg, language);
    } else {
        FigureSite site;
        site.site = "1";
        site.language = language;
        site.mean.declination = values[0];
        site.mean.inclination = values[1];
        site.mean.alpha95 = values[2];
        site.mean.precision = values[3];
        site.pole = VirtualPole{values[4], values[5], values[6], values[7]};
        site.latitude = values[4];
        for (std::size_t k = 8; k + 3 <= values.size(); k += 3) {
            site.directions.push_back({values[k] < 0, values[k + 1], values[k + 2]});
            if (values[k] < 0) site.mean.planePoints.push_back({values[k + 2], values[k + 1], 1});
        }
        svg = renderSiteFigure(site, FigureFormat::svg);
    }
    fuzzing::requireFiniteSvg(svg);
    return 0;
}
