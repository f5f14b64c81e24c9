/*
 * Opens LHA archives with LhaArchive and checks the status, the error text and the current member
 * that result. The bytes come from ready fixtures, from fixtures patched in memory, from archives
 * built here, or from jlha at run time. Each is placed as a file that the archive opens by a DOS
 * path such as C:\ARC.LZH. Open makes the first member current, ReadFirst, ReadNext and GoTo move
 * that position, and the Current functions and Extract work on it. Error text is shared by the
 * archive objects and emptied by later operations, so the tests take it right after the call that
 * may set it.
 */
#include "archive_fixture.h"

#include "archive/lha_archive.h"
#include "platform/dos_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace archivetest {
namespace {

using LhaArchiveTest = ArchiveTest;

// One row of the fault table: the fixture to open, the status Open must return and the exact error
// text, compared character for character.
struct HeaderFault {
    const char* Fixture;
    OpenStatus Status;
    std::string Message;
};

// Every fault a header can have, as the fixtures made by tools/make_archive_fixtures.sh
// carry them: in the first header (status 2) or a later one (status 3).
const HeaderFault HeaderFaults[] = {
    {"checksum_first.lzh", OpenStatus::NotAnArchive,
     "Checksum of header at offset 0 does not match."},
    {"checksum_third.lzh", OpenStatus::BadHeader,
     "Checksum of header at offset 78 does not match."},
    {"length_low.lzh", OpenStatus::NotAnArchive, "Header length = 25: out of range."},
    {"length_high.lzh", OpenStatus::BadHeader, "Header length = 107: out of range."},
    {"truncated_header.lzh", OpenStatus::NotAnArchive, "Reading header at offset 0 failed."},
    {"method_lh1.lzh", OpenStatus::BadHeader, "Unsupported compression method -lh1-."},
    {"level2.lzh", OpenStatus::NotAnArchive, "Unsupported header level 2."},
    // jlha's default: level 2, whose size and checksum bytes are one 16-bit size.
    {"level2_jlha.lzh", OpenStatus::NotAnArchive, "Unsupported header level 2."},
    {"sizes_stored.lzh", OpenStatus::NotAnArchive, "File sizes inconsistent."},
    {"header_length.lzh", OpenStatus::NotAnArchive, "Unexpected header length."},
    {"name_text.lzh", OpenStatus::NotAnArchive, "Illegal file name : README.TEXT"},
    {"name_long.lzh", OpenStatus::NotAnArchive, "Illegal file name : LONGNAME1"},
    // jlha writes level-1 headers with an operating-system byte of 0, shown as its number.
    {"small1_raw.lzh", OpenStatus::NotAnArchive, "Unsupported O/S : <0>."},
    {"level1_os_u.lzh", OpenStatus::NotAnArchive, "Unsupported O/S : U."},
    {"extension_41.lzh", OpenStatus::NotAnArchive, "Unsupported extension header : 65"},
    {"extension_eof.lzh", OpenStatus::NotAnArchive, "Unexpected end-of-file in extension header."},
    // A stored level-1 member: its packed size still counts the extension headers.
    {"level1_stored.lzh", OpenStatus::NotAnArchive, "File sizes inconsistent."},
    // Sizes that would put the data outside the file.
    {"extension_negative.lzh", OpenStatus::NotAnArchive, "File sizes inconsistent."},
    {"beyond_end.lzh", OpenStatus::BadHeader, "File sizes inconsistent."},
};

// The order of the checks matters: IsOpen and HasError leave the error text in place, while
// TakeError returns it and empties it, so the last HasError must be false. A fault in a later
// header also leaves the archive closed, although earlier headers were good.
TEST_F(LhaArchiveTest, EveryHeaderFaultIsReportedInOneLine) {
    for (const HeaderFault& fault : HeaderFaults) {
        SCOPED_TRACE(fault.Fixture);
        LhaArchive archive;
        EXPECT_EQ(archive.Open(PlaceFixture(fault.Fixture)), fault.Status);
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_TRUE(archive.HasError());
        EXPECT_EQ(archive.TakeError().Str(), fault.Message);
        EXPECT_FALSE(archive.HasError());
    }
}

TEST_F(LhaArchiveTest, AnExtensionHeaderShorterThanItsOwnFieldsIsDamage) {
    // The first extension size (after the OS byte) of small1.lzh's header says 2 bytes.
    std::string bytes = Fixture("small1.lzh");
    // Byte 21 holds the name length and the name starts at byte 22. The CRC (2 bytes) and the OS
    // byte follow the name, which puts the 16-bit size of the first extension header at 25 +
    // nameLength, low byte first.
    const size_t nameLength = static_cast<uint8_t>(bytes[21]);
    // An extension header needs at least 3 bytes, one for its type and two for the size of the
    // next one, so a size of 2 cannot hold its own fields.
    bytes[25 + nameLength] = 2;
    bytes[26 + nameLength] = 0;
    // The edited bytes are covered by the header checksum. Without a new sum the header would be
    // wrong in two ways, and the checksum fault could be reported in place of the one under test.
    FixFirstHeaderSum(bytes);
    LhaArchive archive;
    EXPECT_EQ(archive.Open(Place(bytes)), OpenStatus::NotAnArchive);
    EXPECT_EQ(archive.TakeError().Str(), "Unexpected end-of-file in extension header.");
}

TEST_F(LhaArchiveTest, ALineEndInAMemberNameIsShownByItsNumbersInTheErrorText) {
    // name_long.lzh's first member name LONGNAME1 with a CR LF in place of its "NA".
    std::string bytes = Fixture("name_long.lzh");
    // The name starts at byte 22, so 22 + 4 and 22 + 5 are the fifth and sixth characters, the N
    // and A of LONGNAME1. The error text then shows them as <13><10>, which keeps it on one line.
    bytes[22 + 4] = '\r';
    bytes[22 + 5] = '\n';
    FixFirstHeaderSum(bytes);
    LhaArchive archive;
    EXPECT_EQ(archive.Open(Place(bytes)), OpenStatus::NotAnArchive);
    EXPECT_EQ(archive.TakeError().Str(), "Illegal file name : LONG<13><10>ME1");
}

// small1.lzh with its one extension header (type 00h, 5 bytes) replaced by a directory
// name (type 02h) of `length` bytes; packed size and header checksum follow.
std::string WithDirectoryExtension(size_t length) {
    // Rebuilds the archive in three pieces: everything before the extension size field, the new
    // extension, and everything after the old one. It relies on small1.lzh having exactly one
    // extension header, because the new one ends the chain.
    const std::string bytes = Fixture("small1.lzh");
    const size_t nameLength = static_cast<uint8_t>(bytes[21]);
    const size_t extension = 25 + nameLength; // the first extension size field
    const uint16_t oldSize = static_cast<uint16_t>(static_cast<uint8_t>(bytes[extension]) |
                                                   static_cast<uint8_t>(bytes[extension + 1]) << 8);
    // The size counts the type byte, the name and the two-byte size of the next extension, hence
    // the 3. A name of 79 bytes gives 82, or 52h 00h in the file.
    const uint16_t newSize = static_cast<uint16_t>(length + 3);
    std::string out = bytes.substr(0, extension);
    out += static_cast<char>(newSize & 0xFF);
    out += static_cast<char>(newSize >> 8);
    out += '\x02';
    out += std::string(length, 'D');
    // A next size of zero ends the chain of extension headers.
    out += std::string(2, '\0');
    // Skips the old two-byte size field and the oldSize bytes it counts, so the copy resumes at
    // the first byte of packed data.
    out += bytes.substr(extension + 2 + oldSize);
    uint32_t packed = 0;
    // The packed size is a 32-bit little-endian number at bytes 7 to 10, so it is put together
    // from its highest byte down.
    for (int i = 3; i >= 0; --i)
        packed = packed << 8 | static_cast<uint8_t>(out[7 + static_cast<size_t>(i)]);
    // In a level-1 header the packed size includes the extension headers, so it must change with
    // them. Going from 5 bytes to 82 adds 77; a name of length 0 takes 2 away.
    packed = packed - oldSize + newSize;
    for (size_t i = 0; i < 4; ++i)
        out[7 + i] = static_cast<char>(packed >> (8 * i));
    // Must come last, since the packed size and the extension size written above both lie in the
    // summed part of the header.
    FixFirstHeaderSum(out);
    return out;
}

TEST_F(LhaArchiveTest, ADirectoryNameExtensionHoldsAtMost79Bytes) {
    struct Case {
        size_t Length;
        OpenStatus Status;
        std::string Message;
    };
    // An empty name and the two sides of the limit. One byte too many is reported with the same
    // text as a chain that runs past the end of the file.
    const Case cases[] = {
        {0, OpenStatus::Opened, ""},
        {79, OpenStatus::Opened, ""},
        {80, OpenStatus::NotAnArchive, "Unexpected end-of-file in extension header."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        LhaArchive archive;
        EXPECT_EQ(archive.Open(Place(WithDirectoryExtension(c.Length))), c.Status);
        EXPECT_EQ(archive.TakeError().Str(), c.Message);
        if (c.Status != OpenStatus::Opened)
            continue;
        // The header's first byte counts neither itself nor the checksum byte, hence the 2; the
        // extension adds its name and 3 more bytes. For 79 the extension part is 82.
        EXPECT_EQ(archive.HeaderLength, static_cast<uint8_t>(Fixture("small1.lzh")[0]) + 2 +
                                            static_cast<int32_t>(c.Length) + 3);
        // Extracting the right text shows that the data is looked for behind the new extension,
        // not at its old place.
        WriterLog log;
        EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::Done);
        std::string expected;
        for (int i = 0; i < 40; ++i)
            expected += "repeat ";
        EXPECT_EQ(log.Data, expected + "\r\n");
    }
}

// The archive file is cut short after it was opened: a later GoTo finds the header gone.
TEST_F(LhaArchiveTest, AHeaderThatCannotBeReadAnyMore) {
    struct Case {
        uintmax_t Length; // of the file after opening; member 2's header starts at 78
        std::string Message;
    };
    // With 79 bytes only one byte of the header at 78 is left, with 90 there are twelve. The two
    // lengths fail at different steps of reading a header, and each step has its own text.
    const Case cases[] = {
        {79, "Reading header of header failed."},
        {90, "Reading header at offset 78 failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Length);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(PlaceFixture("three.lzh")), OpenStatus::Opened);
        fs::resize_file(Host("ARC.LZH"), c.Length);
        // GoTo reads the header from the file again, so it notices the cut even though Open had
        // accepted this member.
        archive.GoTo(2);
        EXPECT_EQ(archive.TakeError().Str(), c.Message);
        EXPECT_EQ(archive.HeaderState, HeaderStatus::NoHeader);
        // A failed read takes away the current member but not the open archive. Extract must then
        // answer NoMember and leave the writer log empty.
        EXPECT_TRUE(archive.IsOpen());
        WriterLog log;
        EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::NoMember);
        EXPECT_TRUE(log.Modes.empty());
    }
}

TEST_F(LhaArchiveTest, OpensAndWalksALevel0Archive) {
    LhaArchive archive;
    ASSERT_EQ(archive.Open(PlaceFixture("mixed.lzh")), OpenStatus::Opened);
    EXPECT_TRUE(archive.IsOpen());
    EXPECT_FALSE(archive.HasError());
    EXPECT_EQ(archive.GetArchivePath(), "C:\\ARC.LZH");
    EXPECT_EQ(archive.MemberCount, 3);

    struct Expected {
        const char* Name;
        int32_t Size;
        PackMethod Method;
    };
    const Expected members[] = {{"TEXT.TXT", 4011, PackMethod::Lh5},
                                {"BINARY.BIN", 3000, PackMethod::Lh5},
                                {"EMPTY.TXT", 0, PackMethod::Stored}};
    // No ReadFirst is needed before the walk, because Open leaves the first member current.
    for (const Expected& m : members) {
        ASSERT_FALSE(archive.AtEnd());
        EXPECT_EQ(archive.CurrentName(), m.Name);
        EXPECT_EQ(archive.CurrentSize(), m.Size);
        EXPECT_EQ(archive.CurrentTime(), FixtureTime);
        EXPECT_EQ(archive.Method, m.Method);
        archive.ReadNext();
    }
    // One ReadNext past the last member sets AtEnd, and the Current functions then return empty or
    // zero values.
    EXPECT_TRUE(archive.AtEnd());
    EXPECT_EQ(archive.CurrentName(), "");
    EXPECT_EQ(archive.CurrentSize(), 0);
    EXPECT_EQ(archive.CurrentTime(), 0);

    // ReadFirst works from the end position too, so a finished walk can be started again.
    archive.ReadFirst();
    EXPECT_EQ(archive.CurrentName(), "TEXT.TXT");
    archive.Close();
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.GetArchivePath(), "");
    EXPECT_EQ(archive.MemberCount, 0);
    EXPECT_EQ(archive.HeaderState, HeaderStatus::NoHeader);
}

