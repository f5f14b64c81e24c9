/*
 * Checks three CRCs, two of 16 bits and one of 32, in their fast forms. Compute runs content
 * through the init, update and text calls, and the results are compared with fixed check values,
 * with bit-by-bit reference loops, with other block sizes and between the table path and the
 * fastest path. The reference functions return the raw register, so their results pass through the
 * same text conversion before they are compared.
 */
#include "archive/crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The byte-at-a-time definitions the fast forms must reproduce exactly.
uint16_t ReferenceLha(const std::vector<uint8_t>& data, uint16_t v = 0) {
    for (uint8_t b : data) {
        // Low bit first: the byte enters at the low end and the register shifts right.
        v ^= b;
        for (int i = 0; i < 8; ++i)
            v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0xA001) : static_cast<uint16_t>(v >> 1);
    }
    return v;
}

uint16_t ReferenceCrc16(const std::vector<uint8_t>& data, uint16_t v = 0) {
    for (uint8_t b : data) {
        // High bit first: the byte enters at the top and the register shifts left; the casts drop
        // what passes bit 15.
        v ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            v = (v & 0x8000) ? static_cast<uint16_t>((v << 1) ^ 0x1021)
                             : static_cast<uint16_t>(v << 1);
    }
    return v;
}

// Returns the register without the final complement, which Crc32ToText applies: for no bytes this
// gives 0xFFFFFFFF, shown as "00000000".
uint32_t ReferenceCrc32(const std::vector<uint8_t>& data, uint32_t v = 0xFFFFFFFFu) {
    for (uint8_t b : data) {
        v ^= b;
        for (int i = 0; i < 8; ++i)
            v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    }
    return v;
}

std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The seed fixes the sequence, so a failing length or offset fails again on the next run.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(random());
    return v;
}

struct Texts {
    uint16_t lha;
    std::string crc16, crc32;
};

// Folds the content in blocks of the given size (0: one block).
Texts Compute(const std::vector<uint8_t>& data, size_t blockSize) {
    uint16_t lha, c16;
    uint32_t c32;
    LhaCrc16Init(lha);
    Crc16Init(c16);
    Crc32Init(c32);
    // Empty data with blockSize 0 makes step 0, but the loop below is then not entered, so it
    // cannot spin.
    size_t step = blockSize == 0 ? data.size() : blockSize;
    for (size_t i = 0; i < data.size(); i += step) {
        // The last block may be short: 50000 bytes in blocks of 8192 make six full ones and one of
        // 848.
        size_t n = std::min(step, data.size() - i);
        LhaCrc16Update(data.data() + i, static_cast<ptrdiff_t>(n), lha);
        Crc16Update(data.data() + i, static_cast<ptrdiff_t>(n), c16);
        Crc32Update(data.data() + i, static_cast<ptrdiff_t>(n), c32);
    }
    return {LhaCrc16Value(lha), Crc16ToText(c16).Str(), Crc32ToText(c32).Str()};
}

TEST(Crc, PublishedCheckValues) {
    // CRC-16/ARC, CRC-16/XMODEM and CRC-32 (ISO-HDLC) of the nine digits.
    Texts t = Compute(Bytes("123456789"), 0);
    EXPECT_EQ(t.lha, 0xBB3D);
    EXPECT_EQ(t.crc16, "31C3");
    EXPECT_EQ(t.crc32, "CBF43926");
}

// No update call is made for empty content, so this tests the starting values and the conversions
// alone.
TEST(Crc, EmptyContent) {
    Texts t = Compute({}, 0);
    EXPECT_EQ(t.lha, 0);
    EXPECT_EQ(t.crc16, "0000");
    EXPECT_EQ(t.crc32, "00000000");
}

TEST(Crc, TextsKeepLeadingZeros) {
    EXPECT_EQ(Crc16ToText(0x0ABC), "0ABC");
    EXPECT_EQ(Crc16ToText(0x0000), "0000");
    EXPECT_EQ(Crc16ToText(0xFFFF), "FFFF");
    // The argument is the register before the complement: 0xFF543210 must come out as "00ABCDEF",
    // with both leading zeros.
    EXPECT_EQ(Crc32ToText(0xFFFFFFFFu ^ 0x00ABCDEFu), "00ABCDEF");
    EXPECT_EQ(Crc32ToText(0xFFFFFFFFu), "00000000");
}

