// Findings of the fault-injection tests on the text layer, each kept as the case that found it.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "datafile/text_file.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

// A full disk took half of an appended record and refused the rest; the half stayed, so the
// next record was appended behind it and both were misread (G on a full disk, then G in the
// next run: the merge of that run read past the end of "TORVELIM.$$1" and failed every time).
TEST(TextFileRegression, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
    const std::string record = "\"PB12-1A\" 190.1  67.0   6.3  \"20,30,40\"";
    struct Case {
        std::string before;    // the file before the append
        std::string readable;  // what it holds after the failed append: its readable part
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"\"A\"   1.0   2.0   3.0  \"1\"\r\n", "\"A\"   1.0   2.0   3.0  \"1\"\r\n"},
        {"\"A\"   1.0   2.0   3.0  \"1\"\r\n\x1a", "\"A\"   1.0   2.0   3.0  \"1\"\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.before);
        ScratchFolder folder;
        writeBytes("FITS", test.before);
        FaultyFileSystem files(systemFileSystem());
        files.failOperation(FileOperation::write,
                            test.before.find('\x1a') == std::string::npos ? 1 : 2, ENOSPC);
        files.setPartialWrites(true);
        try {
            TextFile file = TextFile::openAppend(files, "FITS");
            file.writeText(record + "\r\n");
            file.flushToDisk();
            file.close();
            ADD_FAILURE() << "the append did not fail";
        } catch (const FatalError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Disk full: FITS", 0), 0u) << error.what();
        }
        EXPECT_TRUE(files.failed());
        EXPECT_EQ(readBytes("FITS"), test.readable);

        // The next append starts on a clean end and both records read back.
        TextFile file = TextFile::openAppend(systemFileSystem(), "FITS");
        file.writeText(record + "\r\n");
        file.close();
        EXPECT_EQ(readBytes("FITS"), test.readable + record + "\r\n");
    }
}

}  // namespace
}  // namespace torvelim
