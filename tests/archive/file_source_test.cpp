/*
 * Tests the two kinds of file source, a plain file on the DOS drive and a member of an LHA
 * archive, which share the operations for names, size, time, CRCs, copying and appending. Each
 * test starts with mixed.lzh open as C:\ARC.LZH, and member sources work through that one archive
 * object, so closing or moving it affects them. Plain files get OtherTime by default while the
 * members carry FixtureTime, so a time check shows where a stamp came from. Several tests also set
 * the shared file-open mode, which the append operations change or restore.
 */
#include "archive_fixture.h"

#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "platform/dos_file.h"
#include "platform/fault_injection.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace archivetest {
namespace {

constexpr int32_t OtherTime = 0x2B2A6000; // 10 September 2001, 12:00:00

class FileSourceTest : public ArchiveTest {
  protected:
    // The base set-up comes first, because PlaceFixture writes to the scratch drive. TearDown goes
    // the other way and closes the archive before the drive is given up.
    void SetUp() override {
        ArchiveTest::SetUp();
        archivePath_ = PlaceFixture("mixed.lzh");
        ASSERT_EQ(archive_.Open(archivePath_), OpenStatus::Opened);
    }
    void TearDown() override {
        archive_.Close();
        ArchiveTest::TearDown();
    }

    // The packed DOS time as the disk has it, not as a source remembers it; 0 when the call fails.
    uint32_t HostTime(const std::string& dosPath) {
        uint32_t t = 0;
        EXPECT_EQ(dos::GetFTime(dosPath, t), 0);
        return t;
    }
    void PutFile(const std::string& name, const std::string& content, int32_t time = OtherTime) {
        // The time is set after the content, since writing would change it again. A failed ASSERT
        // leaves only this helper, not the calling test.
        WriteFile(Host(name), content);
        ASSERT_EQ(dos::SetFTime("C:\\" + name, static_cast<uint32_t>(time)), 0);
    }

