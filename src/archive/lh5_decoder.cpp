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
//
// The character table's entries have a form of their own, so that one root entry can give
// two codes: a literal followed by a literal or by a match length, when both codes together
// fit in the root bits.
//   bits 0-4    bits the entry consumes (bit 5 is clear: the entry itself is a shift count)
//   bits 8-15   the first literal
//   bits 16-23  the second literal, or the match length less 3 (NoLength: no such symbol)
//   bits 24-27  bits of the first code alone
//   bits 28-29  codes it takes (1 or 2): all literals, or a literal before a match length
//   bit 30      it ends with a match length
//   bit 31      link: bits 8-23 the subtable's offset, bits 24-27 its width, bits 0-4 the
//               root bits; subtable entries hold one code each.
// Entries below CharMatch write literals only.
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

constexpr uint32_t CharLinkFlag = 1u << 31;
constexpr uint32_t CharMatch = 1u << 30;
constexpr uint32_t NoLength = 255;
constexpr uint32_t CharCodes(uint32_t e) {
    return (e >> 28) & 3;
}
constexpr uint32_t FirstLength(uint32_t e) {
    return (e >> 24) & 15;
}

// One code: a literal, or a match length (symbols 256 and up).
constexpr uint32_t CharLeaf(uint32_t symbol, uint32_t length, uint32_t characters) {
    const uint32_t one = 1u << 28 | length << 24 | length;
    if (symbol < 256)
        return one | symbol << 8;
    const uint32_t match = symbol < characters ? symbol - 256 : NoLength;
    return one | match << 16 | CharMatch;
}

constexpr uint32_t CharLink(size_t offset, unsigned bits, unsigned tableBits) {
    return CharLinkFlag | bits << 24 | static_cast<uint32_t>(offset) << 8 | tableBits;
}

} // namespace

