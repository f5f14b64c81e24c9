// The host side of DOS paths, shared by the layer's own files (not for the installer): a
// DOS path resolved onto the host directory tree of its drive, with the DOS rules that
// several operations check (valid names, read-only entries, host errors as DOS codes).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A DOS path resolved onto the host.
struct ResolvedPath {
    // 0: the entry exists; ErrFileNotFound: the last component does not exist (its parent
    // does); ErrPathNotFound: the drive is not mapped or a parent is missing; another DOS
    // error: the host refused to tell whether the last component exists.
    int Error = 0;
    std::string Dos;        // the expanded DOS path
    std::string Host;       // the existing entry, or the path a new entry gets
    std::string ParentHost; // host directory that holds the entry (the root for a root)
    std::string Root;       // host root of the drive
    bool IsRoot = false;    // the path is the drive's root
    bool ValidName = true;  // the last component is a valid DOS name
    struct stat St {};      // valid when Error is 0

    bool Exists() const { return Error == 0; }
    bool IsDirectory() const { return Exists() && S_ISDIR(St.st_mode); }
    bool IsRegular() const { return Exists() && S_ISREG(St.st_mode); }
};

ResolvedPath ResolvePath(std::string_view dosPath);

// Read-only in DOS terms: the owner's write permission bit is clear.
inline bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}
// Whether a canonical host path is the host root of a drive or lies below it.
bool InsideRoot(const std::string& canonical, const std::string& hostRoot);
// Whether a host entry is visible through the layer: a regular file or a directory (st
// filled), reached without leaving the drive's host root. A symbolic link counts as what it
// names when that lies within the root; a link that leads outside, or nowhere, is not seen.
bool VisibleHostEntry(const std::string& hostPath, const std::string& hostRoot, struct stat& st);

// After this layer has made, removed or renamed an entry of a host directory (a new entry
// always has an upper-case name): the directory's listing of mixed-case names stays as it
// is, with the directory's new status; it is used again at once while the directory is
// watched, otherwise once the new times are older than the file system's granularity.
void NoteOwnChange(const std::string& hostDir);
// After this layer has given an entry of a host directory a name with lower-case letters:
// the directory's listing of such names is read again.
void NoteMixedCaseEntry(const std::string& hostDir);

// Numbers a write to the host file (see LastWriteNumber).
void NoteWrite(const std::string& hostPath);

// The layer's own caches forgotten (see host_caches.h): the listings and known directories
// of lookups, and the write numbers (every file counts as written since any number before).
void ForgetLookupCaches();
void ForgetWriteNumbers();

// Whether new entries may be created in, or entries removed from, a host directory.
bool DirectoryWritable(const std::string& hostDir);

// The visible entries of a host directory: valid DOS names only, one per DOS name (the
// entry case-insensitive resolution picks), sorted by DOS name, each with what
// VisibleHostEntry found of it.
struct HostEntry {
    std::string DosName;
    std::string HostName;
    struct stat St {};
};
std::vector<HostEntry> ListDosEntries(const std::string& hostDir, const std::string& hostRoot);

// Opens an existing regular file (host open flags O_RDONLY, O_WRONLY or O_RDWR). Opening
// for writing is refused for a read-only file; it counts as a change when countChange.
// `hostPath` (when given) gets the host path opened.
int OpenExistingFile(std::string_view dosPath, int access, bool countChange, int& fd,
                     std::string* hostPath = nullptr);
// Creates or truncates a file (a change): refused for a read-only file, a directory, an
// invalid name and in a read-only directory.
int CreateOrTruncate(std::string_view dosPath, int access, int& fd,
                     std::string* hostPath = nullptr);

// write() until all is written, a full disk or an error; the errno, 0 on success.
int WriteFully(int fd, const char* data, size_t count, size_t& written);
// read() until count bytes or the end; the errno, 0 on success. With a position, pread()
// from there instead, the file's own position left as it is.
int ReadFully(int fd, char* data, size_t count, size_t& done, int64_t position = -1);

// Host path of an entry in a host directory.
std::string JoinHost(const std::string& dir, const std::string& name);

// A host errno as a DOS error code.
int DosErrorFromErrno(int error);

// Upper case of ASCII letters, as DOS shows names.
std::string UpperDos(std::string_view text);

} // namespace dos
