// End-to-end tests of torvelim --fit: the built program is run on a small data file whose
// samples hold the worked point sets of the fits, and its output is parsed as strict JSON. The
// values agree with the worked cases as the fit display shows them, and exactly with the fit of
// the same marks computed here through the loader; bad requests give one line on standard error
// and exit status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "datafile/catalogue.h"
#include "datafile/file_system.h"
#include "datafile/loader.h"
#include "paleo/directions.h"
#include "paleo/pca.h"
#include "support/test_support.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// A strict JSON reader, enough to prove the output valid and to read its members.
struct Json {
    // The held alternative tells the kind of the value. The accessors use std::get, which throws
    // on another kind, so output of the wrong shape fails the test instead of being read as a
    // default value.
    std::variant<std::nullptr_t, bool, double, std::string, std::vector<Json>,
                 std::map<std::string, Json>>
        value;
    // Kept because a double no longer tells how it was written: 4 and 4.0 compare equal as
    // numbers, and some checks are about the text. It stays empty for other kinds of value.
    std::string numberText;  // a number as written

    // Throws for a missing member and never adds one, so the object stays as parsed. The reference
    // points into this object and is valid as long as the object lives.
    const Json& operator[](const std::string& key) const {
        const auto& object = std::get<std::map<std::string, Json>>(value);
        const auto found = object.find(key);
        if (found == object.end()) throw std::runtime_error("no member " + key);
        return found->second;
    }
    // Lets a test check that a member is absent, such as "line" beside "error", without the
    // exception of operator[].
    bool has(const std::string& key) const {
        const auto& object = std::get<std::map<std::string, Json>>(value);
        return object.count(key) > 0;
    }
    double number() const { return std::get<double>(value); }
    const std::string& text() const { return std::get<std::string>(value); }
    const std::vector<Json>& array() const { return std::get<std::vector<Json>>(value); }
};

// A recursive-descent reader over one text, with at_ as the position of the next unread byte. Each
// fault throws, which ends the running test as failed, so there is no partial result for callers
// to handle.
class JsonReader {
  public:
    // Keeps a reference and no copy, so the text must outlive the reader. parseJson meets this by
    // using the reader within one expression.
    explicit JsonReader(const std::string& text) : text_(text) {}

    // Reads one value and then insists on the end of the text, so two values on a line or stray
    // output after the object are refused.
    Json document() {
        Json json = readValue();
        skipBlanks();
        if (at_ != text_.size()) throw std::runtime_error("text after the value");
        return json;
    }

  private:
    [[noreturn]] void fault(const std::string& what) {
        throw std::runtime_error(what + " at " + std::to_string(at_));
    }
    void skipBlanks() {
        while (at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos)
            ++at_;
    }
    // Tests the end before it reads, so a text that is cut short gives a fault and not a read past
    // the end.
    char next() {
        if (at_ >= text_.size()) fault("unexpected end");
        return text_[at_++];
    }
    void expect(char c) {
        if (next() != c) fault(std::string("expected ") + c);
    }

    // Chooses by the first character after the blanks and calls itself for members and elements.
    // On return at_ stands right behind the value, and blanks after it are left to the caller.
    Json readValue() {
        skipBlanks();
        if (at_ >= text_.size()) fault("no value");
        const char c = text_[at_];
        Json json;
        if (c == '{') {
            ++at_;
            std::map<std::string, Json> object;
            skipBlanks();
            // If the text ends after the brace, at_ equals the size, and std::string yields a null
            // character there. The loop below then reports the unexpected end.
            if (text_[at_] == '}') {
                ++at_;
            } else {
                for (;;) {
                    skipBlanks();
                    expect('"');
                    const std::string key = readString();
                    skipBlanks();
                    expect(':');
                    // JSON itself tolerates repeated names, but a map would silently keep just the
                    // first, so a repetition is treated as a fault.
                    if (!object.emplace(key, readValue()).second) fault("repeated key " + key);
                    skipBlanks();
                    if (next() == '}') break;
                    // Steps back over the character that was not the closing brace, so that expect
                    // can demand a comma there. After a comma the loop wants a quote again, so
                    // {"a":1,} is refused.
                    --at_;
                    expect(',');
                }
            }
            json.value = std::move(object);
        } else if (c == '[') {
            ++at_;
            std::vector<Json> array;
            skipBlanks();
            if (text_[at_] == ']') {
                ++at_;
            } else {
                for (;;) {
                    // Also refuses a trailing comma: for [1,] the next call meets the closing
                    // bracket, takes it for the start of a number and faults.
                    array.push_back(readValue());
                    skipBlanks();
                    if (next() == ']') break;
                    --at_;
                    expect(',');
                }
            }
            json.value = std::move(array);
        } else if (c == '"') {
            ++at_;
            json.value = readString();
        } else if (text_.compare(at_, 4, "true") == 0) {
            json.value = true;
            at_ += 4;
        } else if (text_.compare(at_, 4, "null") == 0) {
            json.value = nullptr;
            at_ += 4;
        } else if (text_.compare(at_, 5, "false") == 0) {
            json.value = false;
            at_ += 5;
        } else {
            // Anything that matched no other kind must be a number. A stray word such as nan
            // therefore ends in the fault for a bad number and is not handed to strtod, which
            // would accept it.
            json.numberText = readNumberText();
            json.value = std::strtod(json.numberText.c_str(), nullptr);
        }
        return json;
    }

