// Number texts and numberValue: the worked examples and the corners of the rounding rules.
#include "datafile/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"

namespace torvelim {
namespace {

struct NumberTextCase {
    double value;
    const char* asSingle;
    const char* asDouble;
};

TEST(NumberText, WorkedExamplesAndCorners) {
    const std::vector<NumberTextCase> cases = {
        {0.5, " .5", " .5"},
        {-0.5, "-.5", "-.5"},
        {123.4, " 123.4", " 123.4"},
        {100, " 100", " 100"},
        {1.0 / 3.0, " .3333333", " .3333333333333333"},
        {12345678, " 1.234568E+07", " 12345678"},
        {10000000, " 1E+07", " 10000000"},
        {0.00012345, " 1.2345E-04", " .00012345"},
        {0.000015, " .000015", " .000015"},
        {1e20, " 1E+20", " 1D+20"},
        // Zero of either sign.
        {0.0, " 0", " 0"},
        {-0.0, " 0", " 0"},
        // The single keeps 7 of the 16 digits of its exact value.
        {0.1, " .1", " .1"},
        {2.5, " 2.5", " 2.5"},
        {-0.25, "-.25", "-.25"},
        {1234567, " 1234567", " 1234567"},
        {16777215, " 1.677722E+07", " 16777215"},
        {-12345678, "-1.234568E+07", "-12345678"},
        // Fixed form limits: |e| <= P and e + n <= P.
        {1e16, " 1E+16", " 1D+16"},
        {1e15, " 1E+15", " 1000000000000000"},
        {1234567890123456.0, " 1.234568E+15", " 1234567890123456"},
        {12345678901234567.0, " 1.234568E+16", " 1.234567890123457D+16"},
        {1e-7, " .0000001", " .0000001"},
        {1.5e-7, " 1.5E-07", " .00000015"},
        {1e-16, " 1E-16", " .0000000000000001"},
        {1e-17, " 1E-17", " 1D-17"},
        {1e100, nullptr, " 1D+100"},  // beyond the range of a single
        {1e-300, " 0", " 1D-300"},
        {0.35, " .35", " .35"},
        {45.1, " 45.1", " 45.1"},
        {1.0 / 7.0, " .1428571", " .1428571428571428"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.asSingle) {
            EXPECT_EQ(numberText(static_cast<float>(c.value)), c.asSingle);
        }
        EXPECT_EQ(numberText(c.value), c.asDouble);
    }
}

TEST(NumberText, ThirdOfOneTenthHasSixteenDigits) {
    // 0.1 + 0.2 is 0.30000000000000004: the 16-digit expansion ends in zeros, which go.
    EXPECT_EQ(numberText(0.1 + 0.2), " .3");
}

TEST(NumberText, NotFiniteValuesHaveTexts) {
    EXPECT_EQ(numberText(INFINITY), " INF");
    EXPECT_EQ(numberText(-INFINITY), "-INF");
    EXPECT_EQ(numberText(std::nan("")), " NAN");
}

TEST(TrimmedNumberText, WorkedExamplesAndCorners) {
    const std::vector<std::pair<double, const char*>> cases = {
        {12, "12"},     {0, "0"},
        {0.5, ".5"},    {-3, "-3"},
        {2.25, "2.25"}, {7, "7"},
        {-0.5, "-.5"},  {12345678, "1.234568E+07"},
        {0.1, ".1"},    {1.0 / 3, ".3333333"},
        {-1e-50, " 0"},  // rounds to a single -0
        {5.0, "5"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(trimmedNumberText(value), text);
    }
}

TEST(TrimmedNumberText, BeyondSingleRangeIsOverflow) {
    EXPECT_EQ(trimmedNumberText(3.4028234e38), "3.402823E+38");
    try {
        trimmedNumberText(1e39);
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Overflow", 0), 0u) << error.what();
    }
}

TEST(OneDecimalText, WorkedExamples) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "   0.0"},
        {0.04, "   0.0"},
        {0.05, "   0.1"},
        {0.35, "   0.4"},
        {0.5, "   0.5"},
        {-0.5, "  -0.5"},
        {-0.04, "  -0.0"},
        {12.34, "  12.3"},
        {-5.25, "  -5.3"},
        {45, "  45.0"},
        {123.45, " 123.5"},
        {359.96, " 360.0"},
        {9999.94, "9999.9"},
        {9999.96, "%10000.0"},
        {-999.96, "%-1000.0"},
        // More corners of the same rules.
        {0.0049, "   0.0"},
        {0.0999, "   0.1"},
        {0.95, "   1.0"},
        {-0.95, "  -1.0"},
        {-999.9, "-999.9"},
        {-1000, "%-1000.0"},
        {1000, "1000.0"},
        {12345678, "%12345678.0"},
        {-1234567, "%-1234567.0"},
        {0.25, "   0.3"},
        {2.44, "   2.4"},
        {-0.0, "   0.0"},
        {7, "   7.0"},
        // Wider than eight positions: three digits, point, one digit and an exponent.
        {123456789, "% 123.5D+06"},
        {-12345678, "%-123.5D+05"},
        {1e300, "% 100.0D+%8"},
        {999999999.0, "% 100.0D+07"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(oneDecimalText(value), text);
    }
}

TEST(OneDecimalText, SingleUsesItsExactValueAndWritesE) {
    EXPECT_EQ(oneDecimalText(123456789.0f), "% 123.5E+06");
    EXPECT_EQ(oneDecimalText(45.25f), "  45.3");
    // 0.35 as a single is 0.3499999940395355: below the half even at 16 digits.
    EXPECT_EQ(oneDecimalText(0.35f), "   0.3");
    EXPECT_EQ(oneDecimalText(-12.5f), " -12.5");
}

struct NumberValueCase {
    const char* text;
    double value;
};

TEST(NumberValue, ReadsTheNumberAtTheStart) {
    const std::vector<NumberValueCase> cases = {
        {"-1.5E2", -150},
        {"1d3", 1000},
        {"12abc", 12},
        {".5", 0.5},
        {"", 0},
        {"1 2", 12},
        {" \t1\r\n2 . 5", 12.5},
        {"+7", 7},
        {"-", 0},
        {".", 0},
        {"abc", 0},
        {"1.2.3", 1.2},
        {"1E", 1},
        {"1e+", 1},
        {"1Dx", 1},
        {"2e-1", 0.2},
        {"2.5D+2", 250},
        {"1e-400", 0},
        {"0E999999", 0},
        {"1E-99999999999999999999", 0},
        {"012", 12},
        {"12B", 12},
        {"2.50", 2.5},
        {"0.1", 0.1},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"&H1F", 31},
        {"&hff", 255},
        {"  &H 1 F", 31},
        {"&O17", 15},
        {"&o777", 511},
        {"&H", 0},
        {"&X12", 0},
        {"-&H10", 0},
        {"&HFFFFFFFFFFFFFFFF", 18446744073709551616.0},
        {"&O1777777777777777777777", 18446744073709551616.0},
        {"\"12\"", 0},
        {"9007199254740993", 9007199254740992.0},  // a tie: to the even neighbour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberValue(c.text), c.value);
    }
}

