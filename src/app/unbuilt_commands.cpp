// Placeholders until the command loop and the merge land; this file is removed then.
#include "app/failure.h"
#include "datafile/merge.h"
#include "ui/command_loop.h"

namespace torvelim {
SampleExit runCommandLoop(Store&) {
    fail("command loop not built yet");
}
void mergeResults(Store&) {
    fail("merge not built yet");
}
}  // namespace torvelim
