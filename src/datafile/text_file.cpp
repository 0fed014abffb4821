// TextFile: the field reader and writer every file of the program goes through, and the copy
// and removal of whole files.
//
// The reader works on a buffer of bufferSize bytes and asks the FileSystem for the next piece
// only when it is used up; the scans for line ends and quotes run over the buffer with memchr.
#include "datafile/text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/failure.h"
#include "datafile/number_text.h"
#include "datafile/piece_file.h"

namespace torvelim {

namespace {

constexpr std::size_t bufferSize = 256 * 1024;
// A file written at length hands each such piece to the disk's write-back as soon as it is
// written, so that the work goes on while the disk writes and the flush at the end is short.
constexpr std::uint64_t writeBackSize = 4 * 1024 * 1024;
constexpr char ctrlZ = 26;
constexpr std::size_t appendLookBack = 128;

std::string withReason(const char* what, const std::string& name, FileError error) {
    return std::string(what) + ": " + name + " (" + describeFileError(error) + ")";
}

[[noreturn]] void failOpen(const std::string& name, FileError error, bool forReading) {
    if (forReading && (error == ENOENT || error == ENOTDIR)) fail("File not found: " + name);
    fail(withReason("File open failed", name, error));
}

[[noreturn]] void failWrite(const std::string& name, FileError error) {
    if (error == ENOSPC) fail("Disk full: " + name);
    fail(withReason("Disk write failed", name, error));
}

// Appends bytes to text without the zero bytes among them.
void appendWithoutZeros(std::string& text, const char* begin, const char* end) {
    while (begin < end) {
        const char* zero = static_cast<const char*>(std::memchr(begin, 0, end - begin));
        const char* stop = zero ? zero : end;
        text.append(begin, stop);
        begin = zero ? zero + 1 : end;
    }
}

constexpr std::array<bool, 256> specialBytes(bool number) {
    std::array<bool, 256> special{};
    special[','] = special['\r'] = special['\n'] = special[0] = true;
    special[' '] = number;
    return special;
}

constexpr std::array<bool, 256> textFieldSpecial = specialBytes(false);
constexpr std::array<bool, 256> numberFieldSpecial = specialBytes(true);

}  // namespace

TextFile::TextFile(std::string name, Mode mode, std::unique_ptr<OpenFile> file, bool buffered)
    : name_(std::move(name)), mode_(mode), file_(std::move(file)) {
    // The buffer is not cleared: only bytes read into it are ever looked at.
    if (mode_ == Mode::read && buffered)
        buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize);
    bytes_ = buffer_.get();
    readSize_ = bufferSize;
}

std::unique_ptr<OpenFile> openForReading(FileSystem& files, const std::string& name, Links links) {
    OpenResult opened = files.open(name, OpenMode::read, links);
    if (!opened.file) failOpen(name, opened.error, true);
    return std::move(opened.file);
}

std::uint64_t sizeOf(OpenFile& file, const std::string& name) {
    std::uint64_t bytes = 0;
    if (FileError error = file.size(bytes)) fail(withReason("Disk read failed", name, error));
    return bytes;
}

TextFile TextFile::openInput(FileSystem& files, const std::string& name, Links links) {
    return TextFile(name, Mode::read, openForReading(files, name, links));
}

TextFile TextFile::openOutput(FileSystem& files, const std::string& name, Links links) {
    OpenResult opened = files.open(name, OpenMode::replace, links);
    if (!opened.file) failOpen(name, opened.error, false);
    return TextFile(name, Mode::write, std::move(opened.file));
}

TextFile TextFile::forWriting(const std::string& name, std::unique_ptr<OpenFile> file) {
    return TextFile(name, Mode::write, std::move(file));
}

TextFile TextFile::forReading(const std::string& name, std::unique_ptr<OpenFile> file) {
    return TextFile(name, Mode::read, std::move(file));
}

TextFile TextFile::forReadingHeld(const std::string& name, std::string_view bytes) {
    // An open file that is never read, so that the checks of an open file hold.
    TextFile text(name, Mode::read, std::make_unique<PieceFile>(), false);
    text.held_ = bytes;
    text.readingHeld_ = true;
    return text;
}

