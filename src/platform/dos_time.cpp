/*
 * Converts between calendar fields in local time, the packed 32-bit DOS form and the host's
 * seconds, and reads the clock. DateTime is the common step: PackTime and UnpackTime only shift
 * bits, while the host conversions go through std::tm and bring values into range first. Now,
 * GetDate and GetTime share clockState, so a fixed moment set there replaces the host clock in all
 * three.
 */
#include "platform/dos_time.h"

#include <algorithm>
#include <ctime>

namespace dos {

namespace {
// The clock: the host's, or a fixed moment for tests.
struct ClockState {
    std::optional<DateTime> Fixed;
};

// Plain data: safe to destroy with the other file-scope objects.
ClockState clockState;

DateTime FromTm(const std::tm& tm) {
    DateTime dt;
    dt.Year = static_cast<uint16_t>(tm.tm_year + 1900);
    dt.Month = static_cast<uint16_t>(tm.tm_mon + 1);
    dt.Day = static_cast<uint16_t>(tm.tm_mday);
    dt.Hour = static_cast<uint16_t>(tm.tm_hour);
    dt.Min = static_cast<uint16_t>(tm.tm_min);
    dt.Sec = static_cast<uint16_t>(tm.tm_sec);
    return dt;
}

std::tm ToTm(const DateTime& dt) {
    std::tm tm{};
    tm.tm_year = dt.Year - 1900;
    tm.tm_mon = dt.Month - 1;
    tm.tm_mday = dt.Day;
    tm.tm_hour = dt.Hour;
    tm.tm_min = dt.Min;
    tm.tm_sec = dt.Sec;
    // -1 lets mktime work out whether daylight saving applies on that date; the 0 left by the
    // initialiser would claim standard time and put summer times an hour off.
    tm.tm_isdst = -1;
    return tm;
}

// Day of the week, 0 for Sunday.
uint16_t DayOfWeek(const DateTime& dt) {
    std::tm tm = ToTm(dt);
    tm.tm_hour = 12; // away from any daylight-saving change
    // Called for its side effect: mktime fills tm_wday from the date fields.
    std::mktime(&tm);
    return static_cast<uint16_t>(tm.tm_wday);
}
} // namespace

uint32_t PackTime(const DateTime& dt) {
    // Seven bits hold the years 1980 to 2107, and a year outside them wraps. 15 March 2024 gives
    // 44 << 9 | 3 << 5 | 15 = 0x586F.
    uint32_t date = ((static_cast<uint32_t>(dt.Year - 1980) & 0x7F) << 9) |
                    ((dt.Month & 0x0Fu) << 5) | (dt.Day & 0x1Fu);
    // Halving drops an odd second: 13:45:31 packs as 0x6DAF and unpacks as 13:45:30.
    uint32_t time = ((dt.Hour & 0x1Fu) << 11) | ((dt.Min & 0x3Fu) << 5) | ((dt.Sec / 2) & 0x1Fu);
    return (date << 16) | time;
}

// Nothing is validated here: a packed 0 gives month 0 and day 0, and the seconds can reach 62.
DateTime UnpackTime(uint32_t packed) {
    uint32_t date = packed >> 16;
    uint32_t time = packed & 0xFFFF;
    DateTime dt;
    dt.Year = static_cast<uint16_t>(1980 + (date >> 9));
    dt.Month = static_cast<uint16_t>((date >> 5) & 0x0F);
    dt.Day = static_cast<uint16_t>(date & 0x1F);
    dt.Hour = static_cast<uint16_t>(time >> 11);
    dt.Min = static_cast<uint16_t>((time >> 5) & 0x3F);
    dt.Sec = static_cast<uint16_t>((time & 0x1F) * 2);
    return dt;
}

DateTime Now() {
    if (clockState.Fixed)
        return *clockState.Fixed;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return FromTm(tm);
}

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek) {
    DateTime dt = Now();
    year = dt.Year;
    month = dt.Month;
    day = dt.Day;
    dayOfWeek = DayOfWeek(dt);
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
    if (clockState.Fixed) {
        hour = clockState.Fixed->Hour;
        minute = clockState.Fixed->Min;
        second = clockState.Fixed->Sec;
        hundredths = 0;
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    hour = static_cast<uint16_t>(tm.tm_hour);
    minute = static_cast<uint16_t>(tm.tm_min);
    second = static_cast<uint16_t>(std::min(tm.tm_sec, 59)); // no leap second on DOS
    hundredths = static_cast<uint16_t>(ts.tv_nsec / 10000000);
}

void SetClockForTesting(std::optional<DateTime> fixed) {
    clockState.Fixed = fixed;
}

uint32_t PackedFromHostTime(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // The range is checked before packing because PackTime would wrap the year, turning 1979 into
    // 2107. A default DateTime is midnight on 1 January 1980.
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 1980)
        return PackTime(DateTime{});
    if (tm.tm_year + 1900 > 2107) // the last date the packed form holds
        return PackTime(DateTime{2107, 12, 31, 23, 59, 58});
    return PackTime(FromTm(tm));
}

int64_t HostTimeFromPacked(uint32_t packed) {
    DateTime dt = UnpackTime(packed);
    // Fields out of range (a zero month or day, hour 31) are brought to the nearest valid value.
    dt.Month = std::clamp<uint16_t>(dt.Month, 1, 12);
    // The month's length is not considered: 31 February passes, and mktime carries it into early
    // March.
    dt.Day = std::clamp<uint16_t>(dt.Day, 1, 31);
    dt.Hour = std::min<uint16_t>(dt.Hour, 23);
    dt.Min = std::min<uint16_t>(dt.Min, 59);
    dt.Sec = std::min<uint16_t>(dt.Sec, 58);
    std::tm tm = ToTm(dt);
    return static_cast<int64_t>(std::mktime(&tm));
}

} // namespace dos
