// The figure of arbitrary steps and fits: the first byte says how the rest is read, as raw
// doubles (NaN, infinities, the largest values) or as 16-bit whole numbers (exact zeros, equal
// steps, vertical directions); the first four values are the fitted line and plane pole, the rest
// the steps, three to a step and 39 at most. The SVG must be drawn and hold no NaN or infinity.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "figures/figure.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    if (size == 0) return 0;
    const bool fitted = data[0] & 2;
    const std::vector<double> values = fuzzing::valuesAfterFirstByte(data, size, 4 + 39 * 3);
    if (values.size() < 4) return 0;
    FigureSample sample;
    sample.label = "F";
    for (std::size_t k = 4; k + 3 <= values.size(); k += 3)
        sample.steps.push_back({"S" + std::to_string(k / 3),
                                Vector3{values[k], values[k + 1], values[k + 2]}, k % 2 == 0});
    if (fitted) {
        PrincipalComponents fit;
        fit.line.declination = values[0];
        fit.line.inclination = static_cast<float>(values[1]);
        fit.plane.declination = static_cast<float>(values[2]);
        fit.plane.inclination = static_cast<float>(values[3]);
        sample.fit = fit;
    }
    if (data[0] & 4) sample.vertical = VerticalPlane::eastWest;
    fuzzing::requireFiniteSvg(renderFigures({sample}, FigureFormat::svg));
    return 0;
}
