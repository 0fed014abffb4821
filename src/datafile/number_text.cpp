// The number texts of files and screen, and numberValue, the reading of a number from a text.
//
// Every text is made from the value's decimal expansion rounded to nearest at 16 significant
// digits (std::to_chars, which is exact), so a double held just below a half, such as 0.35
// (0.34999999999999998), still rounds up where a text keeps fewer digits.
#include "datafile/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "base/failure.h"

namespace torvelim {

namespace {

// A positive decimal value D × 10^exponent, D written with `count` digits and no trailing zero;
// exponent is the power of ten of the last digit. A count of 0 stands for zero.
struct Decimal {
    char digits[24] = {};
    int count = 0;
    int exponent = 0;

    // The power of ten of the first digit.
    int leadingPower() const { return exponent + count - 1; }
    // The digit standing at power of ten `power`, '0' where the digits have run out.
    char digitAt(int power) const {
        int index = leadingPower() - power;
        return index >= 0 && index < count ? digits[index] : '0';
    }

    void dropTrailingZeros() {
        while (count > 0 && digits[count - 1] == '0') {
            --count;
            ++exponent;
        }
    }

    // Keeps the first `keep` digits (0 <= keep < count) and rounds half up on the next one,
    // carrying to the left; a string of nines becomes "1" one place further up.
    void roundToDigits(int keep) {
        bool up = digits[keep] >= '5';
        exponent += count - keep;
        count = keep;
        if (up) {
            int index = count - 1;
            while (index >= 0 && digits[index] == '9') digits[index--] = '0';
            if (index >= 0) {
                ++digits[index];
            } else {
                exponent += count;
                digits[0] = '1';
                count = 1;
            }
        }
        dropTrailingZeros();
    }
};

// |value| rounded to nearest at 16 significant digits; value must be finite and not zero.
Decimal decimalExpansion(double magnitude) {
    char text[40];
    auto result = std::to_chars(text, text + sizeof text, std::fabs(magnitude),
                                std::chars_format::scientific, 15);
    // text is d.ddddddddddddddde±X...
    Decimal decimal;
    const char* p = text;
    decimal.digits[decimal.count++] = *p++;
    ++p;  // the point
    while (*p != 'e') decimal.digits[decimal.count++] = *p++;
    ++p;
    bool negativeExponent = *p++ == '-';
    int power = 0;
    while (p < result.ptr) power = power * 10 + (*p++ - '0');
    if (negativeExponent) power = -power;
    decimal.exponent = power - (decimal.count - 1);
    decimal.dropTrailingZeros();
    return decimal;
}

std::string nonFiniteText(double value) {
    if (std::isnan(value)) return " NAN";
    return value < 0 ? "-INF" : " INF";
}

void appendTwoDigits(std::string& text, int number) {
    if (number < 10) text += '0';
    text += std::to_string(number);
}

// Fixed or exponent form of the digits of a non-zero value, as numberText writes them.
std::string digitsText(bool negative, const Decimal& decimal, int precision, char exponentLetter) {
    std::string text(1, negative ? '-' : ' ');
    const int n = decimal.count;
    const int e = decimal.exponent;
    if (std::abs(e) <= precision && e + n <= precision) {
        const int k = e + n;  // digits in front of the point
        if (k >= n) {
            text.append(decimal.digits, static_cast<size_t>(n));
            text.append(static_cast<size_t>(k - n), '0');
        } else if (k > 0) {
            text.append(decimal.digits, static_cast<size_t>(k));
            text += '.';
            text.append(decimal.digits + k, static_cast<size_t>(n - k));
        } else {
            text += '.';
            text.append(static_cast<size_t>(-k), '0');
            text.append(decimal.digits, static_cast<size_t>(n));
        }
        return text;
    }
    text += decimal.digits[0];
    if (n > 1) {
        text += '.';
        text.append(decimal.digits + 1, static_cast<size_t>(n - 1));
    }
    const int power = e + n - 1;
    text += exponentLetter;
    text += power < 0 ? '-' : '+';
    appendTwoDigits(text, std::abs(power));
    return text;
}

// The "####.#" text; exponentLetter is 'E' for a single and 'D' for a double. magnitude is the
// 16-digit expansion of |value| (for a single: of its exact value).
std::string oneDecimal(double value, char exponentLetter) {
    if (!std::isfinite(value)) return "%" + nonFiniteText(value);
    const bool negative = value < 0;
    Decimal exact;
    if (value != 0) exact = decimalExpansion(value);

    // Rounded to one decimal: keep the digits down to the power -1.
    Decimal rounded = exact;
    if (rounded.count > 0) {
        int keep = rounded.exponent + rounded.count + 1;
        if (keep < 0) {
            rounded.count = 0;
        } else if (keep < rounded.count) {
            // With keep 0 (values from 0.01 to below 0.1) only a first digit of 5 or more
            // lifts the value, to one tenth.
            rounded.roundToDigits(keep);
        }
    }
    const int k = rounded.count > 0 && rounded.leadingPower() >= 0 ? rounded.leadingPower() + 1 : 0;
    const int s = negative ? 1 : 0;

    std::string text;
    if (k + s <= 8) {
        if (k + s <= 4)
            text.assign(static_cast<size_t>(4 - k - s - (k == 0 ? 1 : 0)), ' ');
        else
            text = "%";
        if (negative) text += '-';
        if (k == 0) text += '0';
        for (int power = k - 1; power >= 0; --power) text += rounded.digitAt(power);
        text += '.';
        text += rounded.digitAt(-1);
        return text;
    }

    // Too wide even for the "%" form with digits: three digits, the point and one digit.
    Decimal four = exact;
    if (four.count > 4) four.roundToDigits(4);
    const int leading = four.leadingPower();
    text = "%";
    text += negative ? '-' : ' ';
    for (int power = leading; power > leading - 3; --power) text += four.digitAt(power);
    text += '.';
    text += four.digitAt(leading - 3);
    const int power = leading - 2;
    text += exponentLetter;
    text += power < 0 ? '-' : '+';
    const int shown = std::abs(power);
    if (shown >= 100) {
        text += '%';
        text += static_cast<char>('0' + shown % 10);
    } else {
        appendTwoDigits(text, shown);
    }
    return text;
}

bool ignoredInNumber(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the bytes of a text one at a time, passing over the bytes a number may hold anywhere.
class NumberScanner {
  public:
    explicit NumberScanner(std::string_view text) : text_(text) {}
    int peek() {
        while (at_ < text_.size() && ignoredInNumber(static_cast<unsigned char>(text_[at_]))) ++at_;
        return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1;
    }
    void next() { ++at_; }

  private:
    std::string_view text_;
    size_t at_ = 0;
};

// Hexadecimal digits (without leading zeros) to a double, rounded to nearest.
bool hexDigitsValue(const std::string& hex, double& value) {
    if (hex.empty()) {
        value = 0;
        return true;
    }
    // 256 hexadecimal digits already reach 2^1024, beyond every double.
    if (hex.size() > 256) return false;
    auto result =
        std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
    return result.ec == std::errc();
}

bool wholeNumberValue(NumberScanner& scanner, int base, double& value) {
    std::string digits;
    bool tooLong = false;
    for (;;) {
        int c = scanner.peek();
        int digit = base == 16 ? hexDigitValue(c) : (c >= '0' && c <= '7' ? c - '0' : -1);
        if (digit < 0) break;
        scanner.next();
        if (digits.empty() && digit == 0) continue;
        if (digits.size() > 400) {
            tooLong = true;
            continue;
        }
        digits += static_cast<char>(digit);
    }
    if (tooLong) return false;
    static const char hexLetters[] = "0123456789ABCDEF";
    std::string hex;
    if (base == 16) {
        for (char digit : digits) hex += hexLetters[static_cast<int>(digit)];
    } else {
        // Three bits per octal digit, regrouped by four from the right.
        unsigned bits = 0;
        int bitCount = 0;
        for (size_t i = digits.size(); i-- > 0;) {
            bits |= static_cast<unsigned>(digits[i]) << bitCount;
            bitCount += 3;
            while (bitCount >= 4) {
                hex += hexLetters[bits & 15];
                bits >>= 4;
                bitCount -= 4;
            }
        }
        if (bitCount > 0) hex += hexLetters[bits & 15];
        while (!hex.empty() && hex.back() == '0') hex.pop_back();
        hex.assign(hex.rbegin(), hex.rend());
    }
    return hexDigitsValue(hex, value);
}

}  // namespace

std::string numberText(double value) {
    if (value == 0) return " 0";
    if (!std::isfinite(value)) return nonFiniteText(value);
    return digitsText(value < 0, decimalExpansion(value), 16, 'D');
}

std::string numberText(float value) {
    if (value == 0) return " 0";
    if (!std::isfinite(value)) return nonFiniteText(value);
    Decimal decimal = decimalExpansion(static_cast<double>(value));
    if (decimal.count > 7) decimal.roundToDigits(7);
    return digitsText(value < 0, decimal, 7, 'E');
}

bool fitsSinglePrecision(double value) {
    // Beyond the largest single and half its last unit, rounding gives infinity.
    return !(std::fabs(value) >= static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103);
}

std::string trimmedNumberText(double value) {
    if (std::isfinite(value) && !fitsSinglePrecision(value))
        throw SingleOverflow("Overflow: " + trimLeadingBlanks(numberText(value)) +
                             " does not fit single precision");
    std::string text = numberText(static_cast<float>(value));
    if (value >= 0) text.erase(0, 1);
    return text;
}

std::string oneDecimalText(double value) {
    return oneDecimal(value, 'D');
}

std::string oneDecimalText(float value) {
    return oneDecimal(static_cast<double>(value), 'E');
}

namespace {

constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The form of nearly every number in a data file: an optional sign, then digits with at most
// one point, up to 15 significant digits and up to 22 behind the point, ended by the end of the
// text or by a byte that ends a number where it stands (anything but a digit, a blank, a tab,
// CR, LF or an exponent letter; a second point too). The general reading takes such a text to
// the same digits and power of ten and makes the value with the same one multiplication or
// division of exact doubles, so the result is the same to the bit. False for anything else.
bool plainDecimalValue(std::string_view text, double& value) {
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        ++at;
    }
    std::uint64_t mantissa = 0;
    int significant = 0, behindPoint = 0;
    bool anyDigit = false, point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            anyDigit = true;
            if (mantissa != 0 || c != '0') ++significant;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++behindPoint;
            if (significant > 15) return false;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit || behindPoint > 22) return false;
    if (at < text.size()) {
        const char c = text[at];
        if (ignoredInNumber(static_cast<unsigned char>(c)) || c == 'E' || c == 'e' || c == 'D' ||
            c == 'd')
            return false;
    }
    const double parsed = static_cast<double>(mantissa) / powersOfTen[behindPoint];
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace

bool parseNumberValue(std::string_view text, double& value) {
    if (plainDecimalValue(text, value)) return true;
    return parseNumberValueGenerally(text, value);
}

bool parseNumberValueGenerally(std::string_view text, double& value) {
    value = 0;
    NumberScanner scanner(text);
    int c = scanner.peek();
    if (c == '&') {
        scanner.next();
        c = scanner.peek();
        if (c == 'H' || c == 'h' || c == 'O' || c == 'o') {
            scanner.next();
            return wholeNumberValue(scanner, c == 'H' || c == 'h' ? 16 : 8, value);
        }
        return true;
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        scanner.next();
    }

    // The significant digits, as many as correct rounding can need, and whether a non-zero
    // digit was left out behind them.
    constexpr int keptDigits = 780;
    char digits[keptDigits + 1];
    int count = 0;
    bool droppedNonZero = false;
    bool anyDigit = false;
    bool afterPoint = false;
    std::int64_t power = 0;  // value = digits × 10^power
    for (;; scanner.next()) {
        c = scanner.peek();
        if (c == '.') {
            if (afterPoint) break;
            afterPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        anyDigit = true;
        if (count == 0 && c == '0') {
            if (afterPoint) --power;
        } else if (count < keptDigits) {
            digits[count++] = static_cast<char>(c);
            if (afterPoint) --power;
        } else {
            if (c != '0') droppedNonZero = true;
            if (!afterPoint) ++power;
        }
    }
    if (!anyDigit) return true;

    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        scanner.next();
        c = scanner.peek();
        bool negativeExponent = false;
        if (c == '+' || c == '-') {
            negativeExponent = c == '-';
            scanner.next();
        }
        std::int64_t exponent = 0;
        while (isDigit(c = scanner.peek())) {
            if (exponent < 1000000000) exponent = exponent * 10 + (c - '0');
            scanner.next();
        }
        power += negativeExponent ? -exponent : exponent;
    }

    if (count == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (droppedNonZero) {
        digits[count++] = '1';
        --power;
    }
    const std::int64_t magnitude = count + power;  // the value lies below 10^magnitude
    if (magnitude > 310) return false;
    if (magnitude < -330) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    if (count <= 15 && power >= -22 && power <= 22) {
        // Both the digits and the power of ten are exact doubles, so one multiplication or
        // division rounds correctly: no need for the general conversion.
        double mantissa = 0;
        for (int i = 0; i < count; ++i) mantissa = mantissa * 10 + (digits[i] - '0');
        double parsed = power >= 0 ? mantissa * powersOfTen[power] : mantissa / powersOfTen[-power];
        value = negative ? -parsed : parsed;
        return true;
    }
    std::string number(digits, static_cast<size_t>(count));
    number += 'e';
    number += std::to_string(power);
    double parsed = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return false;
        parsed = 0;
    }
    value = negative ? -parsed : parsed;
    return true;
}

namespace {

template <typename Real>
bool roundedToTenths(Real value, Real& tenths) {
    Real whole = std::nearbyint(Real(10) * value);
    if (!(whole >= Real(-32768) && whole <= Real(32767))) return false;
    tenths = whole / Real(10);
    return true;
}

}  // namespace

bool tenthsOf(double value, double& tenths) {
    return roundedToTenths(value, tenths);
}

bool tenthsOf(float value, float& tenths) {
    return roundedToTenths(value, tenths);
}

bool isNumberText(std::string_view text) {
    // The usual form, a sign, digits and a point, is decided in one look at each byte.
    {
        size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        bool anyDigit = false, point = false;
        for (; at < text.size(); ++at) {
            if (isDigit(static_cast<unsigned char>(text[at]))) {
                anyDigit = true;
            } else if (text[at] == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (at == text.size()) return anyDigit;
        // Then an exponent, as the intensities of the step records are written: a letter, an
        // optional sign and digits to the end.
        const char letter = text[at];
        if (anyDigit && (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd')) {
            size_t exponent = at + 1;
            if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+'))
                ++exponent;
            while (exponent < text.size() && isDigit(static_cast<unsigned char>(text[exponent])))
                ++exponent;
            if (exponent == text.size()) return true;
        }
    }
    NumberScanner scanner(text);
    int c = scanner.peek();
    if (c == '&') {
        scanner.next();
        c = scanner.peek();
        const bool hex = c == 'H' || c == 'h';
        if (!hex && c != 'O' && c != 'o') return false;
        scanner.next();
        bool anyDigit = false;
        for (;; scanner.next()) {
            c = scanner.peek();
            if (hex ? hexDigitValue(c) < 0 : !(c >= '0' && c <= '7')) break;
            anyDigit = true;
        }
        return anyDigit && c < 0;
    }
    if (c == '+' || c == '-') {
        scanner.next();
        c = scanner.peek();
    }
    bool anyDigit = false, afterPoint = false;
    for (;; scanner.next()) {
        c = scanner.peek();
        if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (isDigit(c)) {
            anyDigit = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        scanner.next();
        c = scanner.peek();
        if (c == '+' || c == '-') {
            scanner.next();
            c = scanner.peek();
        }
        while (isDigit(c)) {
            scanner.next();
            c = scanner.peek();
        }
    }
    return c < 0;
}

double numberValue(const std::string& text) {
    double value;
    if (!parseNumberValue(text, value)) {
        // The text in the message stays one short line whatever the bytes are.
        std::string shown;
        for (unsigned char byte : text.substr(0, 40))
            shown += byte < 32 || byte > 126 ? '?' : static_cast<char>(byte);
        fail("Overflow: " + shown);
    }
    return value;
}

std::string toUpper(const std::string& text) {
    std::string upper = text;
    for (char& byte : upper)
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    return upper;
}

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string trimLeadingBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace torvelim
