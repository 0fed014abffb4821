// The MagIC export and import with each of their file operations failing in turn: every run
// either gives the whole result or ends in one line, and then leaves no table, no data file and
// no scratch file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/import_formats.h"
#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/magic_export.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::namesIn;
using testing::readBytes;
using testing::ScratchFolder;
using testing::sourceDir;

std::vector<std::string> tablesOf(const std::filesystem::path& folder) {
    std::vector<std::string> bytes;
    for (const char* table : magicTableFiles) bytes.push_back(readBytes(folder / table));
    return bytes;
}

// Runs `work` with one failing operation; true when it ended in one failure line.
template <class Work>
bool failsWithOneLine(Work&& work) {
    try {
        work();
    } catch (const FatalError& failure) {
        EXPECT_EQ(std::string(failure.what()).find('\n'), std::string::npos) << failure.what();
        return true;
    }
    return false;
}

TEST(MagicFaults, AnExportEitherWritesAllFiveTablesOrLeavesTheFolderEmpty) {
    ScratchFolder folder;
    std::filesystem::copy(sourceDir() / "examples" / "DEMO.DAT", "DEMO.DAT");
    std::filesystem::create_directory("whole");
    FaultyFileSystem counting(systemFileSystem());
    ASSERT_EQ(exportMagicCommand("DEMO.DAT", "whole", counting), exitSuccess);
    const std::vector<std::string> whole = tablesOf("whole");
    const int operations = counting.totalCount();
    ASSERT_GT(operations, 10);
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE("operation " + std::to_string(ordinal));
        std::filesystem::remove_all("out");
        std::filesystem::create_directory("out");
        FaultyFileSystem faulty(systemFileSystem());
        faulty.setPartialWrites(true);
        faulty.failAnyOperation(ordinal);
        const bool failed =
            failsWithOneLine([&] { exportMagicCommand("DEMO.DAT", "out", faulty); });
        if (failed) {
            EXPECT_EQ(namesIn("out"), std::vector<std::string>{});
        } else {
            EXPECT_EQ(tablesOf("out"), whole);
        }
        EXPECT_EQ(namesIn("."), (std::vector<std::string>{"DEMO.DAT", "out", "whole"}));
    }
}

TEST(MagicFaults, AnImportEitherWritesTheWholeDataFileOrNone) {
    ScratchFolder folder;
    std::filesystem::copy(sourceDir() / "examples" / "PB12.DAT", "PB12.DAT");
    std::filesystem::create_directory("tables");
    ASSERT_EQ(exportMagicCommand("PB12.DAT", "tables"), exitSuccess);
    std::ostringstream out;
    const std::vector<std::string> arguments = {"magic", "tables", "--out", "BACK.DAT"};
    FaultyFileSystem counting(systemFileSystem());
    ASSERT_EQ(importCommand(arguments, out, counting, importFormats()), exitSuccess);
    const std::string whole = readBytes("BACK.DAT");
    std::filesystem::remove("BACK.DAT");
    const int operations = counting.totalCount();
    ASSERT_GT(operations, 5);
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE("operation " + std::to_string(ordinal));
        FaultyFileSystem faulty(systemFileSystem());
        faulty.setPartialWrites(true);
        faulty.failAnyOperation(ordinal);
        const bool failed =
            failsWithOneLine([&] { importCommand(arguments, out, faulty, importFormats()); });
        if (failed) {
            // The writer flushes the folder after its rename: when that flush fails, the data
            // file stands complete beside the failure line.
            if (fileExists("BACK.DAT")) {
                EXPECT_EQ(readBytes("BACK.DAT"), whole);
            }
            std::filesystem::remove("BACK.DAT");
        } else {
            EXPECT_EQ(readBytes("BACK.DAT"), whole);
            std::filesystem::remove("BACK.DAT");
        }
        EXPECT_EQ(namesIn("."), (std::vector<std::string>{"PB12.DAT", "tables"}));
    }
}

}  // namespace
}  // namespace torvelim