size_t MemberInput::LoadBlock() {
    if (BytesLeft <= 0)
        return 0;
    size_t want = std::min<size_t>(BlockSize, static_cast<size_t>(BytesLeft));
    size_t done = 0;
    if (Position < 0) {
        dos::Check(File.BlockRead(Block, want, done));
    } else {
        ReadFailed = ReadFailed || File.ReadAt(Position, Block, want, done) != 0;
        Position += static_cast<int64_t>(want);
    }
    if (done < want) // the file ends inside the member: the CRC check will tell
        std::memset(Block + done, 0, want - done);
    BytesLeft -= static_cast<int32_t>(want);
    ++Loads;
    return want;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define KEM_LH5_BMI2 1
#endif

// The decoder's path: the portable steps forced, or the fastest the processor has.
struct DecoderPathState {
    bool PortableSelected = false;
};

// Plain data: safe to destroy with the other file-scope objects. A decoder reads it when it
// is made; only the archive's reset, between runs, changes it.
DecoderPathState decoderPath;

bool UseBmi2Steps() {
#ifdef KEM_LH5_BMI2
    return !decoderPath.PortableSelected && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

} // namespace

void SelectDecoderPath(DecoderPath path) {
    decoderPath.PortableSelected = path == DecoderPath::Portable;
}

Lh5Decoder::Lh5Decoder(dos::DosFile& file, int32_t packedSize) : Lh5Decoder(file, packedSize, -1) {}

Lh5Decoder::Lh5Decoder(dos::DosFile& file, int32_t packedSize, int64_t position)
    : Input(file, packedSize, position), UseBmi2(UseBmi2Steps()) {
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

// Fills [first, last) eight entries at a time, and so up to FillOverrun entries past it: the
// callers fill in ascending order, so that the entries after are filled again later, and
// leave that room at the end.
constexpr size_t FillOverrun = 7;

static void FillEntries(uint32_t* first, const uint32_t* last, uint32_t entry) {
    for (; first < last; first += 8)
        for (int k = 0; k < 8; ++k)
            first[k] = entry;
}

void Lh5Decoder::FillInvalid(uint32_t* table, unsigned tableBits, uint32_t entry) {
    std::fill(table, table + (size_t{1} << tableBits), entry);
}

// Builds the lookup table of a canonical code (shorter codes first, equal lengths in symbol
// order) from its lengths (each at most 16) and its coded symbols, as the caller found them
// while reading the lengths. The code must be complete, or there must be no code at all
// (then any lookup is damaged data).
bool Lh5Decoder::BuildTable(int symbols, const uint8_t* lengths, const CodedSymbols& found,
                            unsigned tableBits, uint32_t* table, size_t tableSize, TableKind kind) {
    const uint32_t n = static_cast<uint32_t>(symbols);
    auto leaf = [&](uint32_t symbol, uint32_t length) {
        return kind == TableKind::Positions    ? PositionLeaf(symbol, length, n)
               : kind == TableKind::Characters ? CharLeaf(symbol, length, n)
                                               : Leaf(symbol, length);
    };
    static_assert(CharTableSize >= (size_t{1} << CharTableBits) + FillOverrun &&
                  SmallTableSize >= (size_t{1} << SmallTableBits) + FillOverrun);
    const uint32_t* const count = found.Count;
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
    const int coded = found.Size;
    uint16_t sorted[NC];
    for (int j = 0; j < coded; ++j) {
        const uint16_t s = found.Symbols[j];
        sorted[position[lengths[s]]++] = s;
    }

    // Character tables: what each code adds as the second of a pair (a literal moved up, or
    // a match length, and its bits), at the entries of an 11-bit table; fits[r]: how many of
    // the 2^r values of r bits begin with a code of at most r bits (those come first).
    constexpr unsigned pairBits = CharTableBits - 1;
    uint32_t second[(1u << pairBits) + FillOverrun];
    uint32_t fits[pairBits + 1] = {};
    // The seconds after a literal of the current `rowRest` rest bits, in order.
    uint32_t row[(1u << pairBits) + FillOverrun];
    unsigned rowRest = 0;
    if (kind == TableKind::Characters) {
        // Only codes that fit after the shortest literal can be seconds.
        int shortest = 0;
        while (shortest < coded && sorted[shortest] >= 256)
            ++shortest;
        const unsigned longest =
            shortest < coded ? tableBits - std::min<unsigned>(lengths[sorted[shortest]], tableBits)
                             : 0;
        uint32_t code = 0;
        for (int j = 0; j < coded && lengths[sorted[j]] <= longest; ++j) {
            const uint32_t s2 = sorted[j], l2 = lengths[s2];
            const uint32_t v = s2 < 256 ? s2 << 16 : (s2 - 256) << 16 | CharMatch;
            uint32_t* const at = second + (code >> (MaxCodeLength - pairBits));
            FillEntries(at, at + (size_t{1} << (pairBits - l2)), v + l2);
            code += 1u << (MaxCodeLength - l2);
        }
        for (unsigned r = 1; r <= pairBits; ++r)
            fits[r] = 2 * fits[r - 1] + count[r];
    }

    uint32_t code = 0; // the next code, left-aligned in 16 bits
    int i = 0;
    for (; i < coded && lengths[sorted[i]] <= tableBits; ++i) {
        const unsigned l = lengths[sorted[i]];
        uint32_t* first = table + (code >> (MaxCodeLength - tableBits));
        uint32_t* const last = first + (size_t{1} << (tableBits - l));
        const uint32_t one = leaf(sorted[i], l);
        if (kind == TableKind::Characters && sorted[i] < 256 && l < tableBits) {
            // A literal's entries begin with those where the next code fits in the rest of
            // the root bits.
            const unsigned rest = tableBits - l;
            const uint32_t n = fits[rest];
            if (rowRest != rest) {
                for (uint32_t k = 0; k < n; ++k)
                    row[k] = second[k << (pairBits - rest)];
                std::fill_n(row + n, FillOverrun, 0); // what the last eight run on into
                rowRest = rest;
            }
            // Eight at a time too, running on into entries filled after.
            const uint32_t pair = 2u << 28 | (one & 0x0F00FF00) | l;
            for (uint32_t k = 0; k < n; k += 8)
                for (uint32_t j = k; j < k + 8; ++j)
                    first[j] = pair + row[j];
            first += n;
        }
        FillEntries(first, last, one);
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
        table[code >> (MaxCodeLength - tableBits)] = kind == TableKind::Characters
                                                         ? CharLink(used, bits, tableBits)
                                                         : Link(used, bits, tableBits);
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
bool Lh5Decoder::ReadSmallLengths(int symbols, unsigned countBits, int special, TableKind kind) {
    const uint32_t k = GetBits(countBits);
    if (k == 0) {
        const uint32_t only = GetBits(countBits);
        std::memset(SmallLengths, 0, sizeof SmallLengths);
        FillInvalid(SmallTable, SmallTableBits,
                    kind == TableKind::Positions
                        ? PositionLeaf(only, 0, static_cast<uint32_t>(symbols))
                        : Leaf(only, 0));
        return true;
    }
    if (k > static_cast<uint32_t>(symbols))
        return false;
    CodedSymbols used;
    int i = 0;
    while (i < static_cast<int>(k)) {
        Refill(Reader);
        uint32_t length = Peek(Reader.Bits, 3);
        if (length == 7) {
            // Each further 1 bit adds one, within the format's 16-bit window (13 bits).
            const unsigned ones = std::min(std::countl_one(Reader.Bits << 3), 13);
            length += ones;
        }
        if (length > MaxCodeLength)
            return false;
        Drop(Reader, length < 7 ? 3 : length - 3);
        if (length != 0)
            used.Add(i, length);
        SmallLengths[i++] = static_cast<uint8_t>(length);
        if (i == special) {
            uint32_t zeros = GetBits(2);
            while (zeros-- > 0 && i < symbols)
                SmallLengths[i++] = 0;
        }
    }
    while (i < symbols)
        SmallLengths[i++] = 0;
    return BuildTable(symbols, SmallLengths, used, SmallTableBits, SmallTable, SmallTableSize,
                      kind);
}

bool Lh5Decoder::ReadCharLengths() {
    const uint32_t n = GetBits(CBIT);
    if (n == 0) {
        const uint32_t only = GetBits(CBIT);
        std::memset(CharLengths, 0, sizeof CharLengths);
        FillInvalid(CharTable, CharTableBits, CharLeaf(only, 0, NC));
        return true;
    }
    if (n > static_cast<uint32_t>(NC))
        return false;
    CodedSymbols used;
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
            used.Add(static_cast<int>(i), c - 2);
            CharLengths[i++] = static_cast<uint8_t>(c - 2); // 1..16
        }
    }
    std::memset(CharLengths + i, 0, NC - i);
    return BuildTable(NC, CharLengths, used, CharTableBits, CharTable, CharTableSize,
                      TableKind::Characters);
}

bool Lh5Decoder::ReadBlockHeader() {
    const uint32_t size = GetBits(16);
    CodesLeft = size == 0 ? 65536 : size; // the 16-bit count wraps
    return ReadSmallLengths(NT, TBIT, 3, TableKind::Plain) && ReadCharLengths() &&
           ReadSmallLengths(NP, PBIT, -1, TableKind::Positions);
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

// Room a fast step needs: seven literals and a whole match.
constexpr ptrdiff_t FastRoom = 7 + 256;
// Codes a fast step takes at most: three root entries of literals and one with a match,
// two codes each.
constexpr uint32_t FastCodes = 8;
// The two bytes of `v`, low byte first.
inline void StoreTwo(uint8_t* out, uint32_t v) {
    const uint16_t two = static_cast<uint16_t>(
        std::endian::native == std::endian::little ? v : (v & 0xFF) << 8 | (v >> 8 & 0xFF));
    std::memcpy(out, &two, 2);
}

// Input a fast step may load: two refills of up to 7 bytes, each reading 8 bytes.
constexpr ptrdiff_t FastInput = 16;

// The entry of the next character code: its root entry, or its subtable's entry when the
// root entry links on (the root bits are then consumed). A root entry may hold a second
// code after the first.
inline uint32_t CharEntry(const uint32_t* table, unsigned root, uint64_t& buffer, unsigned& count) {
    uint32_t e = table[buffer >> (64 - root)];
    if (e & CharLinkFlag) {
        buffer <<= root;
        count -= root;
        e = table[((e >> 8) & 0xFFFF) + (buffer >> (64 - FirstLength(e)))];
    }
    return e;
}

} // namespace

// Steps of whole codes while the output, the code block and the input block all have room
// for one more, so that none of them is tested inside a step. The state lives in locals,
// so that it stays in registers across the byte stores into the window. False: damaged data.
__attribute__((always_inline)) inline bool Lh5Decoder::FastStepsLoop(uint8_t*& output,
                                                                     const uint8_t* last) {
    const uint8_t* const outLimit = last;
    const uint8_t* const inLimit = Reader.InEnd - FastInput;
    uint8_t* out = output;
    const uint8_t* in = Reader.In;
    uint32_t codesLeft = CodesLeft;
    if (codesLeft < FastCodes || out > outLimit || in > inLimit)
        return true;
    uint64_t bits = Reader.Bits;
    // Only the low 6 bits of bitCount are the count: a whole table entry is subtracted from
    // it, and the bits above take the borrows.
    unsigned bitCount = Reader.Count;
    auto refill = [&] { // the bits below the count are those of *in (see BitReader)
        bitCount &= 63;
        bits |= LoadBig64(in) >> bitCount;
        in += (63 - bitCount) >> 3;
        bitCount |= 56;
    };
    auto consume = [&](uint32_t n) {
        bits <<= (n & 63);
        bitCount -= n;
    };
    auto literals = [&](uint32_t e) { // an entry below CharMatch: one or two literals
        StoreTwo(out, e >> 8);
        const uint32_t codes = e >> 28; // each a literal
        out += codes;
        consume(e);
        codesLeft -= codes;
    };
    bool intact = true;
    // Each step: a refill leaves at least 56 bits: three root entries of literals (12 bits
    // each) and the root entry after them, or one entry (16 bits), a position code with its
    // extra bits (28) and the root entry after them. That entry is looked up before the next
    // refill, which leaves the top bits as they are, so that the lookup does not wait for the
    // refill.
    refill();
    uint32_t e = CharTable[Peek(bits, CharTableBits)];
    do {
        refill();
        if (e < CharMatch) {
            literals(e);
            e = CharTable[Peek(bits, CharTableBits)];
            if (e < CharMatch) {
                literals(e);
                e = CharTable[Peek(bits, CharTableBits)];
                if (e < CharMatch) {
                    literals(e);
                    e = CharTable[Peek(bits, CharTableBits)];
                    continue;
                }
            }
            refill();
        }
        if (e & CharLinkFlag) {
            consume(CharTableBits);
            e = CharTable[((e >> 8) & 0xFFFF) + Peek(bits, FirstLength(e))];
            if (e < CharMatch) { // a long literal
                literals(e);
                e = CharTable[Peek(bits, CharTableBits)];
                continue;
            }
        }
        // A match length, after a literal or alone.
        out[0] = static_cast<uint8_t>(e >> 8);
        const uint32_t codes = CharCodes(e);
        out += codes - 1;
        consume(e);
        codesLeft -= codes;
        const uint32_t length = ((e >> 16) & 0xFF) + 3;
        uint32_t p = SmallTable[Peek(bits, SmallTableBits)];
        if (p & SubtableFlag) {
            consume(SmallTableBits);
            p = SmallTable[(p >> 16) + Peek(bits, (p >> 8) & 15)];
        }
        // The code and its extra bits, rotated to the bottom, end with the extra bits.
        const uint32_t extra = static_cast<uint32_t>(std::rotl(bits, static_cast<int>(p & 63))) &
                               ((1u << ((p >> 8) & 15)) - 1);
        consume(p & 63);
        const uint32_t distance = (p >> 16) + extra;
        e = CharTable[Peek(bits, CharTableBits)];
        // A length no table defines (past the longest, 256), or a distance past the window.
        constexpr uint32_t longest = NC - 253 - 1;
        if (((length + (WindowSize - 1 - longest)) | distance) >= WindowSize) {
            intact = false;
            break;
        }
        CopyWholeMatch(out, length, distance);
        out += length;
    } while (codesLeft >= FastCodes && out <= outLimit && in <= inLimit);
    output = out;
    Reader.Bits = bits;
    Reader.Count = bitCount & 63;
    Reader.In = in;
    CodesLeft = codesLeft;
    return intact;
}

bool Lh5Decoder::FastSteps(uint8_t*& out, const uint8_t* last) {
    return UseBmi2 ? FastStepsBmi2(out, last) : FastStepsLoop(out, last);
}

// The same loop, compiled for processors with the bit-manipulation instructions.
#ifdef KEM_LH5_BMI2
__attribute__((target("bmi,bmi2")))
#endif
bool Lh5Decoder::FastStepsBmi2(uint8_t*& out, const uint8_t* last) {
    return FastStepsLoop(out, last);
}

Outcome Lh5Decoder::DecodeBlock(size_t count) {
    // The block just handed out becomes the history, and what was decoded past it begins
    // the new one.
    if (Started)
        std::memmove(Window, Window + WindowSize, WindowSize + Ahead);
    Started = true;
    uint8_t* out = Window + WindowSize + Ahead;
    uint8_t* const end = Window + WindowSize + count;
    // A full block may be overrun by its last fast step: more blocks follow. The last one
    // ends exactly, so its fast steps stop where a whole step still fits.
    const uint8_t* const lastFast = count == WindowSize ? end - 1 : end - FastRoom;

    if (MatchLeft > 0)
        out = CopyMatch(out, end, MatchLeft, MatchDistance);
    while (out < end) {
        if (CodesLeft == 0) {
            Refill(Reader);
            if (!ReadBlockHeader())
                return Outcome::Failure;
        }
        if (!FastSteps(out, lastFast))
            return Outcome::Failure;
        if (out >= end || CodesLeft == 0)
            continue;
        // A careful step near any of the ends: one code (the first of its entry), a match
        // clipped to the output.
        Refill(Reader);
        --CodesLeft;
        const uint32_t e = CharEntry(CharTable, CharTableBits, Reader.Bits, Reader.Count);
        Drop(Reader, FirstLength(e));
        if (e < CharMatch || CharCodes(e) == 2) { // a literal first
            *out++ = static_cast<uint8_t>(e >> 8);
            continue;
        }
        const uint32_t length = (e >> 16) & 0xFF;
        if (length > static_cast<uint32_t>(NC - 256 - 1))
            return Outcome::Failure;
        const uint32_t distance =
            LookupDistance(SmallTable, SmallTableBits, Reader.Bits, Reader.Count);
        if (distance >= WindowSize)
            return Outcome::Failure;
        MatchLeft = length + 3;
        MatchDistance = distance;
        out = CopyMatch(out, end, MatchLeft, MatchDistance);
    }
    Ahead = out > end ? static_cast<uint32_t>(out - end) : 0;
    // Checked once a block: a code taken from past the data ends the member here, before
    // an inflated original size is filled with what zero bits decode to.
    return OutcomeOf(uint64_t{PaddingBytes} * 8 <= Reader.Count);
}
