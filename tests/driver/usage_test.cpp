// Help and version requests: which parameters ask for them, and the texts that answer.
#include "driver/usage.h"

#include "driver/driver_state.h"
#include "driver/startup.h"

#include <gtest/gtest.h>

namespace {

// The two rows that hold both requests differ only in their order, so they pin that the first
// match ends the scan: --version before -h gives Version, the reverse gives Help. The last row
// pins that a parameter must match exactly, case included: -H, /h and --help=1 all count as
// unknown.
TEST(UsageTest, TheFirstHelpOrVersionParameterDecides) {
    struct Case {
        std::vector<std::string> parameters;
        InfoRequest expected;
    };
    const Case cases[] = {
        {{}, InfoRequest::None},
        {{"/?"}, InfoRequest::Help},
        {{"-h"}, InfoRequest::Help},
        {{"--help"}, InfoRequest::Help},
        {{"--version"}, InfoRequest::Version},
        {{"TRACE", "--help"}, InfoRequest::Help},
        {{"--version", "-h"}, InfoRequest::Version},
        {{"-h", "--version"}, InfoRequest::Help},
        // Anything else is a switch line as ever: unknown names stay ignored.
        {{"TRACE", "LOG=OFF", "VERBOSE=1"}, InfoRequest::None},
        {{"-H", "--HELP", "/h", "help", "--help=1", "-version"}, InfoRequest::None},
    };
    for (const Case& c : cases) {
        // Joined with spaces, the parameters form the trace, so that a failing row can be told by
        // its command line.
        std::string all;
        for (const std::string& p : c.parameters)
            all += p + " ";
        SCOPED_TRACE(all);
        EXPECT_EQ(FindInfoRequest(c.parameters), c.expected);
    }
}

// The path and the tool name are separate arguments, and the banner uses only the second:
// /opt/bin/inst.exe leaves no mark in it.
TEST(UsageTest, TheVersionIsTheBannerOfTheToolName) {
    EXPECT_EQ(InfoText(InfoRequest::Version, "/opt/bin/inst.exe", "INST"),
              "INST : Veldrak Installation Tool, v 1.19\n");
    EXPECT_EQ(InfoText(InfoRequest::Version, "kem", "KEM"),
              "KEM : Veldrak Installation Tool, v 1.19\n");
}

TEST(UsageTest, TheUsageNamesTheProgramTheSwitchesTheEnvironmentAndTheExitCodes) {
    const std::string usage = InfoText(InfoRequest::Help, "build/inst", "INST");
    // With a start position of 0, rfind can match only at the very beginning, so this pins the
    // order of banner, blank line and usage line.
    EXPECT_EQ(usage.rfind("INST : Veldrak Installation Tool, v 1.19\n\nUsage: inst [TRACE", 0), 0u)
        << usage;
    for (const char* text :
         {"INST.INI", "TRACE", "DEBUG", "LOG", "JOURNAL=KEEP|ASIDE", "INST.UND", "INST.U00",
          "DOS_DRIVE_A ... DOS_DRIVE_Z", "DOS_PATH", "NO_COLOR", "80x25", "\n  0      normal end",
          "\n  2 ", "\n  255 ", "203", "README.md"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
    // Each line fits an 80-column screen.
    for (size_t from = 0, end; (end = usage.find('\n', from)) != std::string::npos; from = end + 1)
        EXPECT_LE(end - from, 79u) << usage.substr(from, end - from);
}

} // namespace
