// The site and poles figures in English and in Portuguese: every text drawn, read back from the
// PDF with pdftotext (which leaves out what runs off the page, so that a legend too long for it
// shows), and the reasons of the site statistics as paleo gives them, made Portuguese.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "figures/site_figure.h"
#include "paleo/site_statistics.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

// The text of a PDF figure, as pdftotext reads it.
std::string pdfText(const std::string& pdf) {
    testing::ScratchFolder folder;
    testing::writeBytes("f.pdf", pdf);
    return testing::pdfTextOf("f.pdf");
}

SiteDirection line(double declination, double inclination) {
    return {false, declination, inclination};
}
SiteDirection plane(double poleDeclination, double poleInclination) {
    return {true, poleDeclination, poleInclination};
}
VirtualPole pole(double latitude, double longitude) {
    return {latitude, longitude, std::nullopt, std::nullopt};
}

// Each reason as the statistics give it for a set of directions or poles made to have it.
struct ReasonCase {
    const char* english;
    std::function<std::string()> reasonOf;
    const char* portuguese;
};

TEST(SiteFigureLanguage, TheReasonsOfTheStatisticsAreMadePortuguese) {
    const std::vector<ReasonCase> cases = {
        {"no directions", [] { return siteMean({}).why; }, "nenhuma direcao gravada"},
        {"planes only",
         [] {
             return siteMean({plane(0, 0), plane(90, 0)}).why;
         },
         "so planos"},
        {"one direction", [] { return siteMean({line(10, 20)}).why; }, "uma so direcao"},
        {"identical directions",
         [] {
             return siteMean({line(10, 20), line(10, 20)}).why;
         },
         "direcoes identicas"},
        // 90 degrees apart: R = sqrt 2, and (N - R) / R (20^(1 / (N - 1)) - 1) = 7.87 > 2.
        {"too scattered for alpha95",
         [] {
             return siteMean({line(0, 0), line(90, 0)}).why;
         },
         "dispersao grande demais para alfa95"},
        {"the directions cancel out",
         [] {
             return siteMean({line(0, 0), line(180, 0)}).why;
         },
         "direcoes opostas"},
        {"the lines cancel out",
         [] {
             return siteMean({line(0, 0), line(180, 0), plane(0, 90)}).why;
         },
         "retas opostas"},
        // The line along the plane's pole has no nearest point on the plane.
        {"the mean stands at the pole of a plane",
         [] {
             return siteMean({line(0, 90), plane(0, 90)}).why;
         },
         "media no polo de um plano"},
        {"no poles", [] { return collectionPole({}).why; }, "nenhum polo"},
        {"one pole", [] { return collectionPole({pole(60, 10)}).why; }, "um so polo"},
        {"identical poles",
         [] {
             return collectionPole({pole(60, 10), pole(60, 10)}).why;
         },
         "polos identicos"},
        {"the poles cancel out",
         [] {
             return collectionPole({pole(0, 0), pole(0, 180)}).why;
         },
         "polos opostos"},
        // Three poles at 10 N, 120 degrees apart: R = 3 sin 10 = 0.52, far too scattered.
        {"too scattered for alpha95",
         [] {
             return collectionPole({pole(10, 0), pole(10, 120), pole(10, 240)}).why;
         },
         "dispersao grande demais para alfa95"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.english);
        const std::string reason = c.reasonOf();
        ASSERT_EQ(reason, c.english) << "the case no longer gives its reason";
        EXPECT_EQ(reasonText(reason, FigureLanguage::portuguese), c.portuguese);
        EXPECT_EQ(reasonText(reason, FigureLanguage::english), c.english);
    }
}

TEST(SiteFigureLanguage, TheReasonsOfTheLocationAndOfTheCollectionArePortuguese) {
    const std::vector<std::pair<const char*, const char*>> reasons = {
        {"latitude beyond 90 degrees", "latitude alem de 90 graus"},
        {"no readable latitude", "latitude ilegivel"},
        {"no readable longitude", "longitude ilegivel"},
        {"no site record", "sem registro de sitio"},
        {"the points on the planes did not settle", "os pontos nos planos nao convergiram"},
        {"no site pole of a mean of two directions or more",
         "nenhum polo de sitio de media de duas direcoes ou mais"},
        // One it does not know stays as it is rather than vanish.
        {"a reason of tomorrow", "a reason of tomorrow"},
    };
    for (const auto& [english, portuguese] : reasons)
        EXPECT_EQ(reasonText(english, FigureLanguage::portuguese), portuguese) << english;
}

struct PoleReasonsCase {
    const char* what;
    FigureSite site;
    const char* english;
    const char* portuguese;
};

FigureSite siteWith(const std::string& meanWhy, bool meanDirection, const std::string& locationWhy,
                    const std::vector<UnreadableSiteRecord>& unreadable) {
    FigureSite site;
    site.mean.why = meanWhy;
    if (meanDirection) site.mean.declination = site.mean.inclination = 10;
    site.locationWhy = locationWhy;
    site.unreadable = unreadable;
    return site;
}

