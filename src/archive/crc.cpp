#include "archive/crc.h"

#include "archive/byte_order.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KEM_CRC_CLMUL 1
#endif

// Each CRC is computed by slicing: Table[0] is the byte-at-a-time table of its definition,
// Table[k][b] is the effect of byte b followed by k zero bytes, so 16 bytes are folded at a
// time with 16 independent lookups. Where the processor multiplies carry-less, long buffers
// are folded 64 bytes at a time instead, or 128 bytes where it multiplies 256-bit lanes.
// Either way the result is bit-identical to the byte loop.
namespace {

constexpr int Slices = 16;

template <class T> using SliceTables = std::array<std::array<T, 256>, Slices>;

// Reflected (least significant bit first) tables: LhaCrc16 and Crc32.
template <class T> constexpr SliceTables<T> MakeReflected(T polynomial) {
    SliceTables<T> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T v = static_cast<T>(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? static_cast<T>((v >> 1) ^ polynomial) : static_cast<T>(v >> 1);
        t[0][i] = v;
    }
    for (int k = 1; k < Slices; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<T>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

// Not reflected (most significant bit first): Crc16.
constexpr SliceTables<uint16_t> MakeForward16(uint16_t polynomial) {
    SliceTables<uint16_t> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x8000) ? static_cast<uint16_t>((v << 1) ^ polynomial)
                             : static_cast<uint16_t>(v << 1);
        t[0][i] = v;
    }
    for (int k = 1; k < Slices; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 8]);
    return t;
}

constexpr SliceTables<uint16_t> LhaTable = MakeReflected<uint16_t>(0xA001);
constexpr SliceTables<uint16_t> Crc16Table = MakeForward16(0x1021);
constexpr SliceTables<uint32_t> Crc32Table = MakeReflected<uint32_t>(0xEDB88320u);

// Folds the 8 bytes of a little-endian word; table k + 8 .. k + 15 for the first word of a
// 16-byte step, k .. k + 7 for the second.
template <class T> inline T Fold8(const SliceTables<T>& t, uint64_t w, int k) {
    return t[k + 7][w & 0xFF] ^ t[k + 6][(w >> 8) & 0xFF] ^ t[k + 5][(w >> 16) & 0xFF] ^
           t[k + 4][(w >> 24) & 0xFF] ^ t[k + 3][(w >> 32) & 0xFF] ^ t[k + 2][(w >> 40) & 0xFF] ^
           t[k + 1][(w >> 48) & 0xFF] ^ t[k][w >> 56];
}

template <class T> T UpdateReflected(const SliceTables<T>& t, const uint8_t* p, size_t n, T v) {
    while (n >= 16) {
        uint64_t a = LoadLittle64(p) ^ v;
        uint64_t b = LoadLittle64(p + 8);
        v = static_cast<T>(Fold8(t, a, 8) ^ Fold8(t, b, 0));
        p += 16;
        n -= 16;
    }
    while (n-- > 0)
        v = static_cast<T>(t[0][(v ^ *p++) & 0xFF] ^ (v >> 8));
    return v;
}

// Big-endian words: the first byte of a word is its most significant.
inline uint16_t Fold8Forward(const SliceTables<uint16_t>& t, uint64_t w, int k) {
    return t[k + 7][w >> 56] ^ t[k + 6][(w >> 48) & 0xFF] ^ t[k + 5][(w >> 40) & 0xFF] ^
           t[k + 4][(w >> 32) & 0xFF] ^ t[k + 3][(w >> 24) & 0xFF] ^ t[k + 2][(w >> 16) & 0xFF] ^
           t[k + 1][(w >> 8) & 0xFF] ^ t[k][w & 0xFF];
}

uint16_t UpdateForward16(const uint8_t* p, size_t n, uint16_t v) {
    const auto& t = Crc16Table;
    while (n >= 16) {
        uint64_t a = LoadBig64(p) ^ (static_cast<uint64_t>(v) << 48);
        uint64_t b = LoadBig64(p + 8);
        v = static_cast<uint16_t>(Fold8Forward(t, a, 8) ^ Fold8Forward(t, b, 0));
        p += 16;
        n -= 16;
    }
    while (n-- > 0)
        v = static_cast<uint16_t>(t[0][(v >> 8) ^ *p++] ^ (v << 8));
    return v;
}