    // Follows the JSON number grammar, which is stricter than strtod: no plus sign in front, no
    // bare point, and digits required after a point or an exponent. Thus "1." and "-" fault, while
    // "-0.5e3" is taken whole.
    std::string readNumberText() {
        const size_t start = at_;
        auto digits = [&] {
            const size_t from = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                ++at_;
            return at_ - from;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // A leading zero stands alone. For 01 the number ends after the 0, and the 1 that remains
        // makes the caller fault.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (digits() == 0) {
            fault("bad number");
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) fault("bad fraction");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) fault("bad exponent");
        }
        return text_.substr(start, at_ - start);
    }

    // Encodes a code from a four-digit escape, so three bytes are enough. For E9 the second branch
    // gives C0 | 3 = C3 and 80 | 29 = A9, the two bytes that the odd sample label is compared
    // with.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // After the opening quote; the text is checked to be well-formed UTF-8.
    std::string readString() {
        std::string out;
        for (;;) {
            // Taken as unsigned, because with a signed char the bytes from 80 up would be negative
            // and would count as control bytes in the test below.
            const auto c = static_cast<unsigned char>(next());
            if (c == '"') return out;
            if (c < 0x20) fault("raw control byte in a string");
            if (c == '\\') {
                const char e = next();
                // The two strings run in parallel: the position of the escape letter in the first
                // is the position of its character in the second. The letter n is at index 5,
                // where the second has the line feed.
                const std::string simple = "\"\\/bfnrt";
                const std::string meaning = "\"\\/\b\f\n\r\t";
                if (simple.find(e) != std::string::npos) {
                    out += meaning[simple.find(e)];
                } else if (e == 'u') {
                    // The length is tested before from_chars is given a range of four bytes, which
                    // would otherwise reach past the end of the text.
                    if (at_ + 4 > text_.size()) fault("short escape");
                    unsigned code = 0;
                    const auto result =
                        std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
                    // from_chars stops at the first character that is no hexadecimal digit. For
                    // 00g9 it stops after two, so the end pointer shows that fewer than four were
                    // read.
                    if (result.ptr != text_.data() + at_ + 4) fault("bad escape");
                    at_ += 4;
                    // Surrogate pairs are not joined here, so half of a pair is refused. A
                    // character beyond FFFF is accepted as plain UTF-8 bytes instead.
                    if (code >= 0xD800 && code <= 0xDFFF) fault("surrogate escape");
                    appendUtf8(out, code);
                } else {
                    fault("bad escape");
                }
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                // The lead byte gives the length of the sequence. Continuation bytes 80 to BF get
                // 0, and so do C0 and C1, which could only start an overlong form. Bytes above F4
                // are refused on the next line.
                size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
                if (length == 0 || c > 0xF4) fault("byte that starts no UTF-8 sequence");
                out += static_cast<char>(c);
                for (size_t i = 1; i < length; ++i) {
                    const auto follow = static_cast<unsigned char>(next());
                    // A byte of a sequence has the top bits 10. A lone Latin-1 E9 followed by a
                    // letter fails here, so output that passed such a byte on unconverted would
                    // not parse.
                    if ((follow & 0xC0) != 0x80) fault("broken UTF-8 sequence");
                    out += static_cast<char>(follow);
                }
            }
        }
    }

    const std::string& text_;
    size_t at_ = 0;
};

Json parseJson(const std::string& text) {
    return JsonReader(text).document();
}

// Drops the line ends, and empty text gives no line at all. A size of 1 thus means exactly one
// line of output, whether or not it ended with a line feed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The status is the exit status, or -1 when the command did not end by exiting.
struct ProgramRun {
    int status;
    std::string out, err;
};

// Nothing is special to the shell inside single quotes except the quote itself, which is closed,
// escaped and reopened: it's becomes 'it'\''s'. Step lists with blanks and odd labels thus arrive
// as one unchanged argument.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The shell sends both streams to fixed files in the current folder, which each run overwrites.
// The text is read into the result before returning, so earlier results stay valid, and keeping
// the streams apart lets tests demand that one of them is empty.
ProgramRun runProgram(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(TORVELIM_BINARY);
    for (const std::string& a : arguments) command += " " + shellQuoted(a);
    command += " >fit.out 2>fit.err";
    const int status = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readBytes("fit.out");
    run.err = readBytes("fit.err");
    return run;
}

struct Point {
    double x, y, z;
};

// A step record whose vector is the point, with the digits that read back as the same values.
std::string stepRecordFor(const std::string& label, const Point& p) {
    // The fixtures are given as points, while the records hold declination, inclination and
    // length, so each point is converted first.
    const Direction d = vectorToDirection(p.x, p.y, p.z);
    char line[200];
    // Seventeen significant digits bring back any double and nine any float. With fewer, the
    // loaded vector would drift from the point that the worked values were computed for.
    std::snprintf(line, sizeof line, "LAV,\"%s\",%.17g,%.9g,%.17g\r\n", label.c_str(),
                  d.declination, d.inclination, d.length);
    return line;
}

