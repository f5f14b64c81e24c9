// The LHA member directory: opens one archive file, checks and indexes its member headers
// and gives access to one member at a time. Accepted: header levels 0 and 1, MS-DOS
// archives, methods -lh0- (stored) and -lh5- (compressed), 8.3 member names, at most 512
// members. Every fault found in a header is reported as one line in the reader's error
// text (shared by all archives) and leaves no current member.
#pragma once
#include "foundation/bounded_string.h"
#include "foundation/outcome.h"
#include "platform/dos_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

enum class OpenStatus : uint8_t {
    Opened = 0,         // every header valid; rewound to the first member
    CannotOpen = 1,     // the file cannot be opened for reading
    NotAnArchive = 2,   // shorter than 26 bytes, or the first header is invalid
    BadHeader = 3,      // a later header is unrecognised or unsupported
    TooManyMembers = 4, // a 513th member exists
};

enum class ExtractStatus : uint8_t {
    Done = 0,        // produced, CRC-16 matches
    NoMember = 1,    // no current member; the writer was not called
    CrcMismatch = 2, // the produced bytes are damaged (bad CRC or undecodable data)
};

// How a member's data is stored: -lh0- (as is) or -lh5- (compressed).
enum class PackMethod : uint8_t { Stored = 1, Lh5 = 2 };

// The walk's position: no valid current header, a valid current header, or past the last
// member.
enum class HeaderStatus : uint8_t { NoHeader = 0, Valid = 1, PastLastMember = 2 };

// The writer's calls: Start once before any data, Data for every filled output block
// (1 to 8192 bytes, already folded into the CRC), then Failed or Done once.
enum class WriterMode : uint8_t { Start = 0, Data = 1, Failed = 2, Done = 3 };

// Where a member's data lies in its archive and how it is stored.
struct MemberData {
    int64_t Offset = 0;
    int32_t PackedSize = 0;
    int32_t OriginalSize = 0;
    PackMethod Method{};
    uint16_t Crc = 0;
};

class ExtractAhead;
class LhaArchive;
using ExtractWriter =
    std::function<void(LhaArchive& archive, WriterMode mode, const uint8_t* block, size_t count)>;

class LhaArchive {
  public:
    static constexpr int16_t MaxMembers = 512;

    LhaArchive() = default;
    ~LhaArchive();
    LhaArchive(const LhaArchive&) = delete;
    LhaArchive& operator=(const LhaArchive&) = delete;

    // The archive must be closed. On every status but Opened the file is closed again;
    // an invalid header's reason stays in the error text.
    [[nodiscard]] OpenStatus Open(std::string_view path);
    void Close();
    bool IsOpen() const { return ArchiveFile.IsOpen(); }
    BoundedString<79> GetArchivePath() const { return ArchivePath; }

    void ReadFirst();
    void ReadNext(); // past the last member: AtEnd
    bool AtEnd();
    void GoTo(int16_t n); // member n in walk order, 0 .. MemberCount - 1

    BoundedString<12> CurrentName();
    int32_t CurrentSize();
    int32_t CurrentTime();

    // Produces the current member's bytes through the writer and checks their CRC-16.
    [[nodiscard]] ExtractStatus Extract(const ExtractWriter& writer);
    // The current member's data (meaningful only while HeaderState is Valid).
    MemberData CurrentData() const;

    // The reader's error text, shared by all archives.
    bool HasError() const;
    BoundedString<255> TakeError(); // returns the text and empties it

    // Current-header fields: meaningful only while HeaderState is Valid.
    dos::DosFile ArchiveFile;
    BoundedString<79> ArchivePath;
    int32_t ArchiveSize = 0;
    HeaderStatus HeaderState = HeaderStatus::NoHeader;
    int16_t MemberCount = 0;
    std::array<int32_t, MaxMembers> MemberOffsets{};
    int32_t HeaderOffset = 0;
    int32_t HeaderLength = 0; // header start to data start
    BoundedString<12> MemberName;
    int32_t OriginalSize = 0;
    int32_t PackedSize = 0; // compressed data only, extension headers excluded
    PackMethod Method{};    // none until a header is read
    int32_t MemberTime = 0;
    uint16_t MemberCrc = 0;
    // Members decoded ahead, which Extract takes from there (not owned); nil: none.
    ExtractAhead* Ahead = nullptr;

  private:
    uint8_t Attribute = 0; // of the header last read

    static void ClearErrorText();
    void ReadHeaderAt(int32_t offset, bool endByteEnds = false);
    Outcome ReadExtensionHeaders(int64_t position, uint16_t firstSize, int32_t& extensionTotal);
    // The member's bytes through the writer; Failure: the compressed data is damaged.
    [[nodiscard]] Outcome CopyStored(const ExtractWriter& writer, uint16_t& crc);
    [[nodiscard]] Outcome DecodeLh5(const ExtractWriter& writer, uint16_t& crc);
};

// The reader's module state: the error text (capacity 127).
// InitArchiveReader (re)creates it with an empty text.
void InitArchiveReader();
