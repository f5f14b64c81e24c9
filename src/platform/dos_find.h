// Directory search with DOS masks; entries come sorted by name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct SearchRec {
    uint8_t Attr = 0;
    uint32_t Time = 0; // packed date and time
    int64_t Size = 0;
    std::string Name; // upper-case 8.3 name as DOS shows it

    // Search state: the remaining matches.
    std::vector<SearchRec> Pending;
    size_t Next = 0;
};

// Results: 0 found, 2 or 3 path not found, 18 no more files; another DOS error when the host
// refused to show the directory.
int FindFirst(std::string_view mask, uint16_t attributes, SearchRec& rec);
int FindNext(SearchRec& rec);

// Whether an 8.3 name matches a DOS mask with * and ?.
bool MatchesMask(std::string_view name, std::string_view mask);

} // namespace dos
