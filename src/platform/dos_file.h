// Untyped files of one-byte records, attributes and packed time stamps, with DOS rules
// enforced by the layer (read-only files and directories), whatever the host permits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// File attributes.
inline constexpr uint16_t ReadOnlyAttr = 0x01;
inline constexpr uint16_t HiddenAttr = 0x02;
inline constexpr uint16_t SysFileAttr = 0x04;
inline constexpr uint16_t VolumeIdAttr = 0x08;
inline constexpr uint16_t DirectoryAttr = 0x10;
inline constexpr uint16_t ArchiveAttr = 0x20;
inline constexpr uint16_t AnyFileAttr = 0x3F;

// The shared file-open mode: the access in which Reset opens an existing untyped file.
enum class FileMode : uint8_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };
FileMode SharedFileMode();
void SetSharedFileMode(FileMode mode);

class DosFile {
  public:
    DosFile() = default;
    explicit DosFile(std::string_view name) { Assign(name); }
    ~DosFile(); // closes an open file
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;

    void Assign(std::string_view name); // the DOS name, expanded when opened
    const std::string& Name() const { return name_; }

    // Results are DOS error codes, 0 for success.
    int Reset();   // open an existing file in the shared file-open mode
    int Rewrite(); // create or truncate, read/write
    int Close();
    bool IsOpen() const { return fd_ >= 0; }

    // A full disk makes BlockWrite write fewer bytes (done < count) with result 0.
    int BlockRead(void* buffer, size_t count, size_t& done);
    int BlockWrite(const void* buffer, size_t count, size_t& done);
    // Reads at a position without moving the file's own: several threads may read one open
    // file at once this way. The fault seam does not count these reads as they are made:
    // the caller tallies them and puts them to it in turn (CountReadsMadeAhead).
    int ReadAt(int64_t position, void* buffer, size_t count, size_t& done) const;
    int Seek(int64_t position);
    int Truncate(); // cuts the file at the current position
    int64_t FilePos() const;
    int64_t FileSize() const;

    int GetFTime(uint32_t& packed) const; // of the open file
    int SetFTime(uint32_t packed);        // applied to the open file (kept at close)

  private:
    std::string name_;
    std::string hostPath_;
    int fd_ = -1;
    bool readable_ = false;
    bool writable_ = false;
    bool created_ = false; // made or truncated by Rewrite
    bool written_ = false; // data written through this handle since it was opened
    uint32_t pendingTime_ = 0;
    bool timePending_ = false;
};

// Operations on closed files by name; results are DOS error codes.
int Erase(std::string_view path);
int Rename(std::string_view oldPath, std::string_view newPath); // fails when the target exists
int GetFAttr(std::string_view path, uint16_t& attributes);
// Whether a file (not a directory) of this name exists, whatever its attributes and the
// shared file-open mode.
bool FileExists(std::string_view path);
int SetFAttr(std::string_view path, uint16_t attributes);
// The name of an existing file or directory as the host spells it (the DOS name may stand
// for a host name in any case); empty when there is none.
std::string HostNameOf(std::string_view path);
// Gives an existing entry back a host name that differs from its present one in case only,
// such as the one a rename to a new DOS name loses. Nothing to do when it has that name.
int SetHostName(std::string_view path, std::string_view hostName);

// What tells one state of an existing regular file from another: its host entry, inode,
// size and time stamps.
struct FileIdentity {
    std::string Host;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
// One lookup; false when the path names no regular file.
bool GetFileIdentity(std::string_view path, FileIdentity& identity);
// The same of a directory, with its canonical host path (links resolved), so that two
// mappings that reach one directory give the same; false when the path names none.
bool GetDirectoryIdentity(std::string_view path, FileIdentity& identity);

// The layer numbers its writes to files (opening one for writing or creating it, closing it
// after that, erase, rename, attributes and time stamps by name), so that a copy of a file
// kept in memory can tell whether the layer has written the file since the copy was made.
uint64_t LastWriteNumber();
// Whether a write after number `since` may have reached the host file (true when more
// writes followed than the layer remembers).
bool WrittenSince(const std::string& hostPath, uint64_t since);
int GetFTime(std::string_view path, uint32_t& packed);
int SetFTime(std::string_view path, uint32_t packed);
// Gives the file `toPath` the host modification time (to the nanosecond) and the permission
// bits of the file `fromPath`, as a copy that is to stand for its original needs them.
int CopyTimeAndMode(std::string_view fromPath, std::string_view toPath);

} // namespace dos