// The name goes in exactly as given, so callers add the quotes themselves. This allows a name
// without quotes, which the odd label needs.
std::string sampleRecordFor(const std::string& name) {
    return "AMO," + name + ",2.2,11,\"\",\"T\",0,0,\"\",0,0\r\n";
}

// There must be at least as many labels as points, since the loop runs over the points and takes
// the label at the same index.
std::string sampleWithPoints(const std::string& name, const std::vector<std::string>& labels,
                             const std::vector<Point>& points) {
    std::string bytes = sampleRecordFor(name);
    for (size_t i = 0; i < points.size(); ++i) bytes += stepRecordFor(labels[i], points[i]);
    return bytes + "FIM\r\n";
}

// Catalogue order: PB12-3A, PB12-4B, PB12-5C, PB12-6D, PB12-7E (two steps), PB12-8F (no
// step), PB12-9G (collinear steps), PB12-10H (40 steps), PB12-<odd bytes>.
const char* const oddName = "q\"b\\c\td\xe9\xc3\xa7";
// The tests address these samples by their place in the catalogue, counted from 1. Inserting or
// moving a sample shifts the indexes in the case tables and in the test of the whole file.
std::string fixture() {
    std::string bytes = "COL,\"PB\",1,\"teste\"\r\nBLO,\"012\",1,2,30,4,5.5,6.5,7\r\n";
    const std::vector<std::string> four = {"NRM", "10", "20", "30"};
    bytes +=
        sampleWithPoints("\"3A\"", four, {{30, 1, 10}, {20, 0.5, 7}, {10, -0.5, 3.5}, {5, 0.2, 1}});
    // Built by hand because its second step is the zero vector, which has no direction and is
    // written as plain zeros.
    bytes += sampleRecordFor("\"4B\"") + stepRecordFor("NRM", {30, 1, 10}) +
             "LAV,\"10\",0,0,0\r\n" + stepRecordFor("20", {10, -0.5, 3.5}) +
             stepRecordFor("30", {5, 0.2, 1}) + "FIM\r\n";
    bytes +=
        sampleWithPoints("\"5C\"", four, {{10, 0, 0}, {7, 7, 0.5}, {0, 10, -0.3}, {-7, 7, 0.2}});
    bytes +=
        sampleWithPoints("\"6D\"", four, {{10, 0, 1}, {7, 7, 0.5}, {0, 10, -1.3}, {-7, 7, -2.2}});
    bytes += sampleWithPoints("\"7E\"", {"NRM", "10"}, {{3, 1, 2}, {1, 1, 1}});
    bytes += sampleRecordFor("\"8F\"") + "FIM\r\n";
    // The three steps share declination 0 and inclination 0 and differ just in length, 3, 2 and 1.
    // Their points lie on one line, and the request for A,B,C is expected to give no fit.
    bytes +=
        "AMO,\"9G\",2.2,11,\"\",\"T\",0,0,\"\",0,0\r\nLAV,\"A\",0,0,3\r\nLAV,\"B\",0,0,2\r\n"
        "LAV,\"C\",0,0,1\r\nFIM\r\n";
    bytes += sampleRecordFor("\"10H\"");
    // Forty steps are one more than the 39 a sample may have. The points run from 49 down to 10
    // along the first axis.
    for (int k = 1; k <= 40; ++k) bytes += stepRecordFor(std::to_string(k), {50.0 - k, 1, 2});
    bytes += "FIM\r\n";
    // Written without quotes, because the name itself contains one. It mixes a backslash, a tab, a
    // lone Latin-1 byte and a two-byte UTF-8 character.
    bytes += sampleWithPoints(std::string(oddName), {"NRM", "10", "20", "30"},
                              {{3, 1, 2}, {2, 1.5, 1}, {1, 0.2, 0.1}, {0.5, 0.1, 0.05}});
    return bytes;
}

// A value as the fit display shows it: rounded half up to one decimal, the sign kept.
double shown(double value) {
    // Works on the absolute value, so halves move away from zero on both sides: 17.86 gives
    // floor(179.1) / 10 = 17.9, and -2.34 gives -2.3.
    return std::copysign(std::floor(std::fabs(value) * 10 + 0.5) / 10, value);
}

// The number was written as the shortest text that reads back as the same double.
void expectShortestNumber(const Json& json) {
    // to_chars without a precision yields the shortest text that reads back to the same value, so
    // output such as 2.50 for 2.5 fails here although the number is right.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, json.number());
    EXPECT_EQ(json.numberText, std::string(buffer, result.ptr));
}

class FitCommandTest : public ::testing::Test {
  protected:
    // The scratch folder is a member and thus constructed before SetUp, so the data file lands
    // inside it.
    void SetUp() override { writeBytes("DADOS.DAT", fixture()); }

