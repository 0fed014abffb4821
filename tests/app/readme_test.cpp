// The examples of README.md run as they stand. The test reads the README itself, so that it
// follows every change there: an indented code block whose first line starts with "$ " is an
// example; each "$ " line is a command (a line ending in "\" goes on on the next line), and the
// lines after it are what the command writes on standard output. Each block runs in a fresh
// folder holding a copy of examples/ and the built program as build/torvelim; every command
// must end with status 0, write exactly what the README shows (CR LF shown as a line end) and
// nothing on standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::sourceDir;
using testing::writeBytes;

struct Example {
    std::string command;  // as sh reads it, continuation lines included
    std::string output;   // the lines shown after it, each ended by "\n"
    int line = 0;         // of the command in README.md
};

const std::string indent = "    ";

// The README's indented code blocks, each a list of its lines without the indent, with the
// README line number of its first line.
struct CodeBlock {
    std::vector<std::string> lines;
    int firstLine = 0;
};

std::vector<CodeBlock> codeBlocks(const std::string& readme) {
    std::vector<CodeBlock> blocks;
    std::istringstream in(readme);
    std::string line;
    bool inBlock = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind(indent, 0) == 0) {
            if (!inBlock) blocks.push_back({{}, number});
            blocks.back().lines.push_back(line.substr(indent.size()));
            inBlock = true;
        } else {
            inBlock = false;
        }
    }
    return blocks;
}

std::vector<std::vector<Example>> examplesOf(const std::vector<CodeBlock>& blocks) {
    std::vector<std::vector<Example>> examples;
    for (const CodeBlock& block : blocks) {
        if (block.lines.front().rfind("$ ", 0) != 0) continue;
        std::vector<Example>& commands = examples.emplace_back();
        bool continued = false;
        for (size_t i = 0; i < block.lines.size(); ++i) {
            const std::string& line = block.lines[i];
            if (continued) {
                commands.back().command += "\n" + line;
            } else if (line.rfind("$ ", 0) == 0) {
                commands.push_back({line.substr(2), "", block.firstLine + static_cast<int>(i)});
            } else {
                commands.back().output += line + "\n";
            }
            continued = !line.empty() && line.back() == '\\' && commands.back().output.empty();
        }
    }
    return examples;
}

// The output with every CR LF turned into the line end the README shows.
std::string withLineFeeds(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string readme() {
    return readBytes(sourceDir() / "README.md");
}

TEST(Readme, EveryExampleRunsAndWritesWhatTheReadmeShows) {
    const auto examples = examplesOf(codeBlocks(readme()));
    size_t commands = 0;
    for (const auto& block : examples) {
        ScratchFolder folder;
        std::filesystem::copy(sourceDir() / "examples", "examples",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directory("build");
        std::filesystem::create_symlink(TORVELIM_BINARY, "build/torvelim");
        for (const Example& example : block) {
            SCOPED_TRACE("README.md line " + std::to_string(example.line) + ": " + example.command);
            ++commands;
            writeBytes("example.sh", example.command + "\n");
            const int raw = std::system("sh example.sh >example.out 2>example.err </dev/null");
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
            EXPECT_EQ(withLineFeeds(readBytes("example.out")), example.output);
            EXPECT_EQ(readBytes("example.err"), "");
        }
    }
    // The fit line, the key script, the data file before and after a merge, the screenshots.
    EXPECT_GE(commands, 5u) << "fewer examples found than the README has";
}

// A code line that starts the program by its bare name runs only after an install step that the
// README does not have.
TEST(Readme, NoCodeLineRunsTheProgramByItsBareName) {
    for (const CodeBlock& block : codeBlocks(readme()))
        for (size_t i = 0; i < block.lines.size(); ++i) {
            std::string line = block.lines[i];
            if (line.rfind("$ ", 0) == 0) line = line.substr(2);
            const std::string padded = " " + line;
            for (const std::string before : {" ", "&", ";", "|", "("})
                EXPECT_EQ(padded.find(before + "torvelim "), std::string::npos)
                    << "README.md line " << block.firstLine + static_cast<int>(i) << ": "
                    << block.lines[i];
        }
}

TEST(Readme, TheParserFindsCommandsOutputsAndContinuations) {
    const std::string text =
        "Text\n"
        "\n"
        "    $ echo a \\\n"
        "      b\n"
        "    a b\n"
        "    $ true\n"
        "\n"
        "    not an example\n"
        "    $ this line is not first\n";
    const auto examples = examplesOf(codeBlocks(text));
    ASSERT_EQ(examples.size(), 1u);
    ASSERT_EQ(examples[0].size(), 2u);
    EXPECT_EQ(examples[0][0].command, "echo a \\\n  b");
    EXPECT_EQ(examples[0][0].output, "a b\n");
    EXPECT_EQ(examples[0][0].line, 3);
    EXPECT_EQ(examples[0][1].command, "true");
    EXPECT_EQ(examples[0][1].output, "");
}

}  // namespace
}  // namespace torvelim
