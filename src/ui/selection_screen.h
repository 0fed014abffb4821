// The sample selection screen: the user marks the samples to analyse and continues with C.
#pragma once

namespace torvelim {

struct Store;

// Runs until C or c; sets the selected flags of the catalogue and store.lastSampleIndex.
void runSelectionScreen(Store& store);

}  // namespace torvelim