TEST_F(LhaArchiveTest, Level1HeadersAreReadWithTheirExtensionHeaders) {
    LhaArchive archive;
    ASSERT_EQ(archive.Open(PlaceFixture("level1.lzh")), OpenStatus::Opened);
    ASSERT_EQ(archive.MemberCount, 2);
    archive.GoTo(0);
    EXPECT_EQ(archive.CurrentName(), "TEXT.TXT");
    // jlha's one extension header (type 00h, the header CRC) of 5 bytes.
    const std::string bytes = Fixture("level1.lzh");
    const int size = static_cast<uint8_t>(bytes[0]);
    // HeaderLength covers the base header, which is its size byte plus 2, and the 5 bytes of
    // extension.
    EXPECT_EQ(archive.HeaderLength, size + 2 + 5);
    EXPECT_EQ(archive.PackedSize, 950);
    archive.GoTo(1);
    EXPECT_EQ(archive.CurrentName(), "BINARY.BIN");
    EXPECT_EQ(archive.CurrentSize(), 3000);
}

TEST_F(LhaArchiveTest, DirectoryEntriesAreNeitherCountedNorNumbered) {
    LhaArchive archive;
    ASSERT_EQ(archive.Open(PlaceFixture("directory.lzh")), OpenStatus::Opened);
    ASSERT_EQ(archive.MemberCount, 2);
    archive.GoTo(0);
    EXPECT_EQ(archive.CurrentName(), "A.TXT");
    // Stored as SUB\DIR\FILE.TXT: the directory part goes.
    archive.GoTo(1);
    EXPECT_EQ(archive.CurrentName(), "FILE.TXT");
    // Walking with ReadNext must pass over directory entries just as the GoTo numbers do, or the
    // two ways of reaching a member would disagree.
    std::vector<std::string> walk;
    for (archive.ReadFirst(); !archive.AtEnd(); archive.ReadNext())
        walk.push_back(archive.CurrentName().Str());
    EXPECT_EQ(walk, (std::vector<std::string>{"A.TXT", "FILE.TXT"}));
}

