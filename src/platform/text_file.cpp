/*
 * Turns a host file descriptor into a text device. DeviceOpen puts the descriptor in fd_, InOut
 * fills or drains the base class's buffer through it, and DeviceClose gives it back. fd_ is -1
 * while no file is open, and failures travel as DOS error codes.
 */
#include "platform/text_file.h"

#include "platform/extended_error.h"
#include "platform/fault_injection.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dos {

namespace {
constexpr char CtrlZ = 26;
constexpr off_t LastBlock = 128;

// Append drops a Ctrl-Z that ends the text: the file is cut at the first Ctrl-Z of its
// last block, as DOS's text append does.
int DropFinalCtrlZ(int fd) {
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0)
        return ErrDiskRead;
    // A file of 300 bytes is read from 172 on, one of 50 bytes from 0, so block never gets more
    // than 128 bytes.
    off_t start = std::max<off_t>(0, size - LastBlock);
    char block[LastBlock];
    if (lseek(fd, start, SEEK_SET) < 0)
        return ErrDiskRead;
    size_t got = 0;
    if (ReadFully(fd, block, static_cast<size_t>(size - start), got) != 0)
        return ErrDiskRead;
    for (size_t i = 0; i < got; ++i) {
        if (block[i] != CtrlZ)
            continue;
        if (ftruncate(fd, start + static_cast<off_t>(i)) != 0)
            return DosErrorFromErrno(errno);
        NoteHostTruncate(fd);
        break;
    }
    // The read moved the file offset; appended text belongs at the end, which may have moved too.
    return lseek(fd, 0, SEEK_END) < 0 ? ErrDiskRead : 0;
}
} // namespace

// Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
// class's overrides.
TextFile::~TextFile() {
    if (Mode() != TextMode::Closed)
        TryClose();
}

void TextFile::Assign(std::string_view name) {
    if (Mode() != TextMode::Closed)
        TryClose();
    SetName(std::string(name));
}

int TextFile::DeviceOpen(OpenKind kind) {
    if (Name().empty())
        return ErrNotAssigned;
    int result = 0;
    BeginOperation();
    switch (kind) {
    case OpenKind::Read:
        // A text file opens for reading whatever the shared file-open mode.
        result = OpenExistingFile(Name(), O_RDONLY, false, fd_);
        break;
    case OpenKind::Write:
        result = CreateOrTruncate(Name(), O_WRONLY, fd_);
        break;
    case OpenKind::Append:
        // Read access is needed too, because DropFinalCtrlZ reads the last block.
        result = OpenExistingFile(Name(), O_RDWR, true, fd_);
        if (result == 0)
            result = DropFinalCtrlZ(fd_);
        break;
    }
    // DropFinalCtrlZ can fail after the open succeeded, and the descriptor must not stay open
    // then.
    if (result != 0 && fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    constexpr const char* operations[] = {"open", "create", "open for appending"};
    return NoteFailure(result, operations[static_cast<int>(kind)], Name());
}

int TextFile::InOut() {
    if (fd_ < 0)
        return ErrNotOpen;
    if (Mode() == TextMode::Input) {
        size_t got = 0;
        // Emptied before the read, so that a failure leaves no old text to be taken as input.
        BufPos = 0;
        BufEnd = 0;
        if (ReadMustFail())
            return ErrDiskRead;
        if (const int error = ReadFully(fd_, Buf(), BufSize(), got); error != 0)
            return NoteFailure(ErrDiskRead, "read", Name(), error);
        BufEnd = got;
        return 0;
    }
    size_t count = BufPos;
    BufPos = 0; // the buffer is handed on once, whether or not the write succeeds
    if (count == 0)
        return 0;
    if (ChangeMustFail())
        return ErrAccessDenied;
    size_t allowed = static_cast<size_t>(BytesAllowed(static_cast<int64_t>(count)));
    size_t written = 0;
    int error = WriteFully(fd_, Buf(), allowed, written);
    NoteHostWrite(fd_, Buf(), written);
    // A short write without an error counts as a full disk: 100 of 128 bytes written gives
    // ErrDiskWrite with ENOSPC.
    if (error != 0 || written < count)
        return NoteFailure(ErrDiskWrite, "write", Name(), error != 0 ? error : ENOSPC);
    return 0;
}

int TextFile::DeviceClose() {
    if (fd_ < 0)
        return 0;
    int result = close(fd_) == 0 ? 0 : DosErrorFromErrno(errno);
    // Cleared even when close fails, since Linux has released the number by then and may give it
    // out again.
    fd_ = -1;
    return result;
}

} // namespace dos