    // The fit of the listed entries of a sample (all default marks when empty), through the
    // loader and fit the program uses.
    PrincipalComponents expectedFit(int sampleIndex, const std::vector<int>& entries) {
        // Built afresh on each call, so marks changed for one expectation do not carry over to the
        // next.
        Store store;
        store.dataFileName = "DADOS.DAT";
        store.files = &systemFileSystem();
        store.catalogue = buildCatalogue(*store.files, store.dataFileName);
        EXPECT_EQ(loadSampleInto(store, sampleIndex), std::nullopt);
        if (!entries.empty()) {
            // Loading has already set the default marks, so they are cleared before the requested
            // ones are set. Entries count from 1, and the origin entry follows the steps: in a
            // sample of four steps, CENTRO is entry 5.
            for (int k = 1; k <= store.steps.pointCount; ++k) store.steps.entry(k).marked = 0;
            for (int k : entries) store.steps.entry(k).marked = 1;
        }
        const auto fit = fitPrincipalComponents(markedSetOf(store.steps, 0));
        // A missing fit is reported here, and the empty result returned below lets the test go on
        // without reading an optional that holds nothing.
        EXPECT_TRUE(fit.has_value());
        return fit.value_or(PrincipalComponents{});
    }

    ScratchFolder folder;
};

// Compares doubles for exact equality. That is sound because the expectation comes from the same
// loader and fit, and the shortest text reads back to the same double. The casts widen the values
// before the comparison.
void expectFitLine(const Json& json, const PrincipalComponents& fit) {
    const Json& line = json["line"];
    const Json& plane = json["plane"];
    EXPECT_EQ(line["dec"].number(), fit.line.declination);
    EXPECT_EQ(line["inc"].number(), static_cast<double>(fit.line.inclination));
    EXPECT_EQ(line["mad"].number(), fit.line.mad);
    EXPECT_EQ(plane["dec"].number(), static_cast<double>(fit.plane.declination));
    EXPECT_EQ(plane["inc"].number(), static_cast<double>(fit.plane.inclination));
    EXPECT_EQ(plane["mad"].number(), fit.plane.mad);
    EXPECT_EQ(plane["n"].number(), fit.plane.n);
    // The text is compared as well, so a count printed as 4.0 fails.
    EXPECT_EQ(plane["n"].numberText, std::to_string(fit.plane.n));
    for (const Json* number :
         {&line["dec"], &line["inc"], &line["mad"], &plane["dec"], &plane["inc"], &plane["mad"]})
        expectShortestNumber(*number);
}

std::vector<std::string> stepsOf(const Json& json) {
    std::vector<std::string> steps;
    for (const Json& step : json["steps"].array()) steps.push_back(step.text());
    return steps;
}

// One worked fit. The steps are the argument as typed, entries the matching 1-based places in the
// sample, and stepLabels the list expected in the output, which follows the order of the sample
// and not that of the request. Values that are not given are NaN and are skipped.
struct ListedCase {
    const char* name;
    std::string label, steps;
    std::string sample;  // the label as the catalogue has it
    int sampleIndex;
    std::vector<int> entries;
    std::vector<std::string> stepLabels;
    double lineDeclination, lineInclination, lineMad, poleInclination, planeMad;
};

class ListedStepsTest : public FitCommandTest, public ::testing::WithParamInterface<ListedCase> {};

// Checks the result in two ways: exactly against a fit computed here from the same entries, and
// rounded to one decimal against the worked values. The second would notice an error that the
// program and expectedFit share.
TEST_P(ListedStepsTest, PrintsTheFitOfExactlyThoseSteps) {
    const ListedCase& c = GetParam();
    const ProgramRun run = runProgram({"--fit", "DADOS.DAT", c.label, c.steps});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const Json json = parseJson(lines[0]);
    EXPECT_EQ(json["sample"].text(), c.sample);
    EXPECT_EQ(stepsOf(json), c.stepLabels);
    expectFitLine(json, expectedFit(c.sampleIndex, c.entries));
    auto expectShown = [&](const Json& value, double expected) {
        // NaN never equals anything, itself included, so a plain comparison would fail for each
        // value that is not given.
        if (!std::isnan(expected)) {
            EXPECT_EQ(shown(value.number()), expected) << value.numberText;
        }
    };
    expectShown(json["line"]["dec"], c.lineDeclination);
    expectShown(json["line"]["inc"], c.lineInclination);
    expectShown(json["line"]["mad"], c.lineMad);
    expectShown(json["plane"]["inc"], c.poleInclination);
    expectShown(json["plane"]["mad"], c.planeMad);
}

const double notGiven = std::nan("");