// A level-1 member CHAIN.TXT whose base header is followed by `links` extension headers of
// three bytes each (a comment without text, the last one of type `lastType`), then a level-0
// member NEXT.TXT and the end byte.
std::string ChainedArchive(size_t links, char lastType) {
    const std::string text = GeneratedText(3000, 4);
    std::string chain;
    chain.reserve(3 * links);
    // Each link is a type byte and the size of the next link: 3 for all but the last, whose 0 ends
    // the chain. The first link's size stands in the base header, so `links` must be at least 1.
    for (size_t i = 0; i < links; ++i) {
        chain += i + 1 < links ? '\x3F' : lastType;
        // The lengths are given explicitly because a zero byte would end a plain C string.
        chain += i + 1 < links ? std::string("\x03\x00", 2) : std::string(2, '\0');
    }
    // The chain is passed in front of the compressed text as part of the member's data, since a
    // level-1 packed size counts the extension headers as well.
    std::string archive = testsupport::MemberBytes(
        "CHAIN.TXT", "-lh5-", chain + testsupport::Lh5Literals(text),
        static_cast<uint32_t>(text.size()), LhaCrcOf(text), FixtureTime, 1);
    // The base header's last field, the size of the first extension header.
    const size_t size = static_cast<uint8_t>(archive[0]);
    // The base header is size + 2 bytes long, so its last 16-bit field starts at index size. This
    // sets the low byte, and the checksum has to be renewed after it.
    archive[size] = 3;
    FixFirstHeaderSum(archive);
    return archive + testsupport::BuildArchive({{"NEXT.TXT", "after the chain\r\n"}}, FixtureTime);
}