    // Member sources are given a pointer to this object, so they see every Close, Open and GoTo
    // made on it.
    LhaArchive archive_;
    std::string archivePath_;
};

TEST_F(FileSourceTest, PlainFileNamesSizeAndTime) {
    fs::create_directories(Host("DIR"));
    PutFile("DIR/FILE.TXT", "twelve bytes");
    PlainFileSource source("c:\\dir\\file.txt");
    EXPECT_EQ(source.FullName(), "C:\\DIR\\FILE.TXT");
    EXPECT_EQ(source.ShortName(), "FILE.TXT");
    // The source puts its name in full upper-case form, and the comparison is exact: even the
    // spelling it was made from does not match.
    EXPECT_TRUE(source.NameEquals("C:\\DIR\\FILE.TXT"));
    EXPECT_FALSE(source.NameEquals("c:\\dir\\file.txt"));
    EXPECT_EQ(source.Size(), 12);
    EXPECT_EQ(source.GetTimestamp(), OtherTime);

    PlainFileSource missing("C:\\NONE.TXT");
    EXPECT_EQ(missing.Size(), 0);
    EXPECT_EQ(missing.GetTimestamp(), 0);
    EXPECT_FALSE(missing.TimeKnown);
    // Filled beforehand, so that the failing call can be seen to empty both texts.
    BoundedString<8> c16 = "x", c32 = "y";
    EXPECT_EQ(missing.Crcs(c16, c32), Outcome::Failure);
    EXPECT_EQ(c16, "");
    EXPECT_EQ(c32, "");
    EXPECT_EQ(missing.SetTimestamp(FixtureTime), Outcome::Failure);
}

TEST_F(FileSourceTest, TimeAndCrcsAreReadOnce) {
    PutFile("A.TXT", "123456789");
    PlainFileSource source("C:\\A.TXT");
    BoundedString<8> c16, c32;
    EXPECT_EQ(source.GetTimestamp(), OtherTime);
    EXPECT_EQ(source.Crcs(c16, c32), Outcome::Success);
    EXPECT_EQ(c16, "31C3");
    EXPECT_EQ(c32, "CBF43926");
    // Changed behind the source's back: the cached values stay.
    PutFile("A.TXT", "other content", FixtureTime);
    EXPECT_EQ(source.GetTimestamp(), OtherTime);
    EXPECT_EQ(source.Crcs(c16, c32), Outcome::Success);
    EXPECT_EQ(c16, "31C3");
    // SetTimestamp replaces the cached time.
    EXPECT_EQ(source.SetTimestamp(OtherTime), Outcome::Success);
    // The file had FixtureTime on disk while the source still remembered OtherTime. SetTimestamp
    // must therefore write to the file even when the new time equals the cached one.
    EXPECT_EQ(HostTime("C:\\A.TXT"), static_cast<uint32_t>(OtherTime));
    EXPECT_EQ(source.GetTimestamp(), OtherTime);
}

TEST_F(FileSourceTest, CrcsOfAnEmptyFile) {
    PutFile("EMPTY.TXT", "");
    PlainFileSource source("C:\\EMPTY.TXT");
    BoundedString<8> c16, c32;
    // An empty file succeeds with the CRCs of no bytes; empty texts are kept for content that
    // cannot be read.
    EXPECT_EQ(source.Crcs(c16, c32), Outcome::Success);
    EXPECT_EQ(c16, "0000");
    EXPECT_EQ(c32, "00000000");
}

TEST_F(FileSourceTest, EqualContentGivesEqualCrcsForFilesAndMembers) {
    PutFile("TEXT.TXT", Fixture("TEXT.TXT"));
    PutFile("BINARY.BIN", Fixture("BINARY.BIN"));
    // The order must match the member numbers in mixed.lzh: 0 is TEXT.TXT and 1 is BINARY.BIN.
    const char* names[] = {"C:\\TEXT.TXT", "C:\\BINARY.BIN"};
    for (int16_t i = 0; i < 2; ++i) {
        PlainFileSource plain(names[i]);
        MemberSource member(&archive_, i);
        BoundedString<8> p16, p32, m16, m32;
        EXPECT_EQ(plain.Crcs(p16, p32), Outcome::Success);
        EXPECT_EQ(member.Crcs(m16, m32), Outcome::Success);
        EXPECT_EQ(p16, m16);
        EXPECT_EQ(p32, m32);
        // Without the lengths, two pairs of empty texts would also pass as equal.
        EXPECT_EQ(p16.Length(), 4u);
        EXPECT_EQ(p32.Length(), 8u);
    }
}

TEST_F(FileSourceTest, PlainCopyMakesANewFileWithTheSourceTime) {
    PutFile("SRC.TXT", Fixture("TEXT.TXT"));
    PutFile("OLD.TXT", "keep me", FixtureTime);
    PlainFileSource source("C:\\SRC.TXT");
    EXPECT_EQ(source.CopyTo("C:\\NEW.TXT"), Outcome::Success);
    EXPECT_EQ(ReadFile(Host("NEW.TXT")), Fixture("TEXT.TXT"));
    EXPECT_EQ(HostTime("C:\\NEW.TXT"), static_cast<uint32_t>(OtherTime));
    // Never over an existing file.
    EXPECT_EQ(source.CopyTo("C:\\OLD.TXT"), Outcome::Failure);
    EXPECT_EQ(ReadFile(Host("OLD.TXT")), "keep me");
    EXPECT_EQ(HostTime("C:\\OLD.TXT"), static_cast<uint32_t>(FixtureTime));
    // Nor over a read-only one, which the read/write file-open mode cannot open.
    PutFile("RO.TXT", "keep me too", FixtureTime);
    ASSERT_EQ(dos::SetFAttr("C:\\RO.TXT", dos::ReadOnlyAttr | dos::ArchiveAttr), 0);
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    // The copy has to refuse because the file exists, even though opening it in this mode would
    // fail.
    EXPECT_EQ(source.CopyTo("C:\\RO.TXT"), Outcome::Failure);
    EXPECT_EQ(ReadFile(Host("RO.TXT")), "keep me too");
    PlainFileSource missing("C:\\NONE.TXT");
    EXPECT_EQ(missing.CopyTo("C:\\NEW2.TXT"), Outcome::Failure);
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(Host("NEW2.TXT")));
}

TEST_F(FileSourceTest, AnIncompleteCopyLeavesNoFile) {
    PutFile("SRC.TXT", Fixture("TEXT.TXT"));
    PlainFileSource source("C:\\SRC.TXT");
    // TEXT.TXT has 4011 bytes, so the copy breaks off part of the way through; -1 below lifts the
    // limit again.
    dos::DiskFullAfter(1000);
    EXPECT_EQ(source.CopyTo("C:\\NEW.TXT"), Outcome::Failure);
    dos::DiskFullAfter(-1);
    EXPECT_FALSE(fs::exists(Host("NEW.TXT")));
}

TEST_F(FileSourceTest, PlainAppendOpensTheDestinationReadWriteThenLeavesReadOnly) {
    PutFile("SRC.TXT", "tail\r\n");
    PutFile("DEST.TXT", "head\r\n");
    PlainFileSource source("C:\\SRC.TXT");
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    EXPECT_EQ(source.AppendTo("C:\\DEST.TXT"), Outcome::Success);
    EXPECT_EQ(ReadFile(Host("DEST.TXT")), "head\r\ntail\r\n");
    // The mode was ReadWrite before the call. The appends below therefore start from ReadOnly, and
    // the one to an existing file still succeeds.
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadOnly);
    // A file appended to itself is doubled, once.
    EXPECT_EQ(source.AppendTo("C:\\SRC.TXT"), Outcome::Success);
    EXPECT_EQ(ReadFile(Host("SRC.TXT")), "tail\r\ntail\r\n");
    // The destination must exist.
    EXPECT_EQ(source.AppendTo("C:\\NONE.TXT"), Outcome::Failure);
    EXPECT_FALSE(fs::exists(Host("NONE.TXT")));
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadOnly);
}

