// Deterministic contents for tests: text of words that compresses about as prose does, and
// bytes that do not compress.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// The size only decides where the output stops, so with one seed a shorter text is the start of a
// longer one.
inline std::string GeneratedText(size_t size, unsigned seed) {
    static const char* const Words[] = {
        "veldrak", "package", "module", "catalog", "install",   "language", "version", "the",
        "of",      "and",     "to",     "file",    "directory", "backup",   "window",  "a"};
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // The low bits of this generator repeat quickly (the lowest just alternates), so callers
        // take their remainders from the upper half.
        return state >> 16;
    };
    std::string text;
    while (text.size() < size) {
        int words = 3 + static_cast<int>(next() % 10);
        for (int i = 0; i < words; ++i) {
            text += Words[next() % 16];
            text += i + 1 < words ? ' ' : '\r';
        }
        text += '\n';
    }
    // The last line can overshoot, so the cut may fall inside a word or between CR and LF.
    text.resize(size);
    return text;
}

inline std::string GeneratedBytes(size_t size, unsigned seed) {
    // Adding 7 lets seed 0 work: a zero state would stay zero through every shift and xor.
    uint32_t state = seed * 2246822519u + 7;
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return bytes;
}

} // namespace testsupport
