// The four built-in conditions and their lookup by name.
#include "descriptor/conditions.h"

#include "descriptor_fixture.h"

#include <cstdlib>

namespace {

// Looks conditions up by name with FindCondition and evaluates them against surroundings the tests
// arrange: the DPMI check, the current directory, DOS_PATH and PERL.EXE files on the scratch
// drive. The fixture resets the DPMI check and DOS_PATH in PlaceHost and TearDown, so a test may
// leave them changed. The list is a member, so it outlives the pointers that lookups in it answer
// during a test.
class ConditionsTest : public DescriptorTest {
  protected:
    bool Evaluate(const char* name) {
        Condition* condition = FindCondition(name, Conditions);
        EXPECT_NE(condition, nullptr) << name;
        // EXPECT_NE lets the test go on, so a failed lookup must answer false here instead of
        // dereferencing null.
        return condition != nullptr && condition->Evaluate();
    }

    ConditionList Conditions;
};

TEST_F(ConditionsTest, TheListHoldsTheFourConditionsInOrder) {
    std::vector<std::string> names;
    for (Condition& condition : Conditions)
        names.emplace_back(condition.Name.View());
    EXPECT_EQ(names, (std::vector<std::string>{"ALWAYS", "NODPMI", "PERL", "NOPERL"}));
}

TEST_F(ConditionsTest, NamesAreMatchedUpperCasedButNotTrimmed) {
    struct Case {
        const char* name;
        const char* found; // nullptr: none
    } cases[] = {
        {"perl", "PERL"},   {"PERL", "PERL"},   {"NoPerl", "NOPERL"}, {"always", "ALWAYS"},
        {" perl", nullptr}, {"perl ", nullptr}, {"Never", nullptr},   {"", nullptr},
    };
    for (const Case& c : cases) {
        Condition* condition = FindCondition(c.name, Conditions);
        // No condition becomes an empty text, as does a null c.found below, so a wrong hit and a
        // missed name both show up as unequal texts.
        std::string found = condition != nullptr ? std::string(condition->Name.View()) : "";
        EXPECT_EQ(found, c.found != nullptr ? c.found : "") << c.name;
    }
}

TEST_F(ConditionsTest, AlwaysAndNoDpmi) {
    EXPECT_TRUE(Evaluate("Always"));
    EXPECT_TRUE(Evaluate("NoDpmi")); // this platform has no DPMI host
    dos::SetDpmiCheckForTesting([] { return true; });
    EXPECT_FALSE(Evaluate("NoDpmi"));
}

TEST_F(ConditionsTest, PerlIsSearchedInTheCurrentDirectoryThenOnThePath) {
    MakeHostDir("WORK");
    MakeHostDir("BIN");
    MakeHostDir("TOOLS");
    MakeHostDir("DIRS/PERL.EXE"); // a directory of that name does not count
    ASSERT_EQ(dos::ChDir("C:\\WORK"), 0);
    struct Case {
        const char* path; // DOS_PATH; nullptr: unset
        const char* perl; // where PERL.EXE is; nullptr: nowhere
        bool found;
    } cases[] = {
        {nullptr, nullptr, false},
        {nullptr, "WORK/PERL.EXE", true},
        {"C:\\BIN", "TOOLS/PERL.EXE", false},
        {"C:\\BIN;;C:\\TOOLS", "TOOLS/PERL.EXE", true},
        {"C:\\BIN;C:\\TOOLS\\", "TOOLS/perl.exe", true},
        {"C:\\DIRS", nullptr, false},
        {"C:\\MISSING;C:\\BIN", "BIN/PERL.EXE", true},
    };
    for (const Case& c : cases) {
        // The drive keeps its files from one case to the next, so a PERL.EXE left in WORK would
        // make later cases succeed. Both spellings under TOOLS are removed because the host may
        // tell them apart. DIRS/PERL.EXE is a directory and stays.
        for (const char* place :
             {"WORK/PERL.EXE", "TOOLS/PERL.EXE", "TOOLS/perl.exe", "BIN/PERL.EXE"})
            std::filesystem::remove(Host(place));
        if (c.perl != nullptr)
            WriteHost(c.perl, "MZ");
        if (c.path != nullptr)
            setenv("DOS_PATH", c.path, 1);
        else
            unsetenv("DOS_PATH");
        const char* label = c.path != nullptr ? c.path : "(unset)";
        EXPECT_EQ(Evaluate("Perl"), c.found) << label;
        EXPECT_EQ(Evaluate("NoPerl"), !c.found) << label;
    }
}

} // namespace