// Whether a whole field is a number: the texts numberValue reads to their end, with at least one
// digit.
TEST(IsNumberText, WholeTextMustBeANumber) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"12", true},     {"-1.5E2", true}, {"+.5", true},   {"1d3", true},  {"3e", true},
        {"1E+", true},    {"1 2", true},    {"\t7\n", true}, {"5.", true},   {"&H1F", true},
        {"&o17", true},   {"", false},      {"-", false},    {".", false},   {"12abc", false},
        {"1.2.3", false}, {"N", false},     {"&H", false},   {"&O8", false}, {"&X1", false},
        {"1E2E", false},  {"5\"", false},   {"1,2", false},  {"--1", false}, {"E5", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isNumberText(text), expected) << text;
}

// numberText the straightforward way, from the rules of number_text.h: the 16 significant
// digits the C++ library's conversion gives for |value| (std::to_chars, as printf's %.15e), for
// a single rounded on to 7 digits, halves up; trailing zeros dropped; the fixed form where it
// needs no more digits than the precision (16, or 7), else the exponent form with D (or E).
std::string referenceNumberText(double value, bool single) {
    if (value == 0) return " 0";
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 15)
            .ptr;
    std::string digits(1, text[0]);
    const char* p = text + 2;
    while (*p != 'e') digits += *p++;
    int leading = std::atoi(std::string(p + 1, static_cast<const char*>(end)).c_str());
    if (single) {
        const bool up = digits[7] >= '5';
        digits.resize(7);
        for (int i = 6; up && i >= 0; --i) {
            if (digits[static_cast<size_t>(i)] == '9') {
                digits[static_cast<size_t>(i)] = '0';
                if (i == 0) {
                    digits = "1";
                    ++leading;
                }
            } else {
                ++digits[static_cast<size_t>(i)];
                break;
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    const int last = leading - (n - 1);  // the power of ten of the last digit
    const int precision = single ? 7 : 16;
    std::string out(1, value < 0 ? '-' : ' ');
    const int needed = last >= 0 ? last + n : std::max(n, -last);
    if (needed <= precision) {
        if (last >= 0) return out + digits + std::string(static_cast<size_t>(last), '0');
        if (leading >= 0)
            return out + digits.substr(0, static_cast<size_t>(leading + 1)) + "." +
                   digits.substr(static_cast<size_t>(leading + 1));
        return out + "." + std::string(static_cast<size_t>(-leading - 1), '0') + digits;
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "%c%02d", leading < 0 ? '-' : '+', std::abs(leading));
    return out + digits[0] + (n > 1 ? "." + digits.substr(1) : "") + (single ? "E" : "D") +
           exponent;
}

// Values of every kind, as doubles and as singles: any bit pattern, short decimals, whole
// numbers beyond 16 digits, and exact halves at the 17th digit (m 2^-k whose m 5^k has 17
// digits), which go to the even digit.
TEST(NumberText, AgreesWithTheStraightforwardTextOverManyValues) {
    std::mt19937_64 random(2026);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && d != 0) values.push_back(d);
        const auto singleBits = static_cast<std::uint32_t>(bits >> 32);
        float f;
        std::memcpy(&f, &singleBits, sizeof f);
        if (std::isfinite(f) && f != 0) values.push_back(f);
    }
    std::uniform_int_distribution<int> places(0, 9);
    for (int i = 0; i < 100000; ++i) {
        const double scale = std::pow(10.0, places(random));
        values.push_back(
            static_cast<double>(static_cast<std::int64_t>(random() % 20000001) - 10000000) / scale);
        values.push_back(static_cast<double>(random() >> (random() % 64)));
    }
    for (int k = 1; k <= 22; ++k) {
        const double fives = std::pow(5.0, k);
        const auto low = static_cast<std::uint64_t>(std::ceil(1e16 / fives));
        const auto high = static_cast<std::uint64_t>(std::floor(9.9e16 / fives));
        if (low >= (std::uint64_t{1} << 53)) continue;
        const std::uint64_t top = std::min(high, (std::uint64_t{1} << 53) - 1);
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t m = (low + random() % (top - low + 1)) | 1;
            values.push_back(std::ldexp(static_cast<double>(m), -k));
        }
    }
    for (double value : values) {
        ASSERT_EQ(numberText(value), referenceNumberText(value, false)) << std::hexfloat << value;
        const auto single = static_cast<float>(value);
        if (std::isfinite(single) && single != 0) {
            ASSERT_EQ(numberText(single), referenceNumberText(single, true))
                << std::hexfloat << single;
        }
    }
}