// The reflected CRCs by carry-less multiplication: four 128-bit lanes are folded forward
// by 64 bytes at a time, then into one lane, by multiplying with x^k modulo the polynomial.
// The folded lane is congruent to everything before it, so its CRC from state 0, taken
// with the tables, is the CRC of the whole prefix; the tail goes through the tables too.
//
// In a lane loaded from memory, bit j stands for x^(127-j): the low half holds the higher
// coefficients. A carry-less product of bit-reversed operands comes out multiplied by x,
// so a half is moved on by x^k with the bit-reversed constant x^(k-1) mod P: k = 64 + d
// for the low half and k = d for the high half, d being the distance folded, in bits.
constexpr uint64_t PowerModP(int exponent, uint32_t polynomial, int width) {
    uint64_t r = 1;
    for (int i = 0; i < exponent; ++i) {
        r <<= 1;
        if (r >> width)
            r = (r ^ (uint64_t{1} << width)) ^ polynomial;
    }
    return r;
}

constexpr uint64_t Reverse64(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 64; ++i)
        r |= ((v >> i) & 1) << (63 - i);
    return r;
}

struct FoldConstants {
    uint64_t High64, Low64, High16, Low16; // for the low and high lane halves
};

// `polynomial` in normal (most significant first) form, without its top bit.
constexpr FoldConstants MakeFold(uint32_t polynomial, int width) {
    return {Reverse64(PowerModP(63 + 512, polynomial, width)),
            Reverse64(PowerModP(512 - 1, polynomial, width)),
            Reverse64(PowerModP(63 + 128, polynomial, width)),
            Reverse64(PowerModP(128 - 1, polynomial, width))};
}

constexpr FoldConstants LhaFold = MakeFold(0x8005, 16);
constexpr FoldConstants Crc32Fold = MakeFold(0x04C11DB7u, 32);

// The same for the 256-bit lanes: by 128 bytes (four lanes) and by 32 bytes (one).
constexpr FoldConstants MakeWideFold(uint32_t polynomial, int width) {
    return {Reverse64(PowerModP(63 + 1024, polynomial, width)),
            Reverse64(PowerModP(1024 - 1, polynomial, width)),
            Reverse64(PowerModP(63 + 256, polynomial, width)),
            Reverse64(PowerModP(256 - 1, polynomial, width))};
}

constexpr FoldConstants LhaWideFold = MakeWideFold(0x8005, 16);
constexpr FoldConstants Crc32WideFold = MakeWideFold(0x04C11DB7u, 32);

#ifdef KEM_CRC_CLMUL
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// Lanes as the reflected CRCs take them: straight from memory.
struct PlainLanes {
    __attribute__((target("sse2"))) __m128i operator()(const uint8_t* q) const {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    }
};

// 16 bytes with the first one in the top, as the CRC taken most significant bit first needs.
__attribute__((target("ssse3"))) inline __m128i Swapped(__m128i x) {
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

struct SwappedLanes {
    __attribute__((target("ssse3"))) __m128i operator()(const uint8_t* q) const {
        return Swapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
    }
};

// Folds the first 64 bytes and every further 64 and 16 bytes into one lane (`x0`: the first
// lane with the start value in it); `p` and `n` are left at the tail of under 16 bytes.
template <class Lanes>
__attribute__((target("pclmul,ssse3"))) inline __m128i
FoldLanes(__m128i x0, const uint8_t*& p, size_t& n, __m128i by64, __m128i by16, Lanes load) {
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x0 = Fold(x0, by64, load(p));
        x1 = Fold(x1, by64, load(p + 16));
        x2 = Fold(x2, by64, load(p + 32));
        x3 = Fold(x3, by64, load(p + 48));
        p += 64;
        n -= 64;
    }
    x0 = Fold(x0, by16, x1);
    x0 = Fold(x0, by16, x2);
    x0 = Fold(x0, by16, x3);
    while (n >= 16) {
        x0 = Fold(x0, by16, load(p));
        p += 16;
        n -= 16;
    }
    return x0;
}

// Where the processor multiplies 256-bit lanes carry-less: each lane holds two of the
// 128-bit lanes above, side by side, so four of them fold 128 bytes at a time and one folds
// 32. The two halves of the last lane are then folded into one 128-bit lane (`p` and `n`
// are left at the rest of under 32 bytes).
__attribute__((target("avx2,vpclmulqdq"))) inline __m256i Fold(__m256i x, __m256i k, __m256i data) {
    __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
    __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), data);
}

struct PlainWideLanes {
    __attribute__((target("avx2"))) __m256i operator()(const uint8_t* q) const {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    }
};

struct SwappedWideLanes {
    __attribute__((target("avx2"))) __m256i operator()(const uint8_t* q) const {
        const __m256i reverse =
            _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5,
                            6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)),
                                   reverse);
    }
};

