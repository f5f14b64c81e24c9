#include "archive/file_source.h"
#include "foundation/list_items.h"

#include "archive/crc.h"
#include "archive/lha_archive.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/progress_row.h"
#include "platform/run_error.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr size_t CopyBlockSize = 8192;

// Opens an existing file in the shared file-open mode.
bool OpenExisting(dos::DosFile& file, std::string_view path) {
    if (path.empty())
        return false;
    file.Assign(path);
    return file.Reset() == 0;
}

// Opens an existing file to read its content, size or time stamp: for reading only,
// whatever the shared file-open mode, so that a read-only file is read as well as the
// existence probe sees it (in read/write mode DOS refuses to open it).
bool OpenForReading(dos::DosFile& file, std::string_view path) {
    const dos::FileMode mode = dos::SharedFileMode();
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    const bool opened = OpenExisting(file, path);
    dos::SetSharedFileMode(mode);
    return opened;
}

// Writes a whole block; a short write (a full disk) is a write error.
void WriteBlock(dos::DosFile& file, const uint8_t* block, size_t count) {
    size_t done = 0;
    dos::Check(file.BlockWrite(block, count, done));
    if (done < count)
        dos::RunError(dos::ErrDiskWrite);
}

// Copies the source's `length` bytes (its length when opened, so that a file appended to
// itself ends) until they are done, the source ends or a write comes out short; returns
// the number of bytes written.
int64_t CopyData(dos::DosFile& source, int64_t length, dos::DosFile& destination) {
    uint8_t block[CopyBlockSize];
    int64_t copied = 0;
    dos::ProgressMeter progress(length);
    while (copied < length) {
        dos::CheckBreak();
        const size_t want = static_cast<size_t>(std::min<int64_t>(CopyBlockSize, length - copied));
        size_t read = 0;
        dos::Check(source.BlockRead(block, want, read));
        if (read == 0)
            break;
        size_t written = 0;
        dos::Check(destination.BlockWrite(block, read, written));
        copied += static_cast<int64_t>(written);
        progress.Add(written);
        if (written < read)
            break;
    }
    return copied;
}

// Opens an existing file read/write for this one open and moves to its end; the shared
// file-open mode is modeAfter afterwards. Returns the open's DOS result.
int OpenAtEnd(dos::DosFile& file, dos::FileMode modeAfter) {
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    const int result = file.Reset();
    dos::SetSharedFileMode(modeAfter);
    if (result == 0)
        dos::Check(file.Seek(file.FileSize()));
    return result;
}

// The source's CRC texts: on first use compute(value16, value32) folds the content into
// the two values (a failure leaves both texts empty), and the texts are kept.
template <class Compute>
Outcome CachedCrcs(FileSource& source, BoundedString<8>& crc16, BoundedString<8>& crc32,
                   Compute compute) {
    if (!source.CrcKnown) {
        crc16.Clear();
        crc32.Clear();
        uint16_t value16 = 0;
        uint32_t value32 = 0;
        if (compute(value16, value32) == Outcome::Failure)
            return Outcome::Failure;
        source.KeepCrcs(value16, value32);
    }
    crc16 = source.Crc16Cache;
    crc32 = source.Crc32Cache;
    return Outcome::Success;
}

// A new destination file that is deleted again unless it was completed. What is written
// to it with Write is gathered into writes of GatherSize bytes: an incomplete file is
// discarded anyway, so nothing gathered needs writing then.
class NewFile {
  public:
    explicit NewFile(std::string_view path) : Path(path) { File.Assign(path); }
    ~NewFile() {
        if (!Kept)
            Discard();
    }
    void Create() {
        dos::Check(File.Rewrite());
        Created = true;
    }
    void Write(const uint8_t* block, size_t count) {
        if (Filled + count > GatherSize)
            Flush();
        if (count > GatherSize) {
            WriteBlock(File, block, count);
            return;
        }
        std::memcpy(Gathered + Filled, block, count);
        Filled += count;
    }
    void Keep(uint32_t time) {
        Flush();
        dos::Check(File.SetFTime(time));
        dos::Check(File.Close());
        Kept = true;
    }
    void Discard() {
        Filled = 0;
        if (File.IsOpen())
            File.Close();
        if (Created)
            dos::Erase(Path);
        Created = false;
    }

    dos::DosFile File;

  private:
    void Flush() {
        if (Filled > 0)
            WriteBlock(File, Gathered, Filled);
        Filled = 0;
    }

    static constexpr size_t GatherSize = 32768;
    std::string Path;
    bool Created = false;
    bool Kept = false;
    size_t Filled = 0;
    uint8_t Gathered[GatherSize];
};

} // namespace

