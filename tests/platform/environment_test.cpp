// The DOS environment's PATH, the DPMI check and the free memory measure.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks what the layer reports about its surroundings, putting back the variable and the DPMI
// check it changes because the whole process shares them.
TEST(Environment, DosPathComesFromTheHostVariable) {
    const char* saved = std::getenv("DOS_PATH");
    // setenv may invalidate the pointer from getenv, so the text is copied; saved then only tells
    // whether the variable was set.
    std::string keep = saved ? saved : "";
    unsetenv("DOS_PATH");
    EXPECT_EQ(dos::DosPathVariable(), "");
    setenv("DOS_PATH", "C:\\DOS;C:\\PERL\\BIN", 1);
    EXPECT_EQ(dos::DosPathVariable(), "C:\\DOS;C:\\PERL\\BIN");
    if (saved)
        setenv("DOS_PATH", keep.c_str(), 1);
    else
        unsetenv("DOS_PATH");
}

TEST(Environment, NoDpmiHostUnlessATestSaysSo) {
    EXPECT_FALSE(dos::DpmiInstalled());
    dos::SetDpmiCheckForTesting([] { return true; });
    EXPECT_TRUE(dos::DpmiInstalled());
    dos::SetDpmiCheckForTesting(nullptr);
    EXPECT_FALSE(dos::DpmiInstalled());
}

TEST(Environment, MemAvailIsAPositiveByteCount) {
    EXPECT_GT(dos::MemAvail(), 1024 * 1024);
}

} // namespace
