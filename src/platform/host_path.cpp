/*
 * Applies DOS rules to host files: which entries a drive shows, which opens and creates are
 * refused, and which DOS code a host errno becomes. OpenExistingFile and CreateOrTruncate share
 * one order: resolve the path, refuse by DOS rules, ask the fault seam, make the host call, then
 * number the write. Those numbers go into one file-scope ring, which WrittenSince searches, so
 * that a caller holding an earlier LastWriteNumber can tell whether a file may have been written
 * through this layer since.
 */
#include "platform/host_path.h"

#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/extended_error.h"
#include "platform/fault_injection.h"
#include "platform/host_caches.h"
#include "platform/run_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>

namespace dos {

// The slash added to the root keeps siblings out: with the root /srv/c, /srv/c/A lies inside and
// /srv/cd does not. The comparison is textual, so the path must already be free of links and dots.
bool InsideRoot(const std::string& canonical, const std::string& hostRoot) {
    return hostRoot == "/" || canonical == hostRoot || canonical.rfind(hostRoot + "/", 0) == 0;
}

// For a link, st is overwritten with the status of its target, so the caller sees the target's
// type and size. After false, st may hold the link's own status and must not be used.
bool VisibleHostEntry(const std::string& hostPath, const std::string& hostRoot, struct stat& st) {
    if (lstat(hostPath.c_str(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (realpath(hostPath.c_str(), target) == nullptr || !InsideRoot(target, hostRoot) ||
            stat(target, &st) != 0)
            return false;
    }
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// Looks at the owner's write bit, not at the rights of this process, so the host may still refuse
// the change afterwards.
bool DirectoryWritable(const std::string& hostDir) {
    struct stat st {};
    return stat(hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !IsReadOnly(st);
}

std::vector<HostEntry> ListDosEntries(const std::string& hostDir, const std::string& hostRoot) {
    std::map<std::string, HostEntry> chosen; // by DOS name
    // A directory that cannot be opened gives the same empty list as one without visible entries.
    DIR* dir = opendir(hostDir.c_str());
    if (dir == nullptr)
        return {};
    while (dirent* entry = readdir(dir)) {
        std::string hostName = entry->d_name;
        if (!IsValidDosName(hostName))
            continue;
        struct stat st {};
        if (!VisibleHostEntry(JoinHost(hostDir, hostName), hostRoot, st))
            continue;
        std::string dosName = UpperDos(hostName);
        auto it = chosen.find(dosName);
        if (it == chosen.end()) {
            chosen.emplace(dosName, HostEntry{dosName, hostName, st});
            continue;
        }
        // The same entry that resolving the DOS name picks: exact, else first in byte order.
        const std::string& kept = it->second.HostName;
        // With readme.txt kept, Readme.txt replaces it because R sorts before r; README.TXT
        // replaces either and is then not replaced itself.
        if (kept != dosName && (hostName == dosName || hostName < kept))
            it->second = HostEntry{dosName, hostName, st};
    }
    closedir(dir);
    std::vector<HostEntry> entries;
    entries.reserve(chosen.size());
    for (auto& [dosName, entry] : chosen)
        entries.push_back(std::move(entry));
    return entries;
}

namespace {

// Only a hash of the path is kept: two paths that share one can make an unwritten file read as
// written, but not the reverse.
struct WriteRecord {
    size_t HostHash = 0;
    uint64_t Number = 0;
};

constexpr size_t WriteRecords = 64;

// The writes this layer made, numbered. The numbers only grow, also across a reset: a number
// kept from before must still read as written since.
struct WriteNumbers {
    std::array<WriteRecord, WriteRecords> Records;
    uint64_t Last = 0;
    uint64_t ForgottenUpTo = 0; // the records of writes up to this number are gone
};

// Plain data: safe to destroy with the other file-scope objects.
WriteNumbers writes;

} // namespace

// Counting up first makes 1 the first number, so 0 stands for the time before any write. Write 65
// lands in slot 1 and overwrites write 1.
void NoteWrite(const std::string& hostPath) {
    ++writes.Last;
    writes.Records[writes.Last % WriteRecords] = {std::hash<std::string>{}(hostPath), writes.Last};
}

uint64_t LastWriteNumber() {
    return writes.Last;
}

void ForgetWriteNumbers() {
    writes.Records = {};
    writes.ForgottenUpTo = writes.Last;
}

bool WrittenSince(const std::string& hostPath, uint64_t since) {
    // No write was numbered after `since`, so the answer is no even with the caches off or the
    // records forgotten.
    if (since >= writes.Last)
        return false;
    // Where the ring cannot settle the question, the file counts as written. With Last at 100, a
    // `since` of 37 leaves writes 38 to 100 to compare, while 36 is already taken as too old.
    if (!CachesEnabled() || since < writes.ForgottenUpTo || writes.Last - since >= WriteRecords)
        return true;
    const size_t hash = std::hash<std::string>{}(hostPath);
    for (uint64_t n = since + 1; n <= writes.Last; ++n) {
        if (writes.Records[n % WriteRecords].HostHash == hash)
            return true;
    }
    return false;
}

int OpenExistingFile(std::string_view dosPath, int access, bool countChange, int& fd,
                     std::string* hostPath) {
    fd = -1;
    ResolvedPath r = ResolvePath(dosPath);
    if (!r.Exists())
        return r.Error;
    if (!r.IsRegular())
        return ErrAccessDenied;
    if (access != O_RDONLY && IsReadOnly(r.St))
        return ErrAccessDenied;
    // The DOS refusals above come first, so an open they refuse does not reach the fault seam;
    // ChangeMustFail is asked only when countChange is set.
    if (countChange && ChangeMustFail())
        return ErrAccessDenied;
    if (const int injected = OpenMustFail())
        return DosErrorFromErrno(injected);
    int opened = open(r.Host.c_str(), access | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
        return DosErrorFromErrno(errno);
    // The number is taken once, at the open: WriteFully numbers nothing itself.
    if (access != O_RDONLY)
        NoteWrite(r.Host);
    if (hostPath != nullptr)
        *hostPath = r.Host;
    fd = opened;
    return 0;
}

int CreateOrTruncate(std::string_view dosPath, int access, int& fd, std::string* hostPath) {
    fd = -1;
    ResolvedPath r = ResolvePath(dosPath);
    if (r.Error == ErrPathNotFound || !r.ValidName)
        return ErrPathNotFound;
    if (!r.Exists() && r.Error != ErrFileNotFound)
        return r.Error; // the host did not show what is there: nothing is made in its place
    if (r.IsRoot || (r.Exists() && (!r.IsRegular() || IsReadOnly(r.St))))
        return ErrAccessDenied;
    // Only a new entry changes the directory, so truncating an existing file does not need it
    // writable.
    if (!r.Exists() && !DirectoryWritable(r.ParentHost))
        return ErrAccessDenied;
    if (ChangeMustFail())
        return ErrAccessDenied;
    // A new entry never takes the place of a host entry the layer does not show (such as a
    // link leading out of the drive): the create fails instead of following it.
    int flags = access | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | (r.Exists() ? 0 : O_EXCL);
    int opened = open(r.Host.c_str(), flags, 0666);
    if (opened < 0)
        return DosErrorFromErrno(errno);
    // r still describes the path before the open, which tells a file just made from one truncated.
    if (!r.Exists()) {
        NoteOwnChange(r.ParentHost);
        NoteHostEvent(HostEventType::Create, r.Host);
    } else {
        NoteHostTruncate(opened);
    }
    NoteWrite(r.Host);
    if (hostPath != nullptr)
        *hostPath = r.Host;
    fd = opened;
    return 0;
}

// `written` is valid on failure too: JournalFile::Append relies on it when it cuts off a partial
// record.
int WriteFully(int fd, const char* data, size_t count, size_t& written) {
    written = 0;
    while (written < count) {
        ssize_t n = write(fd, data + written, count - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A write that takes nothing would repeat forever, so it is reported as a full disk.
        if (n == 0)
            return ENOSPC;
        written += static_cast<size_t>(n);
    }
    return 0;
}

int ReadFully(int fd, char* data, size_t count, size_t& done, int64_t position) {
    done = 0;
    while (done < count) {
        ssize_t n = position < 0 ? read(fd, data + done, count - done)
                                 : pread(fd, data + done, count - done,
                                         static_cast<off_t>(position) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // The end of the file is no error: a caller must compare `done` with `count` to notice a
        // short read.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int DosErrorFromErrno(int error) {
    NoteHostErrno(error);
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return ErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ErrPathNotFound;
    case EMFILE:
    case ENFILE:
        return ErrTooManyFiles;
    case EBADF:
        return ErrInvalidHandle;
    case EXDEV:
        return ErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
        return ErrDiskWrite;
    case EIO:
        return ErrDiskRead;
    default: // EACCES, EPERM, EROFS, EEXIST, ENOTEMPTY, EBUSY, EISDIR, EINVAL, ...
        return ErrAccessDenied;
    }
}

} // namespace dos