TextFile TextFile::openAppend(FileSystem& files, const std::string& name, Links links) {
    OpenResult opened = files.open(name, OpenMode::update, links);
    if (!opened.file) failOpen(name, opened.error, false);
    TextFile text(name, Mode::write, std::move(opened.file));
    const std::uint64_t size = sizeOf(*text.file_, name);
    text.writeOffset_ = size;
    text.writtenBackTo_ = size;
    // The last bytes of the file: writing starts at the first Ctrl-Z among them.
    std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, appendLookBack));
    char tail[appendLookBack];
    std::size_t have = 0;
    while (have < tailSize) {
        std::size_t count = 0;
        if (FileError error =
                text.file_->readAt(size - tailSize + have, tail + have, tailSize - have, count))
            fail(withReason("Disk read failed", name, error));
        if (count == 0) break;
        have += count;
    }
    if (const void* found = std::memchr(tail, ctrlZ, have)) {
        text.writeOffset_ =
            size - tailSize + static_cast<std::size_t>(static_cast<const char*>(found) - tail);
        text.cutAt_ = text.writeOffset_;
        text.cutPending_ = true;
    }
    return text;
}

TextFile::~TextFile() {
    if (!file_) return;
    if (mode_ == Mode::write && !output_.empty()) {
        if (cutPending_ && file_->truncate(cutAt_) == 0) cutPending_ = false;
        if (!cutPending_) file_->writeAt(writeOffset_, output_.data(), output_.size());
    }
    file_->close();
}

void TextFile::close() {
    if (!file_) return;
    if (mode_ == Mode::write) flushBuffer();
    std::unique_ptr<OpenFile> file = std::move(file_);
    FileError error = file->close();
    if (error && mode_ == Mode::write) failWrite(name_, error);
}

void TextFile::failNotReadable(const char* operation) const {
    if (!file_) fail(std::string(operation) + " on a closed file: " + name_);
    fail(std::string(operation) + " on a file open for writing: " + name_);
}

void TextFile::failNotWritable(const char* operation) const {
    if (!file_) fail(std::string(operation) + " on a closed file: " + name_);
    fail(std::string(operation) + " on a file open for reading: " + name_);
}

// ---- Reading ----

void TextFile::continueAt(std::uint64_t offset, std::uint64_t lineEnds) {
    requireRead("Position change");
    bufferOffset_ = offset;
    position_ = 0;
    end_ = 0;
    endReached_ = false;
    fieldEndedLine_ = false;
    lineEnds_ = lineEnds;
    lastLineEndOffset_ = offset;
}

void TextFile::setReadSize(std::size_t bytes) {
    readSize_ = std::clamp<std::size_t>(bytes, 1, bufferSize);
}

bool TextFile::refill() {
    if (endReached_) return false;
    if (capturing_) {
        captured_.append(bytes_ + captureFrom_, end_ - captureFrom_);
        captureFrom_ = 0;
    }
    bufferOffset_ += end_;
    position_ = 0;
    end_ = 0;
    std::size_t count = 0;
    if (readingHeld_) {
        // The held bytes from the offset on, where they stand.
        if (bufferOffset_ < held_.size()) {
            bytes_ = held_.data() + bufferOffset_;
            count = held_.size() - static_cast<std::size_t>(bufferOffset_);
        } else {
            readBehind_ = true;
        }
    } else if (FileError error = file_->readAt(bufferOffset_, buffer_.get(), readSize_, count)) {
        fail(withReason("Disk read failed", name_, error));
    }
    if (count == 0) {
        endReached_ = true;
        return false;
    }
    if (const void* found = std::memchr(bytes_, ctrlZ, count)) {
        count = static_cast<std::size_t>(static_cast<const char*>(found) - bytes_);
        endReached_ = true;
    }
    end_ = count;
    return end_ > 0;
}

std::uint64_t TextFile::recordForFailure() const {
    // Standing right behind a line end at the end of the file, the line that ended is meant.
    if (lineEnds_ > 0 && readOffset() == lastLineEndOffset_) return lineEnds_;
    return lineEnds_ + 1;
}

void TextFile::failPastEnd() const {
    fail("Input past end of file: " + name_ + ", record " + std::to_string(recordForFailure()));
}

