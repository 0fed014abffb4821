// Findings of the key-script fuzz target, each kept as the input that found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/failure.h"
#include "platform/script_display.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

// "@." named the current folder: it opens like a file, and its first read threw a stream
// exception that no failure line covered (the program ended with "unexpected failure").
TEST(ScriptDisplayRegression, ScriptFileThatIsAFolderIsAUsageError) {
    testing::ScratchFolder folder;
    std::filesystem::create_directory("keys");
    for (const std::string script : {"@.", "@keys", "ENTER @keys C"}) {
        try {
            parseKeyScript(script);
            ADD_FAILURE() << "no failure for " << script;
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find("cannot read key script file"),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace torvelim
