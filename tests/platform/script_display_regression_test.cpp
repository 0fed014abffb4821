// Findings of the key-script fuzz target, each kept as the input that found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/failure.h"
#include "platform/script_display.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

// "@." named the current folder: it opens like a file, and its first read threw a stream
// exception that no failure line covered (the program ended with "unexpected failure"). A
// folder is no regular file: the open is refused with one line.
TEST(ScriptDisplayRegression, ScriptFileThatIsAFolderIsRefusedAtItsOpen) {
    testing::ScratchFolder folder;
    std::filesystem::create_directory("keys");
    const std::pair<std::string, std::string> cases[] = {
        {"@.", "."}, {"@keys", "keys"}, {"ENTER @keys C", "keys"}};
    for (const auto& [script, name] : cases) {
        try {
            parseKeyScript(script);
            ADD_FAILURE() << "no failure for " << script;
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()), "File open failed: " + name + " (Is a directory)");
        }
    }
}

}  // namespace
}  // namespace torvelim
