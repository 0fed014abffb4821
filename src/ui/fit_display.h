// The results of R on the two text rows under the plots, and the save of a line fit with G.
//
// R shows the best line and plane on rows 23 and 24, remembers the line as the fit of the
// current sample (with the labels of the steps it was fitted to), waits for a key
// and puts the prompt and menu lines back; the command loop then carries that key out as a
// command. G appends the fit of the current sample as one record to "TORVELIM.$$1", which is
// flushed to disk before G returns, so that a run that breaks off keeps every saved fit.
#pragma once

#include <string>

#include "datafile/merge.h"
#include "datafile/record_removal.h"
#include "paleo/marked_set.h"
#include "paleo/pca.h"

namespace torvelim {

struct Screen;
struct Store;
struct FittedLine;

// The two prompt lines of the analysis screen, rows 23 and 24 from column 6.
inline constexpr const char* promptLine =
    "Mude as marcas (x) usando <ENTER> e as teclas de flechas";
inline constexpr const char* menuLine =
    "(A)tualiza  (R)egressao  (G)rava ultima reta  (P)roxima  (V)olta  (F)im";
inline constexpr int promptColumn = 6;

// "Copiando os resultados..." on the prompt rows, which it clears first: shown while the merge
// folds the saved fits into the data file at the end of the run.
void showCopyingMessage(Screen& screen);

// Shown on row 23 when the marked points admit no fit.
inline constexpr const char* noFitMessage = "Regressao impossivel com estas etapas";

// Polls the keyboard until a key comes, letting the display idle between polls.
struct Screen;
std::string waitForKey(Screen& screen);

// Shows the line on row 23 and the plane on row 24, waits for a key
// (idling between polls) and puts the prompt and menu lines back. Returns that key.
std::string showFitResults(Store& store, const LineFit& line, const PlaneFit& plane,
                           int markedCount);

// Shows `message` on row 23 from column 6, waits for a key as showFitResults does, puts the
// prompt and menu lines back and returns the key.
std::string showMessageUntilKey(Store& store, const std::string& message);

// Remembers `line` as the fit of the current sample: its catalogue index, label and ordinal, the
// catalogue's data file identity, and the labels of the entries of `marked` (the marked set of
// the last drawing), upper-cased and without the blanks around them.
// The plane of the same R is kept beside the line for C.
void rememberFitOfCurrentSample(Store& store, const LineFit& line, const MarkedSet& marked,
                                const PlaneFit& plane = {});

// The saved-fit record of a fit, CR LF included: the quoted upper-cased sample label, the line
// as three "####.#" fields, two blanks and the quoted comma-separated step labels; then, when
// the data file is known, a blank, the sample's ordinal among those of its label, a blank and
// the quoted data file identity.
std::string savedFitRecord(const FittedLine& fit);

// The saved-plane record of a fit, CR LF included: the quoted savedPlaneMark, the pole and MAD
// as three "####.#" fields, two blanks and the quoted comma-separated step labels, a blank, the
// sample's ordinal, a blank, the quoted data file identity (empty when it is not known), a
// blank, the quoted upper-cased sample label, a blank and the number of points. The fields up to
// the identity stand where a line record has them.
std::string savedPlaneRecord(const FittedLine& fit);

// Shown on row 23 when G cannot save the fit because a label holds a double quote, which would
// end its quoted field early when the merge reads the record back.
inline constexpr const char* unsavableMessage = "Rotulo com aspas: reta nao gravada";

enum class SaveResult {
    saved,
    noFit,       // the current sample has no fit of its own since it was loaded
    unreadable,  // the sample label or a step label holds a double quote
};

// G: appends the record of store.currentFit to "TORVELIM.$$1" and flushes it to disk. Saves
// nothing when the current sample has no fit of its own since it was loaded, or when the
// record could not be read back. File failures are fatal as everywhere.
SaveResult saveLastLineFit(Store& store);
// C: the same for the plane of store.currentFit (savedPlaneRecord).
SaveResult saveLastPlaneFit(Store& store);

// ENTER on the I screen: appends the removal record (or the keep record that cancels it) to
// "TORVELIM.$$1", flushed to disk, as a save of this run that D can undo. Unreadable when the
// sample label or the data file identity holds a double quote.
SaveResult saveRecordRemoval(Store& store, const RecordRemoval& removal);

// Shown on row 23 when C finds no fit of the current sample since it was loaded.
inline constexpr const char* noPlaneMessage = "Nenhuma regressao nesta amostra: plano nao gravado";
// Shown on row 23 when C cannot save the plane for a double quote in a label.
inline constexpr const char* unsavablePlaneMessage = "Rotulo com aspas: plano nao gravado";
// Shown on row 23 when D finds no save of this run left to undo.
inline constexpr const char* nothingToUndoMessage = "Nada a desfazer";

// D: cuts "TORVELIM.$$1" back to its length before the last save of this run still standing,
// flushed to disk, and returns the row 23 text that says what was undone ("Desfeito: reta de
// PB12-3A", "Desfeito: plano de PB12-3A", "Desfeito: remocao de PB12-3A", "Desfeito:
// cancelamento da remocao de PB12-3A"), or nothingToUndoMessage. Records that were in the
// file before the run are never touched. File failures are fatal; so is a file whose length is
// not the one the last save left (it changed behind the run's lock), which is then left as is.
std::string undoLastSave(Store& store);

}  // namespace torvelim
