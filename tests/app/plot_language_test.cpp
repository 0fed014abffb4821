// torvelim --plot --lang pt: the labels of the plots and the caption in Portuguese; English
// stays the default and --lang en draws the same file. The texts are read back from the PDF
// with pdftotext.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::shell;
using testing::writeBytes;

// Draws one small sample through the built program and checks which language its labels and
// caption come out in. The fixture writes the data file afresh for each test, and textOf turns a
// set of options into the text of a PDF, which the parameterised cases search for one language's
// phrases and for the absence of the other's. The remaining tests cover the option's place on the
// command line, the default language, compared as SVG bytes, and refused values. pdftotext must be
// installed for the tests that read a PDF.
class PlotLanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The declinations, 9 to 14, lie near north, so the vertical projection defaults to N-S,
        // which the expected texts name. No fit is saved in this file, hence the caption about
        // default marks.
        writeBytes("DADOS.DAT",
                   testing::crlf({"COL,\"PB\",1,\"teste\"", "BLO,\"012\",1,2,30,4,5.5,6.5,7",
                                  "AMO,\"1A\",2.2,11,\"\",\"T\",0,0,\"\",0,0",
                                  "LAV,\"NRM\",10,40,5", "LAV,\"10\",12,42,4",
                                  "LAV,\"20\",14,41,2.5", "LAV,\"30\",9,39,1", "FIM"}));
    }
    // The text of the figure drawn with the options, as pdftotext reads it.
    std::string textOf(const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"--plot", "DADOS.DAT", "PB12-1A"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"--out", "f.pdf"});
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a string. After a failed run the reading still goes on.
        EXPECT_EQ(testing::runProgram(arguments, &error), 0) << error;
        EXPECT_EQ(shell("pdftotext f.pdf f.txt"), 0);
        return readBytes("f.txt");
    }
    ScratchFolder folder;
};

struct LanguageCase {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> present, absent;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's.
class PlotLanguageCaseTest : public PlotLanguageTest,
                             public ::testing::WithParamInterface<LanguageCase> {};

// Each phrase must be one the other language's figure does not contain, since the same list serves
// as the absent one: "PB12-1A" or "Dec" alone would occur in both.
const std::vector<std::string> english = {"Sample PB12-1A",
                                          "no saved line or plane: fit of the default marks",
                                          "Line: Dec",
                                          "Plane pole: Dec",
                                          "steps fitted",
                                          "Vector diagram: horizontal (solid), vertical N-S (open)",
                                          "Equal-area: lower hemisphere solid, upper open",
                                          "Intensity / first step's intensity",
                                          "E, Down"};
// Spelt without accents, as the search compares bytes.
const std::vector<std::string> portuguese = {
    "Amostra PB12-1A",
    "nenhuma reta ou plano gravado: ajuste das marcas iniciais",
    "Reta: Dec",
    "Polo do plano: Dec",
    "etapas ajustadas",
    "Diagrama vetorial: horizontal (cheio), vertical N-S (vazio)",
    "Igual area: hemisferio inferior cheio, superior vazio",
    "Intensidade / intensidade da primeira etapa",
    "L, Baixo"};

TEST_P(PlotLanguageCaseTest, TextsAreThoseOfTheLanguage) {
    const std::string text = textOf(GetParam().options);
    for (const std::string& wanted : GetParam().present)
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
    for (const std::string& unwanted : GetParam().absent)
        EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << "\n" << text;
}

// The last case asks for ns, the plane this sample gets by default, so the same lists hold; with
// ew the "vertical N-S" phrase would be missing.
INSTANTIATE_TEST_SUITE_P(
    Languages, PlotLanguageCaseTest,
    ::testing::Values(LanguageCase{"default", {}, english, portuguese},
                      LanguageCase{"en", {"--lang", "en"}, english, portuguese},
                      LanguageCase{"pt", {"--lang", "pt"}, portuguese, english},
                      LanguageCase{"pt beside vertical",
                                   {"--vertical", "ns", "--lang", "pt"},
                                   portuguese,
                                   english}),
    testing::caseName<LanguageCase>);

// Like every option, --lang may also stand before the data file name.
TEST_F(PlotLanguageTest, LangBeforeTheDataFileName) {
    std::string error;
    ASSERT_EQ(testing::runProgram(
                  {"--plot", "--lang", "pt", "DADOS.DAT", "PB12-1A", "--out", "f.pdf"}, &error),
              0)
        << error;
    ASSERT_EQ(shell("pdftotext f.pdf f.txt"), 0);
    EXPECT_NE(readBytes("f.txt").find("Amostra PB12-1A"), std::string::npos);
}

TEST_F(PlotLanguageTest, EnglishIsTheDefault) {
    for (const char* lang : {"", "en"}) {
        std::vector<std::string> arguments = {"--plot", "DADOS.DAT", "PB12-1A"};
        if (*lang) arguments.insert(arguments.end(), {"--lang", lang});
        arguments.insert(arguments.end(),
                         {"--out", std::string(*lang ? lang : "default") + ".svg"});
        ASSERT_EQ(testing::runProgram(arguments), 0);
    }
    // Equal bytes also require that the SVG hold nothing that differs between runs, such as its
    // own file name.
    EXPECT_EQ(readBytes("default.svg"), readBytes("en.svg"));
}

TEST_F(PlotLanguageTest, OtherLanguagesAreUsageErrors) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--lang", "fr"}, std::vector<std::string>{"--lang"}}) {
        std::vector<std::string> arguments = {"--plot", "DADOS.DAT", "PB12-1A", "--out", "f.svg"};
        // Position 3 is just after the sample label, so the bare --lang is followed directly by
        // --out.
        arguments.insert(arguments.begin() + 3, options.begin(), options.end());
        std::string error;
        EXPECT_EQ(testing::runProgram(arguments, &error), 2);
        // rfind from position 0 tests the start of the message only; the prefix leaves open which
        // option it names.
        EXPECT_EQ(error.rfind("torvelim: --", 0), 0u) << error;
        EXPECT_FALSE(testing::fileExists("f.svg"));
    }
}

}  // namespace
}  // namespace torvelim
