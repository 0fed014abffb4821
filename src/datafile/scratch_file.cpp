// Scratch files: unique names created with O_EXCL, the writer's lock, the removal of stale ones,
// and the signal handler that removes a half-written one.
#include "datafile/scratch_file.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "base/failure.h"
#include "datafile/merge.h"
#include "datafile/number_text.h"

namespace torvelim {

namespace {

std::string withReason(const std::string& what, const std::string& name, FileError error) {
    return what + ": " + name + " (" + describeFileError(error) + ")";
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

// ---- The names a signal removes ----
//
// The handler may only use async-signal-safe calls, so the names stand in static buffers; a
// slot is filled, or emptied, with the three signals blocked.

constexpr int signalSlots = 8;  // the MagIC export holds five at once
constexpr std::size_t longestSlotName = 4096;
char slotNames[signalSlots][longestSlotName];
volatile std::sig_atomic_t slotInUse[signalSlots];
int slotsInUse = 0;

constexpr int endingSignals[] = {SIGHUP, SIGINT, SIGTERM};
constexpr int endingSignalCount = 3;
struct sigaction previousActions[endingSignalCount];
bool handlerInstalled[endingSignalCount];

void removeScratchFilesAndEnd(int signal) {
    for (int slot = 0; slot < signalSlots; ++slot)
        if (slotInUse[slot]) ::unlink(slotNames[slot]);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    // Blocked while the handler runs, the signal ends the program as it returns.
    ::raise(signal);
}

// The three signals blocked in this thread while it exists.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : endingSignals) sigaddset(&blocked, signal);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

// The handler is installed while a slot is in use, and the earlier actions come back after:
// the window's own handling of SIGINT and SIGTERM (a break-off) stays as it is outside a merge.
// A signal that was ignored stays ignored.
void installHandler() {
    for (int i = 0; i < endingSignalCount; ++i) {
        ::sigaction(endingSignals[i], nullptr, &previousActions[i]);
        handlerInstalled[i] = previousActions[i].sa_handler != SIG_IGN;
        if (!handlerInstalled[i]) continue;
        struct sigaction action {};
        action.sa_handler = removeScratchFilesAndEnd;
        sigemptyset(&action.sa_mask);
        for (int signal : endingSignals) sigaddset(&action.sa_mask, signal);
        ::sigaction(endingSignals[i], &action, nullptr);
    }
}

void restoreHandlers() {
    for (int i = 0; i < endingSignalCount; ++i)
        if (handlerInstalled[i]) ::sigaction(endingSignals[i], &previousActions[i], nullptr);
}

// The slot of a name, or -1 when none is free or the name is too long (the file is then not
// removed by a signal, but still by the run itself).
int noteForSignals(const std::string& name) {
    if (name.size() >= longestSlotName) return -1;
    SignalsBlocked blocked;
    for (int slot = 0; slot < signalSlots; ++slot) {
        if (slotInUse[slot]) continue;
        std::memcpy(slotNames[slot], name.c_str(), name.size() + 1);
        slotInUse[slot] = 1;
        if (slotsInUse++ == 0) installHandler();
        return slot;
    }
    return -1;
}

void forgetForSignals(int slot) {
    if (slot < 0) return;
    SignalsBlocked blocked;
    slotInUse[slot] = 0;
    if (--slotsInUse == 0) restoreHandlers();
}

// ---- Names ----

// A part of the name that another process cannot guess, so that names planted in advance
// rarely stand in the way.
std::string unguessablePart() {
    unsigned char bytes[4] = {};
    if (::getentropy(bytes, sizeof bytes) != 0) return "0";
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string scratchName(unsigned attempt) {
    static unsigned made = 0;
    return std::string(replacementFileName) + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(++made) + "-" + std::to_string(attempt) + unguessablePart();
}

constexpr unsigned creationAttempts = 50;

}  // namespace

ScratchFile::ScratchFile(FileSystem& files, const std::string& folder) : files_(files) {
    for (unsigned attempt = 0; attempt < creationAttempts; ++attempt) {
        name_ = inFolder(folder, scratchName(attempt));
        // Noted before it exists, so that no moment is left in which a signal would leave it.
        signalSlot_ = noteForSignals(name_);
        OpenResult opened = files.open(name_, OpenMode::createNew, Links::refuse);
        if (opened.error == EEXIST) {
            forgetForSignals(signalSlot_);
            continue;
        }
        if (!opened.file) {
            forgetForSignals(signalSlot_);
            fail(withReason("File open failed", name_, opened.error));
        }
        // A run that cleans stale scratch files may have taken the file between its creation
        // and this lock; it is then, or is about to be, removed, and another name is tried.
        FileError error = opened.file->lock(lock_);
        FileIdentity created, named;
        if (!error) error = opened.file->identity(created);
        if (!error) {
            const FileError gone = files.identity(name_, named);
            if (gone == ENOENT || (!gone && named != created))
                error = EWOULDBLOCK;
            else
                error = gone;
        }
        if (error == EWOULDBLOCK) {
            opened.file.reset();
            lock_.reset();
            forgetForSignals(signalSlot_);
            continue;
        }
        if (error) {
            opened.file.reset();
            lock_.reset();
            files.remove(name_);
            forgetForSignals(signalSlot_);
            fail(withReason("File lock failed", name_, error));
        }
        text_.emplace(TextFile::forWriting(name_, std::move(opened.file)));
        return;
    }
    fail("File open failed: " + inFolder(folder, std::string(replacementFileName)) +
         "... (no free scratch file name)");
}

ScratchFile::~ScratchFile() {
    text_.reset();
    if (!renamed_) files_.remove(name_);
    forgetForSignals(signalSlot_);
}

FileError ScratchFile::renameTo(const std::string& target) {
    if (FileError error = files_.rename(name_, target)) return error;
    renamed_ = true;
    return 0;
}

FileError ScratchFile::renameToNew(const std::string& target) {
    if (FileError error = files_.renameNoReplace(name_, target)) return error;
    renamed_ = true;
    return 0;
}

void removeStaleScratchFiles(FileSystem& files, const std::string& folder) {
    const std::string listed = folder.empty() ? "." : folder;
    std::vector<std::string> names;
    if (FileError error = files.listFolder(listed, names))
        fail(withReason("Folder read failed",
                        listed + ", looking for stale " + replacementFileName + " files", error));
    const std::string prefix = replacementFileName;
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = inFolder(folder, name);
        // A link, a FIFO, a folder, a file gone or not readable: not a stale file to remove.
        OpenResult opened = files.open(path, OpenMode::read, Links::refuse);
        if (!opened.file) continue;
        // A live run holds its scratch file locked.
        std::unique_ptr<FileLock> lock;
        if (opened.file->lock(lock)) continue;
        FileIdentity held, named;
        if (opened.file->identity(held) || files.identity(path, named) || held != named) continue;
        files.remove(path);
    }
}

bool isScratchFileName(const std::string& name) {
    const std::string last = std::filesystem::path(name).filename().string();
    const std::string prefix = std::string(savedFitsFileName).substr(0, 11);  // "TORVELIM.$$"
    return toUpper(last.substr(0, prefix.size())) == prefix;
}

std::string fileToReplace(const std::string& dataFileName) {
    std::error_code error;
    if (!std::filesystem::is_symlink(dataFileName, error)) return dataFileName;
    std::filesystem::path target = std::filesystem::canonical(dataFileName, error);
    return error ? dataFileName : target.string();
}

std::string folderOf(const std::string& name) {
    return std::filesystem::path(name).parent_path().string();
}

}  // namespace torvelim
