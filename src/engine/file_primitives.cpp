#include "engine/file_primitives.h"

#include "archive/crc.h"
#include "archive/extract_ahead.h"
#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "archive/member_crcs.h"
#include "console/output_router.h"
#include "engine/installation_state.h"
#include "foundation/string_helpers.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/progress_row.h"
#include "platform/run_error.h"
#include "platform/text_file.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Arg = BoundedString<255>;

bool IsMemberReference(std::string_view name) {
    return name.find('>') != std::string_view::npos;
}

// Whether the name is a directory's, as a directory search shows it.
bool NamesDirectory(std::string_view name) {
    dos::SearchRec found;
    return dos::FindFirst(name, dos::DirectoryAttr, found) == 0 &&
           (found.Attr & dos::DirectoryAttr) != 0;
}

// Whether a disk file of the name is there (Present), is not (Missing; a directory is no
// file), or the host refuses to tell (Unknown), without opening it.
FileState LookUpFile(std::string_view name) {
    uint16_t word = 0;
    const int error = dos::GetFAttr(name, word);
    if (error == 0)
        return (word & dos::DirectoryAttr) != 0 ? FileState::Missing : FileState::Present;
    if (error == dos::ErrFileNotFound || error == dos::ErrPathNotFound)
        return FileState::Missing;
    return error == dos::ErrAccessDenied && NamesDirectory(name) ? FileState::Missing
                                                                 : FileState::Unknown;
}

// Whether a disk file exists, and its size; the DOS error when the disk cannot tell. The
// probe opens the file for reading only, whatever the shared file-open mode, so that a
// read-only file counts as present: treating it as missing would let it be overwritten
// without a backup or deleted by an undo. For the same reason only "not found" is missing;
// a directory of the name is no file either.
// Opens a disk file for reading only, whatever the shared file-open mode is: 0 or the
// DOS error code.
int OpenForReading(dos::DosFile& file) {
    const dos::FileMode mode = dos::SharedFileMode();
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    const int result = file.Reset();
    dos::SetSharedFileMode(mode);
    return result;
}

FileState ProbeFile(std::string_view name, int& error) {
    error = 0;
    dos::DosFile file(name);
    const int result = OpenForReading(file);
    if (result == dos::ErrFileNotFound || result == dos::ErrPathNotFound)
        return FileState::Missing;
    if (result != 0) {
        error = result;
        return result == dos::ErrAccessDenied && NamesDirectory(name) ? FileState::Missing
                                                                      : FileState::Unknown;
    }
    const int64_t size = file.FileSize();
    file.Close();
    if (size < 0) {
        error = dos::ErrDiskRead;
        return FileState::Unknown;
    }
    return size > 0 ? FileState::Present : FileState::Empty;
}

// Why a probe could not tell, for its E line.
std::string ProbeErrorText(int error) {
    switch (error) {
    case dos::ErrAccessDenied:
        return "access denied";
    case dos::ErrDiskRead:
        return "disk read error";
    default:
        return "DOS error " + std::to_string(error);
    }
}

// A packed time as year (right-aligned in 4) month day, a space, hour minute second.
std::string PackedTimeText(int32_t time) {
    const auto packed = static_cast<uint32_t>(time);
    return DateTimeText((packed >> 25) + 1980, (packed >> 21) & 0x0F, (packed >> 16) & 0x1F,
                        (packed >> 11) & 0x1F, (packed >> 5) & 0x3F, (packed & 0x1F) * 2);
}

// Whether the file's last character ends a line (CR or LF), or the file is empty; nullopt
// when it cannot be read.
std::optional<bool> EndsWithLineEnd(std::string_view path) {
    dos::DosFile file(path);
    const int opened = OpenForReading(file);
    if (opened != 0)
        return std::nullopt;
    const int64_t size = file.FileSize();
    if (size <= 0)
        return true;
    char last = 0;
    size_t done = 0;
    if (file.Seek(size - 1) != 0 || file.BlockRead(&last, 1, done) != 0 || done != 1)
        return std::nullopt;
    return last == '\r' || last == '\n';
}

