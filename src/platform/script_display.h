// The headless back end: keys come from a script of tokens, the picture can be saved as PNG.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/display.h"

namespace torvelim {

struct KeyToken {
    enum class Kind { Key, Idle, Shot };
    Kind kind = Kind::Key;
    std::string key;       // Kind::Key: the key as readKey delivers it
    std::string shotFile;  // Kind::Shot: the PNG file to write
};

// The tokens of a key script argument: the text itself, or "@FILE" for the text of FILE (where
// a word starting with '#' begins a comment to the end of its line). Throws UsageError for an
// unknown token, an unreadable script file, script files nested more than four deep or a
// script of more than 16 MB, every file counted each time it is read.
std::vector<KeyToken> parseKeyScript(const std::string& argument);

// A display that takes one token per poll; when the tokens are used up, the next poll throws
// BreakOff("key script ended").
std::unique_ptr<Display> makeScriptDisplay(std::vector<KeyToken> tokens);

}  // namespace torvelim
