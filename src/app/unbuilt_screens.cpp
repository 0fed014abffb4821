// Placeholders until the screens land; this file is removed then.
#include "app/failure.h"
#include "graphics/analysis_screen.h"
#include "ui/selection_screen.h"

namespace torvelim {
void drawAnalysisScreen(Store&) {
    fail("analysis screen not built yet");
}
void runSelectionScreen(Store&) {
    fail("selection screen not built yet");
}
}  // namespace torvelim
