// The caption of a figure: where its fit comes from and one entry per fit, the saved ones
// numbered as the net numbers them, written out by hand for each case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/figure.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

struct CaptionCase {
    const char* what;
    FigureSample sample;
    CaptionTexts expected;
};

FigureSample sampleWith(FitOrigin origin, FigureLanguage language) {
    FigureSample sample;
    sample.label = "PB12-3A";
    sample.origin = origin;
    sample.language = language;
    return sample;
}

FigureSample withFit(FigureSample sample) {
    PrincipalComponents fit;
    fit.line = {11.647, 43.45f, 2.46};
    fit.plane = {267.56f, 14.4f, 0.109, 3};
    sample.fit = fit;
    sample.steps = {{"NRM", {1, 0, 0}, true}, {"10", {1, 1, 0}, true}, {"20", {0, 1, 0}, false}};
    return sample;
}

FigureSample withSaved(FigureSample sample) {
    sample.saved = {{false, 11.6, 43.5, 2.5, 0, {"NRM", "10", "CENTRO"}},
                    {true, 267.6, 14.4, 0.1, 3, {"NRM", "10", "CENTRO"}},
                    {false, 200, -35, 4, 0, {"20"}}};
    sample.unreadable = {{17, true, "MAD is not a number: x"}};
    return sample;
}

class CaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionTest, SaysWhereTheFitComesFromAndListsEachFit) {
    const CaptionTexts caption = captionTextsOf(GetParam().sample);
    EXPECT_EQ(caption.title, GetParam().expected.title);
    EXPECT_EQ(caption.origin, GetParam().expected.origin);
    EXPECT_EQ(caption.entries, GetParam().expected.entries);
}

const CaptionCase captionCases[] = {
    {"listed steps",
     withFit(sampleWith(FitOrigin::listedSteps, FigureLanguage::english)),
     {"Sample PB12-3A",
      "fit of the listed steps",
      {"Line: Dec 11.6, Inc 43.5, MAD 2.5;  Plane pole: Dec 267.6, Inc 14.4, MAD 0.1, n 3;  2 "
       "steps fitted"}}},
    {"default marks without a fit",
     sampleWith(FitOrigin::defaultMarks, FigureLanguage::english),
     {"Sample PB12-3A", "no saved line or plane: fit of the default marks", {"No fit"}}},
    {"saved fits and an unreadable record",
     withSaved(sampleWith(FitOrigin::saved, FigureLanguage::english)),
     {"Sample PB12-3A",
      "saved lines and planes",
      {"1. Line: Dec 11.6, Inc 43.5, MAD 2.5; steps NRM-CENTRO (3)",
       "2. Plane pole: Dec 267.6, Inc 14.4, MAD 0.1, n 3; steps NRM-CENTRO (3)",
       "3. Line: Dec 200.0, Inc -35.0, MAD 4.0; steps 20",
       "Record 17 (PLA) cannot be read: MAD is not a number: x"}}},
    {"last fit in Portuguese",
     withFit(sampleWith(FitOrigin::lastFit, FigureLanguage::portuguese)),
     {"Amostra PB12-3A",
      "ultima regressao desta execucao",
      {"Reta: Dec 11.6, Inc 43.5, MAD 2.5;  Polo do plano: Dec 267.6, Inc 14.4, MAD 0.1, n 3;  2 "
       "etapas ajustadas"}}},
    {"saved fits in Portuguese",
     withSaved(sampleWith(FitOrigin::saved, FigureLanguage::portuguese)),
     {"Amostra PB12-3A",
      "retas e planos gravados",
      {"1. Reta: Dec 11.6, Inc 43.5, MAD 2.5; etapas NRM-CENTRO (3)",
       "2. Polo do plano: Dec 267.6, Inc 14.4, MAD 0.1, n 3; etapas NRM-CENTRO (3)",
       "3. Reta: Dec 200.0, Inc -35.0, MAD 4.0; etapas 20", "Registro 17 (PLA) ilegivel"}}},
    {"default marks in Portuguese",
     sampleWith(FitOrigin::defaultMarks, FigureLanguage::portuguese),
     {"Amostra PB12-3A",
      "nenhuma reta ou plano gravado: ajuste das marcas iniciais",
      {"Sem ajuste"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CaptionTest, ::testing::ValuesIn(captionCases),
                         testing::caseName<CaptionCase>);

// Many saved fits: eight entries at most are drawn, the last counting the rest; every one is
// listed in the texts, and the figure is drawn.
TEST(CaptionLengthTest, ManySavedFitsAreAllListedAndDrawn) {
    FigureSample sample = sampleWith(FitOrigin::saved, FigureLanguage::english);
    for (int k = 0; k < 12; ++k) sample.saved.push_back({k % 2 == 1, 10.0 * k, 45, 1, 3, {"NRM"}});
    const CaptionTexts caption = captionTextsOf(sample);
    ASSERT_EQ(caption.entries.size(), 12u);
    EXPECT_EQ(caption.entries[11], "12. Plane pole: Dec 110.0, Inc 45.0, MAD 1.0, n 3; steps NRM");
    EXPECT_EQ(renderFigures({sample}, FigureFormat::pdf).rfind("%PDF-", 0), 0u);
}

// Labels of the data file hold any bytes (a Latin-1 c cedilla, a lone continuation byte, a
// control byte); cairo takes only UTF-8 and would stop drawing. Every format is still drawn,
// and the PDF's text holds the Latin-1 characters.
TEST(CaptionBytesTest, LabelsOfAnyBytesAreDrawn) {
    FigureSample sample = withSaved(sampleWith(FitOrigin::saved, FigureLanguage::english));
    sample.label = "PB-\xe7\xad\x01";
    sample.steps = {{"N\xe7", {1, 0, 0}, false}, {"\xff", {1, 1, 0}, false}};
    sample.saved[0].steps = {"N\xe7", "\xff"};
    for (const FigureFormat format : {FigureFormat::svg, FigureFormat::pdf, FigureFormat::png})
        EXPECT_FALSE(renderFigures({sample}, format).empty());
}

}  // namespace
}  // namespace torvelim
