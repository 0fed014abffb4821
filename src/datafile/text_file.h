// TextFile: one open file of the program, read field by field and line by line, or written
// text by text, byte for byte by the rules that every file of the program follows.
//
// Bytes are characters; lines are written with CR LF. On reading, a CR ends a line and an LF
// directly after it belongs to the same line end; the physical end of the file or a Ctrl-Z
// (byte 26) is the end of the file, and nothing at or behind a Ctrl-Z is ever returned.
// Fields are separated by commas or blanks, texts may stand in double quotes.
//
// Every failure is fatal (torvelim::fail) with one line naming it and the file, e.g.
// "File not found: DATA.DAT", "Input past end of file: DATA.DAT, record 12",
// "Overflow: DATA.DAT, record 3", "Disk write failed: TORVELIM.$$2 (...)". The record named is
// the line (counted by the CRs read) on which the reading stood.
//
// Reading goes through a large buffer; the FileSystem is asked for more bytes only when the
// buffer is used up.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "datafile/file_system.h"

namespace torvelim {

class TextFile {
  public:
    // An existing file, read from its start; "File not found: NAME" when there is none.
    // `links` says whether a symbolic link at the name is followed (file_system.h).
    static TextFile openInput(FileSystem& files, const std::string& name,
                              Links links = Links::follow);
    // The file created, or emptied when it exists, for writing from its start.
    static TextFile openOutput(FileSystem& files, const std::string& name,
                               Links links = Links::follow);
    // For writing behind the existing contents; an empty file is created when there is none.
    // When a Ctrl-Z stands among the last 128 bytes, writing starts at the first such Ctrl-Z:
    // the first write cuts the file there. A file that is only opened and closed is untouched.
    static TextFile openAppend(FileSystem& files, const std::string& name,
                               Links links = Links::follow);
    // A file opened already (a new scratch file), written from its start.
    static TextFile forWriting(const std::string& name, std::unique_ptr<OpenFile> file);
    // A file opened already, read from its start.
    static TextFile forReading(const std::string& name, std::unique_ptr<OpenFile> file);
    // Bytes held in memory read as a file that holds just them, where they stand, without a
    // copy of them in a buffer: they must stay as they are while it reads.
    static TextFile forReadingHeld(const std::string& name, std::string_view bytes);
    // Whether the reader of held bytes tried to read behind them: the last record may go on
    // there.
    bool readBehind() const { return readBehind_; }

    TextFile(TextFile&& other) noexcept = default;
    TextFile& operator=(TextFile&& other) noexcept = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    // A file still open is closed; written bytes still buffered are written, failures ignored.
    ~TextFile();

    // Reading goes on from byte `offset` of the file, as if the `lineEnds` line ends before it
    // had been read: the next field is the one that starts there.
    void continueAt(std::uint64_t offset, std::uint64_t lineEnds);
    // Each read from the file asks for at most `bytes` (at most the buffer's size): a reader
    // that goes from place to place with continueAt reads little more than it takes.
    void setReadSize(std::size_t bytes);

    // Writes out what is buffered and closes; nothing is added to the file.
    void close();
    const std::string& name() const { return name_; }

    // Reading.
    std::string readTextField();
    double readNumberField();
    float readSingleField();  // readNumberField rounded to single precision
    void skipNumberField();   // readNumberField without making the value
    std::string readLine();   // the rest of the current line, without its line end
    std::string readChar();   // the next byte, whatever it is
    // Every byte from the reading position to the end of the file (or its Ctrl-Z), as it stands.
    std::string readRemainingBytes();
    // The next `count` bytes as they stand (fewer at the end of the file or its Ctrl-Z) into
    // `bytes`, which is emptied first; for a reader that only hands the bytes on, so the line
    // ends among them are not counted.
    void readBytesInto(std::string& bytes, std::uint64_t count);
    // A signed degree value as written, from its first non-blank byte up to and including the
    // comma after it, e.g. "-0," for " -0,30,15".
    std::string readDegreeText();
    // What is left of the current line after the last field read; "" (and nothing read) when
    // that field ended its line.
    std::string readRestOfLine();
    // readRestOfLine into `text`, which is emptied first and keeps its storage.
    void readRestOfLineInto(std::string& text);
    // readRestOfLine and readLine without building the text.
    void skipRestOfLine();
    void skipLine();
    bool atEnd();
    // The bytes to be read next that the buffer holds (refilled first when used up), for a
    // reader that scans a whole record at once; empty at the end of the file.
    std::string_view bufferedBytes() {
        if (peek() < 0) return {};
        return {bytes_ + position_, end_ - position_};
    }
    // Goes on behind the first `count` bytes of bufferedBytes(), which end with a line end (a
    // CR, or a CR and an LF): as if a record's fields had been read and the last had ended its
    // line, no quote left open.
    void skipScannedLine(std::size_t count) { skipScannedLines(count, 1); }
    // skipScannedLine for `lines` whole lines scanned one behind the other, `count` bytes in all.
    void skipScannedLines(std::size_t count, std::uint64_t lines) {
        position_ += count;
        lineEnds_ += lines;
        lastLineEndOffset_ = readOffset();
        fieldEndedLine_ = true;
        lastQuoteOpen_ = false;
    }
    // Whether the last field read ended its line: a CR after it was consumed, or it ended at
    // the end of the file. False before the first field.
    bool fieldEndedLine() const { return fieldEndedLine_; }
    // The size of the file in bytes.
    std::uint64_t length();
    // The number of CRs read so far: the line the reading stands on is this plus 1.
    std::uint64_t lineEndsRead() const { return lineEnds_; }
    // The number of bytes of the file read so far.
    std::uint64_t bytesRead() const { return readOffset(); }

