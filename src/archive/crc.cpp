#include "archive/crc.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KEM_CRC32_CLMUL 1
#endif

// Each CRC is computed by slicing: Table[0] is the byte-at-a-time table of its definition,
// Table[k][b] is the effect of byte b followed by k zero bytes, so 16 bytes are folded at a
// time with 16 independent lookups. The result is bit-identical to the byte loop.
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

uint64_t LoadLittle64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

uint64_t LoadBig64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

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

#ifdef KEM_CRC32_CLMUL
// CRC-32 by carry-less multiplication: four 128-bit lanes are folded forward by 64 bytes
// at a time (multiplying by x^512 and x^576 modulo the polynomial), then into one lane.
// The folded lane is congruent to everything before it, so its CRC from state 0, taken
// with the tables, is the CRC of the whole prefix; the tail goes through the tables too.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

__attribute__((target("pclmul"))) uint32_t UpdateCrc32Clmul(const uint8_t* p, size_t n,
                                                            uint32_t v) {
    const __m128i by64 = _mm_set_epi64x(0x1C6E41596LL, 0x154442BD4LL);
    const __m128i by16 = _mm_set_epi64x(0x0CCAA009ELL, 0x1751997D0LL);
    auto load = [](const uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(v)));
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
    alignas(16) uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), x0);
    v = UpdateReflected(Crc32Table, folded, sizeof folded, uint32_t{0});
    return UpdateReflected(Crc32Table, p, n, v);
}

const bool HasClmul = __builtin_cpu_supports("pclmul");
#endif

uint32_t UpdateCrc32(const uint8_t* p, size_t n, uint32_t v) {
#ifdef KEM_CRC32_CLMUL
    if (n >= 64 && HasClmul)
        return UpdateCrc32Clmul(p, n, v);
#endif
    return UpdateReflected(Crc32Table, p, n, v);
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
        value = UpdateReflected(LhaTable, static_cast<const uint8_t*>(buffer),
                                static_cast<size_t>(count), value);
}

uint16_t LhaCrc16Value(uint16_t value) {
    return value;
}

void Crc16Init(uint16_t& value) {
    value = 0;
}

void Crc16Update(const void* buffer, ptrdiff_t count, uint16_t& value) {
    if (count > 0)
        value =
            UpdateForward16(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count), value);
}

BoundedString<8> Crc16ToText(uint16_t value) {
    return HexText(value, 4);
}

void Crc32Init(uint32_t& value) {
    value = 0xFFFFFFFFu;
}

void Crc32Update(const void* buffer, ptrdiff_t count, uint32_t& value) {
    if (count > 0)
        value = UpdateCrc32(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count), value);
}

BoundedString<8> Crc32ToText(uint32_t value) {
    return HexText(value ^ 0xFFFFFFFFu, 8);
}
