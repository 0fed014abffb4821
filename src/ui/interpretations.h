// The I screen of the analysis loop: the interpretations of the current sample, the DIR and PLA
// records behind its record in the data file and the fits of it saved in this run. The arrows
// move the cursor, ENTER marks a record of the data file for removal and again keeps it (each
// saved at once in "TORVELIM.$$1", whose removals waiting for the merge show as marks), M sets the
// sample's marks to the steps of the interpretation under the cursor; any other key leaves the
// screen as it was before.
#pragma once

#include <string>

namespace torvelim {

struct Store;

struct InterpretationsOutcome {
    bool redraw = false;  // M: the marks changed, the analysis screen is drawn again as after A
    std::string key;      // otherwise the key that left the screen, to be carried out
};

InterpretationsOutcome runInterpretationsScreen(Store& store);

// Shown on row 23 when the data file changed since the catalogue was read.
inline constexpr const char* interpretationsUnreadableMessage =
    "Arquivo dos dados mudou: interpretacoes nao lidas";
// Shown on row 23 of the I screen when a removal cannot be saved for a double quote in a label.
inline constexpr const char* unsavableRemovalMessage = "Rotulo com aspas: remocao nao gravada";

}  // namespace torvelim
