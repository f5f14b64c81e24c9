/*
 * Runs lists of scripted install commands through the check pass, the dump, the execution pass and
 * disposal, and tests the helpers that report an installed module or a directory that cannot be
 * written. The scripted commands append to a journal held by the fixture, so a test can compare
 * which of them were checked or executed, and in what order. The list owns its commands, and a
 * plain InstallCommand in it is an end-of-module marker. TakeLines empties the collected output,
 * so each call sees what was printed since the one before.
 */
#include "engine_fixture.h"

namespace enginetest {
namespace {

// A command with a fixed check result and execution result that notes what was done.
struct Scripted : InstallCommand {
    Scripted(std::string name, CheckResult check, std::vector<std::string>& journal,
             Outcome execute = Outcome::Success)
        : Name(std::move(name)), CheckAnswer(check), ExecuteAnswer(execute), Journal(journal) {}
    // The note is made whatever the answer is, so the journal also shows commands that asked to be
    // dropped, skipped or refused.
    CheckResult Check(const InstallationState&) override {
        Journal.push_back("check " + Name);
        return CheckAnswer;
    }
    // Noted before the result is returned, so a failing command still leaves its "execute" entry.
    Outcome Execute(InstallationState&) override {
        Journal.push_back("execute " + Name);
        return ExecuteAnswer;
    }
    // Names() relies on this answer to tell a Scripted from a marker before it casts.
    bool IsModuleEnd() override { return false; }
    void Dump() override { Router().WriteLn("D", Name); }

    std::string Name;
    CheckResult CheckAnswer;
    Outcome ExecuteAnswer;
    // Held by reference, so the vector must outlive every Check and Execute call on the command.
    std::vector<std::string>& Journal;
};

// A command whose check puts a new command in front of itself and drops itself.
struct Inserting : Scripted {
    using Scripted::Scripted;
    CheckResult Check(const InstallationState& state) override {
        // Called for the journal entry alone. Its answer is thrown away, so the CheckResult given
        // to the constructor has no effect here.
        Scripted::Check(state);
        // Into the list that owns this command, which owns the new one as well.
        Owner()->InsertBefore(new Scripted(Name + "'", CheckResult::Keep, Journal), this);
        // The new command already stands in front, so dropping this one amounts to a replacement:
        // "b" gives way to "b'".
        return CheckResult::Drop;
    }
};

class CommandListTest : public EngineTest {
  protected:
    // The names of the commands in the list; markers as "|".
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // The cast holds only while every command that is not a marker is a Scripted or derives
        // from it. Adding another command type to a list read here would make it undefined
        // behaviour.
        for (InstallCommand& command : Commands)
            names.push_back(command.IsModuleEnd() ? "|" : static_cast<Scripted&>(command).Name);
        return names;
    }

    std::vector<std::string> Journal;
};

using R = CheckResult;

TEST_F(CommandListTest, MarkersOnly) {
    Commands.Add<InstallCommand>();
    Commands.Add<InstallCommand>();
    EXPECT_EQ(PrecheckCommands(Installation, Commands), PrecheckOutcome::Passed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"|", "|"}));
    DumpCommands(Commands);
    EXPECT_EQ(TakeLines(), Shown({"D", "DDump of command list", "D-- end of module marker --",
                                  "D-- end of module marker --", "D"}));
    // A successful run prints nothing and still empties the list, just as a failed one does.
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_TRUE(Commands.IsEmpty());
    EXPECT_EQ(TakeLines(), std::vector<std::string>{});
}