// Exponents as the step records write intensities, and the bytes that break them.
TEST(IsNumberText, NumbersWithAnExponent) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1.6509E-03", true}, {"-.5D+07", true}, {"7e", true},      {"1E 5", true},
        {"1.2E-3.4", false},  {"1E-0x", false},  {"1E+-3", false},  {".E1", false},
        {"1E5\"", false},     {"2.5e-", true},   {"2.5E12 ", true}, {"9d9d", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isNumberText(text), expected) << text;
}

TEST(NumberValue, AgreesWithTheCLibraryOnManyDecimals) {
    // Short decimals (the exact path for up to 15 digits and powers of ten up to 22) and
    // full-length ones (the general conversion) both round to the nearest double.
    std::mt19937_64 random(99);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        const double x = std::ldexp(static_cast<double>(random() >> 11), exponent(random));
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "%.17g", x);
        } else {
            std::snprintf(text, sizeof text, "%llue%d",
                          static_cast<unsigned long long>(random() % 1000000000000000ULL),
                          exponent(random) % 25);
        }
        SCOPED_TRACE(text);
        ASSERT_EQ(numberValue(text), std::strtod(text, nullptr));
    }
}

TEST(NumberValue, MinusZeroKeepsItsSign) {
    EXPECT_TRUE(std::signbit(numberValue("-0")));
    EXPECT_TRUE(std::signbit(numberValue("-0.000")));
}

TEST(NumberValue, VeryLongDigitStringsRoundCorrectly) {
    // 2^53 + 1 is a tie; any non-zero digit far behind it decides for the upper neighbour.
    std::string aboveTie = "9007199254740993." + std::string(1000, '0') + "1";
    EXPECT_EQ(numberValue(aboveTie), 9007199254740994.0);
    std::string tie = "9007199254740993." + std::string(1000, '0');
    EXPECT_EQ(numberValue(tie), 9007199254740992.0);
    EXPECT_EQ(numberValue(std::string(5'000'000, '0') + "1"), 1.0);
    EXPECT_EQ(numberValue("1" + std::string(300, '0')), 1e300);
    EXPECT_EQ(numberValue("0." + std::string(400, '0') + "1E+405"), 1e4);
}

