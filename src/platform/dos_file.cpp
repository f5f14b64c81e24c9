/*
 * Carries out file operations on the host through POSIX calls and answers with DOS error codes.
 * DosFile holds one descriptor from Reset or Rewrite until Close, while the functions by name look
 * the path up afresh with ResolvePath on each call. A change is first checked against the DOS
 * rules, then put to the fault seam with ChangeMustFail, and only then made. Changes by name call
 * NoteWrite before the host call, so a remembered copy counts as stale even when that call fails;
 * NoteHostEvent follows only a change that succeeded.
 */
#include "platform/dos_file.h"

#include "platform/disk_sync.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/extended_error.h"
#include "platform/fault_injection.h"
#include "platform/host_caches.h"
#include "platform/host_path.h"
#include "platform/run_error.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace dos {

namespace {
// The run-time library's file settings.
struct FileSettings {
    FileMode SharedMode = FileMode::ReadWrite; // how Reset opens an existing file
};

// Plain data: safe to destroy with the other file-scope objects.
FileSettings fileSettings;

// The nanoseconds stay zero, as a packed stamp carries no fraction of a second.
timespec HostTimes(uint32_t packed) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(HostTimeFromPacked(packed));
    return ts;
}

// Host rename that never replaces an existing entry.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        NoteHostEvent(HostEventType::Rename, from, to);
        return 0;
    }
    // These two say that the kernel or the file system does not know the flag; another error, such
    // as EEXIST for a taken target, is the answer itself. EINVAL also stands for a directory moved
    // into itself, which the plain rename below refuses again.
    if (errno != EINVAL && errno != ENOSYS)
        return DosErrorFromErrno(errno);
    // A file system without the no-replace rename: the target was checked to be absent.
    struct stat st {};
    // A plain rename would replace the target without a word. lstat looks at a link itself, so a
    // link that leads nowhere also counts as taken.
    if (lstat(to.c_str(), &st) == 0)
        return ErrAccessDenied;
    if (rename(from.c_str(), to.c_str()) != 0)
        return DosErrorFromErrno(errno);
    NoteHostEvent(HostEventType::Rename, from, to);
    return 0;
}
} // namespace

FileMode SharedFileMode() {
    return fileSettings.SharedMode;
}

void SetSharedFileMode(FileMode mode) {
    // A number outside the enumeration, such as 7 cast to FileMode, is stored as ReadWrite.
    fileSettings.SharedMode = mode <= FileMode::ReadWrite ? mode : FileMode::ReadWrite;
}

// The result of Close is lost here; a caller that must learn of a failed time stamp or close has
// to call Close itself.
DosFile::~DosFile() {
    if (IsOpen())
        Close();
}

void DosFile::Assign(std::string_view name) {
    name_ = std::string(name);
}

// A file still open is closed first, and the result of that close is dropped. created_ stays false
// on this path, so Close starts no write-back for a file that was merely opened.
int DosFile::Reset() {
    if (IsOpen())
        Close();
    int access = fileSettings.SharedMode == FileMode::ReadOnly    ? O_RDONLY
                 : fileSettings.SharedMode == FileMode::WriteOnly ? O_WRONLY
                                                                  : O_RDWR;
    // Opening changes nothing; only an open that is for writing alone counts as a change.
    BeginOperation();
    int result = OpenExistingFile(name_, access, access == O_WRONLY, fd_, &hostPath_);
    if (result != 0)
        return NoteFailure(result, "open", name_);
    // BlockRead and BlockWrite test these flags, so the wrong direction gives ErrAccessDenied
    // without a host call.
    readable_ = access != O_WRONLY;
    writable_ = access != O_RDONLY;
    timePending_ = false;
    return 0;
}

// Opens for both reading and writing whatever the shared file-open mode says.
int DosFile::Rewrite() {
    if (IsOpen())
        Close();
    BeginOperation();
    int result = CreateOrTruncate(name_, O_RDWR, fd_, &hostPath_);
    if (result != 0)
        return NoteFailure(result, "create", name_);
    readable_ = true;
    writable_ = true;
    created_ = true;
    timePending_ = false;
    return 0;
}

