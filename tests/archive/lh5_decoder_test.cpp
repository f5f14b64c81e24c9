#include "archive_fixture.h"

#include "archive/crc.h"
#include "archive/lh5_decoder.h"
#include "archive/lha_archive.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

namespace archivetest {
namespace {

using ExtractTest = ArchiveTest;
using Modes = std::vector<WriterMode>;
constexpr WriterMode Start = WriterMode::Start, Data = WriterMode::Data,
                     Failed = WriterMode::Failed, Done = WriterMode::Done;

// A level-0 archive of one -lh5- member with the given compressed bytes.
std::string Lh5Archive(const std::string& packed, int32_t originalSize, uint16_t crc) {
    return testsupport::MemberBytes("M.DAT", "-lh5-", packed, static_cast<uint32_t>(originalSize),
                                    crc, static_cast<uint32_t>(FixtureTime)) +
           '\0';
}

TEST_F(ExtractTest, WriterReceivesBlocksOfAtMost8192Bytes) {
    struct Case {
        const char* Fixture;
        int16_t Member;
        std::vector<size_t> Blocks;
    };
    const Case cases[] = {
        {"mixed.lzh", 2, {}},                 // empty: start and done only
        {"stored.lzh", 0, {8192, 8192, 100}}, // stored, 2 x 8192 + 100 bytes
        {"mixed.lzh", 0, {4011}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(PlaceFixture(c.Fixture)), OpenStatus::Opened);
        archive.GoTo(c.Member);
        WriterLog log;
        EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::Done);
        Modes expected{Start};
        expected.insert(expected.end(), c.Blocks.size(), Data);
        expected.push_back(Done);
        EXPECT_EQ(log.Modes, expected);
        EXPECT_EQ(log.Blocks, c.Blocks);
    }
}

TEST_F(ExtractTest, MembersDecodeToTheirOriginals) {
    const std::string text = Fixture("TEXT.TXT"), binary = Fixture("BINARY.BIN");
    for (const char* fixture : {"mixed.lzh", "level1.lzh"}) {
        SCOPED_TRACE(fixture);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(PlaceFixture(fixture)), OpenStatus::Opened);
        const std::vector<std::string> members = ExtractAll(archive);
        ASSERT_GE(members.size(), 2u);
        EXPECT_EQ(members[0], text);
        EXPECT_EQ(members[1], binary);
    }
}

TEST_F(ExtractTest, NoCurrentMemberMeansNoWriterCall) {
    LhaArchive archive;
    WriterLog log;
    EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::NoMember);
    ASSERT_EQ(archive.Open(PlaceFixture("three.lzh")), OpenStatus::Opened);
    archive.GoTo(9);
    EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::NoMember);
    EXPECT_FALSE(archive.HasError()); // Extract empties the text first
    EXPECT_TRUE(log.Modes.empty());
}

TEST_F(ExtractTest, AlteredDataIsReportedAfterAllBlocks) {
    struct Case {
        const char* Fixture;
        size_t FromDataStart; // the byte altered
    };
    const Case cases[] = {{"stored.lzh", 9000}, {"mixed.lzh", 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        std::string bytes = Fixture(c.Fixture);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(Place(bytes)), OpenStatus::Opened);
        const size_t data = static_cast<size_t>(archive.HeaderOffset + archive.HeaderLength);
        const std::vector<size_t> blocks = archive.Method == PackMethod::Stored
                                               ? std::vector<size_t>{8192, 8192, 100}
                                               : std::vector<size_t>{4011};
        archive.Close();
        bytes[data + c.FromDataStart] ^= 0x01;
        ASSERT_EQ(archive.Open(Place(bytes)), OpenStatus::Opened);
        WriterLog log;
        EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::CrcMismatch);
        ASSERT_FALSE(log.Modes.empty());
        EXPECT_EQ(log.Modes.back(), Failed);
        EXPECT_EQ(log.Blocks, blocks);
    }
}

// Decodes a member made of the given code blocks and expects the text.
void ExpectDecodes(ExtractTest& test, const BitWriter& bits, const std::string& expected) {
    LhaArchive archive;
    ASSERT_EQ(archive.Open(test.Place(Lh5Archive(
                  bits.Bytes(), static_cast<int32_t>(expected.size()), LhaCrcOf(expected)))),
              OpenStatus::Opened);
    WriterLog log;
    EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::Done);
    EXPECT_EQ(log.Data, expected);
}

