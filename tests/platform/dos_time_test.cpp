// Packed DOS date and time, host time conversion and the test clock.
#include "platform/dos_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Converts dates between calendar fields, the packed 32-bit DOS form and host seconds, and checks
// the clock that tests can fix. The conversion tests use set dates and go both ways. The clock
// test changes a setting the whole process shares, so it has to release the clock at its end.
TEST(DosTime, PackAndUnpack) {
    // For the second row the date is 21 * 512 + 7 * 32 + 14 = 0x2AEE, years counting from 1980,
    // and the time is 15 * 2048 + 30 * 32 + 42 / 2 = 0x7BD5.
    struct Case {
        dos::DateTime dt;
        uint32_t packed;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
        {{2001, 7, 14, 15, 30, 42}, 0x2AEE7BD5u},
        {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dos::PackTime(c.dt), c.packed);
        EXPECT_EQ(dos::UnpackTime(c.packed), c.dt);
    }
    // Seconds are halved: an odd second reads back one lower.
    EXPECT_EQ(dos::UnpackTime(dos::PackTime({1995, 3, 4, 5, 6, 7})).Sec, 6);
}

TEST(DosTime, HostTimeRoundTripInLocalTime) {
    // The seconds are all even, since an odd one would not survive the round trip.
    const dos::DateTime times[] = {
        {1980, 1, 1, 0, 0, 0},   {1999, 12, 31, 23, 59, 58}, {2024, 2, 29, 12, 0, 0},
        {2024, 7, 1, 8, 15, 30}, {2038, 1, 19, 3, 14, 6},
    };
    for (const dos::DateTime& dt : times) {
        uint32_t packed = dos::PackTime(dt);
        int64_t host = dos::HostTimeFromPacked(packed);
        std::time_t t = static_cast<std::time_t>(host);
        std::tm tm{};
        localtime_r(&t, &tm);
        EXPECT_EQ(tm.tm_year + 1900, dt.Year);
        EXPECT_EQ(tm.tm_hour, dt.Hour);
        EXPECT_EQ(dos::PackedFromHostTime(host), packed) << dt.Year;
    }
    // The packed form cannot hold a year before 1980, so earlier times become its first day.
    EXPECT_EQ(dos::PackedFromHostTime(0), 0x00210000u);      // 1970
    EXPECT_EQ(dos::PackedFromHostTime(-86400), 0x00210000u); // before 1970
}

TEST(DosTime, TestClockIsFixedUntilReleased) {
    dos::SetClockForTesting(dos::DateTime{2024, 3, 17, 9, 5, 4});
    EXPECT_EQ(dos::Now(), (dos::DateTime{2024, 3, 17, 9, 5, 4}));
    uint16_t y, m, d, w, hh, mm, ss, cs;
    dos::GetDate(y, m, d, w);
    dos::GetTime(hh, mm, ss, cs);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(d, 17);
    EXPECT_EQ(w, 0); // a Sunday
    EXPECT_EQ(hh, 9);
    EXPECT_EQ(mm, 5);
    EXPECT_EQ(ss, 4);
    EXPECT_EQ(cs, 0);
    dos::SetClockForTesting(std::nullopt);
    EXPECT_GE(dos::Now().Year, 2024);
}

} // namespace