// Centro finds its sample through a lower-case label, yet the output must show the label as
// catalogued. UpwardPole lists its steps backwards and must get them in sample order. In the rows
// where the line is hardly defined, only the plane's values are compared.
INSTANTIATE_TEST_SUITE_P(
    WorkedCases, ListedStepsTest,
    ::testing::Values(
        ListedCase{"FourSteps",
                   "PB12-3A",
                   "NRM,10,20,30",
                   "PB12-3A",
                   1,
                   {1, 2, 3, 4},
                   {"NRM", "10", "20", "30"},
                   2.5,
                   19.5,
                   2.5,
                   44.2,
                   17.9},
        // Labels compared after upper-casing and trimming blanks; listed out of order.
        ListedCase{"Centro",
                   "pb12-3a",
                   " centro,nrm , 10",
                   "PB12-3A",
                   1,
                   {1, 2, 5},
                   {"NRM", "10", "CENTRO"},
                   1.8,
                   18.7,
                   0.4,
                   notGiven,
                   0.7},
        ListedCase{"ZeroVector",
                   "PB12-4B",
                   "NRM,10,20,30",
                   "PB12-4B",
                   2,
                   {1, 2, 3, 4},
                   {"NRM", "10", "20", "30"},
                   1.5,
                   18.4,
                   1.7,
                   notGiven,
                   33.9},
        ListedCase{"HorizontalPlane",
                   "PB12-5C",
                   "NRM,10,20,30",
                   "PB12-5C",
                   3,
                   {1, 2, 3, 4},
                   {"NRM", "10", "20", "30"},
                   notGiven,
                   0.4,
                   21.1,
                   89.6,
                   6.5},
        ListedCase{"UpwardPole",
                   "PB12-6D",
                   "30,20,10,NRM",
                   "PB12-6D",
                   4,
                   {1, 2, 3, 4},
                   {"NRM", "10", "20", "30"},
                   notGiven,
                   notGiven,
                   notGiven,
                   79.4,
                   3.5}),
    [](const ::testing::TestParamInfo<ListedCase>& info) { return std::string(info.param.name); });