TEST_F(ExtractTest, SingleCodeBlocksTakeNoBitsPerCode) {
    // Two blocks: five codes 'X', three codes 'Y'; the second header follows the first.
    BitWriter bits;
    bits.SingleCodeBlock(5, 'X').SingleCodeBlock(3, 'Y');
    ExpectDecodes(*this, bits, "XXXXXYYY");
}

TEST_F(ExtractTest, ASinglePositionCodeStillTakesItsExtraBits) {
    // Position code 3 stands for distances 5 to 8 by two extra bits: 00 copies "abc" from
    // five back, 01 then copies "cde" from six back.
    BitWriter bits;
    for (char c : std::string("abcde"))
        bits.SingleCodeBlock(1, static_cast<uint8_t>(c));
    bits.SingleCodeBlock(2, 256, 3).Put(0, 2).Put(1, 2);
    const std::string expected = "abcdeabccde";
    ExpectDecodes(*this, bits, expected);
}

TEST_F(ExtractTest, ABlockSizeOfZeroMeans65536Codes) {
    // Codes 256 (a match of three bytes at distance 1) repeat the first block's 'Z'.
    BitWriter bits;
    bits.SingleCodeBlock(1, 'Z').SingleCodeBlock(0, 256).SingleCodeBlock(1, 'W');
    const std::string expected = std::string(1 + 3 * 65536, 'Z') + "W";
    ExpectDecodes(*this, bits, expected);
}

// Codes read from past the member's packed data are damage, however the zero bits decode:
// here one code 'Q', then block headers made of zeros, each of which would give 65536 zero
// bytes without taking a bit. The stored CRC is that of those bytes, so only the end of the
// data tells; the extraction ends with the first output block.
TEST_F(ExtractTest, CodesPastThePackedDataAreDamage) {
    struct Case {
        const char* What;
        int32_t OriginalSize;
    };
    const Case cases[] = {{"100000 bytes", 100000}, {"2 GiB", INT32_MAX}};
    BitWriter bits;
    bits.SingleCodeBlock(1, 'Q');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const size_t shown = static_cast<size_t>(std::min(c.OriginalSize, 100000));
        std::string inflated(shown, '\0');
        inflated[0] = 'Q';
        LhaArchive archive;
        ASSERT_EQ(archive.Open(Place(Lh5Archive(bits.Bytes(), c.OriginalSize, LhaCrcOf(inflated)))),
                  OpenStatus::Opened);
        Modes modes;
        size_t produced = 0;
        const ExtractStatus status =
            archive.Extract([&](LhaArchive&, WriterMode mode, const uint8_t*, size_t count) {
                if (mode != Data || modes.empty() || modes.back() != Data)
                    modes.push_back(mode);
                produced += count;
            });
        EXPECT_EQ(status, ExtractStatus::CrcMismatch);
        EXPECT_EQ(modes.back(), Failed);
        EXPECT_LE(produced, 8192u);
    }
}

// Every member of every fixture that opens decodes intact: none of them reads past its data.
// The count keeps a fixture directory that went missing, or a reader that refuses the sound
// fixtures, from passing with nothing decoded.
TEST_F(ExtractTest, EveryFixtureMemberDecodesIntact) {
    std::string decoded;
    int count = 0;
    for (const auto& entry :
         fs::directory_iterator(std::string(KEM_SOURCE_DIR) + "/tests/archive/fixtures")) {
        if (entry.path().extension() != ".lzh")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        LhaArchive archive;
        if (archive.Open(Place(ReadFile(entry.path().string()))) != OpenStatus::Opened)
            continue;
        ExtractAll(archive);
        decoded += ' ';
        decoded += entry.path().filename().string();
        ++count;
    }
    EXPECT_EQ(count, 6) << "decoded:" << decoded; // the others are damaged on purpose
}