TEST(Crc, NonPositiveCountChangesNothing) {
    // Only one byte is there to read, so a negative count taken as a huge unsigned one would run
    // far past it. The registers start at arbitrary values, so that a reset would show as well.
    uint8_t byte = 0x55;
    uint16_t lha = 0x1234, c16 = 0x1234;
    uint32_t c32 = 0x12345678u;
    LhaCrc16Update(&byte, 0, lha);
    Crc16Update(&byte, -1, c16);
    Crc32Update(&byte, -5, c32);
    EXPECT_EQ(lha, 0x1234);
    EXPECT_EQ(c16, 0x1234);
    EXPECT_EQ(c32, 0x12345678u);
}

TEST(Crc, FastFormsMatchTheByteDefinitions) {
    // Lengths around every step of the fast paths, at odd start offsets.
    const std::vector<uint8_t> pool = RandomBytes(70000, 7);
    for (size_t length : {1u, 7u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u,
                          2048u, 8191u, 8192u, 65537u}) {
        for (size_t offset : {0u, 1u, 3u}) {
            std::vector<uint8_t> data(pool.begin() + offset, pool.begin() + offset + length);
            Texts t = Compute(data, 0);
            SCOPED_TRACE("length " + std::to_string(length) + " offset " + std::to_string(offset));
            EXPECT_EQ(t.lha, ReferenceLha(data));
            EXPECT_EQ(t.crc16, Crc16ToText(ReferenceCrc16(data)).Str());
            EXPECT_EQ(t.crc32, Crc32ToText(ReferenceCrc32(data)).Str());
        }
    }
}

TEST(Crc, OneBlockOrManyGiveTheSameTexts) {
    const std::vector<uint8_t> data = RandomBytes(50000, 11);
    Texts whole = Compute(data, 0);
    // The register must carry over between calls; with blocks of 1 byte it does so 49,999 times.
    for (size_t block : {1u, 3u, 16u, 100u, 2048u, 8192u}) {
        Texts parts = Compute(data, block);
        SCOPED_TRACE("block " + std::to_string(block));
        EXPECT_EQ(parts.lha, whole.lha);
        EXPECT_EQ(parts.crc16, whole.crc16);
        EXPECT_EQ(parts.crc32, whole.crc32);
    }
}

// The tables forced on every length, the carry-less folding's among them.
class CrcTablesTest : public ::testing::Test {
  protected:
    void SetUp() override { SelectCrcPath(CrcPath::Tables); }
    // The selected path outlasts the call, so the fastest one is put back for the tests that
    // follow.
    void TearDown() override { SelectCrcPath(CrcPath::Fastest); }
};

TEST_F(CrcTablesTest, LongBufferGivesThePublishedImplementationsValues) {
    // The nine digits 10,000 times over: CRC-16/ARC, binascii.crc_hqx and zlib's crc32.
    std::string digits;
    for (int i = 0; i < 10000; ++i)
        digits += "123456789";
    const std::vector<uint8_t> data = Bytes(digits);
    // Overrides the choice made in SetUp, so both paths must give the same fixed values.
    for (CrcPath path : {CrcPath::Tables, CrcPath::Fastest}) {
        SelectCrcPath(path);
        SCOPED_TRACE(path == CrcPath::Tables ? "tables" : "fastest");
        Texts t = Compute(data, 0);
        EXPECT_EQ(t.lha, 0x7502);
        EXPECT_EQ(t.crc16, "5E32");
        EXPECT_EQ(t.crc32, "3AF5BAE0");
    }
}

TEST_F(CrcTablesTest, TablesAndFastestPathAgreeOnEveryLength) {
    const std::vector<uint8_t> pool = RandomBytes(70000, 13);
    // 143 and 175 leave 15 bytes over after whole steps of 16, the longest possible tail of such a
    // step.
    for (size_t length :
         {63u, 64u, 65u, 80u, 127u, 128u, 143u, 160u, 175u, 255u, 256u, 1000u, 8192u, 65537u}) {
        for (size_t offset : {0u, 1u}) {
            const std::vector<uint8_t> data(pool.begin() + offset, pool.begin() + offset + length);
            SCOPED_TRACE("length " + std::to_string(length) + " offset " + std::to_string(offset));
            SelectCrcPath(CrcPath::Tables);
            const Texts tables = Compute(data, 0);
            SelectCrcPath(CrcPath::Fastest);
            const Texts fastest = Compute(data, 0);
            EXPECT_EQ(tables.lha, fastest.lha);
            EXPECT_EQ(tables.crc16, fastest.crc16);
            EXPECT_EQ(tables.crc32, fastest.crc32);
            // Agreement alone would miss an error common to both paths; the reference ties them to
            // the definition.
            EXPECT_EQ(tables.crc32, Crc32ToText(ReferenceCrc32(data)).Str());
        }
    }
}

} // namespace
