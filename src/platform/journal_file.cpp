/*
 * Keeps a journal as one append-only host file whose path is fixed by Assign and which is opened
 * only when Append or CutTo needs it. Append writes at the end that size_ tracks and hands the
 * start position back, which CutTo can later take to drop that record and those after it. Both end
 * in Flush, which either syncs at once or notes the flush as owed until a later flush,
 * DeferFlush(false) or FlushMadeBySync settles it.
 */
#include "platform/journal_file.h"

#include "platform/disk_sync.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "platform/host_lock.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dos {

JournalFile::~JournalFile() {
    Close();
}

int JournalFile::Assign(std::string_view dosPath) {
    Close();
    // Cleared before resolving, so a failed Assign leaves the journal unassigned instead of on its
    // former path.
    hostPath_.clear();
    const ResolvedPath resolved = ResolvePath(dosPath);
    // A missing last component is fine, since the first append makes the file.
    if (resolved.Error != 0 && resolved.Error != ErrFileNotFound)
        return resolved.Error;
    hostPath_ = resolved.Host;
    return 0;
}

bool JournalFile::Exists() const {
    return Assigned() && KindOfHostFile(hostPath_) == HostFileKind::Regular;
}

HostFileKind JournalFile::Kind() const {
    return Assigned() ? KindOfHostFile(hostPath_) : HostFileKind::Missing;
}

int JournalFile::Open(RegularOpen how) {
    // With the file already open, `how` has no effect, and what Refused and Replaced report stays
    // as it was.
    if (fd_ >= 0)
        return 0;
    if (!Assigned())
        return ErrNotAssigned;
    refused_ = HostFileKind::Missing;
    replaced_ = false;
    HostFileKind kind = HostFileKind::Missing;
    fd_ = OpenRegularFile(hostPath_, O_WRONLY | O_APPEND, how, kind);
    if (fd_ < 0) {
        // Missing means the open itself failed and errno holds the reason; another kind names what
        // stands in the journal's place.
        if (kind == HostFileKind::Missing)
            return DosErrorFromErrno(errno);
        refused_ = kind;
        return ErrAccessDenied;
    }
    // CutTo may open a journal that already has records, so the size starts at the file's real
    // end, not at 0.
    const off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        Close();
        return ErrDiskRead;
    }
    size_ = end;
    return 0;
}

int JournalFile::Append(std::string_view bytes, int64_t& position, bool flush) {
    const bool wasOpen = fd_ >= 0;
    if (const int error = Open(RegularOpen::New); error != 0)
        return error;
    // A file just made exclusively needs no check; one open since an earlier call may have lost
    // its name meanwhile.
    if (wasOpen && !StillInPlace())
        return ErrAccessDenied;
    const bool created = !wasOpen;
    if (created)
        NoteHostEvent(HostEventType::Create, hostPath_);
    // On a new journal, appends of 40 and 25 bytes report positions 0 and 40 and leave size_ at
    // 65.
    position = size_;
    if (JournalWriteMustFail())
        return ErrDiskWrite;
    size_t written = 0;
    const int error = WriteFully(fd_, bytes.data(), bytes.size(), written);
    if (error != 0 || written != bytes.size()) {
        // A record written in part is cut off again, so that no torn line stays behind a
        // run that goes on.
        NoteHostWrite(fd_, bytes.data(), written);
        // With size_ at 100 and 30 of 50 bytes written, the file is cut back to 100. If the cut
        // fails, size_ becomes 130, because O_APPEND puts the next record after the torn one.
        if (ftruncate(fd_, static_cast<off_t>(position)) != 0)
            size_ = position + static_cast<int64_t>(written);
        else
            NoteHostTruncate(fd_);
        return ErrDiskWrite;
    }
    NoteHostWrite(fd_, bytes.data(), written);
    size_ += static_cast<int64_t>(written);
    return Flush(created, flush);
}

int JournalFile::DeferFlush(bool deferred) {
    flushDeferred_ = deferred;
    // Close clears flushPending_, so a flush still owed implies an open descriptor for Flush to
    // sync.
    if (deferred || !flushPending_)
        return 0;
    return Flush(false);
}

void JournalFile::FlushMadeBySync() {
    flushPending_ = false;
    createdPending_ = false;
}

int JournalFile::Flush(bool created, bool now) {
    // Remembered across calls: if the append that made the file left its flush owed, a later flush
    // still syncs the directory.
    createdPending_ = createdPending_ || created;
    if (flushDeferred_ || !now) {
        flushPending_ = true;
        return 0;
    }
    // One flush of the file brings every append before it to the disk, owed ones included.
    flushPending_ = false;
    if (SyncDescriptor(fd_) != 0)
        return ErrDiskWrite;
    // A new journal's entry must be on the disk as well, or its records could vanish with it.
    if (std::exchange(createdPending_, false) && SyncHostDirectory(HostDirectory()) != 0)
        return ErrDiskWrite;
    return 0;
}

// Compares device and inode of the descriptor with those of the name. lstat makes a link put in
// its place count as different, and the link count of 1 rules out a further hard link.
bool JournalFile::StillInPlace() {
    struct stat open {};
    struct stat named {};
    if (fstat(fd_, &open) == 0 && lstat(hostPath_.c_str(), &named) == 0 &&
        named.st_dev == open.st_dev && named.st_ino == open.st_ino && open.st_nlink == 1)
        return true;
    replaced_ = true;
    refused_ = KindOfHostFile(hostPath_);
    return false;
}

int JournalFile::CutTo(int64_t position) {
    if (const int error = Open(RegularOpen::Existing); error != 0)
        return error;
    // Nothing lies beyond the position, so nothing is cut, and a flush owed stays owed.
    if (position >= size_)
        return 0;
    if (ftruncate(fd_, static_cast<off_t>(position)) != 0)
        return DosErrorFromErrno(errno);
    NoteHostTruncate(fd_);
    size_ = position;
    return Flush(false);
}

int JournalFile::Remove() {
    // Close keeps the path, so an append after Remove starts a new journal in the same place.
    Close();
    if (!Assigned())
        return 0;
    if (unlink(hostPath_.c_str()) == 0) {
        NoteHostEvent(HostEventType::Delete, hostPath_);
        return 0;
    }
    if (errno == ENOENT)
        return 0;
    return DosErrorFromErrno(errno);
}

int JournalFile::ReadAll(std::string& bytes, uint32_t& packedTime) const {
    bytes.clear();
    HostFileKind kind = HostFileKind::Missing;
    // Reads through a descriptor of its own, as the journal's is write-only; size_ and the append
    // state stay untouched.
    const int fd = OpenRegularFile(hostPath_, O_RDONLY, RegularOpen::Existing, kind);
    if (fd < 0)
        return kind == HostFileKind::Missing ? DosErrorFromErrno(errno) : ErrAccessDenied;
    struct stat st {};
    int result = fstat(fd, &st) == 0 ? 0 : ErrDiskRead;
    if (result == 0) {
        packedTime = PackedFromHostTime(st.st_mtime);
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        if (ReadFully(fd, bytes.data(), bytes.size(), done) != 0)
            result = ErrDiskRead;
        // If the file turned out shorter than fstat said, the unread tail is dropped instead of
        // staying as zero bytes.
        bytes.resize(done);
    }
    close(fd);
    return result;
}

// An owed flush is forgotten here, not made, so a caller that needs it must call DeferFlush(false)
// first. The path and what Refused and Replaced report are kept.
void JournalFile::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    size_ = 0;
    flushDeferred_ = false;
    flushPending_ = false;
    createdPending_ = false;
}

} // namespace dos
