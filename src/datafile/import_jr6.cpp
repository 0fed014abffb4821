// The .jr6 text files of AGICO spinner magnetometers: one measurement a line, in columns
// (0-based, end excluded): specimen name 0-10, step 10-18, the x, y and z components in the
// specimen's axes 18-24, 24-30, 30-36 and their power of ten 36-40 (A/m), the specimen's
// azimuth 40-44 and dip 44-48, the bedding's azimuth 48-52 and dip 52-56, a lineation 56-64
// (not used), and the orientation parameters P1 64-67, P2 67-70, P3 70-73, P4 73-76; a
// precision may follow.
//
// The orientation parameters say how the angles were taken (AGICO's REMA6 and Remasoft
// manuals): P1, the clock position (12, 3, 6, 9) of the specimen's x arrow on its frontal
// plane: upslope, to the right, downslope, to the left; P2, 0 when the dip is that of the
// frontal plane and 90 when it is the plunge of the z axis; P3, which direction on the frontal
// plane the azimuth is of: 12 the opposite of the dip direction, 3 the right-hand strike, 6 the
// dip direction, 9 the left-hand strike; P4, 0 when the bedding is given as dip direction and
// dip, 90 as strike (right-hand rule) and dip. Every line is rotated with its own parameters.
#include <cmath>
#include <unordered_map>

#include "base/failure.h"
#include "datafile/magnetometer_formats.h"
#include "datafile/magnetometer_text.h"
#include "datafile/number_text.h"
#include "datafile/records.h"
#include "paleo/directions.h"

