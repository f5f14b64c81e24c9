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
// consumes nothing is the single-code form. A position code's leaf holds the distance (less
// one) its code stands for before the extra bits that follow the code, the number of those
// bits (bits 8-11), and consumes them with the code, so that one lookup gives the distance.
namespace {

constexpr uint32_t SubtableFlag = 0x8000;
constexpr uint32_t InvalidSymbol = 0xFFFF; // no table defines it: damaged data if decoded

constexpr uint32_t Leaf(uint32_t symbol, uint32_t length) {
    return symbol << 16 | length;
}

constexpr uint32_t InvalidDistance = 0xFFFF; // past any window: damaged data if decoded

// Position code j stands for distance j (less one) when j < 2, else for j - 1 extra bits
// added to 2^(j-1).
constexpr uint32_t PositionLeaf(uint32_t symbol, uint32_t length, uint32_t positions) {
    if (symbol >= positions)
        return Leaf(InvalidDistance, 0);
    const uint32_t extra = symbol > 1 ? symbol - 1 : 0;
    const uint32_t base = symbol > 1 ? 1u << extra : symbol;
    return base << 16 | extra << 8 | (length + extra);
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

// Eight bytes at once; the bits below the new count are those of *In, taken again by the
// next refill.
inline void Lh5Decoder::Refill(BitReader& r) {
    if (r.InEnd - r.In >= 8) {
        r.Bits |= LoadBig64(r.In) >> r.Count;
        r.In += (63 - r.Count) >> 3;
        r.Count |= 56; // Count + 8 * the bytes taken: 56..63
    } else {
        RefillSlow(r);
    }
}

// A byte at a time across the end of the input block; zeros once the member is used up.
// The bits at the count are zero or the byte's own, so OR-ing it in keeps them right.
void Lh5Decoder::RefillSlow(BitReader& r) {
    while (r.Count < 56) {
        if (r.In == r.InEnd) {
            size_t loaded = Input.LoadBlock();
            r.In = Input.Block;
            r.InEnd = Input.Block + loaded;
        }
        uint8_t byte = 0;
        if (r.In < r.InEnd)
            byte = *r.In++;
        else
            ++PaddingBytes;
        r.Bits |= uint64_t{byte} << (56 - r.Count);
        r.Count += 8;
    }
}

uint32_t Lh5Decoder::GetBits(unsigned n) {
    Refill(Reader);
    uint32_t v = Peek(Reader.Bits, n);
    Drop(Reader, n);
    return v;
}

// The table entry of the next code: its root entry, or its subtable's entry when the root
// entry links on (the root bits are then consumed).
static inline uint32_t TableEntry(const uint32_t* table, unsigned bits, uint64_t& buffer,
                                  unsigned& count) {
    uint32_t e = table[buffer >> (64 - bits)];
    if (e & SubtableFlag) {
        buffer <<= bits;
        count -= bits;
        e = table[(e >> 16) + (buffer >> (64 - ((e >> 8) & 15)))];
    }
    return e;
}

// The distance (less one) of a match from the position table, with its extra bits; needs
// at most 28 bits in the reader.
static inline uint32_t LookupDistance(const uint32_t* table, unsigned bits, uint64_t& buffer,
                                      unsigned& count) {
    const uint32_t e = TableEntry(table, bits, buffer, count);
    const unsigned total = e & 63;
    // The top `total` bits, rotated to the bottom, end with the extra bits.
    const uint32_t extra = static_cast<uint32_t>(std::rotl(buffer, static_cast<int>(total))) &
                           ((1u << ((e >> 8) & 15)) - 1);
    buffer <<= total;
    count -= total;
    return (e >> 16) + extra;
}

// One symbol of a table of `bits` width; needs at most 16 bits in the reader.
static inline uint32_t Lookup(const uint32_t* table, unsigned bits, uint64_t& buffer,
                              unsigned& count) {
    const uint32_t e = TableEntry(table, bits, buffer, count);
    buffer <<= (e & 31);
    count -= e & 31;
    return e >> 16;
}

void Lh5Decoder::FillInvalid(uint32_t* table, unsigned tableBits, uint32_t entry) {
    std::fill(table, table + (size_t{1} << tableBits), entry);
}

// Builds the lookup table of a canonical code (shorter codes first, equal lengths in symbol
// order). The lengths are checked first: every length at most 16 and the code complete,
// or no code at all (then any lookup is damaged data).
bool Lh5Decoder::BuildTable(int symbols, const uint8_t* lengths, unsigned tableBits,
                            uint32_t* table, size_t tableSize, bool positions) {
    auto leaf = [&](uint32_t symbol, uint32_t length) {
        return positions ? PositionLeaf(symbol, length, static_cast<uint32_t>(symbols))
                         : Leaf(symbol, length);
    };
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
        FillInvalid(table, tableBits, leaf(InvalidSymbol, 0));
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
        std::fill(first, first + (size_t{1} << (tableBits - l)), leaf(sorted[i], l));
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
            std::fill(first, first + (size_t{1} << (bits - rest)), leaf(sorted[i], rest));
            code += 1u << (MaxCodeLength - l);
        }
        used += size_t{1} << bits;
    }
    return true;
}