FileSource* FindRegisteredSource(std::string_view name, SourceList& list) {
    for (FileSource& source : list) {
        if (source.NameEquals(name))
            return &source;
    }
    return nullptr;
}

void DisposeSources(SourceList& list) {
    list.Clear();
}

void FileSource::KeepCrcs(uint16_t crc16, uint32_t crc32) {
    Crc16Cache = Crc16ToText(crc16);
    Crc32Cache = Crc32ToText(crc32);
    CrcKnown = true;
}

// ---- PlainFileSource ----

PlainFileSource::PlainFileSource(std::string_view path)
    : PathText(BoundedString<79>(dos::ExpandPath(path)).Str()) {}

BoundedString<12> PlainFileSource::ShortName() {
    size_t slash = PathText.rfind('\\');
    return slash == std::string::npos ? PathText : PathText.substr(slash + 1);
}

BoundedString<79> PlainFileSource::FullName() {
    return PathText;
}

int32_t PlainFileSource::Size() {
    dos::DosFile file;
    if (!OpenForReading(file, PathText))
        return 0;
    return static_cast<int32_t>(file.FileSize());
}

int32_t PlainFileSource::GetTimestamp() {
    if (!TimeKnown) {
        dos::DosFile file;
        if (!OpenForReading(file, PathText))
            return 0;
        uint32_t time = 0;
        dos::Check(file.GetFTime(time));
        dos::Check(file.Close());
        CachedTime = static_cast<int32_t>(time);
        TimeKnown = true;
    }
    return CachedTime;
}

Outcome PlainFileSource::Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) {
    return CachedCrcs(*this, crc16, crc32, [this](uint16_t& value16, uint32_t& value32) -> Outcome {
        dos::DosFile file;
        if (!OpenForReading(file, PathText))
            return Outcome::Failure;
        Crc16Init(value16);
        Crc32Init(value32);
        uint8_t block[BlockSize];
        size_t read = 0;
        dos::ProgressMeter progress(file.FileSize());
        do {
            dos::CheckBreak();
            dos::Check(file.BlockRead(block, sizeof block, read));
            Crc16Update(block, static_cast<ptrdiff_t>(read), value16);
            Crc32Update(block, static_cast<ptrdiff_t>(read), value32);
            progress.Add(read);
        } while (read == sizeof block);
        dos::Check(file.Close());
        return Outcome::Success;
    });
}

Outcome PlainFileSource::SetTimestamp(int32_t time) {
    dos::DosFile file;
    if (!OpenExisting(file, PathText))
        return Outcome::Failure;
    dos::Check(file.SetFTime(static_cast<uint32_t>(time)));
    dos::Check(file.Close());
    CachedTime = time;
    TimeKnown = true;
    return Outcome::Success;
}

bool PlainFileSource::NameEquals(std::string_view name) {
    return !PathText.empty() && PathText == name;
}

Outcome PlainFileSource::AppendTo(std::string_view destination) {
    dos::DosFile source;
    if (!OpenForReading(source, PathText))
        return Outcome::Failure;
    dos::DosFile target(destination);
    if (OpenAtEnd(target, dos::FileMode::ReadOnly) != 0)
        return Outcome::Failure;
    const int64_t length = source.FileSize();
    const int64_t copied = CopyData(source, length, target);
    dos::Check(target.Close());
    return OutcomeOf(copied == length);
}

Outcome PlainFileSource::CopyTo(std::string_view destination) {
    const int32_t time = GetTimestamp();
    dos::DosFile source;
    if (!OpenForReading(source, PathText))
        return Outcome::Failure;
    if (dos::FileExists(destination))
        return Outcome::Failure; // never copied over an existing file, read-only or not
    NewFile target(destination);
    target.Create();
    const int64_t length = source.FileSize();
    if (CopyData(source, length, target.File) != length)
        return Outcome::Failure; // the incomplete copy is deleted
    target.Keep(static_cast<uint32_t>(time));
    return Outcome::Success;
}

// ---- MemberSource ----

MemberSource::MemberSource(LhaArchive* archive, int16_t number)
    : OwnerArchive(archive), MemberNumber(number) {}

bool MemberSource::SelectMember() {
    if (OwnerArchive == nullptr || !OwnerArchive->IsOpen())
        return false;
    OwnerArchive->GoTo(MemberNumber);
    return true;
}

BoundedString<12> MemberSource::ShortName() {
    if (!SelectMember())
        return {};
    NameCache = OwnerArchive->CurrentName();
    return NameCache;
}

BoundedString<79> MemberSource::FullName() {
    if (OwnerArchive == nullptr || !OwnerArchive->IsOpen())
        return {};
    return OwnerArchive->GetArchivePath() + ">" + std::to_string(MemberNumber);
}

