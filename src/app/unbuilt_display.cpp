// Placeholders until the display layer lands; this file is removed then.
#include "app/failure.h"
#include "graphics/drawing.h"
#include "platform/script_display.h"
#include "platform/window_display.h"

namespace torvelim {
void setGraphicsMode(Screen&) {
    fail("display not built yet");
}
void hideKeyLegend(Screen&) {
    fail("display not built yet");
}
std::vector<KeyToken> parseKeyScript(const std::string&) {
    fail("key scripts not built yet");
}
std::unique_ptr<Display> makeScriptDisplay(std::vector<KeyToken>) {
    fail("not built yet");
}
std::unique_ptr<Display> makeWindowDisplay() {
    fail("window not built yet");
}
}  // namespace torvelim
