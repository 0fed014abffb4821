// The list of the keys of a screen, shown with ? (or F1) over the whole screen until a key comes;
// the screen is then as it was, and that key is not carried out.
#pragma once

#include <string>

namespace torvelim {

struct Store;

enum class KeyHelp { selection, analysis, interpretations };

// Whether `key` asks for the list of keys: "?" or F1.
bool asksForKeyHelp(const std::string& key);

// Shows the list of `screen` over the whole screen, waits for a key (idling between polls) and
// puts the screen back as it was, text cursor included.
void showKeyHelp(Store& store, KeyHelp screen);

}  // namespace torvelim