TEST_F(LhaArchiveTest, AHeaderWithMillionsOfExtensionHeadersIsWalkedToItsEnd) {
    // A reader that made a nested call for each extension header would need three million of them
    // here. The length also goes far beyond what 16 bits can hold.
    constexpr size_t links = 3'000'000; // 9 MB of extension headers
    struct Case {
        const char* Name;
        std::string Bytes;
        OpenStatus Status;
        std::string Message;
    };
    const std::string whole = ChainedArchive(links, '\x3F');
    // The last type 41h appears in the error text as decimal 65. The cut at 4,500,001 bytes falls
    // about half way through the 9,000,000 bytes of the chain.
    const Case cases[] = {
        {"whole", whole, OpenStatus::Opened, ""},
        {"unknown last type", ChainedArchive(links, '\x41'), OpenStatus::NotAnArchive,
         "Unsupported extension header : 65"},
        {"cut in the chain", whole.substr(0, 4'500'001), OpenStatus::NotAnArchive,
         "Unexpected end-of-file in extension header."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(Place(c.Bytes)), c.Status);
        EXPECT_EQ(archive.TakeError().Str(), c.Message);
        if (c.Status != OpenStatus::Opened)
            continue;
        ASSERT_EQ(archive.MemberCount, 2);
        EXPECT_EQ(archive.CurrentName(), "CHAIN.TXT");
        EXPECT_EQ(archive.HeaderLength, static_cast<uint8_t>(whole[0]) + 2 + 3 * links);
        // Getting NEXT.TXT right as well shows that the position of the following header is still
        // correct after the long chain.
        EXPECT_EQ(ExtractAll(archive),
                  (std::vector<std::string>{GeneratedText(3000, 4), "after the chain\r\n"}));
    }
}