TEST_F(FileSourceTest, MemberNamesSizeAndTime) {
    MemberSource member(&archive_, 1);
    // The full name is the archive's path, '>' and the member number. NameEquals takes this form
    // or the bare member name, both with exact case.
    EXPECT_EQ(member.FullName(), "C:\\ARC.LZH>1");
    EXPECT_EQ(member.ShortName(), "BINARY.BIN");
    EXPECT_EQ(member.Size(), 3000);
    EXPECT_EQ(member.GetTimestamp(), FixtureTime);
    EXPECT_TRUE(member.NameEquals("C:\\ARC.LZH>1"));
    EXPECT_FALSE(member.NameEquals("C:\\ARC.LZH>2"));
    EXPECT_TRUE(member.NameEquals("BINARY.BIN"));
    EXPECT_FALSE(member.NameEquals("binary.bin"));
    // A member's time cannot be set, not even to the value it already has.
    EXPECT_EQ(member.SetTimestamp(FixtureTime), Outcome::Failure);

    // The member is made current by every operation that needs it.
    archive_.GoTo(0);
    EXPECT_EQ(member.ShortName(), "BINARY.BIN");
    // The source leaves its own member current, so callers cannot count on the archive staying
    // where their last GoTo put it.
    EXPECT_EQ(archive_.CurrentName(), "BINARY.BIN");
}

TEST_F(FileSourceTest, AMemberOfAClosedArchive) {
    // Only known has its CRCs and time read before the archive closes; unknown must then answer
    // with empty names, zeros and failures.
    MemberSource known(&archive_, 0), unknown(&archive_, 1);
    BoundedString<8> c16, c32;
    EXPECT_EQ(known.Crcs(c16, c32), Outcome::Success);
    // Copies are needed because the failing call on unknown empties c16 and c32.
    const BoundedString<8> text16 = c16, text32 = c32;
    EXPECT_EQ(known.GetTimestamp(), FixtureTime);
    archive_.Close();

    EXPECT_EQ(unknown.ShortName(), "");
    EXPECT_EQ(unknown.FullName(), "");
    EXPECT_EQ(unknown.Size(), 0);
    EXPECT_EQ(unknown.GetTimestamp(), 0);
    EXPECT_FALSE(unknown.NameEquals("BINARY.BIN"));
    EXPECT_EQ(unknown.CopyTo("C:\\OUT.BIN"), Outcome::Failure);
    EXPECT_EQ(unknown.AppendTo("C:\\OUT.BIN"), Outcome::Failure);
    EXPECT_FALSE(fs::exists(Host("OUT.BIN")));
    // Content that cannot be read has no CRCs; computed ones are still known.
    EXPECT_EQ(unknown.Crcs(c16, c32), Outcome::Failure);
    EXPECT_EQ(c16, "");
    EXPECT_EQ(known.Crcs(c16, c32), Outcome::Success);
    EXPECT_EQ(c16, text16);
    EXPECT_EQ(c32, text32);
    EXPECT_EQ(known.GetTimestamp(), FixtureTime);
}

TEST_F(FileSourceTest, MemberCopyOverwritesWithTheMemberTime) {
    PutFile("OUT.TXT", "old content that is longer than nothing");
    // Unlike a plain copy, a member copy replaces an existing file. Member 2 is empty and brings
    // no data blocks, yet its file must still be made.
    MemberSource text(&archive_, 0), empty(&archive_, 2);
    EXPECT_EQ(text.CopyTo("C:\\OUT.TXT"), Outcome::Success);
    EXPECT_EQ(ReadFile(Host("OUT.TXT")), Fixture("TEXT.TXT"));
    EXPECT_EQ(HostTime("C:\\OUT.TXT"), static_cast<uint32_t>(FixtureTime));
    EXPECT_EQ(empty.CopyTo("C:\\EMPTY.TXT"), Outcome::Success);
    EXPECT_TRUE(fs::exists(Host("EMPTY.TXT")));
    EXPECT_EQ(fs::file_size(Host("EMPTY.TXT")), 0u);
}