// A DOS text append, made safe for the lines on both sides: a Ctrl-Z that ends the
// destination is dropped first, so that what is appended is not hidden behind it from
// every later text read (an edit would rewrite the file without it); and a last line
// without its line end is ended, so that the first appended line does not run on into it
// (a catalog would lose that entry and garble the one before).
bool PrepareTextAppend(std::string_view destination) {
    dos::TextFile file;
    file.Assign(destination);
    if (file.TryOpen(dos::OpenKind::Append) != 0)
        return false;
    if (file.TryClose() != 0)
        return false;
    const std::optional<bool> ended = EndsWithLineEnd(destination);
    if (!ended)
        return false;
    if (*ended)
        return true;
    if (file.TryOpen(dos::OpenKind::Append) != 0)
        return false;
    file.WriteLn();
    return file.TryClose() == 0;
}

// The member sources the names name, in their order, found as the primitives find a member:
// by its name as given.
std::vector<MemberSource*> MembersNamed(SourceList& sources,
                                        std::span<const std::string_view> names) {
    std::vector<MemberSource*> members;
    for (std::string_view name : names) {
        FileSource* source = FindRegisteredSource(Arg(name), sources);
        if (auto* member = dynamic_cast<MemberSource*>(source))
            members.push_back(member);
    }
    return members;
}

std::string Stripped(const InstallationState& state, std::string_view path) {
    std::string text(path);
    StripCurrentDirectory(state, text);
    return text;
}

// The second line of a failed copy or append: which files, also on a screen that does not
// show the progress lines. An archive member is named by its reference and its name.
void ReportTransferFiles(SourceList& sources, std::string_view sourceText,
                         std::string_view destinationText) {
    std::string member;
    if (sourceText.find('>') != std::string_view::npos) {
        if (FileSource* registered = FindRegisteredSource(sourceText, sources))
            member = " (" + registered->ShortName().Str() + ")";
    }
    Router().WriteLn("E  ", sourceText, member, " to ", destinationText);
}

// The copy and the append differ only in their texts and the source operation.
Outcome TransferFile(InstallationState& state, SourceList& sources, std::string_view sourceName,
                     std::string_view destinationName, bool append) {
    const Arg source = sourceName;
    const Arg destination = destinationName;
    Outcome result = Outcome::Failure;
    std::string sourceText(source.View());
    std::string destinationText(destination.View());
    if (FileSource* found = FindSource(sources, source)) {
        sourceText = found->FullName().View();
        destinationText = dos::ExpandPath(destination);
        if (state.Trace) {
            Router().WriteLn("Tcopy ", Stripped(state, sourceText), append ? " >> " : " ",
                             Stripped(state, destinationText));
            result = Outcome::Success;
        } else {
            Router().WriteLn(append ? "PAppend file " : "PCopy file ", sourceText, " to ",
                             destinationText);
            static_cast<void>(SecureBackupCopyOf(state.Journal, destinationText));
            if (ClearReadOnly(state, destinationText) == Outcome::Success &&
                (!append || PrepareTextAppend(destinationText))) {
                const dos::ProgressLabel label(Stripped(state, destinationText));
                result = append ? found->AppendTo(destinationText) : found->CopyTo(destinationText);
            }
        }
    }
    if (result == Outcome::Failure) {
        Router().WriteLn(append ? "EAppend failed" : "ECopy failed");
        ReportTransferFiles(sources, sourceText, destinationText);
    }
    return result;
}

} // namespace

void InitCurrentDirectory(InstallationState& state) {
    state.CurrentDirectory = dos::ExpandPath(dos::GetDir(0));
}

