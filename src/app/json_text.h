// The JSON texts of the commands that answer in JSON Lines (--fit, --saved).
#pragma once

#include <string>

namespace torvelim {

// A JSON string of the bytes of text: control bytes, the quote and the backslash escaped, a byte
// outside well-formed UTF-8 written as the character of its value (\u00XX).
std::string jsonString(const std::string& text);

// The shortest text that reads back as the same double.
std::string jsonNumber(double value);

}  // namespace torvelim