TEST_F(FitCommandTest, OneSampleWithTheDefaultMarks) {
    const ProgramRun run = runProgram({"--fit", "DADOS.DAT", "PB12-3A"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 1u);
    const Json json = parseJson(lines[0]);
    // Of the four steps NRM, 10, 20 and 30, the loader's default leaves out NRM.
    EXPECT_EQ(stepsOf(json), (std::vector<std::string>{"10", "20", "30"}));
    expectFitLine(json, expectedFit(1, {}));
}

TEST_F(FitCommandTest, EverySampleOneLineEach) {
    const ProgramRun run = runProgram({"--fit", "DADOS.DAT"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 9u) << run.out;
    std::vector<Json> json;
    for (const std::string& line : lines) json.push_back(parseJson(line));
    // The index counts from 1 as in the catalogue, while the parsed lines count from 0, hence the
    // subtraction.
    for (int index : {1, 2, 3, 4}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(json[index - 1].has("error"));
        expectFitLine(json[index - 1], expectedFit(index, {}));
    }
    // In a run over the whole file, a sample that cannot be fitted gets an error member on its own
    // line and the run still ends with 0. Asked for by name, the same samples end the program with
    // status 2, as the table of bad requests shows.
    const std::map<int, std::string> errors = {{5, "fewer than 3 points"},
                                               {6, "no step record"},
                                               {7, "fewer than 3 points"},
                                               {8, "more than 39 steps"}};
    for (const auto& [index, error] : errors) {
        SCOPED_TRACE(index);
        EXPECT_EQ(json[index - 1]["error"].text(), error);
        EXPECT_FALSE(json[index - 1].has("line"));
    }
    EXPECT_EQ(json[5]["sample"].text(), "PB12-8F");
    // The odd label comes back byte for byte where it is UTF-8; the Latin-1 byte as its
    // character.
    EXPECT_EQ(json[8]["sample"].text(), "PB12-q\"b\\c\td\xc3\xa9\xc3\xa7");
    EXPECT_NE(lines[8].find("q\\\"b\\\\c\\u0009d\\u00e9\xc3\xa7"), std::string::npos) << lines[8];
    expectFitLine(json[8], expectedFit(9, {}));
}

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string errorContains;
};

class BadRequestTest : public FitCommandTest, public ::testing::WithParamInterface<BadCase> {};

// Standard output must stay empty, so a caller reading JSON never gets a partial answer along with
// the error.
TEST_P(BadRequestTest, SaysWhichOnOneLineAndExitsWithTwo) {
    std::vector<std::string> arguments = {"--fit", "DADOS.DAT"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const ProgramRun run = runProgram(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(GetParam().errorContains), std::string::npos) << lines[0];
}

// Repeated names are refused before the points are counted: NRM,NRM,20 is reported as listed twice
// and not as too few points. The name in the message is the one typed, without its blanks, so the
// second name of NRM,nrm ,NRM appears as nrm.
INSTANTIATE_TEST_SUITE_P(
    Requests, BadRequestTest,
    ::testing::Values(
        BadCase{"UnknownSample", {"PB12-99"}, "no sample PB12-99"},
        BadCase{"UnknownStep", {"PB12-3A", "NRM,15,20"}, "has no step 15"},
        BadCase{"EmptyStep",
                {"PB12-3A", "NRM,,20"},
                "torvelim: the step list NRM,,20 has an empty name"},
        BadCase{"TrailingComma",
                {"PB12-3A", "NRM,10,20,"},
                "torvelim: the step list NRM,10,20, has an empty name"},
        BadCase{"BlankName",
                {"PB12-3A", "NRM, ,20"},
                "torvelim: the step list NRM, ,20 has an empty name"},
        BadCase{"StepListedTwice", {"PB12-3A", "NRM,NRM,20"}, "torvelim: step NRM is listed twice"},
        BadCase{
            "StepListedThrice", {"PB12-3A", "NRM,nrm ,NRM"}, "torvelim: step nrm is listed twice"},
        BadCase{"CentroListedTwice",
                {"PB12-3A", "CENTRO,CENTRO,CENTRO"},
                "torvelim: step CENTRO is listed twice"},
        BadCase{"FewerThanThreePoints", {"PB12-3A", "NRM,10"}, "fewer than 3 points"},
        BadCase{"DefaultMarksTooFew", {"PB12-7E"}, "fewer than 3 points"},
        BadCase{"NoStep", {"PB12-8F"}, "no step record"},
        BadCase{"TooManySteps", {"PB12-10H"}, "more than 39 steps"},
        BadCase{"NoFit", {"PB12-9G", "A,B,C"}, "no fit"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A label the sample holds twice may be listed twice, not three times.
TEST_F(FitCommandTest, AStepListedMoreOftenThanTheSampleHoldsItIsNamed) {
    // There is no BLO record here, so the sample is addressed with block 0, as PB0-1A. Its label
    // 10 belongs to two different steps.
    writeBytes("TWICE.DAT",
               "COL,\"PB\",1,\"t\"\r\n" +
                   sampleWithPoints("\"1A\"", {"NRM", "10", "10", "20"},
                                    {{30, 1, 10}, {20, 0.5, 7}, {10, -0.5, 3.5}, {5, 0.2, 1}}));
    // Both steps named 10 are taken, which together with 20 makes the three points a fit needs. If
    // the second 10 were dropped, the run would fail with too few points.
    const ProgramRun fits = runProgram({"--fit", "TWICE.DAT", "PB0-1A", "10,10,20"});
    EXPECT_EQ(fits.status, 0) << fits.err;
    const ProgramRun refused = runProgram({"--fit", "TWICE.DAT", "PB0-1A", "10,10,10"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "torvelim: step 10 is listed more often than sample PB0-1A has it (2 times)\n");
}

TEST_F(FitCommandTest, AMissingDataFileIsAFatalFailure) {
    const ProgramRun run = runProgram({"--fit", "NADA.DAT"});
    // A missing file ends with status 1, apart from the 2 of a request that the data cannot
    // satisfy.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("File not found"), std::string::npos) << run.err;
}

// A sample of two components written out by hand: a low-stability component along north-east
// removed over NRM, 5 and 10, then the stable one (declination 20, inclination 45 on the
// unit sphere) alone, decaying towards the origin over 15 .. 60, with small offsets across the
// line (an exact line has no defined plane, and the fit refuses it).
std::string twoComponentFixture() {
    // A unit vector, so the factors in stableLeft are directly the remaining intensity of this
    // component.
    const Vector3 stable = directionToVector(20, 45, 1);
    const std::vector<std::string> labels = {"NRM", "5", "10", "15", "20", "30", "45", "60"};
    const std::vector<double> stableLeft = {1, 1, 1, 1, 0.8, 0.6, 0.35, 0.1};
    // Each point adds 0.7, 0.7 and -0.3 times this factor to the stable part. At step 10 the
    // factor 0.3 still adds 0.21, 0.21 and -0.09, which is too much for that step to join the
    // line. From 15 on nothing is added.
    const std::vector<double> lowLeft = {0.9, 0.6, 0.3, 0, 0, 0, 0, 0};
    const std::vector<double> offset = {0, 0, 0, 0.002, -0.003, 0.001, 0.002, -0.001};
    std::vector<Point> points;
    for (size_t k = 0; k < labels.size(); ++k)
        points.push_back(Point{stable.x * stableLeft[k] + 0.7 * lowLeft[k],
                               stable.y * stableLeft[k] + 0.7 * lowLeft[k] + offset[k],
                               stable.z * stableLeft[k] - 0.3 * lowLeft[k] - offset[k]});
    return "COL,\"PB\",1,\"t\"\r\nBLO,\"012\",1,2,30,4,5.5,6.5,7\r\n" +
           sampleWithPoints("\"1A\"", labels, points);
}

TEST_F(FitCommandTest, AutoFitsTheStableStepsThroughTheOrigin) {
    writeBytes("DUAS.DAT", twoComponentFixture());
    const ProgramRun run = runProgram({"--fit", "DUAS.DAT", "PB12-1A", "--auto"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const Json json = parseJson(lines[0]);
    // The step 10 still holds the low-stability component: the run starts at 15.
    EXPECT_EQ(stepsOf(json), (std::vector<std::string>{"15", "20", "30", "45", "60", "CENTRO"}));
    // This member lists the chosen steps alone. The origin shows up there as the anchored flag,
    // and in the list of fitted steps as CENTRO.
    const Json& choice = json["auto"];
    std::vector<std::string> chosen;
    for (const Json& step : choice["steps"].array()) chosen.push_back(step.text());
    EXPECT_EQ(chosen, (std::vector<std::string>{"15", "20", "30", "45", "60"}));
    EXPECT_EQ(std::get<bool>(choice["anchored"].value), true);
    // Offsets of 0.3 % of the intensity at most move the line by a few tenths of a degree.
    EXPECT_LT(choice["mad"].number(), 0.5);
    EXPECT_LT(choice["dang"].number(), 0.5);
    EXPECT_NEAR(json["line"]["dec"].number(), 20, 0.3);
    EXPECT_NEAR(json["line"]["inc"].number(), 45, 0.3);
    // Five steps and the origin entry.
    EXPECT_EQ(json["plane"]["n"].number(), 6);
}

// Finding no suitable run is an answer and not an error: the status is 0 and the line gives a
// reason. The same sample without --auto is a bad request with status 2.
TEST_F(FitCommandTest, AutoWithoutAQualifyingRunSaysWhy) {
    const ProgramRun two = runProgram({"--fit", "DADOS.DAT", "PB12-7E", "--auto"});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, "{\"sample\":\"PB12-7E\",\"auto\":null,\"why\":\"fewer than 3 steps\"}\n");
    const ProgramRun all = runProgram({"--fit", "DADOS.DAT", "--auto"});
    EXPECT_EQ(all.status, 0) << all.err;
    const std::vector<std::string> lines = linesOf(all.out);
    ASSERT_EQ(lines.size(), 9u) << all.out;
    EXPECT_EQ(lines[4], "{\"sample\":\"PB12-7E\",\"auto\":null,\"why\":\"fewer than 3 steps\"}");
    // A sample without steps cannot be loaded for a choice at all, so it keeps the error member of
    // the plain command and has no "auto".
    EXPECT_EQ(lines[5], "{\"sample\":\"PB12-8F\",\"error\":\"no step record\"}");
}

// Every sample of the demo data gives one valid JSON line: a fit with its choice, whose steps
// are the fitted ones (and the origin entry when anchored) and whose figures are finite angles,
// or no choice with a reason. The fit is the one --fit gives for the same steps listed.
TEST_F(FitCommandTest, AutoOnEverySampleOfTheDemoDataIsValidJson) {
    const std::string demo = std::string(TORVELIM_SOURCE_DIR) + "/examples/DEMO.DAT";
    const ProgramRun run = runProgram({"--fit", demo, "--auto"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const ProgramRun list = runProgram({"--list", demo});
    const std::vector<std::string> lines = linesOf(run.out);
    // Asserted first, so that a sample silently left out of the output cannot pass unnoticed in
    // the loop below, which sees just the lines that are there.
    ASSERT_EQ(lines.size() + 1, linesOf(list.out).size());  // the list has a heading
    int chosen = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const Json json = parseJson(line);
        const std::string sample = json["sample"].text();
        if (json.has("error")) continue;
        if (std::holds_alternative<std::nullptr_t>(json["auto"].value)) {
            EXPECT_FALSE(json["why"].text().empty());
            continue;
        }
        ++chosen;
        const Json& choice = json["auto"];
        std::vector<std::string> expected;
        for (const Json& step : choice["steps"].array()) expected.push_back(step.text());
        EXPECT_GE(expected.size(), 3u);
        // The fitted list is the chosen steps followed by the origin entry when the line is
        // anchored, so the expectation is completed in that order before comparing.
        if (std::get<bool>(choice["anchored"].value)) expected.push_back("CENTRO");
        EXPECT_EQ(stepsOf(json), expected);
        for (const char* figure : {"mad", "dang"}) {
            EXPECT_GE(choice[figure].number(), 0);
            EXPECT_LE(choice[figure].number(), 180);
        }
        std::string listed;
        // Joins the names with commas, none before the first, to form the step argument of the
        // second run, such as 15,20,CENTRO.
        for (const std::string& step : expected) listed += (listed.empty() ? "" : ",") + step;
        const ProgramRun same = runProgram({"--fit", demo, sample, listed});
        ASSERT_EQ(same.status, 0) << same.err;
        const Json fit = parseJson(linesOf(same.out).at(0));
        // Exact equality, since both runs should fit the same marks. A choice that reported other
        // steps than it fitted would differ here.
        EXPECT_EQ(json["line"]["dec"].number(), fit["line"]["dec"].number());
        EXPECT_EQ(json["line"]["mad"].number(), fit["line"]["mad"].number());
    }
    // Samples with an error or without a choice skip the checks above, so at least one must have
    // reached them.
    EXPECT_GT(chosen, 0);
}

// S in a key script marks the suggested steps and the origin entry; the key that removes its
// message (R) is carried out, and G saves the line of exactly those steps.
TEST_F(FitCommandTest, SuggestionKeyMarksTheSuggestedStepsInAKeyScript) {
    writeBytes("DUAS.DAT", twoComponentFixture());
    // The script ends by finishing the program, which merges the saved line into the data file.
    // The step list can therefore be read from DUAS.DAT itself.
    const ProgramRun run = runProgram({"--keys", "ENTER C S R G F", "DUAS.DAT"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string merged = readBytes("DUAS.DAT");
    EXPECT_NE(merged.find("\"15,20,30,45,60,CENTRO\""), std::string::npos) << merged;
}

// Without a qualifying run S leaves the loader's marks (the second half of the steps).
TEST_F(FitCommandTest, SuggestionKeyWithoutARunKeepsTheMarks) {
    // The points turn through a wide arc and do not run along a line, so no run of steps
    // qualifies.
    writeBytes("ARCO.DAT",
               "COL,\"PB\",1,\"t\"\r\nBLO,\"012\",1,2,30,4,5.5,6.5,7\r\n" +
                   sampleWithPoints("\"5C\"", {"NRM", "10", "20", "30"},
                                    {{10, 0, 0}, {7, 7, 0.5}, {0, 10, -0.3}, {-7, 7, 0.2}}));
    const ProgramRun run = runProgram({"--keys", "ENTER C S R G F", "ARCO.DAT"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string merged = readBytes("ARCO.DAT");
    // The saved line names the default marks, so S changed nothing and the script still went
    // through to the merge.
    EXPECT_NE(merged.find("\"10,20,30\""), std::string::npos) << merged;
}

// A data file of many samples over several read buffers, with records of other kinds, empty
// lines and a long record between them: --fit of the whole file reads it in one pass, and each
// sample's line must be the line --fit gives for that sample alone, which opens the file afresh
// at the sample. The samples checked alone are those whose records straddle a multiple of
// 64 KB, where a buffer may end, and every 40th.
TEST(FitCommandWholeFile, EachLineIsTheFitOfThatSampleAlone) {
    ScratchFolder folder;
    std::string bytes = "COL,\"PB\",1,\"gerado\"\r\n";
    std::vector<std::string> labels;
    std::vector<bool> checkAlone;
    unsigned seed = 12345;
    // A small generator with a fixed start value, so the numbers repeat from one run to the next.
    // Unsigned arithmetic wraps by definition, the shift drops the weak low bits, and the result
    // lies between 0 and range - 1.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    // The file grows past 900,000 bytes and so crosses thirteen multiples of 65,536.
    for (int sample = 0; bytes.size() < 900'000; ++sample) {
        if (sample % 40 == 0)
            bytes += "BLO,\"" + std::to_string(sample / 40) + "\",12,3,5,180,12.55,3.45,0\r\n";
        // A single record of 300,000 characters is longer than four stretches of 64 KB, so a
        // reader has to get through several buffers without meeting a line end.
        if (sample == 300) bytes += "REM," + std::string(300'000, 'r') + "\r\n";
        // Taken after the block and the long record, so that the span tested below covers just the
        // sample's own records.
        const std::size_t start = bytes.size();
        const std::string name = std::to_string(sample) + "A";
        bytes += "AMO,\"" + name + "\",2.2,11,\"\",\"AF\",1.5,2.5,\"\",0,0\r\n";
        // Gives 6 to 20 steps, enough for the default marks to make a fit and well under the limit
        // of 39. No generated sample should therefore end with an error.
        const int steps = 6 + sample % 15;
        for (int k = 0; k < steps; ++k) {
            if (next(9) == 0) bytes += "\r\n";
            if (next(11) == 0) bytes += "\"DIR\" 12.5,-45.6 3.2 \"NRM,10,20MT\"\r\n";
            // Declinations run from 300.0 to 359.9 and inclinations from 20 to 69. The lengths are
            // written with an exponent, such as 4500E-6, so that notation is read here as well.
            bytes += "LAV,\"" + std::to_string(5 * k) + "\"," + std::to_string(300 + next(60)) +
                     "." + std::to_string(next(10)) + "," + std::to_string(20 + next(50)) + "," +
                     std::to_string(1 + next(9000)) + "E-6\r\n";
        }
        bytes += "FIM\r\n";
        // The label follows the block record in force: sample 85 comes under block 85 / 40 = 2 and
        // is called PB2-85A.
        labels.push_back("PB" + std::to_string(sample / 40) + "-" + name);
        // The quotients differ when a multiple of 65,536 lies between start and end: from 65,000
        // to 65,700 they are 0 and 1, from 65,000 to 65,500 both 0.
        checkAlone.push_back(start / 65536 != bytes.size() / 65536 || sample % 40 == 0);
    }
    writeBytes("GERADO.DAT", bytes);

    const ProgramRun whole = runProgram({"--fit", "GERADO.DAT"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> lines = linesOf(whole.out);
    ASSERT_EQ(lines.size(), labels.size());
    int checked = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        // Checked for each sample, also those not run alone, so a line that is missing, doubled or
        // out of order is noticed wherever it occurs.
        EXPECT_EQ(parseJson(lines[i])["sample"].text(), labels[i]);
        if (!checkAlone[i]) continue;
        const ProgramRun alone = runProgram({"--fit", "GERADO.DAT", labels[i]});
        ASSERT_EQ(alone.status, 0) << alone.err;
        // linesOf has removed the line feed, so it is put back to compare the whole output byte
        // for byte.
        EXPECT_EQ(lines[i] + "\n", alone.out);
        ++checked;
    }
    // Guards the selection above: if too few samples were run alone, the comparison would prove
    // little and the test fails.
    EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace torvelim
