// Checks shared by the end-to-end tests of the figure commands: a refused request ends with one
// line and leaves only the data file; a figure replaced while file operations fail is the old
// file or the whole new one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim::testing {

// A whole PDF starts with its header and ends with its trailer (the creation date in it changes
// from run to run, so the bytes cannot be compared).
inline bool wholePdf(const std::string& pdf) {
    return pdf.rfind("%PDF-", 0) == 0 && pdf.size() > 1000 &&
           pdf.find("%%EOF", pdf.size() - 8) != std::string::npos;
}

// A request the program refuses: its arguments, the exit status and how the failure line starts.
struct RefusedCase {
    std::vector<std::string> arguments;
    int status;
    std::string errorStart;
};

// The refusals of every figure command's --out, the command's arguments before it given: a file
// in a folder that is not there (`missing` names it), and names without a figure's extension.
inline std::vector<RefusedCase> outRefusals(const std::vector<std::string>& command,
                                            const std::string& missing) {
    auto with = [&](const std::string& out) {
        std::vector<std::string> arguments = command;
        arguments.insert(arguments.end(), {"--out", out});
        return arguments;
    };
    const std::string noFigure = "torvelim: --out names a .svg, .pdf or .png file: ";
    return {{with("missing/" + missing), 1,
             "Cannot write the figure: missing/" + missing + " (No such file or directory)"},
            {with("f.txt"), 2, noFigure + "f.txt"},
            {with("f"), 2, noFigure + "f"}};
}

// The program ends with the case's status and one line that starts as the case says, and the
// current folder holds only the data file afterwards.
inline void expectRefusedWithOneLine(const RefusedCase& refused) {
    std::string error;
    EXPECT_EQ(runProgram(refused.arguments, &error), refused.status);
    EXPECT_EQ(error.rfind(refused.errorStart, 0), 0u) << error;
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    EXPECT_EQ(namesIn(".").size(), 1u) << "only the data file";
}

// `draw(files)` writes the figure f.pdf through `files` and returns its status. Run with each of
// its file operations failing in turn (writes failing part way), over an f.pdf holding "old": the
// file is still "old" and the failure was one line, or it is the whole new figure; the current
// folder holds only the data file and f.pdf.
template <typename Draw>
void expectOldFigureOrNewOne(Draw&& draw) {
    writeBytes("f.pdf", "old");
    FaultyFileSystem counting(systemFileSystem());
    ASSERT_EQ(draw(counting), 0);
    ASSERT_TRUE(wholePdf(readBytes("f.pdf")));
    const int operations = counting.totalCount();
    ASSERT_GT(operations, 3);
    for (int ordinal = 1; ordinal <= operations; ++ordinal) {
        SCOPED_TRACE("operation " + std::to_string(ordinal));
        writeBytes("f.pdf", "old");
        FaultyFileSystem faulty(systemFileSystem());
        faulty.setPartialWrites(true);
        faulty.failAnyOperation(ordinal);
        bool failedWithOneLine = false;
        try {
            draw(faulty);
        } catch (const FatalError& failure) {
            failedWithOneLine = std::string(failure.what()).find('\n') == std::string::npos;
        }
        const std::string left = readBytes("f.pdf");
        if (left == "old")
            EXPECT_TRUE(failedWithOneLine);
        else
            EXPECT_TRUE(wholePdf(left)) << left.size();
        EXPECT_EQ(namesIn(".").size(), 2u) << "the data file and f.pdf only";
    }
}

}  // namespace torvelim::testing
