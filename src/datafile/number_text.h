// The texts of numbers, byte for byte as every file and the screen show them, and the reading
// of a number from the start of a text.
//
// All number texts start from the decimal expansion of the stored value rounded to nearest at
// 16 significant digits; a single-precision value then keeps 7 of them, rounding half up.
#pragma once

#include <string>
#include <string_view>

#include "base/failure.h"

namespace torvelim {

// The failure of trimmedNumberText, so that a caller that knows the file and the record can
// name them.
struct SingleOverflow : FatalError {
    using FatalError::FatalError;
};

// The sign position (a blank, or "-" for a negative value) and the digits: up to 16 significant
// digits for a double, 7 for a single; exponent form ("D" for double, "E" for single) where the
// fixed form would need more digits. Zero gives " 0". Values that are not finite give " INF",
// "-INF" or " NAN".
std::string numberText(double value);
std::string numberText(float value);
// Whether rounding the value to single precision gives a finite single (NaN counts as fitting).
bool fitsSinglePrecision(double value);
// numberText of the value at single precision, without the leading blank when value >= 0.
// A value beyond the range of a single stops the program with SingleOverflow, e.g.
// "Overflow: 1D+308 does not fit single precision".
std::string trimmedNumberText(double value);
// The "####.#" text: six characters, "%" forms for values that do not fit. The float overload
// writes "E" rather than "D" in the exponent form.
std::string oneDecimalText(double value);
std::string oneDecimalText(float value);
// The value of the number at the start of text, 0 when there is none. A value beyond the range
// of a double stops the program with "Overflow".
double numberValue(const std::string& text);
// As numberValue, but reports a value beyond the range of a double by returning false instead
// of stopping, so that the caller can name where the text came from.
bool parseNumberValue(std::string_view text, double& value);
// parseNumberValue without its quick reading of plain decimals, which must give the same to the
// bit: for the tests and the fuzz target that compare the two.
bool parseNumberValueGenerally(std::string_view text, double& value);
// Whether the whole text is one number as numberValue reads it (blanks, tabs, CR and LF aside):
// digits with at most one point, an optional sign and exponent, or &H / &O and their digits.
// An empty text, "12x" or "1.2.3" is not.
bool isNumberText(std::string_view text);
// The value rounded to tenths: nearest(10 v) / 10, halves to the even whole number, which must lie
// in -32768 .. 32767 (false otherwise). The tenfold value is formed in the value's own precision:
// 0.35 as a double (stored a little below) makes the half 3.5 and goes to .4, as -0.25 goes to
// -.2; 1.15 read as a single makes 11.5 in single precision and goes to 1.2, as it was written.
bool tenthsOf(double value, double& tenths);
bool tenthsOf(float value, float& tenths);
// a to z replaced by A to Z; every other byte unchanged.
std::string toUpper(const std::string& text);
// Blanks (byte 32 only) removed from both ends, or from the start only.
std::string trimBlanks(const std::string& text);
std::string trimLeadingBlanks(const std::string& text);

}  // namespace torvelim
