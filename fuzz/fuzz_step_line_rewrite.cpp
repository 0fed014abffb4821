// Fuzz target: the rewrite of runs of step records straight into the bytes to be written,
// against the merge's record by record path on the same bytes. The input is the content a
// reader shows (cut at its first Ctrl-Z). Every line the run takes must read through the field
// readers of TextFile as a step record whose rest is copied, and the lines written from the
// keyword and the rest so read must be the run's bytes exactly, as many lines as the run counts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "datafile/piece_file.h"
#include "datafile/records.h"
#include "datafile/step_line_rewrite.h"
#include "datafile/text_file.h"
#include "fuzz_support.h"

namespace torvelim {
namespace {

using fuzzing::require;

constexpr char ctrlZ = 26;

void checkRun(const std::string& bytes) {
    std::string output;
    const PlainStepLines run = appendPlainStepLines(bytes, bytes.size(), output, std::string::npos);
    require(run.bytes <= bytes.size(), "the run took more bytes than it was given");
    if (run.lines == 0) {
        require(run.bytes == 0 && output.empty(), "a run of no lines took or wrote bytes");
        return;
    }
    // The byte behind the lines taken stays for the reader, which looks whether an LF follows.
    const std::string taken = bytes.substr(0, run.bytes);
    TextFile in =
        TextFile::forReading("D.DAT", std::make_unique<PieceFile>(bytes.substr(0, run.bytes + 1)));
    in.setOpenQuote(TextFile::OpenQuote::endsAtLineEnd);
    std::string written;
    while (in.bytesRead() < taken.size()) {
        const std::string keyword = in.readTextField();
        require(mergeFormOf(keyword) == MergeForm::restCopied &&
                    recordKind(keyword) == RecordKind::step,
                "the run took a line whose keyword is not a step's: " + shownText(keyword));
        appendRestCopied(written, keyword, in.readRestOfLine());
    }
    require(in.bytesRead() == taken.size(), "the lines taken end elsewhere for the field readers");
    require(in.lineEndsRead() == run.lines, "the run counted its lines otherwise");
    require(written == output, "the run wrote otherwise than the record by record path");
}

}  // namespace
}  // namespace torvelim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes = bytes.substr(0, bytes.find(torvelim::ctrlZ));
    torvelim::checkRun(bytes);
    return 0;
}