class NoPoleReasonsTest : public ::testing::TestWithParam<PoleReasonsCase> {};

// The reasons in the order --sites joins them: the mean's, the location's, the records'; the
// reader's English words only in the English figure.
TEST_P(NoPoleReasonsTest, SaysWhyInTheLanguage) {
    FigureSite site = GetParam().site;
    EXPECT_EQ(noPoleReasons(site), GetParam().english);
    site.language = FigureLanguage::portuguese;
    EXPECT_EQ(noPoleReasons(site), GetParam().portuguese);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, NoPoleReasonsTest,
    ::testing::Values(
        PoleReasonsCase{"the mean's", siteWith("planes only", false, "", {}), "planes only",
                        "so planos"},
        PoleReasonsCase{"the location's beside unreadable records",
                        siteWith("", true, "no readable latitude",
                                 {{12, "declination is not a number: x"},
                                  {15, "the record ends before its inclination"}}),
                        "no readable latitude; record 12: declination is not a number: x; "
                        "record 15: the record ends before its inclination",
                        "latitude ilegivel; registro 12 ilegivel; registro 15 ilegivel"},
        PoleReasonsCase{"the mean's and the location's",
                        siteWith("one direction", true, "latitude beyond 90 degrees", {}),
                        "one direction; latitude beyond 90 degrees",
                        "uma so direcao; latitude alem de 90 graus"},
        PoleReasonsCase{"none, without a mean", siteWith("", false, "", {}), "no mean",
                        "sem media"},
        PoleReasonsCase{"none, with a mean", siteWith("", true, "", {}), "no pole", "sem polo"}),
    testing::caseName<PoleReasonsCase>);

// A site of four samples, one of them with two direction records and one record unreadable, and
// the mean of a line and a plane with its VGP; and a site without a mean or a location.
FigureSite siteWithPole() {
    FigureSite site;
    site.collection = "PB";
    site.site = "5";
    site.latitude = -23.5;
    site.longitude = -46.25;
    site.samples = 4;
    site.several = 1;
    site.unreadable = {{17, "declination is not a number: x"}};
    site.directions = {line(10, 40), plane(90, 0)};
    site.mean.n = 2;
    site.mean.lines = 1;
    site.mean.planes = 1;
    site.mean.declination = 12.34;
    site.mean.inclination = 41.26;
    site.mean.alpha95 = 8.04;
    site.mean.why = "the points on the planes did not settle";
    site.pole = VirtualPole{80, 30, 5.55, std::nullopt};
    return site;
}

FigureSite siteWithoutMean() {
    FigureSite site;
    site.site = "6";
    site.samples = 1;
    site.directions = {plane(0, 0)};
    site.mean.n = 1;
    site.mean.planes = 1;
    site.mean.why = "planes only";
    return site;
}

std::string siteText(FigureSite site, FigureLanguage language) {
    site.language = language;
    return pdfText(renderSiteFigure(site, FigureFormat::pdf));
}

struct TextsCase {
    const char* what;
    std::function<std::string(FigureLanguage)> textOf;
    std::vector<std::string> english, portuguese;
};

class SiteFigureTextsTest : public ::testing::TestWithParam<TextsCase> {};

// Every text of the figure in the language, none of the other's; the words common to both (N, S,
// numbers) are not told apart.
TEST_P(SiteFigureTextsTest, EveryTextIsInTheLanguage) {
    const std::string english = GetParam().textOf(FigureLanguage::english);
    const std::string portuguese = GetParam().textOf(FigureLanguage::portuguese);
    for (const std::string& words : GetParam().english) {
        EXPECT_NE(english.find(words), std::string::npos) << words << " in\n" << english;
        EXPECT_EQ(portuguese.find(words), std::string::npos) << words << " in\n" << portuguese;
    }
    for (const std::string& words : GetParam().portuguese) {
        EXPECT_NE(portuguese.find(words), std::string::npos) << words << " in\n" << portuguese;
        EXPECT_EQ(english.find(words), std::string::npos) << words << " in\n" << english;
    }
}

const char* const alpha95 =
    "\xce\xb1"
    "95";
const std::string degree = "\xc2\xb0";

std::vector<FigureCollection> polesOf(size_t namedCollections) {
    std::vector<FigureCollection> collections;
    FigureCollection unnamed;
    unnamed.pole.why = "no site pole of a mean of two directions or more";
    collections.push_back(unnamed);
    for (size_t i = 0; i < namedCollections; ++i) {
        FigureCollection named;
        named.name = "C" + std::to_string(i);
        // 50 N 60 E and its antipode, reversed, on the globe centred on the collection's pole;
        // 10 S 50 W, drawn at 10 N 130 E, beyond the limb of the view from 30 N 30 E.
        named.poles = {
            {"1", 0, 0, pole(50, 60)}, {"2", 0, 0, pole(-50, 240)}, {"3", 0, 0, pole(-10, -50)}};
        named.pole.n = 2;
        named.pole.reversed = 1;
        named.pole.latitude = 30;
        named.pole.longitude = 30;
        named.pole.precision = 12;
        named.pole.alpha95 = 10;
        collections.push_back(named);
    }
    return collections;
}

