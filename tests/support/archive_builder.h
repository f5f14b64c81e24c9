// Test support: LHA archives built in memory. Members are stored (-lh0-) or compressed
// (-lh5-, by literal-only blocks that every LHA reader decodes), under header level 0 or 1;
// hand-made -lh5- streams are written with BitWriter.
#pragma once
#include "archive/crc.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// MSB-first bit string builder for hand-made -lh5- streams.
class BitWriter {
  public:
    BitWriter& Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (count_ % 8 == 0)
                bytes_.push_back('\0');
            if ((value >> i) & 1)
                bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (count_ % 8)));
            ++count_;
        }
        return *this;
    }
    // A block whose three codes are all in the single-code form: every code is `symbol`
    // and takes no bits.
    BitWriter& SingleCodeBlock(uint32_t size, uint32_t symbol, uint32_t position = 0) {
        return Put(size, 16).Put(0, 5).Put(0, 5).Put(0, 9).Put(symbol, 9).Put(0, 4).Put(position,
                                                                                        4);
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
    int count_ = 0;
};

inline uint16_t LhaCrcOf(const std::string& data) {
    uint16_t crc;
    LhaCrc16Init(crc);
    LhaCrc16Update(data.data(), static_cast<ptrdiff_t>(data.size()), crc);
    return LhaCrc16Value(crc);
}

// A -lh5- stream of the bytes: blocks of at most 65535 literals whose code gives every byte
// value eight bits, so that each byte is coded as itself.
inline std::string Lh5Literals(const std::string& data) {
    BitWriter bits;
    for (size_t done = 0; done < data.size();) {
        const size_t n = std::min<size_t>(65535, data.size() - done);
        // Code-length code: the single code 10 (length 8); 256 character lengths; no
        // position code.
        bits.Put(static_cast<uint32_t>(n), 16).Put(0, 5).Put(10, 5).Put(256, 9).Put(0, 4).Put(0, 4);
        for (size_t i = 0; i < n; ++i)
            bits.Put(static_cast<uint8_t>(data[done + i]), 8);
        done += n;
    }
    return bits.Bytes();
}

// Recomputes the checksum (byte 1) of the header at the start of `archive`.
inline void FixFirstHeaderSum(std::string& archive) {
    const size_t size = static_cast<uint8_t>(archive[0]);
    uint8_t sum = 0;
    for (size_t i = 2; i < size + 2; ++i)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(archive[i]));
    archive[1] = static_cast<char>(sum);
}

inline void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One member's header and data: `packed` follows a header naming `method`, the original
// size and CRC of the data it stands for. Level 1 headers carry the O/S M and no
// extension headers.
inline std::string MemberBytes(const std::string& name, const char* method,
                               const std::string& packed, uint32_t originalSize, uint16_t crc,
                               uint32_t packedTime, int level = 0) {
    std::string body = method;
    Put32(body, static_cast<uint32_t>(packed.size()));
    Put32(body, originalSize);
    Put32(body, packedTime);
    body.push_back(0x20); // attribute (level 0), reserved (level 1)
    body.push_back(static_cast<char>(level));
    body.push_back(static_cast<char>(name.size()));
    body += name;
    body.push_back(static_cast<char>(crc & 0xFF));
    body.push_back(static_cast<char>(crc >> 8));
    if (level == 1) {
        body.push_back('M');
        body.append(2, '\0'); // no extension header
    }
    std::string bytes(1, static_cast<char>(body.size()));
    bytes.push_back('\0');
    bytes += body;
    FixFirstHeaderSum(bytes);
    return bytes + packed;
}

enum class Packing { Stored, Lh5 };

struct Member {
    std::string Name; // an 8.3 name
    std::string Data;
    Packing Method = Packing::Stored;
    int Level = 0; // header level, 0 or 1
};

// The bytes of an archive of the members, all with the one time stamp, and its end byte.
inline std::string BuildArchive(const std::vector<Member>& members, uint32_t packedTime) {
    std::string archive;
    for (const Member& m : members) {
        const bool lh5 = m.Method == Packing::Lh5;
        archive += MemberBytes(m.Name, lh5 ? "-lh5-" : "-lh0-", lh5 ? Lh5Literals(m.Data) : m.Data,
                               static_cast<uint32_t>(m.Data.size()), LhaCrcOf(m.Data), packedTime,
                               m.Level);
    }
    archive.push_back(0);
    return archive;
}

} // namespace testsupport
