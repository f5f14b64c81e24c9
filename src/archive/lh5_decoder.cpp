#include "archive/lh5_decoder.h"

#include "archive/byte_order.h"

#include "platform/run_error.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Table entries: the high 16 bits hold a symbol (leaf) or a subtable's offset in the same
// array (link); the low 5 bits the number of bits the entry consumes, so that the bit
// buffer can be shifted by the entry itself. Codes up to the table's width are found in one
// lookup; a link consumes the table's width and its subtable, indexed by the next bits
// (width in bits 8-11), holds the rest of the longer codes (up to 16 bits). A leaf that
// consumes nothing is the single-code form.
namespace {

constexpr uint32_t SubtableFlag = 0x8000;
constexpr uint32_t InvalidSymbol = 0xFFFF; // no table defines it: damaged data if decoded

constexpr uint32_t Leaf(uint32_t symbol, uint32_t length) {
    return symbol << 16 | length;
}

constexpr uint32_t Link(size_t offset, unsigned bits, unsigned tableBits) {
    return static_cast<uint32_t>(offset) << 16 | SubtableFlag | bits << 8 | tableBits;
}

} // namespace

size_t MemberInput::LoadBlock() {
    if (BytesLeft <= 0)
        return 0;
    size_t want = std::min<size_t>(BlockSize, static_cast<size_t>(BytesLeft));
    size_t done = 0;
    dos::Check(File.BlockRead(Block, want, done));
    if (done < want) // the file ends inside the member: the CRC check will tell
        std::memset(Block + done, 0, want - done);
    BytesLeft -= static_cast<int32_t>(want);
    return want;
}

Lh5Decoder::Lh5Decoder(dos::DosFile& file, int32_t packedSize) : Input(file, packedSize) {
    // Matches that reach before the first byte read zeros, deterministically.
    std::memset(Window, 0, WindowSize);
}

inline void Lh5Decoder::Refill(BitReader& r) {
    if (r.InEnd - r.In >= 8) {
        const unsigned bytes = (63 - r.Count) >> 3;
        const unsigned count = r.Count + 8 * bytes; // 56..63
        r.Bits |= (LoadBig64(r.In) >> r.Count) & ~(~uint64_t{0} >> count);
        r.In += bytes;
        r.Count = count;
    } else {
        RefillSlow(r);
    }
}

// A byte at a time across the end of the input block; zeros once the member is used up.
void Lh5Decoder::RefillSlow(BitReader& r) {
    while (r.Count < 56) {
        if (r.In == r.InEnd) {
            size_t loaded = Input.LoadBlock();
            r.In = Input.Block;
            r.InEnd = Input.Block + loaded;
        }
        uint8_t byte = r.In < r.InEnd ? *r.In++ : 0;
        r.Bits |= uint64_t{byte} << (56 - r.Count);
        r.Count += 8;
    }
}

uint32_t Lh5Decoder::GetBits(unsigned n) {
    Refill(Reader);
    uint32_t v = Peek(Reader, n);
    Drop(Reader, n);
    return v;
}

// One symbol of a table of `bits` width; needs at most 16 bits in the reader.
static inline uint32_t Lookup(const uint32_t* table, unsigned bits, uint64_t& buffer,
                              unsigned& count) {
    uint32_t e = table[buffer >> (64 - bits)];
    if (e & SubtableFlag) {
        buffer <<= bits;
        count -= bits;
        e = table[(e >> 16) + (buffer >> (64 - ((e >> 8) & 15)))];
    }
    buffer <<= (e & 31);
    count -= e & 31;
    return e >> 16;
}

void Lh5Decoder::FillInvalid(uint32_t* table, unsigned tableBits, uint32_t symbol) {
    std::fill(table, table + (size_t{1} << tableBits), Leaf(symbol, 0));
}