TEST_F(ExtractTest, DamagedTablesEndTheExtractionAsDamaged) {
    struct Case {
        const char* What;
        BitWriter Bits;
    };
    std::vector<Case> cases;
    cases.push_back({"code-length count 31 of 19", BitWriter().Put(1, 16).Put(31, 5)});
    cases.push_back(
        {"character count 511 of 510", BitWriter().Put(1, 16).Put(0, 5).Put(0, 5).Put(511, 9)});
    // Every code-length code is 2: runs of 20 + 511 zero lengths, past the 510 entries.
    cases.push_back({"zero run past the table",
                     BitWriter().Put(1, 16).Put(0, 5).Put(2, 5).Put(510, 9).Put(511, 9)});
    cases.push_back({"over-full code (three codes of one bit)",
                     BitWriter().Put(1, 16).Put(3, 5).Put(1, 3).Put(1, 3).Put(1, 3).Put(0, 2)});
    cases.push_back({"code length 20", BitWriter().Put(1, 16).Put(1, 5).Put(7, 3).Put(0x1FFF, 13)});
    cases.push_back({"single character code 511", BitWriter().SingleCodeBlock(1, 511)});
    // A match, but the position code has no codes at all.
    cases.push_back(
        {"empty position code",
         BitWriter().Put(1, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(256, 9).Put(1, 4).Put(0, 3)});
    cases.push_back({"single position code 15", BitWriter().SingleCodeBlock(1, 256, 15)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(Place(Lh5Archive(c.Bits.Bytes() + std::string(8, '\0'), 20000, 0))),
                  OpenStatus::Opened);
        WriterLog log;
        EXPECT_EQ(archive.Extract(log.Writer()), ExtractStatus::CrcMismatch);
        EXPECT_EQ(log.Modes, (Modes{Start, Failed}));
    }
}

TEST_F(ExtractTest, RandomDamageEndsInDoneOrFailed) {
    const std::string original = Fixture("mixed.lzh");
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        for (int k = 0; k < 1 + round % 4; ++k)
            bytes[22 + random() % (bytes.size() - 40)] = static_cast<char>(random());
        LhaArchive archive;
        if (archive.Open(Place(bytes)) != OpenStatus::Opened)
            continue;
        for (int16_t i = 0; i < archive.MemberCount; ++i) {
            archive.GoTo(i);
            WriterLog log;
            ExtractStatus status = archive.Extract(log.Writer());
            EXPECT_NE(status, ExtractStatus::NoMember);
            EXPECT_EQ(log.Modes.back(), status == ExtractStatus::Done ? Done : Failed);
        }
    }
}

// lhasa and 7z, where installed, write every member of the archive file (a host path) to
// standard output: together they must be `all`.
void ExpectOtherArchiversGive(const std::string& archive, const std::string& all) {
    struct Other {
        const char* Tool;
        std::string Command;
    };
    const Other others[] = {{"lhasa", "lhasa pq '" + archive + "'"},
                            {"7z", "7z x -so '" + archive + "' 2>/dev/null"}};
    for (const Other& other : others) {
        if (!HaveTool(other.Tool))
            continue;
        std::string output;
        EXPECT_TRUE(RunCommand(other.Command, &output)) << other.Tool;
        EXPECT_EQ(output == all, true) << other.Tool;
    }
}

// Large members made by jlha, checked against the originals and against lhasa and 7z.
TEST_F(ExtractTest, LargeMembersMatchOriginalsAndOtherArchivers) {
    if (!HaveTool("jlha"))
        GTEST_SKIP() << "jlha is not installed";
    // Text, and bytes that repeat 8000-byte stretches with a few changes, so that matches
    // reach back across every 8192-byte block boundary.
    std::string repeated;
    const std::string stretch = GeneratedBytes(8000, 3);
    for (int i = 0; i < 12; ++i) {
        std::string s = stretch;
        s[static_cast<size_t>(i) * 97] ^= 0x5A;
        repeated += s;
    }
    const std::vector<std::pair<std::string, std::string>> files = {
        {"BIG.TXT", GeneratedText(300000, 1)},
        {"REPEAT.BIN", repeated},
        {"NOISE.BIN", GeneratedBytes(70000, 9)}};
    const std::string bytes = MakeWithJlha("a0o5", files);
    const std::string path = Place(bytes);

    LhaArchive archive;
    ASSERT_EQ(archive.Open(path), OpenStatus::Opened);
    ASSERT_EQ(archive.MemberCount, 3);
    archive.GoTo(1);
    EXPECT_EQ(archive.Method, PackMethod::Lh5);
    const std::vector<std::string> members = ExtractAll(archive);
    std::string all;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(members[i] == files[i].second, true) << files[i].first;
        all += members[i];
    }
    ExpectOtherArchiversGive(Host("ARC.LZH"), all);
}