// A skip removes the commands from the skipping one up to and including the next marker, but not
// those before it in the module. In the first case "b" takes "c" and the first marker with it, so
// "a" is left to join the module of "d". A fatal answer removes nothing and the pass goes on, so
// that every refusal is met in one run.
TEST_F(CommandListTest, PrecheckRules) {
    struct Case {
        const char* Title;
        std::vector<std::pair<const char*, R>> Commands; // name "|" is a marker
        PrecheckOutcome Outcome;
        std::vector<std::string> Checked;
        std::vector<std::string> Left;
    } cases[] = {
        {"skip from the second command of a module",
         {{"a", R::Keep},
          {"b", R::SkipModule},
          {"c", R::Keep},
          {"|", R::Keep},
          {"d", R::Keep},
          {"|", R::Keep}},
         PrecheckOutcome::Passed,
         {"check a", "check b", "check d"},
         {"a", "d", "|"}},
        {"skip of every module leaves the commands in front",
         {{"cd1", R::Keep},
          {"f1", R::SkipModule},
          {"|", R::Keep},
          {"cd2", R::Keep},
          {"f2", R::SkipModule},
          {"|", R::Keep},
          {"bin", R::Keep}},
         PrecheckOutcome::Passed,
         {"check cd1", "check f1", "check cd2", "check f2", "check bin"},
         {"cd1", "cd2", "bin"}},
        {"every command is checked after a fatal one",
         {{"a", R::Fatal}, {"|", R::Keep}, {"b", R::Keep}, {"c", R::Fatal}, {"|", R::Keep}},
         PrecheckOutcome::Refused,
         {"check a", "check b", "check c"},
         {"a", "|", "b", "c", "|"}},
        {"drop removes the command only",
         {{"a", R::Drop}, {"b", R::Keep}, {"|", R::Keep}},
         PrecheckOutcome::Passed,
         {"check a", "check b"},
         {"b", "|"}},
        {"a skip at the last command of the list",
         {{"a", R::Keep}, {"b", R::SkipModule}},
         PrecheckOutcome::Passed,
         {"check a", "check b"},
         {"a"}},
    };
    for (const Case& c : cases) {
        // The check pass leaves the surviving commands in the list, so they and the journal must
        // be cleared before the next case.
        DisposeCommands(Commands);
        Journal.clear();
        for (const auto& [name, result] : c.Commands) {
            // The name is a char pointer; comparing it directly would compare addresses, not text.
            if (std::string_view(name) == "|")
                Commands.Add<InstallCommand>();
            else
                Commands.Add<Scripted>(name, result, Journal);
        }
        EXPECT_EQ(PrecheckCommands(Installation, Commands), c.Outcome) << c.Title;
        EXPECT_EQ(Journal, c.Checked) << c.Title;
        EXPECT_EQ(Names(), c.Left) << c.Title;
    }
}

// The new command lands behind the walk. If it were checked, the journal would hold "check b'"; if
// the removal of "b" upset the walk, "check c" would be missing.
TEST_F(CommandListTest, ACommandInsertedByACheckIsNotCheckedAgain) {
    Commands.Add<Scripted>("a", R::Keep, Journal);
    Commands.Add<Inserting>("b", R::Keep, Journal);
    Commands.Add<Scripted>("c", R::Keep, Journal);
    EXPECT_EQ(PrecheckCommands(Installation, Commands), PrecheckOutcome::Passed);
    EXPECT_EQ(Journal, (std::vector<std::string>{"check a", "check b", "check c"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b'", "c"}));
}

TEST_F(CommandListTest, ExecutionStopsAtTheFirstFailure) {
    Commands.Add<Scripted>("a", R::Keep, Journal);
    Commands.Add<Scripted>("b", R::Keep, Journal, Outcome::Failure);
    Commands.Add<Scripted>("c", R::Keep, Journal);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Failure);
    EXPECT_EQ(Journal, (std::vector<std::string>{"execute a", "execute b"}));
    // The list is emptied even though "c" never ran.
    EXPECT_TRUE(Commands.IsEmpty());
    EXPECT_EQ(TakeLines(), Shown({"EFatal error found during installation"}));
}

TEST_F(CommandListTest, DumpListsEveryCommandInOrder) {
    Commands.Add<Scripted>("one", R::Keep, Journal);
    Commands.Add<InstallCommand>();
    DumpCommands(Commands);
    // "Done" is the kind letter D followed by the command name "one".
    EXPECT_EQ(TakeLines(),
              Shown({"D", "DDump of command list", "Done", "D-- end of module marker --", "D"}));
}

TEST_F(CommandListTest, DestroyingACommandUnlinksIt) {
    auto* a = &Commands.Add<Scripted>("a", R::Keep, Journal);
    Commands.Add<Scripted>("b", R::Keep, Journal);
    // The destructor must take the command out of its list. Otherwise Names() would walk over
    // freed memory and DisposeCommands would delete it a second time.
    delete a;
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));
    DisposeCommands(Commands);
    EXPECT_TRUE(Commands.IsEmpty());
}

