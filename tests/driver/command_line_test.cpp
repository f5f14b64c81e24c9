/*
 * Checks how start-up parameters become switch settings, run flags and screen messages. The first
 * tests take the parts by themselves: name normalising, one switch, then the registry of switches.
 * The fixture's tests pass whole command lines through dos::SetCommandLine and ReadCommandLine and
 * compare what these leave behind. The tables run several command lines within one test, so the
 * state is rebuilt with Fresh before each entry.
 */
#include "driver_fixture.h"

#include "descriptor/run_flags.h"
#include "driver/command_line.h"
#include "driver/switch.h"
#include "platform/run_error.h"

namespace drivertest {
namespace {

// Blanks and tabs inside the text go too, not just those at its ends. The kept range reaches '~'
// (0x7E); 0x7F, 0x80 and 0xE9 are dropped.
TEST(NormalizeName, KeepsPrintableCharactersUpperCased) {
    EXPECT_EQ(NormalizeName(" de bug\t"), "DEBUG");
    EXPECT_EQ(NormalizeName("Log=On~"), "LOG=ON~");
    EXPECT_EQ(NormalizeName("a\x7F\x80\xE9z"), "AZ");
    EXPECT_EQ(NormalizeName(""), "");
}

struct SetCase {
    const char* Value;
    SwitchResult Result;
    bool IsSet;
    bool On;
};

// Blanks in a value are ignored, yet emptiness is judged on the value as given: "" turns the
// switch on, while " " is illegal although nothing but a blank is in it.
TEST(Switch, SetTakesOnOffAndAnEmptyValue) {
    const SetCase cases[] = {
        {"ON", SwitchResult::Accepted, true, true},
        {"on", SwitchResult::Accepted, true, true},
        {" o n ", SwitchResult::Accepted, true, true},
        {"", SwitchResult::Accepted, true, true},
        {"OFF", SwitchResult::Accepted, true, false},
        {"off", SwitchResult::Accepted, true, false},
        {" O f F", SwitchResult::Accepted, true, false},
        {" ", SwitchResult::IllegalValue, false, false},
        {"YES", SwitchResult::IllegalValue, false, false},
        {"1", SwitchResult::IllegalValue, false, false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::string("value '") + c.Value + "'");
        Switch s("Debug");
        SwitchResult result{99}; // none of the results: Set always gives one
        s.Set(3, c.Value, result);
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(s.IsSet(), c.IsSet);
        EXPECT_EQ(IsOn(s), c.On);
    }
}

TEST(Switch, TheHighestLevelWithAValueDecides) {
    Switch s("Log");
    SwitchResult result;
    EXPECT_FALSE(s.IsSet());
    EXPECT_FALSE(IsOn(s));
    s.Set(0, "ON", result);
    EXPECT_TRUE(s.IsSet());
    EXPECT_TRUE(IsOn(s));
    s.Set(3, "OFF", result);
    // The level counts, not the order of the calls: this later ON at level 1 must not override OFF
    // at level 3.
    s.Set(1, "ON", result);
    EXPECT_FALSE(IsOn(s));
    s.Set(2, "ON", result); // below the command line's level
    EXPECT_FALSE(IsOn(s));
    // Level 2 holds ON by now, so a rejected value that cleared level 3 would show up as the
    // switch turning on.
    s.Set(3, "YES", result); // illegal: level 3 keeps its value
    EXPECT_FALSE(IsOn(s));
    EXPECT_TRUE(s.Matches(" log "));
}

// Log is the one switch of the four that starts on. Lookup ignores case and blanks, and for
// Journal the value ASIDE counts as on.
TEST(Switch, TheRegistryHoldsTheFourSwitchesWithTheirDefaults) {
    SwitchRegistry switches;
    EXPECT_EQ(switches.Trace().Name, "TRACE");
    EXPECT_FALSE(IsOn(switches.Trace()));
    EXPECT_FALSE(IsOn(switches.Debug()));
    EXPECT_TRUE(IsOn(switches.Log()));
    EXPECT_FALSE(IsOn(switches.JournalAside()));
    SwitchResult result;
    switches.Set("nothing", 3, "ON", result);
    EXPECT_EQ(result, SwitchResult::NoSuchSwitch);
    switches.Set(" log ", 3, "OFF", result);
    EXPECT_EQ(result, SwitchResult::Accepted);
    EXPECT_FALSE(IsOn(switches.Log()));
    switches.Set("Journal", 3, "ASIDE", result);
    EXPECT_TRUE(IsOn(switches.JournalAside()));
}

struct LevelCase {
    std::vector<std::string> Parameters;
    bool Trace, Debug, Log;
    std::vector<std::string> Lines; // the screen rows after the banner row
};

// Gives the expected ErrorReported flag of a table entry: rows with warnings alone must leave it
// false.
bool HoldsError(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.starts_with("ERROR - "))
            return true;
    return false;
}

class CommandLineTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        Fresh();
    }
    // Screen, router, run flags and switches as start-up leaves them before the command line.
    void Fresh() {
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        ResetConsole();
        // A new registry drops the levels set by the previous command line; an earlier LOG=OFF
        // would otherwise still hold in the next entry.
        switches_ = std::make_unique<SwitchRegistry>();
        flags_ = RunFlags{};
        Router().AssignRouter("");
        Router().Append();
    }
    // The :: is needed: inside the class the plain name finds this member, which takes no
    // arguments and hides the free function.
    void ReadCommandLine() { ::ReadCommandLine(*switches_, flags_); }
    Switch& JournalAsideSwitch() { return switches_->JournalAside(); }

    std::unique_ptr<SwitchRegistry> switches_;
    RunFlags flags_;
};