// `x0`: the first 32 bytes with the start value in them; `by16` folds a 128-bit lane by 16
// bytes.
template <class Lanes>
__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m128i
FoldWideLanes(__m256i x0, const uint8_t*& p, size_t& n, __m256i by128, __m256i by32, __m128i by16,
              Lanes load) {
    __m256i x1 = load(p + 32);
    __m256i x2 = load(p + 64);
    __m256i x3 = load(p + 96);
    p += 128;
    n -= 128;
    while (n >= 128) {
        x0 = Fold(x0, by128, load(p));
        x1 = Fold(x1, by128, load(p + 32));
        x2 = Fold(x2, by128, load(p + 64));
        x3 = Fold(x3, by128, load(p + 96));
        p += 128;
        n -= 128;
    }
    x0 = Fold(x0, by32, x1);
    x0 = Fold(x0, by32, x2);
    x0 = Fold(x0, by32, x3);
    while (n >= 32) {
        x0 = Fold(x0, by32, load(p));
        p += 32;
        n -= 32;
    }
    return Fold(_mm256_castsi256_si128(x0), by16, _mm256_extracti128_si256(x0, 1));
}

// The multipliers of the low and the high half of each 128-bit lane.
__attribute__((target("avx2"))) inline __m256i WideConstant(uint64_t low, uint64_t high) {
    return _mm256_set_epi64x(static_cast<long long>(high), static_cast<long long>(low),
                             static_cast<long long>(high), static_cast<long long>(low));
}

template <class T>
__attribute__((target("avx2,vpclmulqdq,pclmul"))) T
UpdateWideClmul(const SliceTables<T>& t, const FoldConstants& c, const FoldConstants& wide,
                const uint8_t* p, size_t n, T v) {
    const __m256i by128 = WideConstant(wide.High64, wide.Low64);
    const __m256i by32 = WideConstant(wide.High16, wide.Low16);
    const __m128i by16 =
        _mm_set_epi64x(static_cast<long long>(c.Low16), static_cast<long long>(c.High16));
    const PlainWideLanes load;
    __m256i x0 =
        _mm256_xor_si256(load(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(v))));
    __m128i x = FoldWideLanes(x0, p, n, by128, by32, by16, load);
    if (n >= 16) {
        x = Fold(x, by16, PlainLanes()(p));
        p += 16;
        n -= 16;
    }
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
    v = UpdateReflected(t, folded, sizeof folded, T{0});
    return UpdateReflected(t, p, n, v);
}

template <class T>
__attribute__((target("pclmul,ssse3"))) T
UpdateClmul(const SliceTables<T>& t, const FoldConstants& c, const uint8_t* p, size_t n, T v) {
    const __m128i by64 =
        _mm_set_epi64x(static_cast<long long>(c.Low64), static_cast<long long>(c.High64));
    const __m128i by16 =
        _mm_set_epi64x(static_cast<long long>(c.Low16), static_cast<long long>(c.High16));
    const PlainLanes load;
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(v)));
    x0 = FoldLanes(x0, p, n, by64, by16, load);
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), x0);
    v = UpdateReflected(t, folded, sizeof folded, T{0});
    return UpdateReflected(t, p, n, v);
}

// The CRC-16 taken most significant bit first, the same way on byte-swapped lanes: bit j of
// a lane stands for x^j, the first byte in the top, so that a half is moved on by x^k with
// the plain constant x^k mod P: k = 64 + d for the high half and k = d for the low half. A
// start value is the first two bytes' top bits, as in the tables' form.
constexpr uint64_t ForwardHigh64 = PowerModP(64 + 512, 0x1021, 16);
constexpr uint64_t ForwardLow64 = PowerModP(512, 0x1021, 16);
constexpr uint64_t ForwardHigh16 = PowerModP(64 + 128, 0x1021, 16);
constexpr uint64_t ForwardLow16 = PowerModP(128, 0x1021, 16);

__attribute__((target("pclmul,ssse3"))) uint16_t UpdateClmulForward16(const uint8_t* p, size_t n,
                                                                      uint16_t v) {
    const __m128i by64 =
        _mm_set_epi64x(static_cast<long long>(ForwardHigh64), static_cast<long long>(ForwardLow64));
    const __m128i by16 =
        _mm_set_epi64x(static_cast<long long>(ForwardHigh16), static_cast<long long>(ForwardLow16));
    const SwappedLanes load;
    __m128i x0 =
        _mm_xor_si128(load(p), _mm_set_epi64x(static_cast<long long>(uint64_t{v} << 48), 0));
    x0 = FoldLanes(x0, p, n, by64, by16, load);
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), Swapped(x0));
    v = UpdateForward16(folded, sizeof folded, 0);
    return UpdateForward16(p, n, v);
}

