// torvelim --plot-site and --plot-poles with --lang pt: the texts of the figures in Portuguese,
// the reasons from the data file (a latitude beyond 90, a record that cannot be read) among them;
// English stays the default, --lang en draws the same file, and --sites keeps its English. The
// texts are read back from the PDF with pdftotext.
//
// The data file: site 9 before any collection record, one line D 200, I -30; collection PB with
// site 5 (D 10 and D 350, both I 40), site 6 (two planes and a DIR record that cannot be read, on
// line 29) and site 7 (the lines of site 5 at a latitude of 95); collection SR with site 5 of one
// line. Worked out in python3: the lines of site 5 give D 0, I 40.4325, k 56.262, alpha95 33.939
// (Fisher 1953) and from 23.504167 S, 46.168056 W the VGP 43.421 N, 313.832 E, dp 24.790, dm
// 41.020 (Butler 1992); site 9's line the VGP 45.833 S, 161.971 E.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

std::string sample(const std::string& name, const std::string& fit) {
    return "AMO, " + name + ", 2.2, 10.8, N, B, 0, 0, C, 0, 0\r\n" + fit +
           " \"NRM,10,20\"\r\nLAV, NRM, 10, 40, 5\r\nFIM, 0\r\n";
}

std::string block(int number) {
    return "BLO, " + std::to_string(number) + ", 1, 14, 5, 30, 2.44, 4.66, 1\r\n";
}

std::string fixture() {
    const std::string location = "-23, 30, 15, -46, 10, 5, 6.56, -2.25\r\n";
    return "SIT, 9, 15, 3, 87, " + location + block(11) + sample("1A", "\"DIR\" 200,-30 2.5") +
           "COL, PB, 1, \"teste\"\r\nSIT, 5, 15, 3, 87, " + location + block(12) +
           sample("1A", "\"DIR\" 10,40 2.5") + sample("2A", "\"DIR\" 350,40 2.5") +
           "SIT, 6, 15, 3, 87, " + location + block(13) + sample("1A", "\"PLA\" 90,0 1 3") +
           sample("2A", "\"PLA\" 0,0 1 3") + sample("3A", "\"DIR\" x,40 2.5") +
           "SIT, 7, 15, 3, 87, 95, 30, 15, -46, 10, 5, 6.56, -2.25\r\n" + block(14) +
           sample("1A", "\"DIR\" 10,40 2.5") + sample("2A", "\"DIR\" 350,40 2.5") +
           "COL, SR, 2, \"outra\"\r\nSIT, 5, 2, 8, 91, -29, 5, 10, -51, 20, 0, 284.61, 4.97\r\n" +
           block(1) + sample("1A", "\"DIR\" 200,-30 2.5");
}

class SiteFigureLanguageTest : public ::testing::Test {
  protected:
    void SetUp() override { writeBytes("DADOS.DAT", fixture()); }
    // The text of the PDF the arguments draw, as pdftotext reads it.
    std::string textOf(const std::vector<std::string>& arguments) {
        std::string error;
        EXPECT_EQ(testing::runProgram(arguments, &error), 0) << error;
        EXPECT_EQ(error, "");
        return testing::pdfTextOf("f.pdf");
    }
    ScratchFolder folder;
};

struct FormCase {
    const char* what;
    std::vector<std::string> form;  // the form up to --out, without --lang
    std::vector<std::string> english, portuguese;
};

class SiteFigureFormLanguageTest : public SiteFigureLanguageTest,
                                   public ::testing::WithParamInterface<FormCase> {};