TEST_F(CommandLineTest, SwitchLevelsFromTheParameters) {
    // The length is 7 + 72 + 1. The entry expects the log off and no message, so the X must be cut
    // off: with the blanks ignored it would make the value OFFX, which is illegal.
    const std::string longParameter = "LOG=OFF" + std::string(72, ' ') + "X"; // 80 characters
    // Tracing turns the log off unless LOG=ON is given too; Trace=off leaves the log at its
    // default. Each parameter stands alone, so DEBUG, = and ON given apart are one switch and two
    // unknown names. An illegal value is reported without the marks before its name, an unknown
    // parameter with them. An empty parameter is passed over silently.
    const LevelCase cases[] = {
        {{}, false, false, true, {}},
        {{"TRACE"}, true, false, false, {}},
        {{"TRACE", "LOG=ON"}, true, false, true, {}},
        {{"Trace=off"}, false, false, true, {}},
        {{"debug=on"}, false, true, true, {}},
        {{"Debug=ON"}, false, true, true, {}},
        {{"DEBUG"}, false, true, true, {}},
        {{" de bug = o n "}, false, true, true, {}},
        {{"DEBUG", "=", "ON"},
         false,
         true,
         true,
         {"WARNING - Unknown parameter ignored: =", "WARNING - Unknown parameter ignored: ON"}},
        {{"VERBOSE=1"}, false, false, true, {"WARNING - Unknown parameter ignored: VERBOSE=1"}},
        {{"=OFF", ""}, false, false, true, {"WARNING - Unknown parameter ignored: =OFF"}},
        {{longParameter}, false, false, false, {}},
        // The DOS and the Unix marks of a switch; a mistyped name is said, not taken.
        {{"/TRACE"}, true, false, false, {}},
        {{"-trace", "--debug=on", "/Log=ON"}, true, true, true, {}},
        {{"--LOG=YES"}, false, false, true, {"ERROR - Illegal commandline value : LOG=YES"}},
        {{"TRCE", "--dry-run", "---trace", "-"},
         false,
         false,
         true,
         {"WARNING - Unknown parameter ignored: TRCE",
          "WARNING - Unknown parameter ignored: --dry-run",
          "WARNING - Unknown parameter ignored: ---trace",
          "WARNING - Unknown parameter ignored: -"}},
        {{"LOG=YES"}, false, false, true, {"ERROR - Illegal commandline value : LOG=YES"}},
        {{"LOG=YES", "Trace=maybe", "DEBUG", "log= "},
         false,
         true,
         true,
         {"ERROR - Illegal commandline value : LOG=YES",
          "ERROR - Illegal commandline value : Trace=maybe",
          "ERROR - Illegal commandline value : log="}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Parameters));
        Fresh();
        dos::SetCommandLine("KEM", c.Parameters);
        ReadCommandLine();
        EXPECT_EQ(flags_.Trace, c.Trace);
        EXPECT_EQ(flags_.Debug, c.Debug);
        EXPECT_EQ(flags_.Log, c.Log);
        EXPECT_EQ(flags_.ErrorReported, HoldsError(c.Lines));
        // The router's logging follows.
        EXPECT_EQ(Router().Logging(), c.Log);
        std::vector<std::string> shown;
        // One row more than expected is read and must be empty, so that a surplus message fails
        // the entry: for two lines, rows 1 to 3 are compared.
        for (int y = 1; y <= static_cast<int>(c.Lines.size()) + 1; ++y)
            shown.push_back(RowText(y));
        std::vector<std::string> expected = c.Lines;
        expected.push_back("");
        EXPECT_EQ(shown, expected);
        InitOutputRouter();
    }
}