std::string polesText(const std::vector<FigureCollection>& collections, FigureLanguage language) {
    return pdfText(renderPolesFigure(collections, FigureFormat::pdf, language));
}

INSTANTIATE_TEST_SUITE_P(
    Figures, SiteFigureTextsTest,
    ::testing::Values(
        TextsCase{
            "site with a pole",
            [](FigureLanguage language) { return siteText(siteWithPole(), language); },
            {"Site 5 of collection PB",
             "Lat -23.5000" + degree + ", lon -46.2500" + degree +
                 "; 4 samples, 1 with more than one direction record; 1 direction record "
                 "that cannot be read",
             "N 2 (1 line, 1 plane):", "k undefined", "(the points on the planes did not settle)",
             "VGP: lat 80.0" + degree + ", lon 30.0" + degree + ", dp 5.5, dm undefined",
             "\nN\n\nE\n\nW\n\nS\n", "Equal-area: lower hemisphere solid, upper open",
             std::string("Lines as circles, points taken on the planes as diamonds, planes "
                         "as great circles (dashed above); mean as a square with its ") +
                 alpha95 + " circle"},
            {"Sitio 5 da colecao PB",
             "Lat -23.5000" + degree + ", lon -46.2500" + degree +
                 "; 4 amostras, 1 com mais de um registro de direcao; 1 registro de "
                 "direcao ilegivel",
             "N 2 (1 reta, 1 plano):", "k indefinido", "(os pontos nos planos nao convergiram)",
             "PGV: lat 80.0" + degree + ", lon 30.0" + degree + ", dp 5.5, dm indefinido",
             "\nN\n\nL\n\nO\n\nS\n", "Igual area: hemisferio inferior cheio, superior vazio",
             std::string("Retas: circulos; pontos nos planos: losangos; planos: circulos "
                         "maximos (tracejados acima); media: quadrado com seu circulo ") +
                 alpha95}},
        TextsCase{"site without a mean",
                  [](FigureLanguage language) { return siteText(siteWithoutMean(), language); },
                  {"Site 6\n", "Location unknown; 1 sample\n",
                   "N 1 (0 lines, 1 plane): no mean (planes only)", "No VGP (planes only)"},
                  {"Sitio 6\n", "Local desconhecido; 1 amostra\n",
                   "N 1 (0 retas, 1 plano): sem media (so planos)", "Sem PGV (so planos)"}},
        TextsCase{
            "poles of two collections",
            [](FigureLanguage language) { return polesText(polesOf(1), language); },
            {"Virtual geomagnetic poles",
             "(no collection): 0 VGPs; no pole (no site pole of a mean of two directions "
             "or more)",
             "C0: 3 VGPs; pole lat 30.0" + degree + ", lon 30.0" + degree +
                 ", N 2, K 12.0, A95 10.0" + degree + ", 1 reversed",
             "Orthographic projection centred on lat 30.0" + degree + ", lon 30.0" + degree +
                 "; graticule every 30" + degree + ". VGPs as circles with their dp, dm ovals,",
             "open where reversed and drawn at the antipode; each collection's pole as a "
             "square with its A95 circle. 1 on the far side not shown."},
            {"Polos geomagneticos virtuais",
             "(sem colecao): 0 PGVs; sem polo (nenhum polo de sitio de media de duas "
             "direcoes ou mais)",
             "C0: 3 PGVs; polo lat 30.0" + degree + ", lon 30.0" + degree +
                 ", N 2, K 12.0, A95 10.0" + degree + ", 1 reverso",
             "Projecao ortografica centrada em lat 30.0" + degree + ", lon 30.0" + degree +
                 "; reticulado a cada 30" + degree + ". PGVs como circulos com suas ovais dp, dm,",
             "vazios se reversos, desenhados no antipoda; o polo de cada colecao como quadrado com "
             "seu circulo A95. 1 omitido no lado oculto."}},
        // Ten collections: eight on the caption lines and one line for the other two; each named
        // one has a VGP beyond the limb.
        TextsCase{"poles of more collections than the caption lines",
                  [](FigureLanguage language) { return polesText(polesOf(9), language); },
                  {"and 2 more collections", "9 on the far side not shown."},
                  {"e mais 2 colecoes", "9 omitidos no lado oculto."}},
        TextsCase{"no collection",
                  [](FigureLanguage language) { return polesText({}, language); },
                  {"No collection"},
                  {"Nenhuma colecao"}}),
    testing::caseName<TextsCase>);

}  // namespace
}  // namespace torvelim