BoundedString<67> DirectoryOf(std::string_view path) {
    const std::string dir = dos::DirectoryOf(Arg(path).View());
    BoundedString<67> result = dos::ExpandPath(dir.empty() ? dos::GetDir(0) : dir);
    if (result.Length() > 3 && result[result.Length() - 1] == '\\')
        result.Truncate(result.Length() - 1);
    return result;
}

void StripCurrentDirectory(const InstallationState& state, std::string& path) {
    if (state.CurrentDirectory.Length() <= 3)
        return;
    const std::string_view current = state.CurrentDirectory.View();
    if (path.size() > current.size() && path.compare(0, current.size(), current) == 0 &&
        path[current.size()] == '\\')
        path.erase(0, current.size() + 1);
}

std::string HexByte(uint8_t b) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {Digits[b >> 4], Digits[b & 0x0F]};
}

Outcome CheckDirectory(const InstallationState& state, std::string_view path) {
    const BoundedString<67> dir = DirectoryOf(path);
    if (state.Debug)
        Router().Write("DChecking directory ", dir);
    Outcome result = Outcome::Failure;
    if (dos::ChDir(dir) == 0) {
        // Between primitives the platform's directory is CurrentDirectory; not getting back
        // there would leave every relative name wrong.
        dos::Check(dos::ChDir(state.CurrentDirectory));
        result = Outcome::Success;
    }
    if (state.Debug)
        Router().WriteLn(result == Outcome::Success ? " : exists" : " : does not exist");
    return result;
}

Outcome MakeDirectory(const InstallationState& state, std::string_view path) {
    if (CheckDirectory(state, path) == Outcome::Success)
        return Outcome::Success;
    const BoundedString<67> dir = DirectoryOf(path);
    if (state.Trace) {
        Router().WriteLn("Tmkdir ", dir);
        return Outcome::Success;
    }
    Router().WriteLn("PCreate directory ", dir);
    if (dos::MkDir(dir) != 0) {
        Router().WriteLn("ECreation of directory failed");
        return Outcome::Failure;
    }
    return Outcome::Success;
}

Outcome RemoveDirectory(const InstallationState& state, std::string_view path) {
    if (CheckDirectory(state, path) == Outcome::Failure)
        return Outcome::Success;
    const BoundedString<67> dir = DirectoryOf(path);
    if (state.Trace) {
        Router().WriteLn("Trmdir ", dir);
        return Outcome::Success;
    }
    Router().WriteLn("PDelete directory ", dir);
    if (dos::RmDir(dir) != 0) {
        Router().WriteLn("EDeletion of directory failed");
        return Outcome::Failure;
    }
    return Outcome::Success;
}

uint16_t DirectoryAttributes(const InstallationState& state, std::string_view path) {
    const BoundedString<67> dir = DirectoryOf(path);
    uint16_t word = 0;
    if (dos::GetFAttr(dir, word) != 0)
        word = 0;
    if (state.Debug)
        Router().WriteLn("DAttributes of ", dir, " are ", HexByte(word & 0xFF));
    return word;
}

Outcome ChangeDirectory(InstallationState& state, std::string_view path) {
    const BoundedString<67> dir = DirectoryOf(path);
    if (dir == state.CurrentDirectory.View())
        return Outcome::Success;
    if (!state.Trace)
        Router().WriteLn("PChange directory to ", dir);

    const std::string d(dir.View());
    const std::string current(state.CurrentDirectory.View());
    std::string argument = d;
    if (current.size() > 3 && d.size() > current.size() && d.starts_with(current) &&
        d[current.size()] == '\\') {
        argument = d.substr(current.size() + 1);
    } else if (d.size() > 3 && current.size() > d.size() && current.starts_with(d) &&
               current[d.size()] == '\\') {
        const std::string rest = current.substr(d.size() + 1);
        argument = "..";
        for (char c : rest)
            if (c == '\\')
                argument += "\\..";
    }
    if (state.Trace)
        Router().WriteLn("Tcd ", argument);

    const Outcome result = OutcomeOf(dos::ChDir(argument) == 0);
    state.CurrentDirectory = dos::GetDir(0);
    return result;
}

