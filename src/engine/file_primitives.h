// The file-system primitives: every change the installer makes to the disk, and most of its
// questions about the disk, go through these. Each reports on the output router: a P line
// for a change, D lines with its findings under Debug, an E line when it fails. Under Trace
// a primitive that would change the disk writes one T line that reads like the equivalent
// shell command instead, and reports success; ChangeDirectory still changes the directory.
//
// A name is a disk path or an archive-member reference (archive path, '>', member number).
// Copying, appending, checksums and time stamps work on both through file sources, looked
// up in (and, for a disk path, added to) the sources of the package being installed that
// the caller gives; attributes, deletion and renaming apply to disk paths only.
//
// Operations that may fail answer an Outcome (foundation/outcome.h). String arguments are taken as
// copies of capacity 255, except for StripCurrentDirectory. The installation's state gives
// the switches (Trace, Debug) and the current directory.
#pragma once
#include "archive/file_source.h"
#include "foundation/bounded_string.h"
#include "foundation/file_state.h"
#include "foundation/outcome.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class ExtractAhead;
class FileSource;
struct InstallationState;

// The installation's CurrentDirectory taken from the current directory of the current drive.
void InitCurrentDirectory(InstallationState& state);

// The directory a directory primitive acts on: the directory part of the path expanded to
// a full upper-case path (capacity 67; no directory part gives the current directory),
// without trailing backslash unless it is a root. C:\VELDRAK\NL\MAIN.PRG -> C:\VELDRAK\NL.
BoundedString<67> DirectoryOf(std::string_view path);

[[nodiscard]] Outcome MakeDirectory(const InstallationState& state, std::string_view path);
[[nodiscard]] Outcome RemoveDirectory(const InstallationState& state, std::string_view path);
// Attribute word of the path's directory, 0 when it cannot be read.
uint16_t DirectoryAttributes(const InstallationState& state, std::string_view path);
// Success: the path's directory exists. Changes into it and straight back; when the
// way back fails the program ends with a run-time error.
[[nodiscard]] Outcome CheckDirectory(const InstallationState& state, std::string_view path);
// Makes the path's directory current (relative for a descent, ".." steps for an ascent).
[[nodiscard]] Outcome ChangeDirectory(InstallationState& state, std::string_view path);

// A text append: what is appended starts on a line of its own (a Ctrl-Z that ends the
// destination is dropped, a last line without its line end is ended first).
[[nodiscard]] Outcome AppendFile(InstallationState& state, SourceList& sources,
                                 std::string_view source, std::string_view destination);
// A disk-file source refuses an existing destination; an archive member overwrites it.
[[nodiscard]] Outcome CopyFile(InstallationState& state, SourceList& sources,
                               std::string_view source, std::string_view destination);
// Gives a copy the host modification time (to the nanosecond) and the permission bits of its
// original, so that the copy can later take the original's place unchanged. Nothing under
// Trace.
[[nodiscard]] Outcome CopyFileStamp(const InstallationState& state, std::string_view original,
                                    std::string_view copy);
// CRC-16 (4 hexadecimal digits) and CRC-32 (8) of the content.
[[nodiscard]] Outcome ComputeFileCrcs(const InstallationState& state, SourceList& sources,
                                      std::string_view name, BoundedString<8>& crc16,
                                      BoundedString<8>& crc32);
// Computes ahead, side by side on several cores, what ComputeFileCrcs of these names will
// give where they name archive members, so that ComputeFileCrcs, called in turn, finds it
// known; ComputeFileCrcs still writes every line and reports every failure itself.
void PrecomputeFileCrcs(const InstallationState& state, SourceList& sources,
                        std::span<const std::string_view> names);
// While it lives, the archive members that these names name (in the order in which they
// are about to be copied or appended) are decoded ahead of the copies, on a worker; nil
// when they name none. Every line stays the primitives' own.
std::unique_ptr<ExtractAhead> DecodeAhead(SourceList& sources,
                                          std::span<const std::string_view> names);
// The CRC-32 (8 hexadecimal digits) of a disk file as it is now, read past every file source.
[[nodiscard]] Outcome ComputeDiskFileCrc32(std::string_view path, BoundedString<8>& crc32);
// Whether two files hold the same contents (both CRCs), numbered as the system numbers it.
enum class Comparison : uint8_t { Equal = 0, Different = 1, Unknown = 2 };
// Unknown: a CRC of either cannot be computed.
[[nodiscard]] Comparison CompareFiles(const InstallationState& state, SourceList& sources,
                                      std::string_view a, std::string_view b);
// A missing file is left alone and gives Success; a read-only one is made writable first; one the
// host will not show (an input or output error, access denied) fails.
[[nodiscard]] Outcome DeleteFile(InstallationState& state, std::string_view path);
// Fails when the old file is missing or the new one exists.
[[nodiscard]] Outcome RenameFile(InstallationState& state, std::string_view oldPath,
                                 std::string_view newPath);
// Gives a file back the host name it had (the same name in another case); nothing when the
// file is missing or has that name.
[[nodiscard]] Outcome RestoreHostName(InstallationState& state, std::string_view path,
                                      std::string_view hostName);

// Attribute word of a disk file, 0 when it cannot be read (always for a member reference).
uint16_t GetFileAttributes(const InstallationState& state, std::string_view name);
[[nodiscard]] Outcome SetFileAttributes(InstallationState& state, std::string_view name,
                                        uint16_t attributes);
[[nodiscard]] Outcome ClearReadOnly(InstallationState& state, std::string_view name);

// Present (exists and is not empty), Empty or Missing. An empty name gives Present; a member
// reference is answered from the sources only. A disk file counts as existing whatever its
// attributes and the shared file-open mode. Unknown, with an E line naming the file and the
// reason, when the disk cannot tell: every caller takes that for a failure.
[[nodiscard]] FileState CheckFile(const InstallationState& state, SourceList& sources,
                                  std::string_view name);
// The same outside a package (start-up, the configuration, the log file), where there are
// no sources: a member reference names nothing and is missing.
[[nodiscard]] FileState CheckFile(const InstallationState& state, std::string_view name);

// Packed date and time of a source, 0 when there is none.
int32_t GetFileTimestamp(const InstallationState& state, SourceList& sources,
                         std::string_view name);
[[nodiscard]] Outcome TouchFile(const InstallationState& state, SourceList& sources,
                                std::string_view name, int32_t time);

// The source of the name in the sources (as given, then expanded); otherwise a new
// disk-file source for a disk path, added to them; nil for a member reference they lack.
FileSource* FindSource(SourceList& sources, std::string_view name);

// Removes CurrentDirectory and its backslash from the front of the path, unless
// CurrentDirectory is a root. Used to shorten the paths in T lines.
void StripCurrentDirectory(const InstallationState& state, std::string& path);

// Two upper-case hexadecimal digits.
std::string HexByte(uint8_t b);