// The order counts: the time stamp is set after the last write, which would otherwise move it, and
// while the descriptor is still open. The first error is the one returned, yet the handle is reset
// whatever failed.
int DosFile::Close() {
    if (!IsOpen())
        return ErrNotOpen;
    int result = 0;
    if (timePending_) {
        // UTIME_OMIT leaves the access time as it is; only the modification time is set.
        timespec times[2] = {{0, UTIME_OMIT}, HostTimes(pendingTime_)};
        if (futimens(fd_, times) != 0)
            result = DosErrorFromErrno(errno);
        else
            NoteHostEvent(HostEventType::Metadata, hostPath_);
    }
    // A file made afresh is what an installation writes most: its data starts on its way to
    // the disk now, so that the flush before the commit finds little left to write.
    if (created_ && written_)
        StartWriteBack(fd_);
    if (close(fd_) != 0 && result == 0)
        result = DosErrorFromErrno(errno);
    // Noted even when no byte was written, since being open for writing is enough to make a copy
    // doubtful. It must come before writable_ is cleared.
    if (writable_)
        NoteWrite(hostPath_); // the writes made through the handle
    fd_ = -1;
    created_ = false;
    written_ = false;
    readable_ = false;
    writable_ = false;
    timePending_ = false;
    return result;
}

int DosFile::BlockRead(void* buffer, size_t count, size_t& done) {
    done = 0;
    if (!IsOpen())
        return ErrNotOpen;
    if (!readable_)
        return ErrAccessDenied;
    // Asked after the handle's own checks, so a read refused by those never reaches the fault
    // seam.
    if (ReadMustFail())
        return ErrDiskRead;
    if (const int error = ReadFully(fd_, static_cast<char*>(buffer), count, done); error != 0)
        return NoteFailure(ErrDiskRead, "read", name_, error);
    return 0;
}

int DosFile::ReadAt(int64_t position, void* buffer, size_t count, size_t& done) const {
    done = 0;
    if (!IsOpen())
        return ErrNotOpen;
    if (!readable_)
        return ErrAccessDenied;
    if (ReadFully(fd_, static_cast<char*>(buffer), count, done, position) != 0)
        return ErrDiskRead;
    return 0;
}

int DosFile::BlockWrite(const void* buffer, size_t count, size_t& done) {
    done = 0;
    if (!IsOpen())
        return ErrNotOpen;
    if (!writable_)
        return ErrAccessDenied;
    // An empty write returns before the fault seam is asked, so it does not count as a change.
    if (count == 0)
        return 0;
    if (ChangeMustFail())
        return ErrAccessDenied;
    // The seam may grant less than was asked. With count 512 and 100 allowed, WriteFully writes
    // 100 without an error, done is 100, and the test at the end records ENOSPC as the cause while
    // the result stays 0.
    size_t allowed = static_cast<size_t>(BytesAllowed(static_cast<int64_t>(count)));
    int error = WriteFully(fd_, static_cast<const char*>(buffer), allowed, done);
    // Told with done, not count: after a partial write only the bytes that reached the file are
    // reported, and this happens before any error returns.
    NoteHostWrite(fd_, static_cast<const char*>(buffer), done);
    written_ = written_ || done > 0;
    // A full disk is no error here: the caller sees fewer bytes written, and its write error
    // has this as its cause.
    if (error != 0 && error != ENOSPC && error != EDQUOT)
        return NoteFailure(ErrDiskWrite, "write", name_, error);
    if (done < count)
        NoteFailure(ErrDiskWrite, "write", name_, error != 0 ? error : ENOSPC);
    return 0;
}

int DosFile::Truncate() {
    if (!IsOpen())
        return ErrNotOpen;
    if (!writable_)
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    // The position decides the new size: at 400 in a file of 1000 bytes, 400 remain. At a position
    // past the end, ftruncate lengthens the file with zero bytes instead.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ftruncate(fd_, at) != 0)
        return ErrDiskWrite;
    NoteHostTruncate(fd_);
    return 0;
}