// Drawn by default, with --lang en and with --lang pt: the texts of the language there and none
// of the other's.
TEST_P(SiteFigureFormLanguageTest, TextsAreThoseOfTheLanguage) {
    struct Language {
        std::vector<std::string> options;
        const std::vector<std::string>& present;
        const std::vector<std::string>& absent;
    };
    const std::vector<Language> languages = {
        {{}, GetParam().english, GetParam().portuguese},
        {{"--lang", "en"}, GetParam().english, GetParam().portuguese},
        {{"--lang", "pt"}, GetParam().portuguese, GetParam().english}};
    for (const Language& language : languages) {
        SCOPED_TRACE(language.options.empty() ? "default" : language.options[1]);
        std::vector<std::string> arguments = GetParam().form;
        arguments.insert(arguments.end(), language.options.begin(), language.options.end());
        arguments.insert(arguments.end(), {"--out", "f.pdf"});
        const std::string text = textOf(arguments);
        for (const std::string& words : language.present)
            EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
        for (const std::string& words : language.absent)
            EXPECT_EQ(text.find(words), std::string::npos) << words << " in\n" << text;
    }
}

const std::string degree = "\xc2\xb0";

INSTANTIATE_TEST_SUITE_P(
    Forms, SiteFigureFormLanguageTest,
    ::testing::Values(
        FormCase{"site with its pole",
                 {"--plot-site", "DADOS.DAT", "PB:5"},
                 {"Site 5 of collection PB", "2 samples",
                  "N 2 (2 lines, 0 planes): Dec 0.0" + degree + " Inc 40.4" + degree + " k 56.3",
                  "VGP: lat 43.4" + degree + ", lon 313.8" + degree + ", dp 24.8, dm 41.0",
                  "Equal-area: lower hemisphere solid", "Lines as circles"},
                 {"Sitio 5 da colecao PB", "2 amostras",
                  "N 2 (2 retas, 0 planos): Dec 0.0" + degree + " Inc 40.4" + degree + " k 56.3",
                  "PGV: lat 43.4" + degree + ", lon 313.8" + degree + ", dp 24.8, dm 41.0",
                  "Igual area: hemisferio inferior cheio", "Retas: circulos"}},
        FormCase{"planes and a record that cannot be read",
                 {"--plot-site", "DADOS.DAT", "6"},
                 {"Site 6 of collection PB", "3 samples; 1 direction record that cannot be read",
                  "N 2 (0 lines, 2 planes): no mean (planes only)",
                  "No VGP (planes only; record 29: declination is not a number: x)"},
                 {"Sitio 6 da colecao PB", "3 amostras; 1 registro de direcao ilegivel",
                  "N 2 (0 retas, 2 planos): sem media (so planos)",
                  "Sem PGV (so planos; registro 29 ilegivel)"}},
        FormCase{"a latitude beyond 90",
                 {"--plot-site", "DADOS.DAT", "7"},
                 {"Location unknown; 2 samples", "No VGP (latitude beyond 90 degrees)"},
                 {"Local desconhecido; 2 amostras", "Sem PGV (latitude alem de 90 graus)"}},
        FormCase{
            "one line outside any collection",
            {"--plot-site", "DADOS.DAT", "9"},
            {"Site 9\n", "1 sample\n", "k undefined", "(one direction)",
             "VGP: lat -45.8" + degree + ", lon 162.0" + degree + ", dp undefined, dm undefined"},
            {"Sitio 9\n", "1 amostra\n", "k indefinido", "(uma so direcao)",
             "PGV: lat -45.8" + degree + ", lon 162.0" + degree +
                 ", dp indefinido, dm indefinido"}},
        FormCase{"poles",
                 {"--plot-poles", "DADOS.DAT"},
                 {"Virtual geomagnetic poles",
                  "(no collection): 1 VGP; no pole (no site pole of a mean of two directions or "
                  "more)",
                  "PB: 1 VGP; pole lat 43.4" + degree + ", lon 313.8" + degree +
                      ", N 1, K undefined, A95 undefined, 0 reversed",
                  "SR: 1 VGP; no pole", "Orthographic projection centred on lat 43.4" + degree,
                  "open where reversed"},
                 {"Polos geomagneticos virtuais",
                  "(sem colecao): 1 PGV; sem polo (nenhum polo de sitio de media de duas "
                  "direcoes ou mais)",
                  "PB: 1 PGV; polo lat 43.4" + degree + ", lon 313.8" + degree +
                      ", N 1, K indefinido, A95 indefinido, 0 reversos",
                  "SR: 1 PGV; sem polo", "Projecao ortografica centrada em lat 43.4" + degree,
                  "vazios se reversos"}}),
    testing::caseName<FormCase>);