Outcome CopyFile(InstallationState& state, SourceList& sources, std::string_view source,
                 std::string_view destination) {
    return TransferFile(state, sources, source, destination, false);
}

Outcome AppendFile(InstallationState& state, SourceList& sources, std::string_view source,
                   std::string_view destination) {
    return TransferFile(state, sources, source, destination, true);
}

Outcome CopyFileStamp(const InstallationState& state, std::string_view originalArg,
                      std::string_view copyArg) {
    if (state.Trace)
        return Outcome::Success;
    const std::string original = dos::ExpandPath(Arg(originalArg));
    const std::string copy = dos::ExpandPath(Arg(copyArg));
    if (dos::CopyTimeAndMode(original, copy) == 0)
        return Outcome::Success;
    Router().WriteLn("EFailed to copy date/time and mode of ", original, " to ", copy);
    return Outcome::Failure;
}

Outcome ComputeFileCrcs(const InstallationState& state, SourceList& sources, std::string_view name,
                        BoundedString<8>& crc16, BoundedString<8>& crc32) {
    FileSource* source = FindSource(sources, Arg(name));
    if (source == nullptr)
        return Outcome::Failure;
    if (state.Debug)
        Router().WriteLn("DComputing CRCs of file ", source->FullName());
    const dos::ProgressLabel label(Stripped(state, source->FullName().View()));
    return source->Crcs(crc16, crc32);
}

void PrecomputeFileCrcs(const InstallationState& state, SourceList& sources,
                        std::span<const std::string_view> names) {
    const std::vector<MemberSource*> members = MembersNamed(sources, names);
    if (members.empty())
        return;
    const dos::ProgressLabel label(
        Stripped(state, members.front()->OwnerArchive->ArchivePath.View()));
    PrecomputeMemberCrcs(members);
}

std::unique_ptr<ExtractAhead> DecodeAhead(SourceList& sources,
                                          std::span<const std::string_view> names) {
    const std::vector<MemberSource*> members = MembersNamed(sources, names);
    if (members.empty())
        return nullptr;
    return std::make_unique<ExtractAhead>(*members.front()->OwnerArchive, members);
}

Outcome ComputeDiskFileCrc32(std::string_view path, BoundedString<8>& crc32) {
    dos::DosFile file(path);
    const int opened = OpenForReading(file);
    if (opened != 0)
        return Outcome::Failure;
    uint32_t crc;
    Crc32Init(crc);
    char block[16384];
    size_t done = 0;
    int result = 0;
    while ((result = file.BlockRead(block, sizeof block, done)) == 0 && done > 0)
        Crc32Update(block, static_cast<ptrdiff_t>(done), crc);
    file.Close();
    crc32 = Crc32ToText(crc);
    return OutcomeOf(result == 0);
}

Comparison CompareFiles(const InstallationState& installation, SourceList& sources,
                        std::string_view nameA, std::string_view nameB) {
    const Arg a = nameA;
    const Arg b = nameB;
    Comparison state = Comparison::Unknown;
    BoundedString<8> crc16A, crc32A, crc16B, crc32B;
    if (ComputeFileCrcs(installation, sources, a, crc16A, crc32A) == Outcome::Success &&
        ComputeFileCrcs(installation, sources, b, crc16B, crc32B) == Outcome::Success)
        state = (crc16A == crc16B && crc32A == crc32B) ? Comparison::Equal : Comparison::Different;
    // Written after the CRC lines: opened before them, the line would be split and its end
    // ("equal") would start a line of its own, which the router takes for an error line.
    if (installation.Debug)
        Router().WriteLn("DComparing files ", a, " and ", b, " : ",
                         state == Comparison::Equal       ? "equal"
                         : state == Comparison::Different ? "different"
                                                          : "?");
    return state;
}