// Builds the lookup table of a canonical code (shorter codes first, equal lengths in symbol
// order). The lengths are checked first: every length at most 16 and the code complete,
// or no code at all (then any lookup is damaged data).
bool Lh5Decoder::BuildTable(int symbols, const uint8_t* lengths, unsigned tableBits,
                            uint32_t* table, size_t tableSize) {
    uint32_t count[MaxCodeLength + 1] = {};
    for (int s = 0; s < symbols; ++s) {
        if (lengths[s] > MaxCodeLength)
            return false;
        ++count[lengths[s]];
    }
    uint32_t total = 0;
    for (int l = 1; l <= MaxCodeLength; ++l)
        total += count[l] << (MaxCodeLength - l);
    if (total == 0) {
        FillInvalid(table, tableBits, InvalidSymbol);
        return true;
    }
    if (total != 1u << MaxCodeLength)
        return false;

    // The coded symbols in code order: by length, then by symbol.
    uint16_t position[MaxCodeLength + 2] = {};
    for (int l = 1; l <= MaxCodeLength; ++l)
        position[l + 1] = static_cast<uint16_t>(position[l] + count[l]);
    const int coded = position[MaxCodeLength + 1];
    uint16_t sorted[NC];
    for (int s = 0; s < symbols; ++s)
        if (lengths[s] != 0)
            sorted[position[lengths[s]]++] = static_cast<uint16_t>(s);

    uint32_t code = 0; // the next code, left-aligned in 16 bits
    int i = 0;
    for (; i < coded && lengths[sorted[i]] <= tableBits; ++i) {
        const unsigned l = lengths[sorted[i]];
        uint32_t* first = table + (code >> (MaxCodeLength - tableBits));
        std::fill(first, first + (size_t{1} << (tableBits - l)), Leaf(sorted[i], l));
        code += 1u << (MaxCodeLength - l);
    }
    // Longer codes: one subtable per root entry, as wide as the longest code under it,
    // which is the last one there.
    const uint32_t rootSpan = 1u << (MaxCodeLength - tableBits);
    size_t used = size_t{1} << tableBits;
    while (i < coded) {
        int end = i;
        for (uint32_t span = 0; span < rootSpan && end < coded; ++end)
            span += 1u << (MaxCodeLength - lengths[sorted[end]]);
        const unsigned bits = lengths[sorted[end - 1]] - tableBits;
        if (used + (size_t{1} << bits) > tableSize)
            return false;
        table[code >> (MaxCodeLength - tableBits)] = Link(used, bits, tableBits);
        for (; i < end; ++i) {
            const unsigned l = lengths[sorted[i]];
            const unsigned rest = l - tableBits;
            const uint32_t suffix = (code >> (MaxCodeLength - l)) & ((1u << rest) - 1);
            uint32_t* first = table + used + (suffix << (bits - rest));
            std::fill(first, first + (size_t{1} << (bits - rest)), Leaf(sorted[i], rest));
            code += 1u << (MaxCodeLength - l);
        }
        used += size_t{1} << bits;
    }
    return true;
}

// Lengths of the code-length code (special index 3) or of the position code (none).
bool Lh5Decoder::ReadSmallLengths(int symbols, unsigned countBits, int special) {
    const uint32_t k = GetBits(countBits);
    if (k == 0) {
        const uint32_t only = GetBits(countBits);
        std::memset(SmallLengths, 0, sizeof SmallLengths);
        FillInvalid(SmallTable, SmallTableBits, only);
        return true;
    }
    if (k > static_cast<uint32_t>(symbols))
        return false;
    int i = 0;
    while (i < static_cast<int>(k)) {
        Refill(Reader);
        uint32_t length = Peek(Reader, 3);
        if (length == 7) {
            // Each further 1 bit adds one, within the format's 16-bit window (13 bits).
            const unsigned ones = std::min(std::countl_one(Reader.Bits << 3), 13);
            length += ones;
        }
        Drop(Reader, length < 7 ? 3 : length - 3);
        SmallLengths[i++] = static_cast<uint8_t>(length);
        if (i == special) {
            uint32_t zeros = GetBits(2);
            while (zeros-- > 0 && i < symbols)
                SmallLengths[i++] = 0;
        }
    }
    while (i < symbols)
        SmallLengths[i++] = 0;
    return BuildTable(symbols, SmallLengths, SmallTableBits, SmallTable, SmallTableSize);
}