TEST_F(LhaArchiveTest, GoToOutsideTheMembersLeavesNoCurrentMember) {
    LhaArchive archive;
    ASSERT_EQ(archive.Open(PlaceFixture("three.lzh")), OpenStatus::Opened);
    // Members are numbered from 0, so with three of them -1 and 3 are the nearest numbers outside
    // the range.
    for (int16_t n : {int16_t{-1}, int16_t{3}}) {
        archive.GoTo(n);
        EXPECT_EQ(archive.TakeError().Str(),
                  "Header index " + std::to_string(n) + ": out of range.");
        EXPECT_EQ(archive.HeaderState, HeaderStatus::NoHeader);
        EXPECT_EQ(archive.CurrentName(), "");
    }
    // A refused GoTo does no lasting harm: the next valid one finds its member and leaves no error
    // text.
    archive.GoTo(2);
    EXPECT_FALSE(archive.HasError());
    EXPECT_EQ(archive.CurrentName(), "C.TXT");
    EXPECT_EQ(archive.HeaderOffset, 78);
}

TEST_F(LhaArchiveTest, FilesThatAreNoArchive) {
    LhaArchive archive;
    // A missing file and one of only 25 bytes are told apart by status alone. Neither sets an
    // error text, so NotAnArchive does not always come with a message.
    EXPECT_EQ(archive.Open("C:\\MISSING.LZH"), OpenStatus::CannotOpen);
    EXPECT_FALSE(archive.HasError());
    EXPECT_EQ(archive.Open(Place(Fixture("three.lzh").substr(0, 25))), OpenStatus::NotAnArchive);
    EXPECT_FALSE(archive.HasError());
    EXPECT_FALSE(archive.IsOpen());
}

TEST_F(LhaArchiveTest, TheEndMarkerMayBeMissing) {
    std::string bytes = Fixture("three.lzh");
    // Makes sure that the byte removed next is the end marker and not member data.
    ASSERT_EQ(bytes.back(), '\0');
    bytes.pop_back();
    LhaArchive archive;
    ASSERT_EQ(archive.Open(Place(bytes)), OpenStatus::Opened);
    EXPECT_EQ(archive.MemberCount, 3);
    // The last member's data now reaches to the very end of the file and must still be extracted
    // whole.
    archive.GoTo(2);
    WriterLog log;
    EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::Done);
    EXPECT_EQ(log.Data, "charlie\r\n");
}

