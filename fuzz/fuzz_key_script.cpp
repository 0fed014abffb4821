// Fuzz target: the key-script parser of the headless back end, and the display it feeds.
//
// The input is the text of a --keys argument. Inputs with a "/" are passed over, so that
// "@FILE" and "SHOT=FILE.png" stay inside the scratch folder, which holds a few script files
// (one that includes another, one that includes itself, one with comments). The parser either
// gives tokens or says in one line what is wrong (a screenshot that cannot be written is a
// failure line too); the tokens, written back as a script, parse to the same tokens; and the
// display built from them delivers exactly their keys, then breaks off.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/display.h"
#include "base/keys.h"
#include "fuzz_support.h"
#include "graphics/raster.h"
#include "platform/script_display.h"

namespace torvelim {
namespace {

using fuzzing::require;

// The script word of a token.
std::string wordOf(const KeyToken& token) {
    static const std::map<std::string, std::string> names = {
        {keyEnter, "ENTER"},   {keyUp, "UP"},       {keyDown, "DOWN"},
        {keyLeft, "LEFT"},     {keyRight, "RIGHT"}, {keyPageUp, "PGUP"},
        {keyPageDown, "PGDN"}, {" ", "SPACE"},      {keyF1, "F1"},
    };
    switch (token.kind) {
        case KeyToken::Kind::Idle:
            return "IDLE";
        case KeyToken::Kind::Shot:
            return "SHOT=" + token.shotFile;
        case KeyToken::Kind::Key:
            break;
    }
    auto named = names.find(token.key);
    if (named != names.end()) return named->second;
    require(token.key.size() == 1 && token.key[0] > ' ' && token.key[0] < 127,
            "a key token that is neither named nor one printable character");
    return token.key;
}

bool sameTokens(const std::vector<KeyToken>& a, const std::vector<KeyToken>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].key != b[i].key || a[i].shotFile != b[i].shotFile)
            return false;
    return true;
}

void checkScript(const std::string& text) {
    std::vector<KeyToken> tokens = parseKeyScript(text);
    std::string written;
    for (const KeyToken& token : tokens) written += wordOf(token) + " ";
    require(sameTokens(parseKeyScript(written), tokens),
            "the tokens written back parse to other tokens");
    if (tokens.size() > 200) return;
    std::vector<std::string> expected;
    for (const KeyToken& token : tokens)
        if (token.kind != KeyToken::Kind::Shot) expected.push_back(token.key);
    auto display = makeScriptDisplay(tokens);
    Raster raster;
    for (const std::string& key : expected)
        require(display->readKey(raster) == key, "the display gave another key");
    bool brokeOff = false;
    try {
        display->readKey(raster);
    } catch (const BreakOff&) {
        brokeOff = true;
    }
    require(brokeOff, "the display went on after the last key");
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace torvelim;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string::npos) return 0;
    fuzzing::freshFolder();
    fuzzing::writeFile("S1", "ENTER UP DOWN @S2 c");
    fuzzing::writeFile("S2", "IDLE PGUP x SHOT=s2.png");
    fuzzing::writeFile("LOOP", "A @LOOP");
    fuzzing::writeFile("NOTE", "# a comment @LOOP BOGUS\r\nENTER #DOWN\nc\n");
    fuzzing::Outcome outcome = fuzzing::guarded([&] { checkScript(text); });
    // A screenshot that cannot be written is a failure line of its own.
    fuzzing::require(outcome.ending != fuzzing::Ending::breakOff,
                     "the key script parser ended oddly: " + outcome.message);
    return 0;
}