// Lengths of the code-length code (special index 3) or of the position code (none).
bool Lh5Decoder::ReadSmallLengths(int symbols, unsigned countBits, int special, bool positions) {
    const uint32_t k = GetBits(countBits);
    if (k == 0) {
        const uint32_t only = GetBits(countBits);
        std::memset(SmallLengths, 0, sizeof SmallLengths);
        FillInvalid(SmallTable, SmallTableBits,
                    positions ? PositionLeaf(only, 0, static_cast<uint32_t>(symbols))
                              : Leaf(only, 0));
        return true;
    }
    if (k > static_cast<uint32_t>(symbols))
        return false;
    int i = 0;
    while (i < static_cast<int>(k)) {
        Refill(Reader);
        uint32_t length = Peek(Reader.Bits, 3);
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
    return BuildTable(symbols, SmallLengths, SmallTableBits, SmallTable, SmallTableSize, positions);
}

bool Lh5Decoder::ReadCharLengths() {
    const uint32_t n = GetBits(CBIT);
    if (n == 0) {
        const uint32_t only = GetBits(CBIT);
        std::memset(CharLengths, 0, sizeof CharLengths);
        FillInvalid(CharTable, CharTableBits, Leaf(only, 0));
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
    return ReadSmallLengths(NT, TBIT, 3, false) && ReadCharLengths() &&
           ReadSmallLengths(NP, PBIT, -1, true);
}

// Match copies. A source at least 16 bytes back is copied 16 bytes at a time; a closer one
// repeats every `d` bytes, so once its first stride (the least multiple of d that is at
// least 8) is produced byte by byte, the rest is copied 8 bytes at a time from one stride
// back. Either way up to 15 bytes past the match are written, into positions not produced
// yet.
namespace {

constexpr uint8_t Stride[16] = {0, 8, 8, 9, 8, 10, 12, 14, 8, 9, 10, 11, 12, 13, 14, 15};

inline void Copy16(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 16);
}

inline void Copy8(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, 8);
}

// The first n bytes of a match at distance d (1..15).
inline void CopyNear(uint8_t* out, size_t n, size_t d) {
    const size_t stride = Stride[d];
    const size_t first = std::min(n, stride);
    const uint8_t* src = out - d;
    for (size_t i = 0; i < first; ++i)
        out[i] = src[i];
    for (size_t i = stride; i < n; i += 8)
        Copy8(out + i, out + i - stride);
}

// A whole match (distance less one `distance`, 3..256 bytes) with room for 256 bytes: the
// common short match takes two 16-byte steps without a test of its length.
inline void CopyWholeMatch(uint8_t* out, uint32_t length, uint32_t distance) {
    const size_t d = size_t{distance} + 1;
    if (d < 16) {
        CopyNear(out, length, d);
        return;
    }
    const uint8_t* src = out - d;
    Copy16(out, src);
    Copy16(out + 16, src + 16);
    for (size_t i = 32; i < length; i += 16)
        Copy16(out + i, src + i);
}

// Copies what fits of a match into [out, end) and keeps the rest in `left`.
inline uint8_t* CopyMatch(uint8_t* out, uint8_t* end, uint32_t& left, uint32_t distance) {
    const size_t n = std::min<size_t>(left, static_cast<size_t>(end - out));
    const size_t d = size_t{distance} + 1;
    if (d < 16) {
        CopyNear(out, n, d);
    } else {
        for (size_t i = 0; i < n; i += 16)
            Copy16(out + i, out + i - d);
    }
    left -= static_cast<uint32_t>(n);
    return out + n;
}

// Room a fast step needs: four literals and a whole match.
constexpr ptrdiff_t FastRoom = 4 + 256;

constexpr uint32_t LiteralLimit = 256u << 16; // entries below it are literals' leaves

} // namespace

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
    auto consume = [&](uint32_t entry) {
        bits <<= (entry & 63);
        bitCount -= entry & 63;
    };

    if (matchLeft > 0)
        out = CopyMatch(out, end, matchLeft, matchDistance);
    while (out < end) {
        if (codesLeft == 0) {
            refill();
            Reader = r;
            if (!ReadBlockHeader())
                return false;
            codesLeft = CodesLeft;
            r = Reader;
            bits = r.Bits;
            bitCount = r.Count;
        }
        // Fast steps: each takes at most five codes and makes at most 260 bytes, so neither
        // the end of the output nor the end of the code block is tested inside. A refill
        // leaves at least 56 bits: five literals of the root table (9 bits each) and the
        // root entry after them, or one code (16 bits), a position code with its extra bits
        // (28) and the root entry after them. That entry is looked up before the next
        // refill, which leaves the top bits as they are, so that the lookup does not wait
        // for the refill; at least 9 bits are valid wherever it is looked up.
        uint32_t e = CharTable[Peek(bits, CharTableBits)];
        auto literal = [&] {
            consume(e);
            *out++ = static_cast<uint8_t>(e >> 16);
            --codesLeft;
            e = CharTable[Peek(bits, CharTableBits)];
        };
        while (codesLeft >= 5 && end - out >= FastRoom) {
            refill();
            if (e < LiteralLimit) {
                literal();
                if (e < LiteralLimit) {
                    literal();
                    if (e < LiteralLimit) {
                        literal();
                        if (e < LiteralLimit) {
                            literal();
                            if (e < LiteralLimit) {
                                literal();
                                continue;
                            }
                        }
                    }
                }
                refill();
            }
            if (e & SubtableFlag) {
                bits <<= CharTableBits;
                bitCount -= CharTableBits;
                e = CharTable[(e >> 16) + Peek(bits, (e >> 8) & 15)];
            }
            consume(e);
            --codesLeft;
            const uint32_t c = e >> 16;
            if (c < 256) {
                *out++ = static_cast<uint8_t>(c);
                e = CharTable[Peek(bits, CharTableBits)];
                continue;
            }
            if (c >= static_cast<uint32_t>(NC))
                return false;
            const uint32_t distance = LookupDistance(SmallTable, SmallTableBits, bits, bitCount);
            e = CharTable[Peek(bits, CharTableBits)];
            if (distance >= WindowSize)
                return false;
            CopyWholeMatch(out, c - 253, distance);
            out += c - 253;
        }
        if (out == end || codesLeft == 0)
            continue;
        // A careful step near either end: one code, a match clipped to the output.
        refill();
        --codesLeft;
        const uint32_t c = Lookup(CharTable, CharTableBits, bits, bitCount);
        if (c < 256) {
            *out++ = static_cast<uint8_t>(c);
            continue;
        }
        if (c >= static_cast<uint32_t>(NC))
            return false;
        const uint32_t distance = LookupDistance(SmallTable, SmallTableBits, bits, bitCount);
        if (distance >= WindowSize)
            return false;
        matchLeft = c - 253;
        matchDistance = distance;
        out = CopyMatch(out, end, matchLeft, matchDistance);
    }
    // Checked once a block: a code taken from past the data ends the member here, before
    // an inflated original size is filled with what zero bits decode to.
    if (uint64_t{PaddingBytes} * 8 > bitCount)
        return false;
    r.Bits = bits;
    r.Count = bitCount;
    Reader = r;
    CodesLeft = codesLeft;
    MatchLeft = matchLeft;
    MatchDistance = matchDistance;
    return true;
}