// As with --plot, --lang stands before the data file name, after it or before --out.
TEST_F(SiteFigureLanguageTest, LangStandsBeforeTheDataFileNameOrAfterIt) {
    const std::vector<std::vector<std::string>> forms = {
        {"--plot-site", "--lang", "pt", "DADOS.DAT", "PB:5", "--out", "f.pdf"},
        {"--plot-site", "DADOS.DAT", "--lang", "pt", "PB:5", "--out", "f.pdf"},
        {"--plot-site", "DADOS.DAT", "PB:5", "--lang", "pt", "--out", "f.pdf"},
        {"--plot-poles", "--lang", "pt", "DADOS.DAT", "--out", "f.pdf"},
        {"--plot-poles", "DADOS.DAT", "--lang", "pt", "--out", "f.pdf"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form[0] + " " + form[1] + " " + form[2] + " " + form[3]);
        const std::string text = textOf(form);
        const char* title =
            form[0] == "--plot-site" ? "Sitio 5 da colecao PB" : "Polos geomagneticos virtuais";
        EXPECT_NE(text.find(title), std::string::npos) << text;
    }
}

TEST_F(SiteFigureLanguageTest, EnglishIsTheDefault) {
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--plot-site", "DADOS.DAT", "6"},
          std::vector<std::string>{"--plot-poles", "DADOS.DAT"}}) {
        SCOPED_TRACE(form[0]);
        std::vector<std::string> plain = form, english = form;
        plain.insert(plain.end(), {"--out", "default.svg"});
        english.insert(english.end(), {"--lang", "en", "--out", "en.svg"});
        ASSERT_EQ(testing::runProgram(plain), 0);
        ASSERT_EQ(testing::runProgram(english), 0);
        EXPECT_EQ(readBytes("default.svg"), readBytes("en.svg"));
    }
}

TEST_F(SiteFigureLanguageTest, OtherLanguagesAreUsageErrors) {
    const std::vector<std::vector<std::string>> forms = {
        {"--plot-site", "DADOS.DAT", "PB:5", "--lang", "fr", "--out", "f.svg"},
        {"--plot-site", "--lang", "PT", "DADOS.DAT", "PB:5", "--out", "f.svg"},
        {"--plot-poles", "DADOS.DAT", "--lang", "", "--out", "f.svg"},
        {"--plot-poles", "DADOS.DAT", "--out", "f.svg", "--lang"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form[0] + " " + form[3] + " " + form[4]);
        std::string error;
        EXPECT_EQ(testing::runProgram(form, &error), 2);
        EXPECT_EQ(error.rfind("torvelim: --lang takes en or pt", 0), 0u) << error;
        EXPECT_EQ(testing::entryCountIn(), 1u) << "only the data file";
    }
}

// The figures' Portuguese stays out of --sites: its reasons are the English ones.
TEST_F(SiteFigureLanguageTest, SitesKeepsItsEnglishReasons) {
    const pid_t child = testing::startProgram({"--sites", "DADOS.DAT"}, "sites.out");
    ASSERT_GT(child, 0);
    ASSERT_EQ(testing::waitForProgram(child), 0);
    const std::string out = readBytes("sites.out");
    for (const char* why : {"\"why\":\"planes only; record 29: declination is not a number: x\"}",
                            "\"why\":\"latitude beyond 90 degrees\"}",
                            "\"why\":\"no site pole of a mean of two directions or more\"}"})
        EXPECT_NE(out.find(why), std::string::npos) << why << " in\n" << out;
}

}  // namespace
}  // namespace torvelim