int DosFile::Seek(int64_t position) {
    if (!IsOpen())
        return ErrNotOpen;
    // A position past the end is accepted, as lseek allows it; the file grows only when something
    // is written there.
    if (position < 0 || lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        return ErrDiskRead;
    return 0;
}

int64_t DosFile::FilePos() const {
    if (!IsOpen())
        return -1;
    return static_cast<int64_t>(lseek(fd_, 0, SEEK_CUR));
}

int64_t DosFile::FileSize() const {
    struct stat st {};
    if (!IsOpen() || fstat(fd_, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int DosFile::GetFTime(uint32_t& packed) const {
    packed = 0;
    if (!IsOpen())
        return ErrNotOpen;
    // The host does not have this stamp until Close, so the pending one is the answer.
    if (timePending_) {
        packed = pendingTime_;
        return 0;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        return DosErrorFromErrno(errno);
    packed = PackedFromHostTime(st.st_mtime);
    return 0;
}

// Nothing reaches the host here: a later call replaces the pending stamp, and a failure to set it
// appears in the result of Close.
int DosFile::SetFTime(uint32_t packed) {
    if (!IsOpen())
        return ErrNotOpen;
    if (ChangeMustFail())
        return ErrAccessDenied;
    // Kept until the close, so that writes in between do not move it.
    pendingTime_ = packed;
    timePending_ = true;
    return 0;
}

namespace {
int EraseFile(std::string_view path) {
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists())
        return r.Error;
    // unlink asks only for write access to the directory and ignores the file's own mode, so the
    // read-only rule has to be enforced here.
    if (!r.IsRegular() || IsReadOnly(r.St) || !DirectoryWritable(r.ParentHost))
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    NoteWrite(r.Host);
    if (unlink(r.Host.c_str()) != 0)
        return DosErrorFromErrno(errno);
    // Must follow the unlink: it takes the directory's new status into the kept listing, which
    // would otherwise look outdated and be read again.
    NoteOwnChange(r.ParentHost);
    NoteHostEvent(HostEventType::Delete, r.Host);
    return 0;
}

int RenameEntry(std::string_view oldPath, std::string_view newPath) {
    ResolvedPath from = ResolvePath(oldPath);
    if (!from.Exists())
        return from.Error;
    ResolvedPath to = ResolvePath(newPath);
    if (to.Error == ErrPathNotFound || !to.ValidName)
        return ErrPathNotFound;
    if (!to.Exists() && to.Error != ErrFileNotFound)
        return to.Error; // the host did not show what is there
    // Drive letters are compared, so two drives mapped to one file system still count as different
    // devices.
    if (from.Dos[0] != to.Dos[0])
        return ErrNotSameDevice;
    // An existing target includes the entry's own name, so a change of case alone is refused here;
    // SetHostName does that.
    if (from.IsRoot || to.IsRoot || to.Exists())
        return ErrAccessDenied;
    if (from.IsRegular() && IsReadOnly(from.St))
        return ErrAccessDenied;
    if (!DirectoryWritable(from.ParentHost) || !DirectoryWritable(to.ParentHost))
        return ErrAccessDenied;
    // The added backslash keeps siblings apart: C:\A may become C:\AB, but not C:\A\B.
    if (from.IsDirectory() && to.Dos.rfind(from.Dos + "\\", 0) == 0)
        return ErrAccessDenied; // a directory cannot move into itself
    if (ChangeMustFail())
        return ErrAccessDenied;
    NoteWrite(from.Host);
    NoteWrite(to.Host);
    const int result = RenameNoReplace(from.Host, to.Host);
    if (result == 0) {
        NoteOwnChange(from.ParentHost);
        if (to.ParentHost != from.ParentHost)
            NoteOwnChange(to.ParentHost);
    }
    return result;
}
} // namespace

// The work sits in EraseFile so that each of its early returns passes through NoteFailure. Rename
// is built the same way and reports the old path.
int Erase(std::string_view path) {
    BeginOperation();
    return NoteFailure(EraseFile(path), "delete", path);
}

int Rename(std::string_view oldPath, std::string_view newPath) {
    BeginOperation();
    return NoteFailure(RenameEntry(oldPath, newPath), "rename", oldPath);
}

int GetFAttr(std::string_view path, uint16_t& attributes) {
    attributes = 0;
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists())
        return r.Error;
    if (r.IsDirectory()) {
        // A read-only directory cannot be written to; its attribute word does not read.
        if (IsReadOnly(r.St))
            return ErrAccessDenied;
        attributes = DirectoryAttr;
        return 0;
    }
    // Every regular file reads as archive, 0x20, or 0x21 when read-only; hidden and system are
    // never reported.
    attributes = ArchiveAttr | (IsReadOnly(r.St) ? ReadOnlyAttr : 0);
    return 0;
}

bool GetFileIdentity(std::string_view path, FileIdentity& identity) {
    ResolvedPath r = ResolvePath(path);
    if (!r.IsRegular())
        return false;
    identity.Host = r.Host;
    identity.Device = r.St.st_dev;
    identity.Inode = r.St.st_ino;
    identity.Size = r.St.st_size;
    identity.ModifiedNs = ObservedStampNs(r.St.st_mtim);
    identity.ChangedNs = ObservedStampNs(r.St.st_ctim);
    return true;
}

bool GetDirectoryIdentity(std::string_view path, FileIdentity& identity) {
    ResolvedPath r = ResolvePath(path);
    if (!r.IsDirectory())
        return false;
    char canonical[PATH_MAX];
    // Size and times stay zero, so entries that come or go do not alter a directory's identity.
    identity = FileIdentity{};
    identity.Host = realpath(r.Host.c_str(), canonical) != nullptr ? canonical : r.Host;
    identity.Device = r.St.st_dev;
    identity.Inode = r.St.st_ino;
    return true;
}

bool FileExists(std::string_view path) {
    ResolvedPath r = ResolvePath(path);
    return r.IsRegular();
}

int SetFAttr(std::string_view path, uint16_t attributes) {
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists())
        return r.Error;
    if (r.IsRoot)
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    mode_t mode = r.St.st_mode & 07777;
    // Only the owner's write bit changes: 0664 becomes 0464 when read-only is set, and 0444
    // becomes 0644 when it is cleared. Other attribute bits are ignored.
    mode = (attributes & ReadOnlyAttr) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    NoteWrite(r.Host);
    if (chmod(r.Host.c_str(), mode) != 0)
        return DosErrorFromErrno(errno);
    NoteHostEvent(HostEventType::Metadata, r.Host);
    return 0;
}

std::string HostNameOf(std::string_view path) {
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists() || r.IsRoot)
        return {};
    return r.Host.substr(r.Host.rfind('/') + 1);
}

int SetHostName(std::string_view path, std::string_view hostName) {
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists())
        return r.Error;
    const std::string present = r.Host.substr(r.Host.rfind('/') + 1);
    if (present == hostName)
        return 0;
    // Only case may differ: Readme.txt is accepted for README.TXT, Notes.txt is not.
    if (r.IsRoot || UpperDos(hostName) != UpperDos(present))
        return ErrAccessDenied;
    if (!DirectoryWritable(r.ParentHost))
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    const std::string to = JoinHost(r.ParentHost, std::string(hostName));
    NoteWrite(r.Host);
    NoteWrite(to);
    const int result = RenameNoReplace(r.Host, to);
    // The kept listing holds the names with lower-case letters, so it must be dropped here; a
    // lookup that trusted the old one would miss the new spelling.
    NoteMixedCaseEntry(r.ParentHost);
    return result;
}