// A source ending in ">n" is named after archive member n, counted from zero: ">1" gives
// LONGNAME.DAT, and ">7", which has no member, gives "?.?". The destination name follows a slash
// only where it differs from the source name.
TEST_F(CommandListTest, ReportAlreadyInstalledLabels) {
    OpenArchive({{"FOO.PRG", "x"}, {"LONGNAME.DAT", "y"}}, Packed(1996, 7, 4));
    struct Case {
        const char* Source;
        const char* Destination;
        const char* Label;
    } cases[] = {
        {"C:\\PKG\\FOO.PRG", "C:\\VELDRAK\\NL\\FOO.PRG", "FOO.PRG"},
        {"FOO.PRG", "C:\\VELDRAK\\NL\\BAR.PRG", "FOO.PRG/BAR.PRG"},
        {"C:\\PKG\\DEMO.LZH>0", "C:\\VELDRAK\\NL\\FOO.PRG", "FOO.PRG"},
        {"C:\\PKG\\DEMO.LZH>1", "C:\\VELDRAK\\NL\\BAR.PRG", "LONGNAME.DAT/BAR.PRG"},
        {"C:\\PKG\\DEMO.LZH>7", "C:\\VELDRAK\\NL\\BAR.PRG", "?.?/BAR.PRG"},
        {"C:\\PKG\\ABCDEFGH.PRG", "C:\\VELDRAK\\NL\\IJKLMNOP.DAT", "ABCDEFGH.PRG/IJKLMNOP.DAT"},
        {"C:\\PKG\\ABCDEFGH.PRG", "C:\\VELDRAK\\NL\\IJKLMNOP.DA", "ABCDEFGH.PRG/IJKLMNOP.DA"},
    };
    for (const Case& c : cases) {
        ReportAlreadyInstalled(Sources, c.Source, c.Destination);
        EXPECT_EQ(TakeLines(), Shown({std::string("PModule ") + c.Label +
                                      " is already installed: installation skipped"}))
            << c.Source;
    }
    // Labels are cut at 25 characters.
    ReportAlreadyInstalled(Sources, "C:\\PKG\\ABCDEFGH.PRG", "C:\\VELDRAK\\NL\\IJKLMNOP.DAT");
    const std::vector<std::string> lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // The text without a label keeps both blanks around the gap. Two full 8.3 names and the slash
    // make 12 + 1 + 12 = 25 characters, so the longest such pair just fits.
    EXPECT_EQ(lines[0].size(),
              std::string("Module  is already installed: installation skipped").size() + 25);
}

TEST_F(CommandListTest, NotWritableDirectory) {
    MakeHostDir("VELDRAK\\NL");
    MakeHostDir("VELDRAK\\LOCKED");
    SetReadOnly("VELDRAK\\LOCKED");
    // Neither directory holds an A.PRG: the answer depends on the directory part of the path, and
    // the file need not exist.
    EXPECT_FALSE(DirectoryNotWritable(Installation, "C:\\VELDRAK\\NL\\A.PRG"));
    EXPECT_TRUE(DirectoryNotWritable(Installation, "C:\\VELDRAK\\LOCKED\\A.PRG"));
    ReportNotWritable("C:\\VELDRAK\\LOCKED\\A.PRG");
    EXPECT_EQ(TakeLines(), Shown({"EDirectory C:\\VELDRAK\\LOCKED\\ is not writable"}));
}

} // namespace
} // namespace enginetest
