#include "archive/lha_archive.h"

#include "archive/header_buffer.h"

#include "foundation/string_helpers.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// The reader's error text: the last message, without its line end.
struct ReaderState {
    BoundedString<127> ErrorText;
};

// Plain data: safe to destroy with the other file-scope objects. Only the calling thread
// reports (the decoders beside it never do).
ReaderState reader;

// A message item as text: characters as themselves, integers in decimal.
template <class T> void AppendItem(std::string& text, const T& item) {
    if constexpr (std::is_same_v<T, char>)
        text.push_back(item);
    else if constexpr (std::is_integral_v<T>)
        text += std::to_string(item);
    else
        text += std::string_view(item);
}

// One message line as the error text, in place of the one before: the text keeps the one
// line, so a line end in an item (a member name may hold one) is left out.
template <class... Items> void Report(const Items&... items) {
    std::string text;
    (AppendItem(text, items), ...);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    reader.ErrorText = text;
}

void ClearError() {
    reader.ErrorText.Clear();
}

uint16_t Little16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit.
uint32_t Little32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr int MinHeaderSize = 26;
constexpr int MaxHeaderSize = 106;

// The base header of levels 0 and 1 as offsets into its bytes: the size and checksum bytes,
// then the body they count and sum. Numbers are least significant byte first.
namespace BaseHeader {
constexpr int Size = 0;     // the body's length
constexpr int Checksum = 1; // the body's byte sum
constexpr int Body = 2;
constexpr int Method = 2; // 5 characters, such as -lh5-
constexpr int PackedSize = 7;
constexpr int OriginalSize = 11;
constexpr int Time = 15; // DOS date and time
constexpr int Attribute = 19;
constexpr int Level = 20;
constexpr int NameLength = 21;
constexpr int Name = 22;
// After the name: the CRC-16 of the member's data; at level 1 then the operating system's
// letter and the size of the first extension header.
constexpr int CrcAfterName = 0;
constexpr int OsAfterName = 2;
constexpr int ExtensionSizeAfterName = 3;
constexpr int Level0AfterName = 2; // the bytes after the name
constexpr int Level1AfterName = 5;
} // namespace BaseHeader

// A header of level 2: its level byte 2 where levels 0 and 1 have theirs, behind a method
// of the form -lh?- (-lh0- to -lh7-, -lhd-).
bool IsLevel2Header(const uint8_t* h) {
    const uint8_t* m = h + BaseHeader::Method;
    return h[BaseHeader::Level] == 2 && m[0] == '-' && m[1] == 'l' && m[2] == 'h' && m[4] == '-';
}

constexpr uint8_t SkippedAttributes = 0x08 | 0x10; // volume label, directory

bool KnownExtensionType(uint8_t type) {
    switch (type) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x3F:
    case 0x40:
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
        return true;
    default:
        return false;
    }
}

// The member name without directory, in upper case; false: not an 8.3 name.
bool MakeMemberName(std::string& name) {
    // The name is changed in place even when it is refused, so the caller's message shows the
    // stripped, upper-case form.
    size_t slash = name.rfind('\\');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    name = UpperCase(name).Str();
    size_t dot = name.find('.');
    if (dot == std::string::npos)
        return name.size() <= 8;
    // The extension is counted from the first dot: READ.TEXT has 9 - 4 - 1 = 4 characters there
    // and is refused. The limit of 12 also keeps the name within the BoundedString<12> that
    // CurrentName returns.
    return name.size() <= 12 && name.size() - dot - 1 <= 3;
}

} // namespace

void InitArchiveReader() {
    reader = ReaderState{};
}

void LhaArchive::ClearErrorText() {
    ClearError();
}

// Closes the file directly, since Close() would also clear the error text that other archives
// share.
LhaArchive::~LhaArchive() {
    if (ArchiveFile.IsOpen())
        ArchiveFile.Close();
}

bool LhaArchive::HasError() const {
    return !reader.ErrorText.Empty();
}

BoundedString<255> LhaArchive::TakeError() {
    BoundedString<255> text = reader.ErrorText;
    ClearError();
    return text;
}

