// What the built program loads: the libraries of the window (SDL2, Xlib), of the screenshots
// (libpng) and of the figures (cairo) only in the runs that use them, so that every other run
// starts without them; and the line a library that cannot be opened gives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/shared_library.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;

const char* const windowLibrary = "libSDL2-2.0.so.0";
const char* const xlibLibrary = "libX11.so.6";
const char* const pngLibrary = "libpng16.so.16";
const char* const cairoLibrary = "libcairo.so.2";

struct StartCase {
    std::string name;
    std::string arguments;  // shell words after the program's name
    std::vector<const char*> loaded;
    std::vector<const char*> notLoaded;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class LoadedLibraries : public ::testing::TestWithParam<StartCase> {};

// The dynamic loader names every library it looks for (LD_DEBUG=libs) on standard error. (cairo
// needs libpng and Xlib itself.)
TEST_P(LoadedLibraries, AreThoseTheRunUses) {
    const StartCase& run = GetParam();
    ScratchFolder folder;
    std::filesystem::copy_file(testing::sourceDir() / "examples" / "DEMO.DAT", "DEMO.DAT");
    // Without a display the window stops at once with its line, once SDL2 has been loaded.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
        "LD_DEBUG=libs timeout 60 '" +
        std::string(TORVELIM_BINARY) + "' " + run.arguments + " >run.out 2>run.err </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    const std::string loader = readBytes("run.err");
    auto looksFor = [&](const char* library) {
        return loader.find(std::string("find library=") + library) != std::string::npos;
    };
    for (const char* library : run.loaded) EXPECT_TRUE(looksFor(library)) << library;
    for (const char* library : run.notLoaded) EXPECT_FALSE(looksFor(library)) << library;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LoadedLibraries,
    ::testing::Values(
        StartCase{"help", "--help", {}, {windowLibrary, xlibLibrary, pngLibrary, cairoLibrary}},
        StartCase{
            "list", "--list DEMO.DAT", {}, {windowLibrary, xlibLibrary, pngLibrary, cairoLibrary}},
        StartCase{
            "fit", "--fit DEMO.DAT", {}, {windowLibrary, xlibLibrary, pngLibrary, cairoLibrary}},
        StartCase{"keys_with_a_screenshot",
                  "--keys 'ENTER SHOT=screen.png C' DEMO.DAT",
                  {pngLibrary},
                  {windowLibrary, xlibLibrary, cairoLibrary}},
        StartCase{"plot", "--plot DEMO.DAT --out figures.pdf", {cairoLibrary}, {windowLibrary}},
        StartCase{"window", "DEMO.DAT", {windowLibrary}, {cairoLibrary}}),
    testing::printedName<LoadedLibraries::ParamType>);

// A library that is not on the machine stops the program with one line naming it and what needs
// it, as a window does when SDL2 is missing.
TEST(SharedLibrary, OneThatCannotBeOpenedGivesOneLineNamingIt) {
    try {
        openSharedLibrary("libtorvelim-not-installed.so.0", "the window");
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        const std::string line = error.what();
        EXPECT_EQ(
            line.rfind("Cannot load libtorvelim-not-installed.so.0, which the window needs (", 0),
            0u)
            << line;
        EXPECT_EQ(line.back(), ')') << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

TEST(SharedLibrary, AFunctionTheLibraryLacksGivesOneLineNamingIt) {
    void* library = openSharedLibrary("libm.so.6", "the test");
    EXPECT_NE(sharedLibraryFunction(library, "libm.so.6", "cos"), nullptr);
    try {
        sharedLibraryFunction(library, "libm.so.6", "torvelim_no_such_function");
        FAIL() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_STREQ(error.what(), "Cannot load torvelim_no_such_function from libm.so.6");
    }
}

}  // namespace
}  // namespace torvelim
