// The start-up's tool configuration and host detection steps, run in-process: a good start
// directory reaches the summary, each failure ends with exit code 2 before the main window.
#include "driver_fixture.h"
#include "start_tree.h"

#include "descriptor/run_values.h"
#include "driver/host_detection.h"

namespace drivertest {
namespace {

using StartupConfigurationTest = DriverTest;

TEST_F(StartupConfigurationTest, AGoodStartDirectoryReadsTheConfigurationAndFindsVeldrak) {
    WriteStartTree(root_, "C:\\");
    dos::SetKeyboardInput("x");
    EXPECT_EQ(Run("kem", {}), 0);
    EXPECT_FALSE(std::filesystem::exists(Host("KEM.INI")));
    // The configuration chose NL and host detection found Veldrak with it (the values are
    // tool_configuration_test's and host_detection_test's): the main window opened.
    EXPECT_EQ(dos::CellAt(1, 2).Char, 201);
}

TEST_F(StartupConfigurationTest, EachFailingStepEndsWithCodeTwo) {
    struct Case {
        const char* label;
        const char* remove; // what is taken out of the good tree
        const char* line;
    } cases[] = {
        {"no configuration", "KEM.INI", "ERROR - Descriptor file C:\\KEM.INI does not exist"},
        {"no program", "VELDRAK.EXE", "ERROR - No VELDRAK found in C:\\"},
        {"no language", "NL", "ERROR - VELDRAK in C:\\ does not support any languages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        WriteStartTree(root_, "C:\\");
        std::filesystem::remove_all(Host(c.remove));
        dos::SetKeyboardInput("\r");
        EXPECT_EQ(Run("kem", {}), 2);
        EXPECT_TRUE(ScreenShows(c.line));
        EXPECT_TRUE(ScreenShows("The installation did not complete."));
        EXPECT_NE(dos::CellAt(1, 2).Char, 201); // the main window never opened
    }
}

} // namespace
} // namespace drivertest
