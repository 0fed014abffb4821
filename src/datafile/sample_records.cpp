#include "datafile/sample_records.h"

#include "datafile/catalogue.h"
#include "datafile/merge_check.h"
#include "datafile/records.h"
#include "datafile/text_file.h"

namespace torvelim {

namespace {

// The captured line without its line end: a CR, or a CR and an LF.
std::string withoutLineEnd(std::string line) {
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        line.resize(line.size() - 2);
    else if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The kind of a stored interpretation record by its keyword, as --saved tells them apart.
enum class Stored { none, line, plane };

Stored storedKind(const std::string& keyword) {
    if (keyword.size() < 3) return Stored::none;
    const std::string prefix = keywordPrefix(keyword);
    if (prefix == "DIR") return Stored::line;
    if (prefix == "PLA") return Stored::plane;
    return Stored::none;
}

}  // namespace

bool endsRecordsBehindSample(std::string_view keyword) {
    const RecordKind kind = recordKind(keyword);
    return (kind != RecordKind::other && kind != RecordKind::empty) || isEndKeyword(keyword);
}

std::string recordLineAt(TextFile& in, std::string& keyword) {
    in.startCapture();
    keyword = in.readTextField();
    if (!in.fieldEndedLine() && !in.atEnd()) in.skipLine();
    return withoutLineEnd(in.stopCapture());
}

std::optional<std::vector<StoredRecord>> readStoredRecords(FileSystem& files,
                                                           const std::string& dataFileName,
                                                           const FileStatus& catalogued,
                                                           const SampleEntry& sample) {
    TextFile in = openDataFileForRewrite(files, dataFileName);
    if (dataFileStatusNow(files, dataFileName) != catalogued) return std::nullopt;
    in.continueAt(sample.byteOffset, sample.recordNumber >= 1 ? sample.recordNumber - 1 : 0);
    std::string keyword;
    if (in.atEnd()) return std::nullopt;
    recordLineAt(in, keyword);
    if (recordKind(keyword) != RecordKind::sample) return std::nullopt;
    std::vector<StoredRecord> records;
    for (int place = 1; !in.atEnd(); ++place) {
        const std::uint64_t recordNumber = in.lineEndsRead() + 1;
        const std::uint64_t start = in.bytesRead();
        std::string bytes = recordLineAt(in, keyword);
        if (endsRecordsBehindSample(keyword)) break;
        const Stored kind = storedKind(keyword);
        if (kind == Stored::none) continue;
        StoredRecord record;
        record.place = place;
        record.recordNumber = recordNumber;
        record.bytes = std::move(bytes);
        record.plane = kind == Stored::plane;
        // The fields are read from the start of the line again; a field reader that ran on over
        // its line end would take the next record in, so the reading goes on behind the line.
        const std::uint64_t next = in.bytesRead(), linesAfter = in.lineEndsRead();
        in.continueAt(start, recordNumber - 1);
        in.readTextField();
        if (in.fieldEndedLine() || in.atEnd()) {
            record.reading.error = "the record ends after its keyword";
        } else {
            record.reading = readStoredInterpretation(in, record.plane);
            if (in.bytesRead() > next) record.reading = {{}, "its fields run on over its line end"};
        }
        in.continueAt(next, linesAfter);
        records.push_back(std::move(record));
    }
    in.close();
    return records;
}

}  // namespace torvelim
