// The per-sample command loop: the step cursor, marks, and the one-letter commands.
#pragma once

namespace torvelim {

struct Store;
struct AnalysisLayout;

// How the user left the sample.
enum class SampleExit {
    Redraw,  // A: draw the same sample again, marks and cursor kept
    Next,    // P: currentSample already advanced; search on from it
    Back,    // V: currentSample already moved back; search on from it
    Finish,  // F: straight to the merge
};

// Works on the sample drawn in `layout` until the user leaves it.
SampleExit runCommandLoop(Store& store, const AnalysisLayout& layout);

}  // namespace torvelim
