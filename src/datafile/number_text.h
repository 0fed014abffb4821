// The texts of numbers, byte for byte as every file and the screen show them, and the reading
// of a number from the start of a text.
#pragma once

#include <string>

namespace torvelim {

// The sign position (a blank, or "-" for a negative value) and the digits: up to 16 significant
// digits for a double, 7 for a single; exponent form ("D" for double, "E" for single) where the
// fixed form would need more digits.
std::string numberText(double value);
std::string numberText(float value);
// numberText of the value at single precision, without the leading blank when value >= 0.
std::string trimmedNumberText(double value);
// The "####.#" text: six characters, "%" forms for values that do not fit. The float overload
// writes "E" rather than "D" in the exponent form.
std::string oneDecimalText(double value);
std::string oneDecimalText(float value);
// The value of the number at the start of text, 0 when there is none. A value beyond the range
// of a double stops the program with "Overflow".
double numberValue(const std::string& text);
// a to z replaced by A to Z; every other byte unchanged.
std::string toUpper(const std::string& text);
// Blanks (byte 32 only) removed from both ends, or from the start only.
std::string trimBlanks(const std::string& text);
std::string trimLeadingBlanks(const std::string& text);

}  // namespace torvelim