    // How a quoted text field ends when no closing quote stands on its line: at the end of the
    // file, taking the line ends in (every file is read so unless told otherwise), or at the
    // line end, which is then consumed as behind any field that ends its line.
    enum class OpenQuote { runsOn, endsAtLineEnd };
    void setOpenQuote(OpenQuote rule) { openQuote_ = rule; }
    // Whether the last text field read opened a quote that did not close on its line.
    bool lastQuoteOpen() const { return lastQuoteOpen_; }
    // The bytes gathered for the last number field, before its value was made.
    const std::string& lastNumberText() const { return number_; }
    // Every byte read from startCapture() on, as it stands in the file (zero bytes and line
    // ends included), up to stopCapture().
    void startCapture();
    const std::string& stopCapture();
    void cancelCapture() { capturing_ = false; }

    // Writing.
    void writeText(std::string_view text) {
        // Most texts are short: they join the buffer, which stays short of being written out.
        if (file_ && mode_ == Mode::write && output_.size() + text.size() < outputFlushSize) {
            output_.append(text);
            return;
        }
        writeTextOut(text);
    }
    // The bytes buffered for writing, for a writer that appends many short texts to them itself
    // and then calls writtenIntoBuffer(), which writes them out once they are enough.
    std::string& writeBuffer() {
        requireWrite("Write");
        return output_;
    }
    void writtenIntoBuffer() {
        if (output_.size() >= outputFlushSize) flushBuffer();
    }
    // How many bytes the buffer takes before they are written out.
    static constexpr std::size_t outputFlushSize = 64 * 1024;
    // The texts one behind the other, behind what is buffered, in one write straight from the
    // caller's bytes: for long texts put together from several places.
    void writeTexts(std::span<const std::string_view> texts);
    void writeNumber(double value);  // numberText (16 digits), then one blank
    void writeNumber(float value);   // numberText (7 digits), then one blank
    // Writes out what is buffered and makes it reach the disk (fsync).
    void flushToDisk();
    // The offset in the file right behind the last byte written, buffered bytes included.
    std::uint64_t bytesWritten() const { return writeOffset_ + output_.size(); }

  private:
    enum class Mode { read, write };
    enum class FieldKind { text, number };

    // `buffered`: a reader gets a buffer of its own (not one of held bytes).
    TextFile(std::string name, Mode mode, std::unique_ptr<OpenFile> file, bool buffered = true);

    // Reading: the buffer holds the bytes from file offset bufferOffset_ on; bytes from
    // position_ to end_ are not read yet. end_ stops in front of a Ctrl-Z.
    int peek() {
        if (position_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(bytes_[position_]);
    }
    bool refill();
    void consumeLineEnd();  // the CR at the position, and an LF directly after it
    void gatherField(FieldKind kind, std::string& text);
    void finishAfterBlankOrQuote();
    void finishQuotedField(std::string& text);
    void readLineInto(std::string* text);
    void requireRead(const char* operation) const {
        if (!file_ || mode_ != Mode::read) failNotReadable(operation);
    }
    void requireWrite(const char* operation) const {
        if (!file_ || mode_ != Mode::write) failNotWritable(operation);
    }
    [[noreturn]] void failNotReadable(const char* operation) const;
    [[noreturn]] void failNotWritable(const char* operation) const;
    std::uint64_t readOffset() const { return bufferOffset_ + position_; }
    std::uint64_t recordForFailure() const;
    [[noreturn]] void failPastEnd() const;

    // Writing.
    void writeTextOut(std::string_view text);
    void flushBuffer();
    // At writeOffset_, from the caller's bytes.
    void writeOut(const char* bytes, std::size_t count);
    void writeOut(std::span<const std::string_view> texts);

    std::string name_;
    Mode mode_ = Mode::read;
    std::unique_ptr<OpenFile> file_;

    std::unique_ptr<char[]> buffer_;
    const char* bytes_ = nullptr;  // what is read: the buffer, or where held bytes stand
    std::string_view held_;        // forReadingHeld
    bool readingHeld_ = false;
    bool readBehind_ = false;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bufferOffset_ = 0;
    bool endReached_ = false;   // the physical end or a Ctrl-Z is in the buffer
    std::size_t readSize_ = 0;  // bytes asked for by one read
    bool fieldEndedLine_ = false;
    std::uint64_t lineEnds_ = 0;
    std::uint64_t lastLineEndOffset_ = 0;  // read offset just behind the last line end
    std::string number_;                   // reused for the text of number fields
    OpenQuote openQuote_ = OpenQuote::runsOn;
    bool lastQuoteOpen_ = false;
    bool capturing_ = false;
    std::size_t captureFrom_ = 0;  // buffer position from which bytes are still to be captured
    std::string captured_;

    std::string output_;
    std::uint64_t writeOffset_ = 0;
    std::uint64_t writtenBackTo_ = 0;  // written bytes up to here were handed to write-back
    std::uint64_t cutAt_ = 0;          // where the first write cuts the file, for openAppend
    bool cutPending_ = false;
};

// The file removed; "File not found: NAME" when there is none.
void deleteFile(FileSystem& files, const std::string& name);

// An existing file open for reading, with the failure lines of TextFile::openInput: for
// readers that read it in pieces, on several threads through the one open.
std::unique_ptr<OpenFile> openForReading(FileSystem& files, const std::string& name,
                                         Links links = Links::follow);
// The size of an open file; "Disk read failed: NAME (...)" when it cannot be had.
std::uint64_t sizeOf(OpenFile& file, const std::string& name);

}  // namespace torvelim
