// String and clock helpers shared by the INI reader, the field types, the file primitives
// and the log device. Results state their capacity; longer results are cut to it.
#pragma once
#include "foundation/bounded_string.h"

#include <string>
#include <string_view>

// The text without leading and trailing spaces (code 32 only; tabs stay).
std::string_view TrimmedSpaces(std::string_view text);

// Removes leading and trailing spaces in place, for a string of any capacity.
template <size_t N> void TrimSpaces(BoundedString<N>& text) {
    text = std::string(TrimmedSpaces(text.View()));
}
void TrimSpaces(std::string& text);

// Copy with the letters a to z upper-cased; every other character, accented letters
// included, unchanged. Capacity 255.
BoundedString<255> UpperCase(std::string_view text);

// A control character (codes 0 to 31 and 127) has no place inside a line of text: shown
// or logged as it is, it ends, moves or garbles the line.
bool IsControlCharacter(char c);
// The text with every control character written as "<n>", its code in decimal, as the
// message file writes a character: a member name "A<13>B.TXT" instead of a broken line.
std::string PrintableText(std::string_view text);
// The same, but CR and LF stay: for text that holds its own line ends.
std::string PrintableLines(std::string_view text);

// The characters of a zero-terminated buffer up to its zero, at most the first 255. The
// buffer is only read.
BoundedString<255> StringFromZeroTerminated(const char* buffer);

// The local date and time of the clock as 15 characters YYYYMMDD HHMMSS.
BoundedString<255> Timestamp();

// A date and time as the program shows them: the year right-aligned in 4 characters, month
// and day in two digits each, a space, hour, minute and second in two digits each.
std::string DateTimeText(unsigned year, unsigned month, unsigned day, unsigned hour,
                         unsigned minute, unsigned second);
