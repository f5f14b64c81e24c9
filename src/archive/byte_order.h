// Unaligned 64-bit loads in a fixed byte order, for the CRC and decoder inner loops.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

inline uint64_t LoadLittle64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline uint64_t LoadBig64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}