void TextFile::consumeLineEnd() {
    ++position_;  // the CR
    ++lineEnds_;
    if (peek() == '\n') ++position_;
    lastLineEndOffset_ = readOffset();
}

void TextFile::finishAfterBlankOrQuote() {
    int c;
    while ((c = peek()) == ' ') ++position_;
    if (c == ',') {
        ++position_;
        fieldEndedLine_ = false;
    } else if (c == '\r') {
        consumeLineEnd();
        fieldEndedLine_ = true;
    } else {
        fieldEndedLine_ = c < 0;
    }
}

// Gathers an unquoted field from the position on and finishes it (steps 2 and 3 of reading
// a field). A text field ends at a comma or CR and drops its LFs; a number field also ends at
// a blank and keeps its LFs. Zero bytes are dropped; a CR right behind LFs does not end it.
void TextFile::gatherField(FieldKind kind, std::string& text) {
    const bool number = kind == FieldKind::number;
    // The bytes that need a decision; a run of other bytes is copied in one piece.
    const bool* const special = number ? numberFieldSpecial.data() : textFieldSpecial.data();
    bool afterLineFeed = false;
    for (;;) {
        if (position_ == end_ && !refill()) {
            fieldEndedLine_ = true;  // the end of the file
            return;
        }
        const char* const begin = bytes_;
        std::size_t at = position_;
        while (at < end_) {
            std::size_t run = at;
            while (run < end_ && !special[static_cast<unsigned char>(begin[run])]) ++run;
            if (run > at) {
                text.append(begin + at, run - at);
                afterLineFeed = false;
                at = run;
                if (at == end_) break;
            }
            const char byte = begin[at];
            if (byte == ',') {
                position_ = at + 1;
                fieldEndedLine_ = false;
                return;
            }
            if (byte == '\r') {
                if (!afterLineFeed) {
                    position_ = at;
                    consumeLineEnd();
                    fieldEndedLine_ = true;
                    return;
                }
                ++lineEnds_;
                afterLineFeed = false;
                ++at;
                lastLineEndOffset_ = bufferOffset_ + at;
                continue;
            }
            if (byte == ' ') {  // special in a number field only
                position_ = at + 1;
                finishAfterBlankOrQuote();
                return;
            }
            if (byte == '\n') {
                afterLineFeed = true;
                if (number) text += byte;
            }
            // A zero byte is dropped and leaves afterLineFeed as it was.
            ++at;
        }
        position_ = at;
    }
}

// From behind the opening quote: everything up to the closing quote or the end of the file,
// without zero bytes; then the blanks and the separator behind the closing quote. With
// OpenQuote::endsAtLineEnd a CR before the closing quote ends the field instead.
void TextFile::finishQuotedField(std::string& text) {
    const bool endsAtLineEnd = openQuote_ == OpenQuote::endsAtLineEnd;
    for (;;) {
        if (position_ == end_ && !refill()) {
            fieldEndedLine_ = true;
            lastQuoteOpen_ = true;
            return;
        }
        const char* const begin = bytes_ + position_;
        const char* const end = bytes_ + end_;
        const char* quote = static_cast<const char*>(std::memchr(begin, '"', end - begin));
        const char* stop = quote ? quote : end;
        if (endsAtLineEnd) {
            if (const void* cr = std::memchr(begin, '\r', stop - begin)) {
                appendWithoutZeros(text, begin, static_cast<const char*>(cr));
                position_ = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes_);
                consumeLineEnd();
                fieldEndedLine_ = true;
                lastQuoteOpen_ = true;
                return;
            }
        } else {
            for (const char* p = begin;
                 (p = static_cast<const char*>(std::memchr(p, '\r', stop - p))); ++p) {
                ++lineEnds_;
                lastQuoteOpen_ = true;
                lastLineEndOffset_ = bufferOffset_ + static_cast<std::uint64_t>(p + 1 - bytes_);
            }
        }
        appendWithoutZeros(text, begin, stop);
        position_ = static_cast<std::size_t>(stop - bytes_);
        if (quote) {
            ++position_;
            finishAfterBlankOrQuote();
            return;
        }
    }
}