Outcome DeleteFile(InstallationState& state, std::string_view pathArg) {
    const std::string path = dos::ExpandPath(Arg(pathArg));
    Outcome result = Outcome::Success;
    if (state.Trace) {
        Router().WriteLn("Tdel ", Stripped(state, path));
    } else {
        Router().WriteLn("PDelete file ", path);
        static_cast<void>(SecureBackupCopyOf(state.Journal, path));
        // A file the host will not show may be there still: its deletion has failed.
        const FileState found = LookUpFile(path);
        if (found == FileState::Present) {
            result = ClearReadOnly(state, path);
            if (result == Outcome::Success && dos::Erase(path) != 0)
                result = Outcome::Failure;
        } else if (found == FileState::Unknown) {
            result = Outcome::Failure;
        }
    }
    if (result == Outcome::Failure)
        Router().WriteLn("EDelete failed");
    return result;
}

Outcome RenameFile(InstallationState& state, std::string_view oldArg, std::string_view newArg) {
    const std::string oldPath = dos::ExpandPath(Arg(oldArg));
    const std::string newPath = dos::ExpandPath(Arg(newArg));
    Outcome result = Outcome::Failure;
    if (state.Trace) {
        Router().WriteLn("Trename ", Stripped(state, oldPath), " ", Stripped(state, newPath));
        result = Outcome::Success;
    } else {
        Router().WriteLn("PRename file ", oldPath, " to ", newPath);
        static_cast<void>(SecureBackupCopyOf(state.Journal, oldPath));
        static_cast<void>(SecureBackupCopyOf(state.Journal, newPath));
        if (dos::FileExists(oldPath)) {
            result = ClearReadOnly(state, oldPath);
            if (result == Outcome::Success) {
                if (dos::FileExists(newPath))
                    result = Outcome::Failure;
                else if (dos::Rename(oldPath, newPath) != 0)
                    result = Outcome::Failure;
            }
        }
    }
    if (result == Outcome::Failure)
        Router().WriteLn("ERename failed");
    return result;
}

Outcome RestoreHostName(InstallationState& state, std::string_view pathArg,
                        std::string_view hostName) {
    const std::string path = dos::ExpandPath(Arg(pathArg));
    if (state.Trace) {
        Router().WriteLn("Trename ", Stripped(state, path), " ", hostName);
        return Outcome::Success;
    }
    const std::string present = dos::HostNameOf(path);
    if (present.empty() || present == hostName)
        return Outcome::Success;
    Router().WriteLn("PRename file ", path, " to ", hostName);
    static_cast<void>(SecureBackupCopyOf(state.Journal, path));
    if (dos::SetHostName(path, hostName) == 0)
        return Outcome::Success;
    Router().WriteLn("ERename failed");
    return Outcome::Failure;
}

namespace {

// GetFileAttributes with the DOS error of the query (0 for a member reference).
uint16_t ReadAttributes(const InstallationState& state, std::string_view nameArg, int& error) {
    const Arg name = nameArg;
    if (state.Debug)
        Router().Write("DGet attributes of file ", name);
    uint16_t word = 0;
    error = IsMemberReference(name) ? 0 : dos::GetFAttr(name, word);
    if (error != 0)
        word = 0;
    if (state.Debug)
        Router().WriteLn(": ", HexByte(word & 0xFF));
    return word;
}

} // namespace

uint16_t GetFileAttributes(const InstallationState& state, std::string_view name) {
    int error = 0;
    return ReadAttributes(state, name, error);
}

Outcome SetFileAttributes(InstallationState& state, std::string_view nameArg, uint16_t attributes) {
    const Arg name = nameArg;
    Outcome result = Outcome::Failure;
    if (state.Debug)
        Router().Write("DSet attributes of file ", name, " to ", HexByte(attributes & 0xFF));
    if (!IsMemberReference(name)) {
        if (state.Trace) {
            Router().WriteLn("Tattrib ", Stripped(state, name), " ", HexByte(attributes & 0xFF));
            result = Outcome::Success;
        } else {
            static_cast<void>(SecureBackupCopyOf(state.Journal, name.View()));
            if (dos::SetFAttr(name, attributes) == 0)
                result = Outcome::Success;
        }
    }
    if (state.Debug)
        Router().WriteLn(result == Outcome::Success ? " : done" : " : failed");
    return result;
}