// The quick reading of plain decimals and the general reading decide alike, to the bit, on the
// texts at the edges of the quick one's shape (15 significant digits, 22 behind the point, the
// byte that ends the number); the values are the C++ literals of the texts.
TEST(NumberValue, PlainDecimalsReadAsTheGeneralReadingReadsThem) {
    struct Case {
        std::string text;
        bool read;
        double value;
    };
    const std::vector<Case> cases = {
        {"2.2", true, 2.2},
        {"-47", true, -47},
        {"+650.55", true, 650.55},
        {"0", true, 0},
        {"-0", true, -0.0},
        {"-0.000", true, -0.0},
        {".5", true, 0.5},
        {"-.5", true, -0.5},
        {"5.", true, 5},
        {"007.250", true, 7.25},
        {"123456789012345", true, 123456789012345.0},    // 15 digits
        {"1234567890123456", true, 1234567890123456.0},  // 16: the general reading
        {"9007199254740993", true, 9007199254740992.0},  // a tie beyond 15 digits
        {"0.000000000000000000001", true, 1e-21},        // 21 behind the point
        {"0.0000000000000000000001", true, 1e-22},       // 22
        {"0.00000000000000000000001", true, 1e-23},      // 23: the general reading
        {"1.2345678901234567890123", true, 1.2345678901234567890123},
        {"0.1", true, 0.1},
        {"0.3", true, 0.3},
        {"12,5", true, 12},
        {"12\"", true, 12},
        {"12x", true, 12},
        {"1.2.3", true, 1.2},
        {"1..", true, 1},
        {"3-4", true, 3},
        {"3+4", true, 3},
        {std::string("7\0"
                     "8",
                     3),
         true, 7},
        {"7\x1a"
         "8",
         true, 7},
        {"1 2", true, 12},  // blanks inside a number are passed over
        {"1\t2", true, 12},
        {"1\r2", true, 12},
        {"1\n2", true, 12},
        {" 12", true, 12},
        {"- 5", true, -5},
        {"1.5e3", true, 1500},
        {"1.5E-3", true, 1.5e-3},
        {"2d2", true, 200},
        {"2D+2", true, 200},
        {"1e", true, 1},
        {"&H10", true, 16},
        {"&O10", true, 8},
        {"", true, 0},
        {"-", true, 0},
        {".", true, 0},
        {"+.", true, 0},
        {"1" + std::string(300, '0'), true, 1e300},
        {"0." + std::string(300, '0') + "1", true, 1e-301},
        {std::string(300, '0') + "12.5", true, 12.5},
        {"1" + std::string(309, '0'), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        double quick = 1, general = 1;
        const bool quickRead = parseNumberValue(c.text, quick);
        const bool generalRead = parseNumberValueGenerally(c.text, general);
        EXPECT_EQ(quickRead, c.read);
        EXPECT_EQ(generalRead, c.read);
        if (!c.read) continue;
        EXPECT_EQ(quick, c.value);
        EXPECT_EQ(std::signbit(quick), std::signbit(c.value));
        EXPECT_EQ(std::memcmp(&quick, &general, sizeof quick), 0);
    }
}

// Random short texts of the bytes that matter to either reading: both readings give the same
// verdict and the same bits.
TEST(NumberValue, QuickAndGeneralReadingsAgreeOnRandomTexts) {
    std::mt19937 random(61);
    const std::string alphabet = std::string("0123456789.+-eEdD ,\t\r\n&Hx\x1a") + '\0';
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1), length(0, 30);
    std::uniform_int_distribution<int> digit('0', '9');
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += i % 2 == 0 ? alphabet[pick(random)] : static_cast<char>(digit(random));
        if (i % 4 == 1) text.insert(text.size() / 2, ".");
        double quick = 1, general = 1;
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(parseNumberValue(text, quick), parseNumberValueGenerally(text, general));
        ASSERT_EQ(std::memcmp(&quick, &general, sizeof quick), 0);
    }
}

TEST(NumberValue, BeyondDoubleRangeIsOverflow) {
    const std::vector<std::string> texts = {
        "1e309",
        "-1e309",
        "1.8e308",
        "1" + std::string(400, '0'),
        "1E99999999999999999999",
        "&H" + std::string(300, 'F'),
        "&O" + std::string(400, '7'),
        std::string(5'000'000, '9'),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 30));
        double value = 0;
        EXPECT_FALSE(parseNumberValue(text, value));
        try {
            numberValue(text);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            std::string message = error.what();
            EXPECT_EQ(message.rfind("Overflow", 0), 0u) << message;
            EXPECT_LT(message.size(), 80u);
        }
    }
}

TEST(TextFunctions, ToUpperAndTrimBlanks) {
    EXPECT_EQ(toUpper("Amostra"), "AMOSTRA");
    EXPECT_EQ(toUpper("lav-1\xe7\xc7{z}"), "LAV-1\xe7\xc7{Z}");
    EXPECT_EQ(toUpper(std::string("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(trimBlanks("  a b  "), "a b");
    EXPECT_EQ(trimBlanks("\ta \t"), "\ta \t");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_EQ(trimLeadingBlanks("  a b  "), "a b  ");
    EXPECT_EQ(trimLeadingBlanks(""), "");
}

}  // namespace
}  // namespace torvelim
