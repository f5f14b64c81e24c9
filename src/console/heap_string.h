// Exact-length heap copies of texts: the message table and the window rings keep their
// lines this way, so memory follows the texts' lengths and not their capacities.
#pragma once
#include <cstring>
#include <memory>
#include <string_view>

// A zero-terminated copy of the text taking exactly its length + 1 bytes.
inline std::unique_ptr<char[]> HeapString(std::string_view text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}
