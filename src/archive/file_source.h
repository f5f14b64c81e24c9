// File sources: one object per readable file, either a disk file (PlainFileSource) or a
// member of an open LHA archive (MemberSource), so that copying, appending, checksums and
// time stamps work alike on both. The one who makes a source hands it to a SourceList,
// which owns it from then on and is where it is looked up by name. A member's full name is
// the archive's path, ">" and the member number (e.g. "C:\PKG\DEMO.LZH>3").
//
// Operations that may fail answer an Outcome. Time stamps are MS-DOS packed
// (date in the high word). The time stamp and the CRC texts are computed once and cached,
// and a member's name is read once for the lookups by name.
// A disk file is read (size, time stamp, CRCs, the source of a copy or an append) through
// an open for reading only, whatever the shared file-open mode, so that read-only files
// are read too.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/ordered_list.h"
#include "foundation/outcome.h"
#include "foundation/owned_list.h"

#include <cstdint>
#include <string>
#include <string_view>

class LhaArchive;
struct MemberData;

class FileSource : public ListNode {
  public:
    FileSource() = default;
    // Takes the source out of its list.
    ~FileSource() override = default;

    virtual BoundedString<12> ShortName() = 0;
    virtual BoundedString<79> FullName() = 0;
    virtual int32_t Size() = 0;
    virtual int32_t GetTimestamp() = 0;
    // The content CRC-16 (4 hex digits) and CRC-32 (8 hex digits).
    [[nodiscard]] virtual Outcome Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) = 0;
    [[nodiscard]] virtual Outcome SetTimestamp(int32_t time) = 0;
    virtual bool NameEquals(std::string_view name) = 0;
    // Appends the content to an existing file.
    [[nodiscard]] virtual Outcome AppendTo(std::string_view destination) = 0;
    // Copies the content to a new file carrying the source's time stamp. A disk file is
    // never copied onto an existing file; a member overwrites it.
    [[nodiscard]] virtual Outcome CopyTo(std::string_view destination) = 0;

    // Keeps the content's CRC values (as folded, before their texts): Crcs answers with
    // them from now on.
    void KeepCrcs(uint16_t crc16, uint32_t crc32);

    bool TimeKnown = false;
    bool CrcKnown = false;
    int32_t CachedTime = 0;
    BoundedString<8> Crc32Cache;
    BoundedString<8> Crc16Cache;
};

// A file of the file system, named by its full upper-case path (at most 79 characters).
class PlainFileSource : public FileSource {
  public:
    explicit PlainFileSource(std::string_view path);

    BoundedString<12> ShortName() override;
    BoundedString<79> FullName() override;
    int32_t Size() override;
    int32_t GetTimestamp() override;
    [[nodiscard]] Outcome Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) override;
    [[nodiscard]] Outcome SetTimestamp(int32_t time) override;
    bool NameEquals(std::string_view name) override;
    // The destination is opened read/write for this one open; the shared file-open mode is
    // read-only afterwards.
    [[nodiscard]] Outcome AppendTo(std::string_view destination) override;
    [[nodiscard]] Outcome CopyTo(std::string_view destination) override;

    std::string PathText; // empty: no path

  private:
    static constexpr size_t BlockSize = 2048;
};

// Member number MemberNumber of an archive (not owned). While the archive is closed the
// source answers with empty names, size 0 and failures.
class MemberSource : public FileSource {
  public:
    MemberSource(LhaArchive* archive, int16_t number);

    BoundedString<12> ShortName() override;
    BoundedString<79> FullName() override;
    int32_t Size() override;
    int32_t GetTimestamp() override;
    [[nodiscard]] Outcome Crcs(BoundedString<8>& crc16, BoundedString<8>& crc32) override;
    [[nodiscard]] Outcome SetTimestamp(int32_t time) override; // always a failure
    // A name containing ">" is compared with FullName, any other with the member's name
    // (read once, without making the member current again).
    bool NameEquals(std::string_view name) override;
    // The destination must exist: when it cannot be opened the program ends with a
    // run-time error. Bytes appended before a CRC mismatch stay.
    [[nodiscard]] Outcome AppendTo(std::string_view destination) override;
    // Creates or overwrites the destination; a damaged member leaves no file.
    [[nodiscard]] Outcome CopyTo(std::string_view destination) override;

    // Where the member's data lies, from its header read now (the member becomes current);
    // a failure when the archive is closed or the header is invalid or cannot be read: the
    // member's own operations then meet that in turn.
    [[nodiscard]] Outcome Locate(MemberData& data);
    // Keeps CRC values computed ahead of Crcs, with the reads of the archive made for them:
    // the fault seam counts those when Crcs is called, where computing them would read.
    void KeepCrcsReadAhead(uint16_t crc16, uint32_t crc32, uint32_t reads);

    LhaArchive* OwnerArchive;
    int16_t MemberNumber;

  private:
    BoundedString<12> NameCache; // the member's name once a header read gave it
    uint32_t ReadsAhead = 0;     // made for the kept CRCs, not yet counted by the fault seam
    // The archive is open and the member has been made current.
    bool SelectMember();
};

// Sources in the order they were added, owned by the list: destroying a source (or the
// list) takes it out. The sources of one package are one list, which its package loop owns
// and gives to what reads them: a member source must not outlive its archive, and every
// command that names a source must go before the list.
using SourceList = OwnedList<FileSource>;

// The first source of the list, in list order, whose NameEquals(name) holds; nil if none.
FileSource* FindRegisteredSource(std::string_view name, SourceList& list);

// Removes and destroys every source of the list.
void DisposeSources(SourceList& list);