Outcome ClearReadOnly(InstallationState& state, std::string_view nameArg) {
    const Arg name = nameArg;
    int error = 0;
    const uint16_t word = ReadAttributes(state, name, error);
    Outcome result = Outcome::Success;
    // A word the host refused to give may hide the read-only bit: the file is not taken for
    // a writable one.
    if (error != 0 && error != dos::ErrFileNotFound && error != dos::ErrPathNotFound) {
        Router().WriteLn("EFailed to reset read-only flag of ", name);
        result = Outcome::Failure;
    } else if ((word & dos::ReadOnlyAttr) != 0) {
        if (state.Trace) {
            Router().WriteLn("Tattrib ", Stripped(state, name), " -R");
        } else {
            result = SetFileAttributes(state, name, word - 1);
            if (result == Outcome::Failure)
                Router().WriteLn("EFailed to reset read-only flag of ", name);
        }
    }
    return result;
}

FileState CheckFile(const InstallationState& installation, std::string_view nameArg) {
    SourceList none;
    return CheckFile(installation, none, nameArg);
}

FileState CheckFile(const InstallationState& installation, SourceList& sources,
                    std::string_view nameArg) {
    const Arg name = nameArg;
    if (installation.Debug)
        Router().Write("DChecking file ", name, " : ");
    FileState state = FileState::Present;
    int error = 0;
    if (IsMemberReference(name)) {
        FileSource* source = FindRegisteredSource(name, sources);
        state = source == nullptr    ? FileState::Missing
                : source->Size() > 0 ? FileState::Present
                                     : FileState::Empty;
    } else if (!name.Empty()) {
        state = ProbeFile(name, error);
    }
    if (installation.Debug)
        Router().WriteLn(state == FileState::Missing   ? "does not exist"
                         : state == FileState::Empty   ? "is empty"
                         : state == FileState::Unknown ? "cannot tell"
                                                       : "exists");
    if (state == FileState::Unknown)
        Router().WriteLn("EFile ", name, " cannot be checked: ", ProbeErrorText(error));
    return state;
}

int32_t GetFileTimestamp(const InstallationState& state, SourceList& sources,
                         std::string_view nameArg) {
    const Arg name = nameArg;
    if (state.Debug)
        Router().Write("DGet timestamp of file ", name);
    int32_t time = 0;
    if (FileSource* source = FindSource(sources, name))
        time = source->GetTimestamp();
    if (state.Debug)
        Router().WriteLn(": ", PackedTimeText(time));
    return time;
}

Outcome TouchFile(const InstallationState& state, SourceList& sources, std::string_view nameArg,
                  int32_t time) {
    const Arg name = nameArg;
    if (state.Trace) {
        Router().WriteLn("Ttouch ", Stripped(state, name), " ", time);
        return Outcome::Success;
    }
    Outcome result = Outcome::Failure;
    if (FileSource* source = FindSource(sources, name)) {
        Router().WriteLn("PSet date/time of ", name);
        result = source->SetTimestamp(time);
    }
    return result;
}

FileSource* FindSource(SourceList& sources, std::string_view nameArg) {
    const Arg name = nameArg;
    if (FileSource* found = FindRegisteredSource(name, sources))
        return found;
    // A member reference is never expanded: the 8.3 cut of its last component would turn it
    // into the archive's own path, and a disk source of the archive would answer for it.
    if (IsMemberReference(name))
        return nullptr;
    if (FileSource* found = FindRegisteredSource(dos::ExpandPath(name), sources))
        return found;
    return &sources.Add<PlainFileSource>(name.View());
}
