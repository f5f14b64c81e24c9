// The -lh5- decoder: static Huffman blocks over an 8 KB sliding window. It turns the
// compressed bytes of one member into output blocks of up to 8192 bytes; the caller folds
// each block into the CRC and hands it on. Damaged data (a code that fails the table
// check, a count larger than its table, a symbol no table defines, codes taken from past
// the end of the packed data) stops the decoding; the decoder never reads or writes outside
// its own buffers.
#pragma once
#include "foundation/outcome.h"
#include "platform/dos_file.h"

#include <cstddef>
#include <cstdint>

// The data bytes of a member (compressed, or stored as they are), read from the archive (at
// its current position) in blocks of up to 8192 bytes.
class MemberInput {
  public:
    static constexpr size_t BlockSize = 8192;

    MemberInput(dos::DosFile& file, int32_t packedSize) : File(file), BytesLeft(packedSize) {}
    // Reads from `position` on without moving the file's own position, so that several
    // inputs can read one file at once; a read error then gives zeros and sets ReadFailed
    // in place of a run-time error.
    MemberInput(dos::DosFile& file, int32_t packedSize, int64_t position)
        : File(file), BytesLeft(packedSize), Position(position) {}

    // Refills the block with the next bytes of the member; 0 when none are left. A file
    // that ends inside the member gives zeros for the missing bytes.
    size_t LoadBlock();

    dos::DosFile& File;
    int32_t BytesLeft;     // data bytes not yet read from the file
    int64_t Position = -1; // where the next read starts; -1: the file's current position
    bool ReadFailed = false;
    uint32_t Loads = 0; // blocks read so far
    uint8_t Block[BlockSize];
};

// Which loop of fast steps the decoders made from now on take: the fastest the processor
// offers, or the portable one everywhere, so that a test can check both on one machine.
// Module initialisation (archive reset) selects Fastest.
enum class DecoderPath : uint8_t { Fastest = 0, Portable = 1 };
void SelectDecoderPath(DecoderPath path);

class Lh5Decoder {
  public:
    static constexpr size_t WindowSize = 8192;

    Lh5Decoder(dos::DosFile& file, int32_t packedSize);
    // Reads the member from `position` on, as MemberInput does.
    Lh5Decoder(dos::DosFile& file, int32_t packedSize, int64_t position);

    // Decodes the next `count` (1 to 8192) bytes into Output(); Failure: damaged data.
    // Every call but the last must produce a full block of 8192 bytes.
    [[nodiscard]] Outcome DecodeBlock(size_t count);
    const uint8_t* Output() const { return Window + WindowSize; }
    const MemberInput& DataInput() const { return Input; }

  private:
    // Alphabets and table sizes.
    static constexpr int NC = 510; // literals 0..255, match lengths 3..256
    static constexpr int NP = 14;  // position codes
    static constexpr int NT = 19;  // code-length codes
    static constexpr int CBIT = 9;
    static constexpr int PBIT = 4;
    static constexpr int TBIT = 5;
    static constexpr int MaxCodeLength = 16;
    static constexpr int CharTableBits = 12;
    static constexpr int SmallTableBits = 8;
    // Room for the subtables of any complete code of these alphabets: a subtable of width w
    // takes at least w + 1 of the symbols: the character table's (w at most 4, 510 symbols)
    // at most 102 x 16 entries, the small tables' (w at most 8, 19 symbols) at most 2 x 256.
    static constexpr size_t CharTableSize = (size_t{1} << CharTableBits) + 102 * 16;
    static constexpr size_t SmallTableSize = (size_t{1} << SmallTableBits) + 1024;

    // The bit reader. Invariants: the next unread bit is the top bit of Bits; the top Count
    // bits (0..63) are valid; every bit below them is zero or the same bit of the input
    // that follows (the start of *In), so that a refill may OR bytes in again; [In, InEnd)
    // are the input bytes not yet wholly taken into Bits. After Refill, Count >= 56; past
    // the member's packed size the reader delivers zero bits, counted in PaddingBytes.
    struct BitReader {
        uint64_t Bits = 0;
        unsigned Count = 0;
        const uint8_t* In = nullptr;
        const uint8_t* InEnd = nullptr;
    };
    void Refill(BitReader& r);
    void RefillSlow(BitReader& r);
    static uint32_t Peek(uint64_t bits, unsigned n) {
        return static_cast<uint32_t>(bits >> (64 - n));
    }
    static void Drop(BitReader& r, unsigned n) {
        r.Bits <<= n;
        r.Count -= n;
    }
    uint32_t GetBits(unsigned n); // 1..16 bits from the member reader

    // The three forms of table entry: plain symbols (the code-length code), positions
    // (entries carry the extra bits) and characters (root entries may hold two codes).
    enum class TableKind { Plain, Positions, Characters };

    // Fast steps start at output positions up to `last`. The loop is compiled twice: with
    // the processor's bit-manipulation instructions (shifts by a count in any register,
    // without flags; bit-field masks), where the decoder finds them, and without.
    [[nodiscard]] bool FastSteps(uint8_t*& out, const uint8_t* last);
    [[nodiscard]] bool FastStepsBmi2(uint8_t*& out, const uint8_t* last);
    [[nodiscard]] bool FastStepsLoop(uint8_t*& out, const uint8_t* last);
    bool ReadBlockHeader();
    bool ReadSmallLengths(int symbols, unsigned countBits, int special, TableKind kind);
    bool ReadCharLengths();
    // What the reading of a code's lengths finds out on the way: how many symbols have each
    // length (1..16; index 0 is not used) and the symbols with a code, in symbol order.
    struct CodedSymbols {
        uint32_t Count[MaxCodeLength + 1] = {};
        uint16_t Symbols[NC];
        int Size = 0;
        void Add(int symbol, unsigned length) {
            ++Count[length];
            Symbols[Size++] = static_cast<uint16_t>(symbol);
        }
    };
    bool BuildTable(int symbols, const uint8_t* lengths, const CodedSymbols& found,
                    unsigned tableBits, uint32_t* table, size_t tableSize, TableKind kind);
    static void FillInvalid(uint32_t* table, unsigned tableBits, uint32_t entry);

    MemberInput Input;
    const bool UseBmi2;
    BitReader Reader;
    uint32_t CodesLeft = 0;     // codes left in the current block
    uint32_t MatchLeft = 0;     // bytes of the current match still to copy
    uint32_t MatchDistance = 0; // its distance less one
    bool Started = false;
    uint32_t Ahead = 0; // bytes decoded past the block just produced: the next one's start
    // Zero bytes given after the member's data. Once more of their bits have been consumed
    // than are still unread in the reader, the codes came from past the data: damage.
    uint32_t PaddingBytes = 0;

    uint8_t CharLengths[NC];
    uint8_t SmallLengths[NT];
    uint32_t CharTable[CharTableSize];
    uint32_t SmallTable[SmallTableSize];
    // The previous block (history for matches), then the block being produced, then room
    // for a fast step begun before its end (up to 7 literals and a match of 256 bytes in
    // 16-byte steps) to run past it.
    static constexpr size_t Overrun = 7 + 256 + 32;
    uint8_t Window[2 * WindowSize + Overrun];
};