OpenStatus LhaArchive::Open(std::string_view path) {
    if (IsOpen())
        Close();
    ClearError();
    HeaderState = HeaderStatus::NoHeader;
    MemberCount = 0;

    ArchivePath = dos::ExpandPath(path);
    ArchiveFile.Assign(ArchivePath.View());
    // The file mode is shared state, so it is put back before the result is examined; a failed
    // open restores it too.
    const dos::FileMode savedMode = dos::SharedFileMode();
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    int result = ArchiveFile.Reset();
    dos::SetSharedFileMode(savedMode);
    if (result != 0)
        return OpenStatus::CannotOpen;

    // Offsets are 32-bit, so a larger file is treated as ending at INT32_MAX.
    ArchiveSize = static_cast<int32_t>(std::min<int64_t>(ArchiveFile.FileSize(), INT32_MAX));
    OpenStatus status = OpenStatus::Opened;
    if (ArchiveSize < MinHeaderSize) {
        status = OpenStatus::NotAnArchive;
    } else {
        ReadFirst();
        if (HeaderState == HeaderStatus::NoHeader)
            status = OpenStatus::NotAnArchive;
        // An archive with nothing but directories and labels is past its last member already after
        // ReadFirst, so it skips this loop and opens with a count of 0.
        while (status == OpenStatus::Opened && HeaderState != HeaderStatus::PastLastMember) {
            // Tested before the store to keep the index inside MemberOffsets. Exactly MaxMembers
            // members are still accepted, because the state is then past the last member and the
            // loop ends first.
            if (MemberCount == MaxMembers) {
                status = OpenStatus::TooManyMembers;
                break;
            }
            // The offset must be saved before ReadNext, which moves HeaderOffset on.
            MemberOffsets[static_cast<size_t>(MemberCount++)] = HeaderOffset;
            ReadNext();
            if (HeaderState == HeaderStatus::NoHeader)
                status = OpenStatus::BadHeader;
        }
    }
    if (status != OpenStatus::Opened) {
        // Not done through Close(), which would wipe the message that explains the failure.
        ArchiveFile.Close();
        HeaderState = HeaderStatus::NoHeader;
        MemberCount = 0;
        return status;
    }
    ReadFirst();
    return status;
}

void LhaArchive::Close() {
    if (ArchiveFile.IsOpen())
        ArchiveFile.Close();
    ArchivePath.Clear();
    HeaderState = HeaderStatus::NoHeader;
    MemberCount = 0;
    ClearError();
}

void LhaArchive::ReadFirst() {
    ClearError();
    // Without a valid header ReadNext starts at offset 0, which is what makes this the first
    // member.
    HeaderState = HeaderStatus::NoHeader;
    ReadNext();
}

void LhaArchive::ReadNext() {
    ClearError();
    for (;;) {
        int32_t next = 0;
        if (HeaderState == HeaderStatus::Valid) {
            int64_t after = int64_t{HeaderOffset} + HeaderLength + PackedSize;
            if (after >= int64_t{ArchiveSize} - 1) {
                HeaderState = HeaderStatus::PastLastMember;
                return;
            }
            next = static_cast<int32_t>(after);
        }
        // Any number of skipped entries may come: each header is a safe point for a break.
        dos::CheckBreak();
        // After a member, a size byte of 0 ends the archive, also when padding follows it.
        ReadHeaderAt(next, HeaderState == HeaderStatus::Valid);
        if (HeaderState != HeaderStatus::Valid || (Attribute & SkippedAttributes) == 0)
            return;
    }
}

// Also false when a header failed to read, and it clears the message. A loop must therefore check
// HasError first; otherwise ReadNext would start again at offset 0.
bool LhaArchive::AtEnd() {
    ClearError();
    return HeaderState == HeaderStatus::PastLastMember;
}

void LhaArchive::GoTo(int16_t n) {
    ClearError();
    if (n >= 0 && n < MemberCount) {
        ReadHeaderAt(MemberOffsets[static_cast<size_t>(n)]);
    } else {
        Report("Header index ", n, ": out of range.");
        // A bad index also drops the current header, so the queries below give an empty name and
        // zeros.
        HeaderState = HeaderStatus::NoHeader;
    }
}

BoundedString<12> LhaArchive::CurrentName() {
    ClearError();
    return HeaderState == HeaderStatus::Valid ? MemberName : BoundedString<12>();
}

int32_t LhaArchive::CurrentSize() {
    ClearError();
    return HeaderState == HeaderStatus::Valid ? OriginalSize : 0;
}

int32_t LhaArchive::CurrentTime() {
    ClearError();
    return HeaderState == HeaderStatus::Valid ? MemberTime : 0;
}