constexpr uint64_t ForwardHigh128 = PowerModP(64 + 1024, 0x1021, 16);
constexpr uint64_t ForwardLow128 = PowerModP(1024, 0x1021, 16);
constexpr uint64_t ForwardHigh32 = PowerModP(64 + 256, 0x1021, 16);
constexpr uint64_t ForwardLow32 = PowerModP(256, 0x1021, 16);

__attribute__((target("avx2,vpclmulqdq,pclmul,ssse3"))) uint16_t
UpdateWideClmulForward16(const uint8_t* p, size_t n, uint16_t v) {
    const __m256i by128 = WideConstant(ForwardLow128, ForwardHigh128);
    const __m256i by32 = WideConstant(ForwardLow32, ForwardHigh32);
    const __m128i by16 =
        _mm_set_epi64x(static_cast<long long>(ForwardHigh16), static_cast<long long>(ForwardLow16));
    const SwappedWideLanes load;
    __m256i x0 = _mm256_xor_si256(
        load(p), _mm256_set_epi64x(0, 0, static_cast<long long>(uint64_t{v} << 48), 0));
    __m128i x = FoldWideLanes(x0, p, n, by128, by32, by16, load);
    if (n >= 16) {
        x = Fold(x, by16, SwappedLanes()(p));
        p += 16;
        n -= 16;
    }
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), Swapped(x));
    v = UpdateForward16(folded, sizeof folded, 0);
    return UpdateForward16(p, n, v);
}

const bool HasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
const bool HasWideClmul =
    HasClmul && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
#endif

#ifdef KEM_CRC_CLMUL
// The CRCs' path: whether long buffers are folded by carry-less multiplication (the
// processor can, and the tables are not forced).
struct CrcPathState {
    bool UseClmul = HasClmul;
};

// Plain data: safe to destroy with the other file-scope objects. The decoders beside the
// calling thread read it; only the archive's reset, between runs, changes it.
CrcPathState crcPath;
#endif

// Buffers of 64 bytes and more are folded where the processor can multiply carry-less, in
// 256-bit lanes from 128 bytes on where it can so.
template <class T>
T UpdateFast(const SliceTables<T>& t, [[maybe_unused]] const FoldConstants& fold,
             [[maybe_unused]] const FoldConstants& wide, const uint8_t* p, size_t n, T v) {
#ifdef KEM_CRC_CLMUL
    if (n >= 128 && crcPath.UseClmul && HasWideClmul)
        return UpdateWideClmul(t, fold, wide, p, n, v);
    if (n >= 64 && crcPath.UseClmul)
        return UpdateClmul(t, fold, p, n, v);
#endif
    return UpdateReflected(t, p, n, v);
}

template <class T> BoundedString<8> HexText(T value, int digits) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    char text[8];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = Digits[value & 0xF];
        value = static_cast<T>(value >> 4);
    }
    return BoundedString<8>(std::string_view(text, static_cast<size_t>(digits)));
}

} // namespace

void LhaCrc16Init(uint16_t& value) {
    value = 0;
}

void LhaCrc16Update(const void* buffer, ptrdiff_t count, uint16_t& value) {
    if (count > 0)
        value = UpdateFast(LhaTable, LhaFold, LhaWideFold, static_cast<const uint8_t*>(buffer),
                           static_cast<size_t>(count), value);
}

uint16_t LhaCrc16Value(uint16_t value) {
    return value;
}

void Crc16Init(uint16_t& value) {
    value = 0;
}

void Crc16Update(const void* buffer, ptrdiff_t count, uint16_t& value) {
    if (count <= 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const auto n = static_cast<size_t>(count);
#ifdef KEM_CRC_CLMUL
    if (n >= 128 && crcPath.UseClmul && HasWideClmul) {
        value = UpdateWideClmulForward16(bytes, n, value);
        return;
    }
    if (n >= 64 && crcPath.UseClmul) {
        value = UpdateClmulForward16(bytes, n, value);
        return;
    }
#endif
    value = UpdateForward16(bytes, n, value);
}

BoundedString<8> Crc16ToText(uint16_t value) {
    return HexText(value, 4);
}

void Crc32Init(uint32_t& value) {
    value = 0xFFFFFFFFu;
}

void Crc32Update(const void* buffer, ptrdiff_t count, uint32_t& value) {
    if (count > 0)
        value = UpdateFast(Crc32Table, Crc32Fold, Crc32WideFold,
                           static_cast<const uint8_t*>(buffer), static_cast<size_t>(count), value);
}

BoundedString<8> Crc32ToText(uint32_t value) {
    return HexText(value ^ 0xFFFFFFFFu, 8);
}

void SelectCrcPath([[maybe_unused]] CrcPath path) {
#ifdef KEM_CRC_CLMUL
    crcPath.UseClmul = path == CrcPath::Fastest && HasClmul;
#endif
}