// Members whose matches and codes reach the edges of the decoder's fast paths, made by jlha.
TEST_F(ExtractTest, MatchAndCodeEdgesDecodeToTheirOriginals) {
    if (!HaveTool("jlha"))
        GTEST_SKIP() << "jlha is not installed";
    // Runs that repeat a pattern of every length from 1 to 15 bytes (matches overlapping
    // what they copy), laid end to end past several 8192-byte blocks so that such matches
    // also straddle a block end and the window's turn.
    std::string periodic;
    for (int round = 0; round < 8; ++round)
        for (size_t period = 1; period <= 15; ++period) {
            const std::string pattern =
                GeneratedBytes(period, static_cast<unsigned>(period + round));
            for (size_t i = 0; i < 37 * period + static_cast<size_t>(round) * 11; ++i)
                periodic += pattern[i % period];
            periodic += GeneratedBytes(5, static_cast<unsigned>(round));
        }
    // Bytes of halving frequencies in random order: codes of up to 16 bits, longer than the
    // root table, for literals and for the match lengths among them.
    std::string skewed;
    uint32_t state = 12345;
    for (size_t i = 0; i < 120000; ++i) {
        state = state * 1103515245u + 12345u;
        const int zeros = std::countr_zero((state >> 8) | 0x80000u);
        skewed += static_cast<char>('A' + zeros);
    }
    // Matches of every length from 3 to 256 at distance 16 and near the window's size.
    std::string lengths = GeneratedBytes(8200, 4);
    auto repeat = [&](size_t distance, size_t length) {
        for (size_t i = 0; i < length; ++i)
            lengths += lengths[lengths.size() - distance];
    };
    for (size_t length = 3; length <= 256; length += 7) {
        repeat(16, length);
        lengths += GeneratedBytes(20, static_cast<unsigned>(length));
        repeat(8190, length);
        lengths += GeneratedBytes(20, static_cast<unsigned>(length + 1));
    }
    struct Case {
        const char* Name;
        std::string Data;
    };
    // Text that ends exactly with an output block, and one byte past one: the decoder may
    // run past the end of a full block, never past the member's last byte.
    const Case cases[] = {{"PERIODIC.BIN", periodic},
                          {"SKEWED.TXT", skewed},
                          {"LENGTHS.BIN", lengths},
                          {"EXACT.TXT", GeneratedText(3 * 8192, 6)},
                          {"ONEMORE.TXT", GeneratedText(2 * 8192 + 1, 7)}};
    std::vector<std::pair<std::string, std::string>> files;
    for (const Case& c : cases)
        files.emplace_back(c.Name, c.Data);
    const std::string path = Place(MakeWithJlha("a0o5", files));
    // Both loops of fast steps: the processor's fastest and the portable one.
    for (DecoderPath decoderPath : {DecoderPath::Fastest, DecoderPath::Portable}) {
        SCOPED_TRACE(static_cast<int>(decoderPath));
        SelectDecoderPath(decoderPath);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(path), OpenStatus::Opened);
        const std::vector<std::string> members = ExtractAll(archive);
        ASSERT_EQ(members.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(members[i] == files[i].second, true) << files[i].first;
    }
}

TEST_F(ExtractTest, FixturesMatchOtherArchivers) {
    for (const char* fixture : {"mixed.lzh", "level1.lzh", "stored.lzh", "directory.lzh"}) {
        SCOPED_TRACE(fixture);
        LhaArchive archive;
        ASSERT_EQ(archive.Open(PlaceFixture(fixture)), OpenStatus::Opened);
        std::string all;
        for (const std::string& m : ExtractAll(archive))
            all += m;
        ExpectOtherArchiversGive(Host("ARC.LZH"), all);
    }
}

// The in-memory builder of the test support: stored and -lh5- members under header levels
// 0 and 1, read by the reader and by the other archivers alike.
TEST_F(ExtractTest, BuiltArchivesDecodeHereAndElsewhere) {
    using testsupport::Packing;
    const std::vector<testsupport::Member> members = {
        {"A.TXT", "alpha\r\n", Packing::Stored, 0},
        {"B.BIN", GeneratedBytes(70000, 2), Packing::Lh5, 0},
        {"C.TXT", GeneratedText(3000, 3), Packing::Stored, 1},
        {"D.TXT", GeneratedText(9000, 4), Packing::Lh5, 1},
        {"E.TXT", "", Packing::Lh5, 0},
    };
    LhaArchive archive;
    ASSERT_EQ(archive.Open(Place(testsupport::BuildArchive(members, FixtureTime))),
              OpenStatus::Opened);
    ASSERT_EQ(archive.MemberCount, 5);
    const std::vector<std::string> extracted = ExtractAll(archive);
    std::string all;
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(extracted[i] == members[i].Data, true) << members[i].Name;
        all += members[i].Data;
    }
    ExpectOtherArchiversGive(Host("ARC.LZH"), all);
}

} // namespace
} // namespace archivetest