namespace torvelim {

namespace {

constexpr size_t jr6LineLength = 76;  // through P4

int clockParameter(std::string_view field, const std::string& file, int line, const char* name) {
    const double value = numberField(field, file, line, name);
    if (value != 3 && value != 6 && value != 9 && value != 12)
        refuseLine(file, line,
                   std::string(name) + " " + trimmedNumberText(value) + " is none of 3, 6, 9, 12");
    return static_cast<int>(value);
}

int angleParameter(std::string_view field, const std::string& file, int line, const char* name) {
    const double value = numberField(field, file, line, name);
    if (value != 0 && value != 90)
        refuseLine(file, line,
                   std::string(name) + " " + trimmedNumberText(value) + " is neither 0 nor 90");
    return static_cast<int>(value);
}

// "NRM", "A20" or "AD20" (alternating field, mT), "T300" or "TD300" (degrees); else as written.
std::string jr6StepLabel(std::string_view step) {
    const std::string upper = toUpper(std::string(step));
    if (upper == "NRM") return "NRM";
    for (const char* prefix : {"AD", "AF", "A", "TD", "T"}) {
        const std::string_view start(prefix);
        if (upper.rfind(start, 0) != 0 || upper.size() == start.size()) continue;
        double value = 0;
        if (!isNumberText(upper.substr(start.size())) ||
            !parseNumberValue(upper.substr(start.size()), value))
            continue;
        return start[0] == 'A' ? alternatingFieldLabel(value) : thermalLabel(value);
    }
    return std::string(step);
}

ImportedStep jr6Step(const TextLine& line, const std::string& file, ImportFrame frame) {
    const std::string_view text = line.text;
    const int at = line.number;
    if (text.size() < jr6LineLength)
        refuseLine(file, at,
                   "the line ends at column " + std::to_string(text.size()) +
                       ", before its orientation parameters (column " +
                       std::to_string(jr6LineLength) + ")");
    const std::string_view step = trimmed(columns(text, 10, 18));
    if (step.empty()) refuseLine(file, at, "no step");
    const double power = numberField(columns(text, 36, 40), file, at, "exponent");
    requireRange(power, -30, 30, file, at, "exponent");
    const double scale = std::pow(10.0, power);
    const Vector3 measured = {numberField(columns(text, 18, 24), file, at, "x") * scale,
                              numberField(columns(text, 24, 30), file, at, "y") * scale,
                              numberField(columns(text, 30, 36), file, at, "z") * scale};
    const double azimuth = numberField(columns(text, 40, 44), file, at, "azimuth");
    const double dip = numberField(columns(text, 44, 48), file, at, "dip");
    const double beddingAzimuth = numberField(columns(text, 48, 52), file, at, "bedding azimuth");
    const double beddingDip = numberField(columns(text, 52, 56), file, at, "bedding dip");
    requireRange(azimuth, 0, 360, file, at, "azimuth");
    requireRange(dip, 0, 180, file, at, "dip");
    requireRange(beddingAzimuth, 0, 360, file, at, "bedding azimuth");
    requireRange(beddingDip, 0, 180, file, at, "bedding dip");
    const int p1 = clockParameter(columns(text, 64, 67), file, at, "P1");
    const int p2 = angleParameter(columns(text, 67, 70), file, at, "P2");
    const int p3 = clockParameter(columns(text, 70, 73), file, at, "P3");
    const int p4 = angleParameter(columns(text, 73, 76), file, at, "P4");

    // The measured vector in axes whose x points upslope on the frontal plane: the arrow at
    // clock position P1 is P1 * 30 degrees clockwise from upslope, seen along z.
    const double turn = (p1 % 12) * 30 * 3.14159265358979323846 / 180;
    const Vector3 upslopeAxes = {measured.x * std::cos(turn) - measured.y * std::sin(turn),
                                 measured.x * std::sin(turn) + measured.y * std::cos(turn),
                                 measured.z};
    // The frontal plane's dip and dip direction, and from them the upslope x axis.
    const double frontalDip = p2 == 0 ? dip : 90 - dip;
    const double dipDirection = azimuth + (p3 == 12 ? 180 : p3 == 3 ? 90 : p3 == 6 ? 0 : -90);
    SpecimenOrientation orientation;
    orientation.xAzimuth = dipDirection + 180;
    orientation.xPlunge = -frontalDip;
    orientation.dipDirection = p4 == 0 ? beddingAzimuth : beddingAzimuth + 90;
    orientation.dip = beddingDip;
    const double intensity =
        std::sqrt(measured.x * measured.x + measured.y * measured.y + measured.z * measured.z);
    if (frame == ImportFrame::specimen)
        return stepInFrame(jr6StepLabel(step), measured, intensity, orientation, frame);
    return stepInFrame(jr6StepLabel(step), upslopeAxes, intensity, orientation, frame);
}

}  // namespace

ImportedSite readJr6Site(std::string_view bytes, const std::string& fileName, int siteNumber,
                         ImportFrame frame) {
    ImportedSite site;
    site.number = siteNumber;
    std::unordered_map<std::string, size_t> specimenOfName;
    for (const TextLine& line : linesOf(bytes)) {
        if (trimmed(line.text).empty()) continue;
        const std::string name(trimmed(columns(line.text, 0, 10)));
        if (name.empty()) refuseLine(fileName, line.number, "no specimen name in columns 1-10");
        ImportedStep step = jr6Step(line, fileName, frame);
        auto [found, added] = specimenOfName.emplace(name, site.specimens.size());
        if (added) {
            ImportedSpecimen specimen;
            specimen.blockName = std::to_string(siteNumber);
            specimen.sampleName = name;
            specimen.source = placeOf(fileName, line.number);
            site.specimens.push_back(std::move(specimen));
        }
        site.specimens[found->second].steps.push_back(std::move(step));
    }
    if (site.specimens.empty()) refuseLine(fileName, 1, "no measurement lines");
    return site;
}

ImportedCollection readJr6Files(FileSystem& files, const std::vector<std::string>& inputs,
                                ImportFrame frame) {
    ImportedCollection collection;
    collection.comment = "jr6";
    int number = 0;
    for (const std::string& input : inputs)
        collection.sites.push_back(readJr6Site(fileBytes(files, input), input, ++number, frame));
    return collection;
}

}  // namespace torvelim
