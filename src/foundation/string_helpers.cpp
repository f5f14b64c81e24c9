/*
 * Trims, escapes and upper-cases text, and formats the clock's date and time. PrintableText and
 * PrintableLines share Escaped and differ only in whether CR and LF pass through. Timestamp reads
 * the clock and hands the numbers to DateTimeText, which pads the year with RightAligned and the
 * other fields with TwoDigits. No function here keeps state between calls.
 */
#include "foundation/string_helpers.h"

#include "platform/dos_time.h"

#include <cstdint>
#include <cstring>

std::string_view TrimmedSpaces(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    // Empty or all-blank text ends here, so npos never enters the length arithmetic below.
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

void TrimSpaces(std::string& text) {
    // The trimmed view points into text itself, so a separate string is built before text is
    // overwritten.
    text = std::string(TrimmedSpaces(text));
}

namespace {

std::string Escaped(std::string_view text, bool keepLineEnds) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        if (!IsControlCharacter(c) || (keepLineEnds && (c == '\r' || c == '\n')))
            shown += c;
        else
            shown.append("<").append(std::to_string(static_cast<unsigned char>(c))).append(">");
    }
    return shown;
}

} // namespace

bool IsControlCharacter(char c) {
    // Where char is signed, codes from 128 up would be negative without the cast and count as
    // below 32.
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
}

std::string PrintableText(std::string_view text) {
    return Escaped(text, false);
}

std::string PrintableLines(std::string_view text) {
    return Escaped(text, true);
}

BoundedString<255> UpperCase(std::string_view text) {
    BoundedString<255> result(text);
    for (size_t i = 0; i < result.Length(); ++i) {
        if (result[i] >= 'a' && result[i] <= 'z')
            result[i] = static_cast<char>(result[i] - 'a' + 'A');
    }
    return result;
}

BoundedString<255> StringFromZeroTerminated(const char* buffer) {
    // The scan stops after 255 characters, so a buffer without a zero must have 255 readable
    // bytes.
    return BoundedString<255>(std::string_view(buffer, strnlen(buffer, 255)));
}

namespace {

// A number right-aligned in `width` characters, as Str(n:width) gives it.
std::string RightAligned(unsigned value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// Two digits: a leading blank becomes 0; a number of 100 or more keeps its first two.
std::string TwoDigits(unsigned value) {
    std::string digits = RightAligned(value, 2).substr(0, 2);
    if (digits[0] == ' ')
        digits[0] = '0';
    return digits;
}

} // namespace

BoundedString<255> Timestamp() {
    uint16_t year, month, day, dayOfWeek;
    uint16_t hour, minute, second, hundredths;
    dos::GetDate(year, month, day, dayOfWeek);
    dos::GetTime(hour, minute, second, hundredths);
    // A date read just before midnight must not be paired with a time read just after it.
    if (hour == 0)
        dos::GetDate(year, month, day, dayOfWeek);
    // With a four-digit year, 8 date digits, a space and 6 time digits fill the 15 characters
    // exactly.
    BoundedString<15> stamp(DateTimeText(year, month, day, hour, minute, second));
    return BoundedString<255>(stamp);
}

std::string DateTimeText(unsigned year, unsigned month, unsigned day, unsigned hour,
                         unsigned minute, unsigned second) {
    return RightAligned(year, 4) + TwoDigits(month) + TwoDigits(day) + " " + TwoDigits(hour) +
           TwoDigits(minute) + TwoDigits(second);
}