std::string TextFile::readTextField() {
    requireRead("Field read");
    lastQuoteOpen_ = false;
    while (peek() == ' ') ++position_;
    if (peek() < 0) failPastEnd();
    std::string text;
    if (peek() == '"') {
        ++position_;
        finishQuotedField(text);
        return text;
    }
    gatherField(FieldKind::text, text);
    std::size_t first = text.find_first_not_of('\t');
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(' ');
    if (last < first) return std::string();
    if (first > 0 || last + 1 < text.size()) return text.substr(first, last + 1 - first);
    return text;
}

double TextFile::readNumberField() {
    requireRead("Field read");
    while (peek() == ' ') ++position_;
    if (peek() < 0) failPastEnd();
    const std::uint64_t record = lineEnds_ + 1;
    number_.clear();
    gatherField(FieldKind::number, number_);
    double value;
    if (!parseNumberValue(number_, value))
        fail("Overflow: " + name_ + ", record " + std::to_string(record));
    return value;
}

void TextFile::skipNumberField() {
    requireRead("Field read");
    while (peek() == ' ') ++position_;
    if (peek() < 0) failPastEnd();
    number_.clear();
    gatherField(FieldKind::number, number_);
}

float TextFile::readSingleField() {
    const std::uint64_t record = lineEnds_ + 1;
    double value = readNumberField();
    if (!fitsSinglePrecision(value))
        fail("Overflow: " + name_ + ", record " + std::to_string(record));
    return static_cast<float>(value);
}

void TextFile::readLineInto(std::string* text) {
    if (peek() < 0) failPastEnd();
    for (;;) {
        const char* const begin = bytes_ + position_;
        const char* const end = bytes_ + end_;
        const char* cr = static_cast<const char*>(std::memchr(begin, '\r', end - begin));
        const char* stop = cr ? cr : end;
        if (text) appendWithoutZeros(*text, begin, stop);
        position_ = static_cast<std::size_t>(stop - bytes_);
        if (cr) {
            consumeLineEnd();
            return;
        }
        if (!refill()) return;  // a last line without a line end
    }
}

std::string TextFile::readLine() {
    requireRead("Line read");
    std::string text;
    readLineInto(&text);
    return text;
}

void TextFile::skipLine() {
    requireRead("Line read");
    readLineInto(nullptr);
}

std::string TextFile::readChar() {
    requireRead("Byte read");
    int c = peek();
    if (c < 0) failPastEnd();
    ++position_;
    if (c == '\r') {
        ++lineEnds_;
        lastLineEndOffset_ = readOffset();
    }
    return std::string(1, static_cast<char>(c));
}

std::string TextFile::readRemainingBytes() {
    requireRead("Byte read");
    std::string bytes;
    while (peek() >= 0) {
        const char* const begin = bytes_ + position_;
        const std::size_t count = end_ - position_;
        bytes.append(begin, count);
        const char* const end = begin + count;
        for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p)));
             ++p) {
            ++lineEnds_;
            lastLineEndOffset_ = bufferOffset_ + static_cast<std::uint64_t>(p + 1 - bytes_);
        }
        position_ = end_;
    }
    return bytes;
}

void TextFile::readBytesInto(std::string& bytes, std::uint64_t count) {
    requireRead("Byte read");
    bytes.clear();
    while (bytes.size() < count) {
        if (position_ < end_) {
            const std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>(count - bytes.size(), end_ - position_));
            bytes.append(bytes_ + position_, take);
            position_ += take;
            continue;
        }
        if (endReached_ || capturing_) {
            if (peek() < 0) break;
            continue;
        }
        // The buffer is used up: the rest goes from the file straight into `bytes`.
        bufferOffset_ += end_;
        position_ = 0;
        end_ = 0;
        const std::size_t have = bytes.size();
        bytes.resize(static_cast<std::size_t>(count));
        std::size_t read = 0;
        if (FileError error =
                file_->readAt(bufferOffset_, bytes.data() + have, bytes.size() - have, read)) {
            bytes.resize(have);
            fail(withReason("Disk read failed", name_, error));
        }
        if (const void* found = std::memchr(bytes.data() + have, ctrlZ, read)) {
            read =
                static_cast<std::size_t>(static_cast<const char*>(found) - (bytes.data() + have));
            endReached_ = true;
        }
        if (read == 0) endReached_ = true;
        bytes.resize(have + read);
        bufferOffset_ += read;
    }
}

