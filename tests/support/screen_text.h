// Test support: the text on the virtual screen, row by row.
#pragma once
#include "platform/screen.h"

#include <string>
#include <vector>

namespace testsupport {

// The characters of a screen row from column x1 to x2, trailing spaces removed.
inline std::string RowText(int y, int x1 = 1, int x2 = 80) {
    std::string text;
    for (int x = x1; x <= x2; ++x)
        text.push_back(static_cast<char>(dos::CellAt(x, y).Char));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Every screen row, trailing spaces removed.
inline std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    for (int y = 1; y <= dos::ScreenRows(); ++y)
        rows.push_back(RowText(y));
    return rows;
}

inline bool ScreenShows(const std::string& text) {
    for (const std::string& row : ScreenRows())
        if (row.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace testsupport