TEST_F(FileSourceTest, ADamagedMemberIsNeitherCopiedNorCounted) {
    std::string bytes = Fixture("stored.lzh");
    // The member is stored unpacked, so one changed bit leaves the length as it was. The damage
    // shows only in the CRC, after the data has been handed on.
    bytes[bytes.size() - 50] ^= 0x10;
    // The altered bytes go to the same C:\ARC.LZH, so the archive is closed before the file is
    // replaced.
    archive_.Close();
    ASSERT_EQ(archive_.Open(Place(bytes)), OpenStatus::Opened);
    PutFile("OLD.BIN", "old");
    MemberSource member(&archive_, 0);
    EXPECT_EQ(member.CopyTo("C:\\NEW.BIN"), Outcome::Failure);
    EXPECT_FALSE(fs::exists(Host("NEW.BIN")));
    EXPECT_EQ(member.CopyTo("C:\\OLD.BIN"),
              Outcome::Failure); // overwritten, then removed as damaged
    EXPECT_FALSE(fs::exists(Host("OLD.BIN")));
    BoundedString<8> c16, c32;
    EXPECT_EQ(member.Crcs(c16, c32), Outcome::Failure);
    EXPECT_EQ(c16, "");
    // A failure must not be remembered as a result, or later calls would return the empty texts as
    // known CRCs.
    EXPECT_FALSE(member.CrcKnown);
    // An append keeps what it appended and reports the failure.
    PutFile("LOG.BIN", "head");
    EXPECT_EQ(member.AppendTo("C:\\LOG.BIN"), Outcome::Failure);
    // The 4 bytes of "head" and the whole damaged member, 8192 + 8192 + 100 = 16484 bytes.
    EXPECT_EQ(fs::file_size(Host("LOG.BIN")), 4u + 16484u);
}

TEST_F(FileSourceTest, MemberAppendRestoresTheSharedMode) {
    PutFile("DEST.TXT", "head\r\n");
    MemberSource member(&archive_, 0);
    // A member append puts the caller's mode back, where a plain append leaves ReadOnly. The two
    // rounds add the text twice.
    for (dos::FileMode mode : {dos::FileMode::ReadOnly, dos::FileMode::ReadWrite}) {
        dos::SetSharedFileMode(mode);
        EXPECT_EQ(member.AppendTo("C:\\DEST.TXT"), Outcome::Success);
        EXPECT_EQ(dos::SharedFileMode(), mode);
    }
    EXPECT_EQ(ReadFile(Host("DEST.TXT")), "head\r\n" + Fixture("TEXT.TXT") + Fixture("TEXT.TXT"));
}

// Here the two kinds differ: a plain source returns Failure for a missing destination, a member
// source throws.
TEST_F(FileSourceTest, MemberAppendToAMissingFileIsARunTimeError) {
    MemberSource member(&archive_, 0);
    try {
        static_cast<void>(member.AppendTo("C:\\NONE.TXT"));
        FAIL() << "no run-time error";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrFileNotFound);
    }
    EXPECT_FALSE(fs::exists(Host("NONE.TXT")));
}

TEST_F(FileSourceTest, ABreakDuringACopyLeavesNoFile) {
    archive_.Close();
    ASSERT_EQ(archive_.Open(PlaceFixture("stored.lzh")), OpenStatus::Opened);
    MemberSource member(&archive_, 0);
    // The break is already pending when the copy starts, and CopyTo must notice it and throw.
    dos::RaiseBreakForTesting();
    try {
        static_cast<void>(member.CopyTo("C:\\NEW.BIN"));
        FAIL() << "no run-time error";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, dos::ErrBreak);
    }
    // The clean-up has to work on the exception's way out too, not only on an ordinary failure.
    EXPECT_FALSE(fs::exists(Host("NEW.BIN")));
}

TEST_F(FileSourceTest, TheRegistryHoldsEverySourceInOrder) {
    PutFile("A.TXT", "a");
    SourceList registry;
    // Two sources stand for the same member, so the lookups below show that the earliest match in
    // the list wins.
    auto* first = &registry.Add<MemberSource>(&archive_, 0);
    auto* plain = &registry.Add<PlainFileSource>("C:\\A.TXT");
    auto* second = &registry.Add<MemberSource>(&archive_, 0);
    EXPECT_EQ(registry.First(), first);
    EXPECT_EQ(registry.Last(), second);
    EXPECT_EQ(FindRegisteredSource("TEXT.TXT", registry), first);
    EXPECT_EQ(FindRegisteredSource("C:\\ARC.LZH>0", registry), first);
    EXPECT_EQ(FindRegisteredSource("C:\\A.TXT", registry), plain);
    EXPECT_EQ(FindRegisteredSource("C:\\B.TXT", registry), nullptr);
    delete first; // a destroyed source leaves the list
    // With first gone the same name now finds second, which also shows that no dangling entry was
    // left.
    EXPECT_EQ(FindRegisteredSource("TEXT.TXT", registry), second);
    // Destroys the two sources still listed, plain and second; their pointers must not be used
    // after this.
    DisposeSources(registry);
    EXPECT_TRUE(registry.IsEmpty());
}

} // namespace
} // namespace archivetest