// Transfers left archives padded after their end byte, with zeros or Ctrl-Z, up to the next
// 128-byte block: the end byte ends the member directory whatever follows it.
TEST_F(LhaArchiveTest, PaddingAfterTheEndByteIsIgnored) {
    if (!HaveTool("jlha"))
        GTEST_SKIP() << "jlha is not installed";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"A.TXT", "alpha\r\n"}, {"B.TXT", GeneratedText(3000, 4)}};
    const std::string made = MakeWithJlha("a0o5", files);
    ASSERT_EQ(made.back(), '\0');
    for (const char pad : {'\0', '\x1A'}) {
        SCOPED_TRACE(static_cast<int>(pad));
        // Adds 1 to 128 bytes: a file of 1000 bytes gets 24 and becomes 1024, while one that
        // already fills its blocks gets another 128. There is thus some padding in each case.
        const std::string padded = made + std::string(128 - made.size() % 128, pad);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(Place(padded)), OpenStatus::Opened) << archive.TakeError().Str();
        ASSERT_EQ(archive.MemberCount, 2);
        const std::vector<std::string> members = ExtractAll(archive);
        EXPECT_EQ(members[0], files[0].second);
        // Compared as a bool so that a mismatch does not print both long texts.
        EXPECT_EQ(members[1] == files[1].second, true);
    }
}

TEST_F(LhaArchiveTest, OpenReadsInReadOnlyModeAndRestoresTheSharedMode) {
    const std::string path = PlaceFixture("three.lzh");
    ASSERT_EQ(chmod(Host("ARC.LZH").c_str(), 0444), 0);
    LhaArchive archive;
    // The shared file mode belongs to the whole program, so Open has to put back what it found.
    // Trying it with ReadWrite and then ReadOnly tells restoring apart from setting one fixed
    // mode.
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    EXPECT_EQ(archive.Open(path), OpenStatus::Opened); // a read-only file opens all the same
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadWrite);
    archive.Close();
    dos::SetSharedFileMode(dos::FileMode::ReadOnly);
    EXPECT_EQ(archive.Open(path), OpenStatus::Opened);
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadOnly);
}

TEST_F(LhaArchiveTest, TheErrorTextIsSharedAndEmptiedByEachOperation) {
    LhaArchive first, second;
    ASSERT_EQ(first.Open(PlaceFixture("three.lzh")), OpenStatus::Opened);
    // The failure in one archive shows up through the other. A caller must therefore take the text
    // before calling an operation on either object; even CurrentName empties it.
    first.GoTo(7);
    EXPECT_TRUE(second.HasError());
    EXPECT_EQ(first.CurrentName(), ""); // emptied, whatever the result
    EXPECT_FALSE(second.HasError());
    first.GoTo(7);
    first.Close();
    EXPECT_FALSE(first.HasError());
}

// Archives of 512 and 513 members made by jlha.
TEST_F(LhaArchiveTest, AtMost512Members) {
    if (!HaveTool("jlha"))
        GTEST_SKIP() << "jlha is not installed";
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 513; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.TXT", i);
        files.emplace_back(name, "member " + std::to_string(i) + "\r\n");
    }
    // The larger archive has to be made before pop_back takes F512.TXT off the list; the smaller
    // one then ends with F511.TXT, member number 511.
    const std::string all = MakeWithJlha("a0z", files);
    files.pop_back();
    const std::string most = MakeWithJlha("a0z", files);

    LhaArchive archive;
    ASSERT_EQ(archive.Open(Place(most)), OpenStatus::Opened);
    EXPECT_EQ(archive.MemberCount, 512);
    archive.GoTo(511);
    EXPECT_EQ(archive.CurrentName(), "F511.TXT");
    const std::vector<std::string> members = ExtractAll(archive);
    ASSERT_EQ(members.size(), 512u);
    EXPECT_EQ(members[300], "member 300\r\n");
    archive.Close();

    // One member over the limit makes Open refuse the archive as a whole, with a status of its own
    // and no error text.
    EXPECT_EQ(archive.Open(Place(all)), OpenStatus::TooManyMembers);
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_FALSE(archive.HasError());
}

} // namespace
} // namespace archivetest
