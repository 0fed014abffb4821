// Placeholders until the display back ends land; this file is removed then.
#include "app/failure.h"
#include "platform/script_display.h"
#include "platform/window_display.h"

namespace torvelim {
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
