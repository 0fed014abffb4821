// The proof of a rewrite of the data file, made before the rewrite may replace it: both files
// read back with the program's own readers, side by side, in one pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvelim {

class FileSystem;
class TextFile;

// Lines the rewrite put right behind a sample record.
struct InsertedLines {
    std::uint64_t sampleRecord = 0;  // ordinal of the sample record among the old file's records
    std::string text;                // the lines, each ended by CR LF
};

// A record the rewrite left out, as a removal named it.
struct RemovedRecord {
    std::uint64_t record = 0;  // ordinal of the record among the old file's records
    std::string bytes;         // its line as it stands, without its line end
};

// A place where a record of the old file starts and what stands for it in the rewrite starts,
// as the rewrite saw it: behind a FIM record, so that no step list is open there in either file.
// The check may compare the pieces between such places on several threads; it relies on none
// of them, as each piece proves that it starts and ends where records do.
struct RecordBoundary {
    std::uint64_t oldOffset = 0;      // byte offset in the old file
    std::uint64_t newOffset = 0;      // byte offset in the rewrite
    std::uint64_t recordsBefore = 0;  // records of the old file in front of it
};

// The reading both the rewrite and its check use for the old data file: a quote left open
// at a line end ends its field there, so that it cannot swallow the records behind it.
TextFile openDataFileForRewrite(FileSystem& files, const std::string& name);

// Reads the old data file and its rewrite side by side and stops the program (fail) at the
// first record of the old file that the rewrite did not keep:
// - a collection, site, block or sample record must read back with the same texts and with
//   every number the value of the number text the rewrite writes for it (rounded to single
//   precision or to tenths where the normalised form does so), and give the same sample label;
// - a step, FIM or DIR record keeps its kind and the rest of its line;
// - an empty line stays an empty line; every other record is the same bytes;
// - behind the sample records named in `inserted`, exactly those lines follow, and nothing else
//   is added anywhere;
// - every step belongs to the same samples as before (a keyword normalised to AMO or FIM must
//   not end a step list that went on before);
// - no number field of the old file holds a text that its value would lose;
// - the records named in `removed`, and no other, are missing, each a DIR or PLA record that
//   stands in the old file with exactly the bytes named.
// The failure line names the data file and the record (its line in the old file), e.g.
// "Merge refused: DATA.DAT, record 12 (BLO) would not survive the rewrite: field 4 reads 95
// instead of -5; the data file and TORVELIM.$$1 were left as they were".
// With `boundaries` (in file order) the pieces between them are compared on several threads
// first; whatever they cannot prove, a refusal above all, is decided by the reading of both
// files from start to end, so that the outcome and the failure line are those of that reading.
void checkRewrite(FileSystem& files, const std::string& dataFileName,
                  const std::string& rewrittenFileName, const std::vector<InsertedLines>& inserted,
                  const std::vector<RemovedRecord>& removed = {},
                  const std::vector<RecordBoundary>& boundaries = {});

// The check of a rewrite made while the rewrite is written: each piece between boundaries
// about a megabyte apart is compared on a thread of its own as soon as the rewrite has written
// it to the file. finish() then proves the rest, up to the ends of both files, and accepts the
// rewrite only when the pieces proved it from its start; whatever they did not prove is decided
// by checkRewrite as if nothing had been compared alongside.
class CheckAlongside {
  public:
    CheckAlongside(FileSystem& files, const std::string& dataFileName,
                   const std::string& rewrittenFileName);
    ~CheckAlongside();  // waits for its threads
    CheckAlongside(const CheckAlongside&) = delete;
    CheckAlongside& operator=(const CheckAlongside&) = delete;

    // Every byte of the rewrite in front of `boundary` is in the file, no longer in a buffer,
    // and `inserted` holds every line inserted in front of it. Boundaries come in file order.
    void written(const RecordBoundary& boundary, const std::vector<InsertedLines>& inserted);

    // Once the rewrite is flushed: checkRewrite(files, dataFileName, rewrittenFileName, inserted,
    // removed, boundaries), the pieces proved alongside taken as proved.
    void finish(const std::vector<InsertedLines>& inserted,
                const std::vector<RemovedRecord>& removed,
                const std::vector<RecordBoundary>& boundaries);

    struct Pieces;

  private:
    static bool provesLastPiece(Pieces& pieces, const std::vector<InsertedLines>& inserted);

    std::unique_ptr<Pieces> pieces_;
};

}  // namespace torvelim