std::string TextFile::readDegreeText() {
    requireRead("Byte read");
    auto next = [this]() {
        int c = peek();
        if (c < 0) failPastEnd();
        ++position_;
        if (c == '\r') {
            ++lineEnds_;
            lastLineEndOffset_ = readOffset();
        }
        return static_cast<char>(c);
    };
    char c;
    do {
        c = next();
    } while (c == ' ');
    std::string text(1, c);
    do {
        c = next();
        text += c;
    } while (c != ',');
    return text;
}

std::string TextFile::readRestOfLine() {
    if (fieldEndedLine_) return std::string();
    return readLine();
}

void TextFile::readRestOfLineInto(std::string& text) {
    text.clear();
    if (fieldEndedLine_) return;
    requireRead("Line read");
    readLineInto(&text);
}

void TextFile::skipRestOfLine() {
    if (!fieldEndedLine_) skipLine();
}

void TextFile::startCapture() {
    requireRead("Capture");
    capturing_ = true;
    captureFrom_ = position_;
    captured_.clear();
}

const std::string& TextFile::stopCapture() {
    if (capturing_) captured_.append(bytes_ + captureFrom_, position_ - captureFrom_);
    capturing_ = false;
    return captured_;
}

bool TextFile::atEnd() {
    requireRead("End test");
    return peek() < 0;
}

std::uint64_t TextFile::length() {
    if (!file_) fail("Length of a closed file: " + name_);
    if (mode_ == Mode::write) flushBuffer();
    if (readingHeld_) return held_.size();
    return sizeOf(*file_, name_);
}

// ---- Writing ----

void TextFile::flushBuffer() {
    if (output_.empty()) return;
    writeOut(output_.data(), output_.size());
    output_.clear();
}

void TextFile::writeOut(const char* bytes, std::size_t count) {
    const std::string_view text(bytes, count);
    writeOut(std::span(&text, 1));
}

void TextFile::writeOut(std::span<const std::string_view> texts) {
    if (cutPending_) {
        if (FileError error = file_->truncate(cutAt_)) {
            output_.clear();
            failWrite(name_, error);
        }
        cutPending_ = false;
    }
    std::size_t count = 0;
    for (const std::string_view text : texts) count += text.size();
    FileError error = texts.size() == 1 ? file_->writeAt(writeOffset_, texts.front().data(), count)
                                        : file_->writeGatheredAt(writeOffset_, texts);
    if (error) {
        output_.clear();
        // A full disk can take part of the bytes before it refuses the rest: they are cut off
        // again, so that an appended file keeps exactly its earlier records.
        file_->truncate(writeOffset_);
        failWrite(name_, error);
    }
    writeOffset_ += count;
    if (writeOffset_ >= writtenBackTo_ + writeBackSize) {
        file_->startWriteBack(writtenBackTo_, writeOffset_ - writtenBackTo_);
        writtenBackTo_ = writeOffset_;
    }
}

void TextFile::writeTextOut(std::string_view text) {
    requireWrite("Write");
    // A long text goes to the file as it stands, behind what is buffered.
    if (text.size() >= outputFlushSize) {
        flushBuffer();
        writeOut(text.data(), text.size());
        return;
    }
    output_.append(text);
    if (output_.size() >= outputFlushSize) flushBuffer();
}

void TextFile::writeTexts(std::span<const std::string_view> texts) {
    requireWrite("Write");
    if (std::all_of(texts.begin(), texts.end(), [](std::string_view text) { return text.empty(); }))
        return;
    flushBuffer();
    writeOut(texts);
}

void TextFile::writeNumber(double value) {
    writeText(numberText(value));
    writeText(" ");
}

void TextFile::writeNumber(float value) {
    writeText(numberText(value));
    writeText(" ");
}

void TextFile::flushToDisk() {
    requireWrite("Flush");
    flushBuffer();
    if (FileError error = file_->sync()) fail(withReason("Disk flush failed", name_, error));
}

// ---- Whole files ----

void deleteFile(FileSystem& files, const std::string& name) {
    FileError error = files.remove(name);
    if (error == ENOENT) fail("File not found: " + name);
    if (error) fail(withReason("File delete failed", name, error));
}

}  // namespace torvelim
