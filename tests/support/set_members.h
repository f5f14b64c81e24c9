// The members of a language, version or module type set by name (bit i stands for entry i of
// the name table), in table order and separated by blanks, so that a test says what a set
// holds instead of how it is stored. A bit past the table shows as #i.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

template <size_t N> std::string SetMembers(uint32_t set, const char* const (&names)[N]) {
    std::string members;
    for (size_t i = 0; i < 32; ++i) {
        if ((set & (uint32_t{1} << i)) == 0)
            continue;
        if (!members.empty())
            members += ' ';
        if (i < N) {
            members += names[i];
        } else {
            members += '#';
            members += std::to_string(i);
        }
    }
    return members;
}
