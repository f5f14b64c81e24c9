// Clock and the DOS packed date and time (date in the high word, seconds halved).
#pragma once
#include <cstdint>
#include <optional>

namespace dos {

struct DateTime {
    uint16_t Year = 1980, Month = 1, Day = 1, Hour = 0, Min = 0, Sec = 0;
    bool operator==(const DateTime&) const = default;
};

uint32_t PackTime(const DateTime& dt);
DateTime UnpackTime(uint32_t packed);

// Local date and time of the clock.
DateTime Now();
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek);
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);

// Tests: a fixed clock, or the real one again with nothing.
void SetClockForTesting(std::optional<DateTime> fixed);

// Host time conversion, local time; times before 1980 read as 1 January 1980.
uint32_t PackedFromHostTime(int64_t unixSeconds);
int64_t HostTimeFromPacked(uint32_t packed);

} // namespace dos