// JOURNAL takes KEEP (the default) or ASIDE, in any case; alone, or with ON or OFF, it is
// an illegal value, as it would set a journal aside by mistake.
TEST_F(CommandLineTest, TheJournalSwitchTakesKeepOrAside) {
    // The last value given wins, as ASIDE followed by KEEP shows. An empty Error stands for no
    // message and an unset error flag.
    const struct {
        std::vector<std::string> Parameters;
        bool Aside;
        const char* Error;
    } cases[] = {
        {{}, false, ""},
        {{"JOURNAL=ASIDE"}, true, ""},
        {{"journal=aside"}, true, ""},
        {{"Journal=Keep"}, false, ""},
        {{"JOURNAL=ASIDE", "JOURNAL=KEEP"}, false, ""},
        {{"--journal=aside"}, true, ""},
        {{"JOURNAL"}, false, "ERROR - Illegal commandline value : JOURNAL="},
        {{"JOURNAL=ON"}, false, "ERROR - Illegal commandline value : JOURNAL=ON"},
        {{"JOURNAL=OFF"}, false, "ERROR - Illegal commandline value : JOURNAL=OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Parameters));
        Fresh();
        dos::SetCommandLine("KEM", c.Parameters);
        ReadCommandLine();
        EXPECT_EQ(IsOn(JournalAsideSwitch()), c.Aside);
        EXPECT_EQ(flags_.ErrorReported, *c.Error != '\0');
        EXPECT_EQ(RowText(1), c.Error);
        InitOutputRouter();
    }
}

TEST_F(CommandLineTest, ParametersMakeTheSharedFileOpenModeReadOnly) {
    dos::SetCommandLine("KEM", {});
    ReadCommandLine();
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadWrite);
    // VERBOSE names no switch, yet it changes the mode: a parameter need not be a known one to
    // count.
    dos::SetCommandLine("KEM", {"VERBOSE"});
    ReadCommandLine();
    EXPECT_EQ(dos::SharedFileMode(), dos::FileMode::ReadOnly);
}

TEST_F(CommandLineTest, TheParamsDeviceGivesOneLinePerParameter) {
    dos::SetCommandLine("KEM", {"first", std::string(200, 'p'), "", "last"});
    ParamsDevice params;
    AssignParams(params);
    EXPECT_EQ(params.Name(), "Command Line Parameters");
    EXPECT_EQ(params.TryOpen(dos::OpenKind::Write), dos::ErrDeviceOpen);
    EXPECT_EQ(params.TryOpen(dos::OpenKind::Append), dos::ErrDeviceOpen);
    params.Reset();
    std::vector<std::string> lines;
    // The loop must end at Eof and not at an empty line, since the empty parameter yields one. The
    // limit of 255 exceeds the 200 characters given, so it is not what shortens that line to 126.
    while (!params.Eof())
        lines.push_back(params.ReadLn(255));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", std::string(126, 'p'), "", "last"}));
    EXPECT_EQ(params.TryClose(), 0);
}

} // namespace
} // namespace drivertest