int GetFTime(std::string_view path, uint32_t& packed) {
    packed = 0;
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists())
        return r.Error;
    packed = PackedFromHostTime(r.St.st_mtime);
    return 0;
}

// Takes effect at once, unlike the stamp set through an open DosFile.
int SetFTime(std::string_view path, uint32_t packed) {
    ResolvedPath r = ResolvePath(path);
    if (!r.Exists())
        return r.Error;
    if (ChangeMustFail())
        return ErrAccessDenied;
    timespec times[2] = {{0, UTIME_OMIT}, HostTimes(packed)};
    NoteWrite(r.Host);
    if (utimensat(AT_FDCWD, r.Host.c_str(), times, 0) != 0)
        return DosErrorFromErrno(errno);
    NoteHostEvent(HostEventType::Metadata, r.Host);
    return 0;
}

int CopyTimeAndMode(std::string_view fromPath, std::string_view toPath) {
    ResolvedPath from = ResolvePath(fromPath);
    if (!from.Exists())
        return from.Error;
    ResolvedPath to = ResolvePath(toPath);
    if (!to.Exists())
        return to.Error;
    if (!from.IsRegular() || !to.IsRegular())
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    const timespec times[2] = {{0, UTIME_OMIT}, from.St.st_mtim};
    NoteWrite(to.Host);
    // The time goes first, and chmod leaves the modification time alone. When chmod fails, the new
    // time remains although an error is returned.
    if (utimensat(AT_FDCWD, to.Host.c_str(), times, 0) != 0 ||
        chmod(to.Host.c_str(), from.St.st_mode & 07777) != 0)
        return DosErrorFromErrno(errno);
    NoteHostEvent(HostEventType::Metadata, to.Host);
    return 0;
}

} // namespace dos
