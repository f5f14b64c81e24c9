// The three CRCs over a 1 MB buffer, beside zlib's crc32 and plain byte-at-a-time table
// loops built from the same definitions, in one run.
#include "archive/crc.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Registers seven Google Benchmark cases that each checksum the same buffer once per iteration,
// starting from a fresh CRC state. The library cases go through the Init and Update calls, while
// the plain ones look up one byte per step in a 256-entry table built before their timed loop.
// Each result goes to DoNotOptimize, since nothing else reads it and the compiler could otherwise
// drop the work. SetBytes then turns the iteration count into throughput.
constexpr size_t BufferSize = 1 << 20;

// Filled on the first call, which every case makes ahead of its timed loop; the fixed seed gives
// the same bytes in every run.
const std::vector<uint8_t>& Buffer() {
    static const std::vector<uint8_t> buffer = [] {
        std::vector<uint8_t> b(BufferSize);
        std::mt19937 random(12345);
        for (auto& byte : b)
            byte = static_cast<uint8_t>(random());
        return b;
    }();
    return buffer;
}

// Entry i is i shifted right eight times, with the polynomial folded in whenever a 1 drops out.
// Index 128 reaches 1 after seven shifts, so its entry is the polynomial itself.
template <class T> std::array<T, 256> ReflectedTable(T polynomial) {
    std::array<T, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        T v = static_cast<T>(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? static_cast<T>((v >> 1) ^ polynomial) : static_cast<T>(v >> 1);
        t[i] = v;
    }
    return t;
}

// Mirror image of ReflectedTable: the index starts in the top byte and moves left, so index 1
// yields the polynomial.
std::array<uint16_t, 256> ForwardTable16(uint16_t polynomial) {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x8000) ? static_cast<uint16_t>((v << 1) ^ polynomial)
                             : static_cast<uint16_t>(v << 1);
        t[i] = v;
    }
    return t;
}

// Call after the timed loop, when the iteration count is final. The product is 64-bit because 2048
// iterations already make 2^31 bytes.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(BufferSize));
}

void BM_Crc32(benchmark::State& state) {
    const auto& b = Buffer();
    for (auto _ : state) {
        uint32_t v;
        Crc32Init(v);
        Crc32Update(b.data(), static_cast<ptrdiff_t>(b.size()), v);
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state);
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& b = Buffer();
    for (auto _ : state) {
        uLong v = crc32(0L, b.data(), static_cast<uInt>(b.size()));
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state);
}

void BM_PlainCrc32(benchmark::State& state) {
    const auto& b = Buffer();
    static const auto table = ReflectedTable<uint32_t>(0xEDB88320u);
    for (auto _ : state) {
        // The closing inversion is left out, as in BM_Crc32, so v ends as the complement of zlib's
        // result.
        uint32_t v = 0xFFFFFFFFu;
        for (uint8_t byte : b)
            v = table[(v ^ byte) & 0xFF] ^ (v >> 8);
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state);
}

void BM_Crc16(benchmark::State& state) {
    const auto& b = Buffer();
    for (auto _ : state) {
        uint16_t v;
        Crc16Init(v);
        Crc16Update(b.data(), static_cast<ptrdiff_t>(b.size()), v);
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state);
}

void BM_PlainCrc16(benchmark::State& state) {
    const auto& b = Buffer();
    static const auto table = ForwardTable16(0x1021);
    for (auto _ : state) {
        uint16_t v = 0;
        // The index needs no mask: v has 16 bits, so v >> 8 stays below 256.
        for (uint8_t byte : b)
            v = static_cast<uint16_t>(table[(v >> 8) ^ byte] ^ (v << 8));
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state);
}

void BM_LhaCrc16(benchmark::State& state) {
    const auto& b = Buffer();
    for (auto _ : state) {
        uint16_t v;
        LhaCrc16Init(v);
        LhaCrc16Update(b.data(), static_cast<ptrdiff_t>(b.size()), v);
        benchmark::DoNotOptimize(LhaCrc16Value(v));
    }
    SetBytes(state);
}

void BM_PlainLhaCrc16(benchmark::State& state) {
    const auto& b = Buffer();
    static const auto table = ReflectedTable<uint16_t>(0xA001);
    for (auto _ : state) {
        uint16_t v = 0;
        for (uint8_t byte : b)
            v = static_cast<uint16_t>(table[(v ^ byte) & 0xFF] ^ (v >> 8));
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state);
}

} // namespace

BENCHMARK(BM_Crc32);
BENCHMARK(BM_ZlibCrc32);
BENCHMARK(BM_PlainCrc32);
BENCHMARK(BM_Crc16);
BENCHMARK(BM_PlainCrc16);
BENCHMARK(BM_LhaCrc16);
BENCHMARK(BM_PlainLhaCrc16);

BENCHMARK_MAIN();