bool Lh5Decoder::ReadCharLengths() {
    const uint32_t n = GetBits(CBIT);
    if (n == 0) {
        const uint32_t only = GetBits(CBIT);
        std::memset(CharLengths, 0, sizeof CharLengths);
        FillInvalid(CharTable, CharTableBits, only);
        return true;
    }
    if (n > static_cast<uint32_t>(NC))
        return false;
    uint32_t i = 0;
    while (i < n) {
        Refill(Reader);
        const uint32_t c = Lookup(SmallTable, SmallTableBits, Reader.Bits, Reader.Count);
        if (c >= static_cast<uint32_t>(NT))
            return false;
        if (c <= 2) {
            const uint32_t run = c == 0 ? 1 : c == 1 ? GetBits(4) + 3 : GetBits(CBIT) + 20;
            if (i + run > static_cast<uint32_t>(NC))
                return false;
            std::memset(CharLengths + i, 0, run);
            i += run;
        } else {
            CharLengths[i++] = static_cast<uint8_t>(c - 2);
        }
    }
    std::memset(CharLengths + i, 0, NC - i);
    return BuildTable(NC, CharLengths, CharTableBits, CharTable, CharTableSize);
}

bool Lh5Decoder::ReadBlockHeader() {
    const uint32_t size = GetBits(16);
    CodesLeft = size == 0 ? 65536 : size; // the 16-bit count wraps
    return ReadSmallLengths(NT, TBIT, 3) && ReadCharLengths() && ReadSmallLengths(NP, PBIT, -1);
}

// Copies what fits of a match (distance less one `distance`) into [out, end). Sources at
// least 16 (or 8) bytes back are copied 16 (or 8) bytes at a time, which may write up to 15
// bytes past the match into positions not produced yet; closer sources repeat byte by byte.
static inline uint8_t* CopyMatch(uint8_t* out, uint8_t* end, uint32_t& left, uint32_t distance) {
    const size_t n = std::min<size_t>(left, static_cast<size_t>(end - out));
    const uint8_t* src = out - distance - 1;
    if (distance >= 15) {
        for (size_t i = 0; i < n; i += 16)
            std::memcpy(out + i, src + i, 16);
    } else if (distance >= 7) {
        for (size_t i = 0; i < n; i += 8)
            std::memcpy(out + i, src + i, 8);
    } else {
        for (size_t i = 0; i < n; ++i)
            out[i] = src[i];
    }
    left -= static_cast<uint32_t>(n);
    return out + n;
}

bool Lh5Decoder::DecodeBlock(size_t count) {
    if (Started) // the block just handed out becomes the history
        std::memcpy(Window, Window + WindowSize, WindowSize);
    Started = true;
    uint8_t* out = Window + WindowSize;
    uint8_t* const end = out + count;

    // Locals, so that the byte stores into the window cannot force reloads of the state.
    BitReader r = Reader;
    uint64_t bits = r.Bits;
    unsigned bitCount = r.Count;
    uint32_t codesLeft = CodesLeft;
    uint32_t matchLeft = MatchLeft;
    uint32_t matchDistance = MatchDistance;
    auto refill = [&] {
        r.Bits = bits;
        r.Count = bitCount;
        Refill(r);
        bits = r.Bits;
        bitCount = r.Count;
    };

    if (matchLeft > 0)
        out = CopyMatch(out, end, matchLeft, matchDistance);
    while (out < end) {
        refill();
        if (codesLeft == 0) {
            Reader = r;
            if (!ReadBlockHeader())
                return false;
            codesLeft = CodesLeft;
            r = Reader;
            bits = r.Bits;
            bitCount = r.Count;
            refill();
        }
        --codesLeft;
        uint32_t c = Lookup(CharTable, CharTableBits, bits, bitCount);
        if (c < 256) {
            // At least 40 bits are left: room for a second character code at once.
            *out++ = static_cast<uint8_t>(c);
            if (out == end || codesLeft == 0)
                continue;
            --codesLeft;
            c = Lookup(CharTable, CharTableBits, bits, bitCount);
            if (c < 256) {
                *out++ = static_cast<uint8_t>(c);
                continue;
            }
            refill();
        }
        if (c >= static_cast<uint32_t>(NC))
            return false;
        const uint32_t j = Lookup(SmallTable, SmallTableBits, bits, bitCount);
        if (j >= static_cast<uint32_t>(NP))
            return false;
        uint32_t distance = j;
        if (j > 1) {
            distance = (1u << (j - 1)) + static_cast<uint32_t>(bits >> (64 - (j - 1)));
            bits <<= j - 1;
            bitCount -= j - 1;
        }
        matchLeft = c - 253;
        matchDistance = distance;
        out = CopyMatch(out, end, matchLeft, matchDistance);
    }
    r.Bits = bits;
    r.Count = bitCount;
    Reader = r;
    CodesLeft = codesLeft;
    MatchLeft = matchLeft;
    MatchDistance = matchDistance;
    return true;
}
