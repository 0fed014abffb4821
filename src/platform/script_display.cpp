// The headless back end: each poll of the keyboard takes the next token of a key script, and a
// SHOT token saves the screen as it stands at that poll. Nothing is shown and nothing waits.
#include "platform/script_display.h"

#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/keys.h"
#include "datafile/file_system.h"
#include "graphics/raster.h"
#include "platform/raster_png.h"

namespace torvelim {

namespace {

// "@FILE" inside script files may go this many files deep, so that loops end early.
constexpr int deepestScriptFile = 4;
// The whole script, every file counted each time it is read, so that neither a huge file, an
// endless one (/dev/zero) nor files that name each other many times can fill the memory.
constexpr size_t longestScript = size_t{16} << 20;
const char* const tokenSeparators = " \t\r\n\f\v";
const std::string shotPrefix = "SHOT=";

const std::map<std::string, std::string>& namedKeys() {
    static const std::map<std::string, std::string> keys = {
        {"ENTER", keyEnter},   {"UP", keyUp},
        {"DOWN", keyDown},     {"LEFT", keyLeft},
        {"RIGHT", keyRight},   {"PGUP", keyPageUp},
        {"PGDN", keyPageDown}, {"SPACE", std::string(" ")},
        {"F1", keyF1},
    };
    return keys;
}

bool endsWithPng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".png";
}

KeyToken parseToken(const std::string& word) {
    KeyToken token;
    if (word == "IDLE") {
        token.kind = KeyToken::Kind::Idle;
        return token;
    }
    if (auto named = namedKeys().find(word); named != namedKeys().end()) {
        token.key = named->second;
        return token;
    }
    if (word.size() == 1 && word[0] > ' ' && word[0] < 127) {
        token.key = word;
        return token;
    }
    if (word.compare(0, shotPrefix.size(), shotPrefix) == 0) {
        std::string file = word.substr(shotPrefix.size());
        if (file.size() <= 4 || !endsWithPng(file))
            throw UsageError("key script token " + word + " needs a file name ending in .png");
        token.kind = KeyToken::Kind::Shot;
        token.shotFile = file;
        return token;
    }
    throw UsageError("unknown key script token \"" + word +
                     "\" (keys: ENTER UP DOWN LEFT RIGHT PGUP PGDN SPACE F1 IDLE, one printable "
                     "character, SHOT=FILE.png, @FILE)");
}

[[noreturn]] void scriptTooLong(const std::string& where) {
    throw UsageError("key script longer than 16 MB at " + where);
}

// The text of a script file, at most `room` bytes of it; longer is a usage error. It must be a
// regular file: a FIFO could hold the run up before it starts, and a device such as /dev/zero
// would never end.
std::string readScriptFile(const std::string& name, size_t room) {
    OpenResult opened = systemFileSystem().open(name, OpenMode::read);
    if (!opened.file) {
        if (opened.error == ENOENT) throw UsageError("cannot read key script file " + name);
        // A FIFO, a device or a folder is refused like any file that is not a regular file.
        if (opened.error == notARegularFile || opened.error == EISDIR)
            fail("File open failed: " + name + " (" + describeFileError(opened.error) + ")");
        throw UsageError("cannot read key script file " + name + " (" +
                         describeFileError(opened.error) + ")");
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        std::size_t count = 0;
        if (FileError error = opened.file->readAt(text.size(), buffer, sizeof buffer, count))
            throw UsageError("cannot read key script file " + name + " (" +
                             describeFileError(error) + ")");
        if (count == 0) break;
        if (count > room - text.size()) scriptTooLong("@" + name);
        text.append(buffer, count);
    }
    return text;
}

struct ScriptReader {
    std::vector<KeyToken> tokens;
    size_t room = longestScript;  // bytes of script text still allowed

    // The tokens of one script text; in a file (depth above 0) a word that starts with '#'
    // begins a comment to the end of its line, while inline '#' stays the key it names.
    void append(const std::string& text, int depth) {
        size_t start = text.find_first_not_of(tokenSeparators);
        while (start != std::string::npos) {
            size_t end = text.find_first_of(tokenSeparators, start);
            if (depth > 0 && text[start] == '#') {
                end = text.find_first_of("\r\n", start);
            } else {
                std::string word = text.substr(start, end == std::string::npos ? end : end - start);
                if (word.size() > 1 && word[0] == '@')
                    include(word, depth);
                else
                    tokens.push_back(parseToken(word));
            }
            start = end == std::string::npos ? end : text.find_first_not_of(tokenSeparators, end);
        }
    }

    void include(const std::string& word, int depth) {
        if (depth >= deepestScriptFile)
            throw UsageError("key script files nested more than " +
                             std::to_string(deepestScriptFile) + " deep at " + word);
        std::string text = readScriptFile(word.substr(1), room);
        room -= text.size();
        append(text, depth + 1);
    }
};

class ScriptDisplay : public Display {
  public:
    explicit ScriptDisplay(std::vector<KeyToken> tokens) : tokens_(std::move(tokens)) {}

    void setGraphicsMode() override {}
    void setTextMode() override {}

    std::string readKey(const Raster& shown) override {
        while (next_ < tokens_.size() && tokens_[next_].kind == KeyToken::Kind::Shot)
            writeRasterPng(shown, tokens_[next_++].shotFile);
        if (next_ >= tokens_.size()) throw BreakOff("key script ended");
        const KeyToken& token = tokens_[next_++];
        return token.kind == KeyToken::Kind::Idle ? std::string() : token.key;
    }

    // A blink takes no time without a screen to show it on.
    void idle(const Raster&) override {}

  private:
    std::vector<KeyToken> tokens_;
    size_t next_ = 0;
};

}  // namespace

std::vector<KeyToken> parseKeyScript(const std::string& argument) {
    ScriptReader reader;
    if (argument.size() > reader.room) scriptTooLong("the --keys argument");
    reader.room -= argument.size();
    reader.append(argument, 0);
    return std::move(reader.tokens);
}

std::unique_ptr<Display> makeScriptDisplay(std::vector<KeyToken> tokens) {
    return std::make_unique<ScriptDisplay>(std::move(tokens));
}

}  // namespace torvelim