// Reads and checks the header at `offset`; on success it becomes the current header.
// Every fault writes one message and leaves no current header. With `endByteEnds`, a size
// byte of 0 there leaves the state past the last member instead.
void LhaArchive::ReadHeaderAt(int32_t offset, bool endByteEnds) {
    if (HeaderState == HeaderStatus::Valid && HeaderOffset == offset)
        return;
    dos::Check(ArchiveFile.Seek(offset));
    // The largest header in one read: an installation reads every header several times.
    uint8_t h[BaseHeader::Body + MaxHeaderSize];
    size_t got = 0;
    dos::Check(ArchiveFile.BlockRead(h, sizeof h, got));
    if (endByteEnds && got > BaseHeader::Size && h[BaseHeader::Size] == 0) {
        HeaderState = HeaderStatus::PastLastMember;
        return;
    }
    HeaderState = HeaderStatus::NoHeader;
    HeaderOffset = offset;
    if (got < BaseHeader::Body) {
        Report("Reading header of header failed.");
        return;
    }
    // Level 2 has a 16-bit size where the others have size and checksum: said as what it
    // is, not as a checksum that does not match.
    if (got > BaseHeader::Level && IsLevel2Header(h)) {
        Report("Unsupported header level 2.");
        return;
    }
    const int size = h[BaseHeader::Size];
    if (size < MinHeaderSize || size > MaxHeaderSize) {
        Report("Header length = ", size, ": out of range.");
        return;
    }
    if (got < BaseHeader::Body + static_cast<size_t>(size)) {
        Report("Reading header at offset ", offset, " failed.");
        return;
    }
    uint8_t sum = 0;
    for (int i = 0; i < size; ++i)
        sum = static_cast<uint8_t>(sum + h[BaseHeader::Body + i]);
    if (sum != h[BaseHeader::Checksum]) {
        Report("Checksum of header at offset ", offset, " does not match.");
        return;
    }
    const std::string_view method(reinterpret_cast<const char*>(h + BaseHeader::Method), 5);
    if (method != "-lh0-" && method != "-lh5-") {
        Report("Unsupported compression method ", PrintableText(method), ".");
        return;
    }
    const PackMethod methodCode = method == "-lh0-" ? PackMethod::Stored : PackMethod::Lh5;
    // Signed, as is the original size.
    int64_t packed = static_cast<int32_t>(Little32(h + BaseHeader::PackedSize));
    const int32_t original = static_cast<int32_t>(Little32(h + BaseHeader::OriginalSize));
    if (methodCode == PackMethod::Stored && static_cast<int32_t>(packed) != original) {
        Report("File sizes inconsistent.");
        return;
    }
    const int level = h[BaseHeader::Level];
    const int nameLength = h[BaseHeader::NameLength];
    if (level == 0 || level == 1) {
        const int after = level == 0 ? BaseHeader::Level0AfterName : BaseHeader::Level1AfterName;
        if (BaseHeader::Body + size != BaseHeader::Name + nameLength + after) {
            Report("Unexpected header length.");
            return;
        }
    } else {
        Report("Unsupported header level ", level, ".");
        return;
    }
    // Inside the body: its size fits the name.
    const uint8_t* afterName = h + BaseHeader::Name + nameLength;
    const uint16_t crc = Little16(afterName + BaseHeader::CrcAfterName);

    int32_t extensionTotal = 0;
    if (level == 1) {
        const char os = static_cast<char>(afterName[BaseHeader::OsAfterName]);
        if (os != 'M') {
            Report("Unsupported O/S : ", PrintableText(std::string_view(&os, 1)), ".");
            return;
        }
        if (ReadExtensionHeaders(int64_t{offset} + BaseHeader::Body + size,
                                 Little16(afterName + BaseHeader::ExtensionSizeAfterName),
                                 extensionTotal) == Outcome::Failure)
            return;
        packed -= extensionTotal;
    }

    std::string name(reinterpret_cast<const char*>(h + BaseHeader::Name),
                     static_cast<size_t>(nameLength));
    if (!MakeMemberName(name)) {
        Report("Illegal file name : ", PrintableText(name));
        return;
    }

    // The data must lie inside the file, so that the next header and the member's data
    // are never looked for outside it.
    const int64_t dataStart = int64_t{offset} + BaseHeader::Body + size + extensionTotal;
    if (packed < 0 || dataStart + packed > ArchiveSize) {
        Report("File sizes inconsistent.");
        return;
    }

    HeaderState = HeaderStatus::Valid;
    HeaderLength = static_cast<int32_t>(BaseHeader::Body + size + extensionTotal);
    MemberName = name;
    OriginalSize = original;
    PackedSize = static_cast<int32_t>(packed);
    Method = methodCode;
    MemberTime = static_cast<int32_t>(Little32(h + BaseHeader::Time));
    MemberCrc = crc;
    Attribute = h[BaseHeader::Attribute];
}

// Walks the level-1 extension headers that start at `position` (after the base header);
// adds their sizes up. However long the chain, it is read through one buffer.
Outcome LhaArchive::ReadExtensionHeaders(int64_t position, uint16_t nextSize,
                                         int32_t& extensionTotal) {
    auto endOfFile = [] {
        Report("Unexpected end-of-file in extension header.");
        return Outcome::Failure;
    };
    HeaderBuffer buffer(ArchiveFile);
    while (nextSize != 0) {
        uint8_t type;
        if (!buffer.Read(position, &type, 1))
            return endOfFile();
        if (!KnownExtensionType(type)) {
            Report("Unsupported extension header : ", static_cast<int>(type));
            return Outcome::Failure;
        }
        extensionTotal += nextSize;
        // The size counts the type byte, the data and the next size field.
        if (nextSize < 3)
            return endOfFile();
        const int64_t dataLength = nextSize - 3;
        if (type == 0x02 && dataLength > 79)
            return endOfFile();
        const int64_t dataEnd = position + 1 + dataLength;
        if (dataEnd > ArchiveSize)
            return endOfFile();
        uint8_t sizeField[2];
        if (!buffer.Read(dataEnd, sizeField, 2))
            return endOfFile();
        nextSize = Little16(sizeField);
        position = dataEnd + 2;
    }
    return Outcome::Success;
}