int32_t MemberSource::Size() {
    return SelectMember() ? OwnerArchive->CurrentSize() : 0;
}

int32_t MemberSource::GetTimestamp() {
    if (!TimeKnown && SelectMember()) {
        CachedTime = OwnerArchive->CurrentTime();
        TimeKnown = true;
    }
    return CachedTime;
}

void MemberSource::KeepCrcsReadAhead(uint16_t crc16, uint32_t crc32, uint32_t reads) {
    KeepCrcs(crc16, crc32);
    ReadsAhead = reads;
}

Outcome MemberSource::Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) {
    // Computed ahead: the header read and the reads of its data reach the fault seam now, as
    // if it were computed here.
    if (ReadsAhead > 0 && SelectMember())
        dos::CountReadsMadeAhead(std::exchange(ReadsAhead, 0));
    return CachedCrcs(*this, crc16, crc32, [this](uint16_t& value16, uint32_t& value32) -> Outcome {
        // A closed archive cannot deliver the content: a failure, not empty texts.
        if (!SelectMember())
            return Outcome::Failure;
        auto fold = [&](LhaArchive&, WriterMode mode, const uint8_t* block, size_t count) {
            if (mode == WriterMode::Start) {
                Crc16Init(value16);
                Crc32Init(value32);
            } else if (mode == WriterMode::Data) {
                Crc16Update(block, static_cast<ptrdiff_t>(count), value16);
                Crc32Update(block, static_cast<ptrdiff_t>(count), value32);
            }
        };
        return OutcomeOf(OwnerArchive->Extract(fold) == ExtractStatus::Done);
    });
}

Outcome MemberSource::Locate(MemberData& data) {
    if (OwnerArchive == nullptr || !OwnerArchive->IsOpen())
        return Outcome::Failure;
    try {
        OwnerArchive->GoTo(MemberNumber);
    } catch (const dos::RunErrorException&) {
        return Outcome::Failure;
    }
    if (OwnerArchive->HeaderState != HeaderStatus::Valid)
        return Outcome::Failure;
    data = OwnerArchive->CurrentData();
    return Outcome::Success;
}

Outcome MemberSource::SetTimestamp(int32_t) {
    return Outcome::Failure;
}

bool MemberSource::NameEquals(std::string_view name) {
    if (OwnerArchive == nullptr || !OwnerArchive->IsOpen())
        return false;
    if (name.find('>') != std::string_view::npos) {
        // FullName, compared in its parts: every source is asked on every lookup.
        const BoundedString<79>& path = OwnerArchive->ArchivePath;
        char number[8];
        const auto end = std::to_chars(number, number + sizeof number, MemberNumber).ptr;
        const std::string_view digits(number, static_cast<size_t>(end - number));
        const size_t length = path.Length() + 1 + digits.size();
        if (length > BoundedString<79>::Capacity())
            return FullName() == name; // cut to its capacity
        return name.size() == length && name.starts_with(path.View()) &&
               name[path.Length()] == '>' && name.ends_with(digits);
    }
    // The member's name is read from its header once: a lookup in the sources asks every
    // source, and reading each header again made every lookup read the whole directory.
    if (NameCache.Empty())
        static_cast<void>(ShortName());
    return NameCache == name;
}

Outcome MemberSource::AppendTo(std::string_view destination) {
    if (!SelectMember())
        return Outcome::Failure;
    dos::DosFile target(destination);
    auto append = [&](LhaArchive&, WriterMode mode, const uint8_t* block, size_t count) {
        switch (mode) {
        case WriterMode::Start:
            dos::Check(OpenAtEnd(target, dos::SharedFileMode())); // the destination must exist
            break;
        case WriterMode::Data:
            WriteBlock(target, block, count);
            break;
        case WriterMode::Failed:
        case WriterMode::Done:
            dos::Check(target.Close());
            break;
        }
    };
    return OutcomeOf(OwnerArchive->Extract(append) == ExtractStatus::Done);
}

Outcome MemberSource::CopyTo(std::string_view destination) {
    if (!SelectMember())
        return Outcome::Failure;
    NewFile target(destination);
    auto copy = [&](LhaArchive& archive, WriterMode mode, const uint8_t* block, size_t count) {
        switch (mode) {
        case WriterMode::Start:
            target.Create();
            break;
        case WriterMode::Data:
            target.Write(block, count);
            break;
        case WriterMode::Failed:
            target.Discard();
            break;
        case WriterMode::Done:
            target.Keep(static_cast<uint32_t>(archive.CurrentTime()));
            break;
        }
    };
    return OutcomeOf(OwnerArchive->Extract(copy) == ExtractStatus::Done);
}
