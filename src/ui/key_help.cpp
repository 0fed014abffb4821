// The list of the keys of the selection and analysis screens: each key of the screen with one
// line, drawn in the program's own font over a cleared screen, which comes back afterwards.
#include "ui/key_help.h"

#include <iterator>

#include "base/keys.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"
#include "ui/fit_display.h"
#include "ui/store.h"

namespace torvelim {

namespace {

// Each list starts with its title, and an entry's index gives its row: entry 0 lands on row 2.
// From column 3 a line has room for 78 characters within 80 columns, and an empty string leaves
// its row blank.
const char* const selectionLines[] = {
    "Teclas da tela de selecao",
    "",
    "flechas            movem a seta",
    "<ENTER>            marca ou desmarca a amostra (x) e passa a seguinte",
    "Page Up            proxima pagina",
    "Page Down          pagina anterior",
    "C                  continua com as amostras marcadas",
    "M                  medias dos sitios, cada uma em rede de igual area",
    "? ou F1            esta lista",
    "",
    "Qualquer tecla volta",
};

const char* const analysisLines[] = {
    "Teclas da tela de analise",
    "",
    "flechas, + e -     movem o cursor das etapas",
    "<ENTER>            marca ou desmarca a etapa sob o cursor",
    "A                  atualiza a tela com as marcas atuais",
    "R                  regressao: melhor reta e melhor plano das etapas marcadas",
    "G                  grava a ultima reta desta amostra",
    "C                  grava o ultimo plano desta amostra",
    "D                  desfaz a ultima gravacao desta execucao",
    "S                  sugere as etapas da componente caracteristica",
    "E                  etapas em rede de igual area e queda da intensidade",
    "X                  grava a figura da amostra em PDF e SVG junto aos dados",
    "I                  retas e planos gravados; <ENTER> remove/mantem, M marca",
    "P                  proxima amostra selecionada",
    "V                  volta a amostra selecionada anterior",
    "F                  fim: copia os resultados no arquivo dos dados",
    "? ou F1            esta lista",
    "",
    "Qualquer tecla volta",
};

const char* const interpretationsLines[] = {
    "Teclas da tela de interpretacoes",
    "",
    "flechas            movem o cursor da lista",
    "<ENTER>            marca para remover do arquivo dos dados, ou desmarca",
    "M                  marca as etapas da interpretacao e volta a analise",
    "? ou F1            esta lista",
    "",
    "Qualquer outra tecla volta a analise como comando",
};

// The lines of the list of one screen, its title first.
const char* const* keyHelpLines(KeyHelp screen, int& count) {
    // The count comes from the array itself, so a line added to a list is shown without a change
    // here. A screen that matches neither test gets the analysis list.
    if (screen == KeyHelp::selection) {
        count = static_cast<int>(std::size(selectionLines));
        return selectionLines;
    }
    if (screen == KeyHelp::interpretations) {
        count = static_cast<int>(std::size(interpretationsLines));
        return interpretationsLines;
    }
    count = static_cast<int>(std::size(analysisLines));
    return analysisLines;
}

}  // namespace

bool asksForKeyHelp(const std::string& key) {
    return key == "?" || key == keyF1;
}

void showKeyHelp(Store& store, KeyHelp screen) {
    // A copy and not a reference: the list is drawn into store.screen itself, so without the copy
    // nothing would be left to restore the picture and text cursor from.
    const Screen before = store.screen;
    Screen& shown = store.screen;
    clearScreen(shown);
    int count = 0;
    const char* const* lines = keyHelpLines(screen, count);
    for (int line = 0; line < count; ++line) {
        // The 19 analysis lines fill rows 2 to 20, since 2 + 18 = 20.
        placeCursor(shown, 2 + line, 3);
        showText(shown, lines[line]);
    }
    // The key is discarded, so R pressed to close the list starts no fit and has to be pressed
    // again on the screen beneath.
    waitForKey(shown);
    store.screen = before;
}

}  // namespace torvelim
