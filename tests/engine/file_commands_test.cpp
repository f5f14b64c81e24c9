/*
 * Checks the add, replace, update and append commands against a small tree in which PKG holds the
 * offered files and NL the installed ones. A test writes both sides, builds commands and either
 * calls Check directly or puts them into the shared list, which is pre-checked, executed and
 * sometimes undone. Results are judged three ways: by the returned value, by the text lines the
 * engine produced, and by the files left on the host. TakeLines hands over the lines gathered so
 * far, so a test has to take or drop them before it looks at the next step. The pre-check depends
 * on the order of the list, since earlier commands can create the directories and files that later
 * ones need.
 */
#include "engine_fixture.h"

#include "engine/directory_commands.h"
#include "engine/file_commands.h"
#include "foundation/list_items.h"
#include "platform/dos_path.h"

#include <functional>
#include <memory>

namespace enginetest {
namespace {

// Both prefixes end in a backslash, so a file name is appended without a separator. The clean-up
// test at the end also compares Nl with a directory printed in that form.
constexpr const char* Nl = "C:\\VELDRAK\\NL\\";
constexpr const char* Pkg = "C:\\VELDRAK\\PKG\\";

// Gives the DOS path that commands take. Host helpers such as WriteHost get paths without the
// drive instead, so the result must not be passed to them.
std::string InNl(std::string_view name) {
    return Nl + std::string(name);
}
std::string InPkg(std::string_view name) {
    return Pkg + std::string(name);
}

// Adds the two directories and two shortcuts to the engine fixture. Installation, Commands and
// Sources are used as they come from the base class.
class FileCommandsTest : public EngineTest {
  protected:
    // The base set-up has to run first, because the directories are made in its tree. The current
    // directory matters as well: relative paths such as nl\data\x.prg are meant to resolve below
    // C:\VELDRAK.
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\NL");
        MakeHostDir("VELDRAK\\PKG");
        ChangeTo("C:\\VELDRAK");
    }

    // Pre-checks the whole list and tells whether it was fatal.
    PrecheckOutcome Precheck() { return PrecheckCommands(Installation, Commands); }

    // Returns everything gathered since the last TakeLines, not just the rollback dump. A caller
    // that wants the dump alone has to take the earlier lines first.
    std::vector<std::string> Dumped() {
        DumpRollback(Installation);
        return TakeLines();
    }
};

// An add accepts a free destination, skips the module when the destination already has the same
// content, and refuses when it has other content.
TEST_F(FileCommandsTest, AddChecks) {
    WriteHost("VELDRAK\\PKG\\A.PRG", "new");
    WriteHost("VELDRAK\\PKG\\SAME.PRG", "same");
    WriteHost("VELDRAK\\NL\\SAME.PRG", "same");
    WriteHost("VELDRAK\\NL\\OTHER.PRG", "other");
    WriteHost("VELDRAK\\PKG\\EMPTY.PRG", "");
    // Lines are compared in order and in full. The NONE.PRG row expects two of them: a missing
    // source does not end the check, so the occupied destination is reported in the same run. The
    // EMPTY.PRG row shows that a source of zero length counts as missing.
    struct Case {
        std::string Source;
        std::string Destination;
        CheckResult Result;
        std::vector<std::string> Lines;
    } cases[] = {
        {InPkg("A.PRG"), InNl("A.PRG"), CheckResult::Keep, {}},
        {InPkg("SAME.PRG"),
         InNl("SAME.PRG"),
         CheckResult::SkipModule,
         {"PModule SAME.PRG is already installed: installation skipped"}},
        {InPkg("SAME.PRG"),
         InNl("OTHER.PRG"),
         CheckResult::Fatal,
         {"EDestination file C:\\VELDRAK\\NL\\OTHER.PRG already exists"}},
        {InPkg("NONE.PRG"),
         InNl("OTHER.PRG"),
         CheckResult::Fatal,
         {"EInput file C:\\VELDRAK\\PKG\\NONE.PRG is missing",
          "EDestination file C:\\VELDRAK\\NL\\OTHER.PRG already exists"}},
        {InPkg("EMPTY.PRG"),
         InNl("X.PRG"),
         CheckResult::Fatal,
         {"EInput file C:\\VELDRAK\\PKG\\EMPTY.PRG is missing"}},
    };
    for (const Case& c : cases) {
        // The command stands outside the list, so no row is influenced by the commands of another.
        AddFileCommand command(Sources, c.Source, c.Destination);
        EXPECT_EQ(command.Check(Installation), c.Result) << c.Source;
        EXPECT_EQ(TakeLines(), Shown(c.Lines)) << c.Source;
    }
}

TEST_F(FileCommandsTest, NotWritableDirectoryIsFatalUnlessSkipped) {
    MakeHostDir("VELDRAK\\LOCKED");
    WriteHost("VELDRAK\\PKG\\A.PRG", "a");
    WriteHost("VELDRAK\\LOCKED\\A.PRG", "a");
    SetReadOnly("VELDRAK\\LOCKED");
    const std::string locked = "C:\\VELDRAK\\LOCKED\\";
    {
        // Source and destination are both "a", so the module is skipped before the read-only
        // directory can matter: nothing would be written there.
        ReplaceFileCommand skipped(Sources, InPkg("A.PRG"), locked + "A.PRG");
        EXPECT_EQ(skipped.Check(Installation), CheckResult::SkipModule);
        EXPECT_EQ(TakeLines(), Shown({"PModule A.PRG is already installed: installation skipped"}));
    }
    AddFileCommand add(Sources, InPkg("A.PRG"), locked + "B.PRG");
    EXPECT_EQ(add.Check(Installation), CheckResult::Fatal);
    UpdateFileCommand update(Sources, InPkg("A.PRG"), locked + "C.PRG");
    EXPECT_EQ(update.Check(Installation), CheckResult::Fatal);
    // The destination has the same content as in the skipped replace above, yet the result is
    // fatal: an append would still have to write to the directory.
    AppendFileCommand append(Sources, InPkg("A.PRG"), locked + "A.PRG");
    EXPECT_EQ(append.Check(Installation), CheckResult::Fatal);
    // A directory that does not exist yet passes when a command in front creates it.
    Commands.Add<CreateDirectoryCommand>("C:\\VELDRAK\\NEW\\A.PRG");
    // This command has to be in the list, behind the directory command, because its check looks at
    // what stands in front of it. The commands above could be plain locals.
    auto& later = Commands.Add<AddFileCommand>(Sources, InPkg("A.PRG"), "C:\\VELDRAK\\NEW\\A.PRG");
    EXPECT_EQ(later.Check(Installation), CheckResult::Keep);
    // Three refusals give three lines. The skipped replace had its line taken inside the block,
    // and the add into the new directory contributes none.
    EXPECT_EQ(TakeLines(), Shown({"EDirectory C:\\VELDRAK\\LOCKED\\ is not writable",
                                  "EDirectory C:\\VELDRAK\\LOCKED\\ is not writable",
                                  "EDirectory C:\\VELDRAK\\LOCKED\\ is not writable"}));
}

// A directory of the destination's name cannot be replaced by a file: every file command
// refuses the installation in the pre-check, before anything changes.
TEST_F(FileCommandsTest, DestinationThatIsADirectoryIsFatal) {
    MakeHostDir("VELDRAK\\NL\\DATA");
    WriteHost("VELDRAK\\PKG\\A.PRG", "a");
    const std::string source = InPkg("A.PRG"), destination = InNl("DATA");
    // One command at a time in the list: an append looks for earlier commands of its
    // destination, and turns into an add when there are none.
    const std::function<FileCommand*()> makers[] = {
        [&] { return &Commands.Add<AddFileCommand>(Sources, source, destination); },
        [&] { return &Commands.Add<ReplaceFileCommand>(Sources, source, destination); },
        [&] { return &Commands.Add<UpdateFileCommand>(Sources, source, destination); },
        [&] { return &Commands.Add<AppendFileCommand>(Sources, source, destination); },
    };
    for (const auto& make : makers) {
        EXPECT_EQ(make()->Check(Installation), CheckResult::Fatal);
        EXPECT_EQ(TakeLines(), Shown({"EDestination file C:\\VELDRAK\\NL\\DATA is a directory"}));
        // Empties the list before the next maker runs. Otherwise the append would find the earlier
        // commands for the same destination.
        DisposeCommands(Commands);
    }
}

// The copy into a missing directory could only fail, after earlier commands had changed the
// tree: it is refused unless a directory command in front creates the directory, itself or
// as a level of a deeper one.
TEST_F(FileCommandsTest, MissingDirectoryIsFatalUnlessACommandInFrontCreatesIt) {
    WriteHost("VELDRAK\\PKG\\A.PRG", "a");
    const std::string missing = "EDirectory C:\\VELDRAK\\NL\\DATA\\ does not exist";
    // Each row is one set of directory commands and the answer that add, replace and update must
    // all give for NL\DATA\A.PRG.
    struct Case {
        const char* label;
        std::vector<std::string> created; // the paths of directory commands in front
        CheckResult result;
        std::vector<std::string> lines;
    } cases[] = {
        {"none in front", {}, CheckResult::Fatal, {missing}},
        {"the directory itself", {"C:\\VELDRAK\\NL\\DATA\\A.PRG"}, CheckResult::Keep, {}},
        {"a directory path", {"C:\\VELDRAK\\NL\\DATA\\"}, CheckResult::Keep, {}},
        {"a deeper directory", {"C:\\VELDRAK\\NL\\DATA\\SUB\\X.PRG"}, CheckResult::Keep, {}},
        {"relative, in lower case", {"nl\\data\\x.prg"}, CheckResult::Keep, {}},
        {"its parent only", {"C:\\VELDRAK\\NL\\X.PRG"}, CheckResult::Fatal, {missing}},
        {"a sibling of a longer name",
         {"C:\\VELDRAK\\NL\\DATAX\\X.PRG"},
         CheckResult::Fatal,
         {missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& path : c.created)
            Commands.Add<CreateDirectoryCommand>(path);
        const std::string destination = InNl("DATA\\A.PRG");
        // The three commands pile up in the list with one destination. A file command in front
        // does not count as creating the directory, so with no directory command the replace and
        // the update are refused just as the add is.
        EXPECT_EQ(
            Commands.Add<AddFileCommand>(Sources, InPkg("A.PRG"), destination).Check(Installation),
            c.result);
        EXPECT_EQ(Commands.Add<ReplaceFileCommand>(Sources, InPkg("A.PRG"), destination)
                      .Check(Installation),
                  c.result);
        EXPECT_EQ(Commands.Add<UpdateFileCommand>(Sources, InPkg("A.PRG"), destination)
                      .Check(Installation),
                  c.result);
        // Each of the three commands reports for itself, so the expected line appears three times.
        // For an accepted row c.lines is empty and so is the result.
        std::vector<std::string> lines;
        for (int i = 0; i < 3; ++i)
            lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(TakeLines(), Shown(lines));
        DisposeCommands(Commands);
    }
    // An append to a missing file in a missing directory becomes an add, refused likewise.
    AppendFileCommand append(Sources, InPkg("A.PRG"), InNl("DATA\\A.PRG"));
    // This append stands outside the list, so no earlier command can supply either the file or the
    // directory.
    EXPECT_EQ(append.Check(Installation), CheckResult::Fatal);
    EXPECT_EQ(TakeLines(), Shown({missing}));
    // Checking has no effect on the disk: even the rows with accepted directory commands have left
    // DATA uncreated.
    EXPECT_FALSE(HostExists("VELDRAK/NL/DATA"));
}

// DOS takes directories of up to 67 characters and paths of up to 79: a longer destination
// is refused before anything changes, its directory made or not.
TEST_F(FileCommandsTest, OverLongDestinationIsFatal) {
    WriteHost("VELDRAK\\PKG\\A.PRG", "a");
    // C:\VELDRAK and six levels of 8 characters: 64 characters.
    std::string deep = "C:\\VELDRAK";
    // Each level is a backslash and 8 characters, as in \LEVEL0XX. With the 10 characters of
    // C:\VELDRAK that makes 10 + 6 * 9 = 64.
    for (int i = 0; i < 6; ++i)
        deep += "\\LEVEL" + std::to_string(i) + "XX";
    // The rows test the two limits apart. \AB brings the directory to 67, and \ABCDEFG.TXT adds 12
    // for a path of 79; one more letter makes 80 and breaks the path limit alone. \ABC\A.TXT has a
    // path of only 74 but a directory of 68, so there the directory limit alone refuses it.
    struct Case {
        std::string destination;
        CheckResult result;
    } cases[] = {
        {deep + "\\AB\\ABCDEFG.TXT", CheckResult::Keep},   // 67 and 79
        {deep + "\\AB\\ABCDEFGH.TXT", CheckResult::Fatal}, // 67 and 80
        {deep + "\\ABC\\A.TXT", CheckResult::Fatal},       // 68
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        // With the directory promised by a command in front, the length is the only reason left
        // for a refusal.
        Commands.Add<CreateDirectoryCommand>(c.destination);
        EXPECT_EQ(Commands.Add<AddFileCommand>(Sources, InPkg("A.PRG"), c.destination)
                      .Check(Installation),
                  c.result);
        EXPECT_EQ(Commands.Add<ReplaceFileCommand>(Sources, InPkg("A.PRG"), c.destination)
                      .Check(Installation),
                  c.result);
        EXPECT_EQ(Commands.Add<UpdateFileCommand>(Sources, InPkg("A.PRG"), c.destination)
                      .Check(Installation),
                  c.result);
        // The message names the module as source and destination name joined by a slash, here
        // A.PRG/ABCDEFGH.TXT. SplitPath supplies the second half, its extension including the dot.
        std::string dir, name, ext;
        dos::SplitPath(c.destination, dir, name, ext);
        const std::string line =
            "EModule A.PRG/" + name + ext + ": destination path " + c.destination + " is too long";
        EXPECT_EQ(TakeLines(),
                  c.result == CheckResult::Keep ? Shown({}) : Shown({line, line, line}));
        DisposeCommands(Commands);
    }
}

// Executes without a pre-check. The second add finds the file its predecessor made and must leave
// no trace: one copy line and one rollback entry are expected, so an undo would delete the file
// once.
TEST_F(FileCommandsTest, AddExecution) {
    WriteHost("VELDRAK\\PKG\\A.PRG", "new");
    Commands.Add<AddFileCommand>(Sources, InPkg("A.PRG"), InNl("A.PRG"));
    Commands.Add<AddFileCommand>(Sources, InPkg("A.PRG"),
                                 InNl("A.PRG")); // created already: nothing to do
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/A.PRG"), "new");
    EXPECT_EQ(TakeLines(), Shown({"PCopy file C:\\VELDRAK\\PKG\\A.PRG to C:\\VELDRAK\\NL\\A.PRG"}));
    EXPECT_EQ(Dumped(), Shown({"DRollback : delete C:\\VELDRAK\\NL\\A.PRG"}));
}

// The pre-check changes the list itself: the entry is dumped as an append before it and as an add
// with the same paths after it. Execution then makes a plain copy.
TEST_F(FileCommandsTest, AppendToAMissingFileBecomesAnAdd) {
    WriteHost("VELDRAK\\PKG\\LOG.TXT", "lines");
    Commands.Add<AppendFileCommand>(Sources, InPkg("LOG.TXT"), InNl("LOG.TXT"));
    DumpCommands(Commands);
    EXPECT_EQ(TakeLines(),
              Shown({"D", "DDump of command list",
                     "DAppend file : C:\\VELDRAK\\PKG\\LOG.TXT -> C:\\VELDRAK\\NL\\LOG.TXT", "D"}));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    DumpCommands(Commands);
    EXPECT_EQ(TakeLines(),
              Shown({"D", "DDump of command list",
                     "DAdd file : C:\\VELDRAK\\PKG\\LOG.TXT -> C:\\VELDRAK\\NL\\LOG.TXT", "D"}));
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/LOG.TXT"), "lines");
}

// An append to a file that an earlier command of the list creates appends to it: it is not
// turned into a second add (which would find the file created and do nothing), and the new
// file needs no backup, since its undo deletes it.
TEST_F(FileCommandsTest, AppendToAFileCreatedEarlierInTheList) {
    WriteHost("VELDRAK\\PKG\\BASE.INI", "base");
    WriteHost("VELDRAK\\PKG\\MORE.INI", "+more");
    Commands.Add<AddFileCommand>(Sources, InPkg("BASE.INI"), InNl("SETUP.INI"));
    // The destination is written in lower case on purpose. It must still be recognised as the file
    // of the add above, and the dump shows that the spelling is kept as given.
    Commands.Add<AppendFileCommand>(Sources, InPkg("MORE.INI"), "c:\\veldrak\\nl\\setup.ini");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    DumpCommands(Commands);
    EXPECT_EQ(
        TakeLines(),
        Shown({"D", "DDump of command list",
               "DAdd file : C:\\VELDRAK\\PKG\\BASE.INI -> C:\\VELDRAK\\NL\\SETUP.INI",
               "DAppend file : C:\\VELDRAK\\PKG\\MORE.INI -> c:\\veldrak\\nl\\setup.ini", "D"}));
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    // The base text does not end with a line break, so CR LF is put between the two parts and the
    // appended text begins on its own line.
    EXPECT_EQ(ReadHost("VELDRAK/NL/SETUP.INI"), "base\r\n+more");
    EXPECT_FALSE(HostExists("VELDRAK/NL/SETUP.BAK"));
    EXPECT_EQ(UndoInstallation(Installation), Outcome::Success);
    EXPECT_FALSE(HostExists("VELDRAK/NL/SETUP.INI"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/SETUP.BAK"));
}

// An append to a read-only file makes it writable and saves it; undone, the file is back
// with its content and its read-only attribute, in either shared file-open mode.
TEST_F(FileCommandsTest, UndoneAppendToAReadOnlyFileLeavesItReadOnly) {
    WriteHost("VELDRAK\\PKG\\MORE.TXT", "+more");
    // Runs the whole cycle of append and undo once in each mode, on the same file name. The end of
    // the loop body therefore has to leave a file that can be written again.
    for (const dos::FileMode mode : {dos::FileMode::ReadWrite, dos::FileMode::ReadOnly}) {
        SCOPED_TRACE(mode == dos::FileMode::ReadOnly ? "read-only mode" : "read/write mode");
        WriteHost("VELDRAK\\NL\\LOG.TXT", "old");
        SetReadOnly("VELDRAK\\NL\\LOG.TXT");
        dos::SetSharedFileMode(mode);
        Commands.Add<AppendFileCommand>(Sources, InPkg("MORE.TXT"), InNl("LOG.TXT"));
        EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
        EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
        EXPECT_EQ(ReadHost("VELDRAK/NL/LOG.TXT"), "old\r\n+more");
        EXPECT_EQ(UndoInstallation(Installation), Outcome::Success);
        EXPECT_EQ(ReadHost("VELDRAK/NL/LOG.TXT"), "old");
        // The attribute has to be restored separately from the content, because the append had to
        // clear it before it could write.
        EXPECT_TRUE(IsReadOnly("VELDRAK\\NL\\LOG.TXT"));
        EXPECT_FALSE(HostExists("VELDRAK/NL/LOG.BAK"));
        // Makes the file writable again, so that WriteHost can set up the next round with the same
        // name.
        SetReadOnly("VELDRAK\\NL\\LOG.TXT", false);
        TakeLines();
    }
}

TEST_F(FileCommandsTest, AppendChecks) {
    WriteHost("VELDRAK\\NL\\LOG.TXT", "old");
    AppendFileCommand missing(Sources, InPkg("NONE.TXT"), InNl("LOG.TXT"));
    EXPECT_EQ(missing.Check(Installation), CheckResult::Fatal);
    // Both paths name one file, so the contents are bound to be equal. That is the condition under
    // which a replace answers SkipModule.
    AppendFileCommand twice(Sources, InNl("LOG.TXT"), InNl("LOG.TXT"));
    EXPECT_EQ(twice.Check(Installation), CheckResult::Keep); // an append never skips its module
    EXPECT_EQ(TakeLines(), Shown({"EInput file C:\\VELDRAK\\PKG\\NONE.TXT is missing"}));
}

// The list has no earlier command for LOG.TXT but the file exists, so the append stays an append
// and saves the old content first.
TEST_F(FileCommandsTest, AppendToAnExistingFileAndItsUndo) {
    WriteHost("VELDRAK\\PKG\\MORE.TXT", "+more");
    WriteHost("VELDRAK\\NL\\LOG.TXT", "old");
    Commands.Add<AppendFileCommand>(Sources, InPkg("MORE.TXT"), InNl("LOG.TXT"));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/LOG.TXT"), "old\r\n+more");
    EXPECT_EQ(ReadHost("VELDRAK/NL/LOG.BAK"), "old");
    // The backup is made by a copy, unlike that of a replace, which renames. The old content has
    // to stay in place here because the new text goes behind it.
    EXPECT_EQ(TakeLines(),
              Shown({"PCopy file C:\\VELDRAK\\NL\\LOG.TXT to C:\\VELDRAK\\NL\\LOG.BAK",
                     "PAppend file C:\\VELDRAK\\PKG\\MORE.TXT to C:\\VELDRAK\\NL\\LOG.TXT"}));
    // The dump runs from the newest entry to the oldest. The delete must come first, because the
    // rename needs the name LOG.TXT to be free.
    EXPECT_EQ(Dumped(),
              Shown({"DRollback : delete C:\\VELDRAK\\NL\\LOG.TXT",
                     "DRollback : rename C:\\VELDRAK\\NL\\LOG.BAK to C:\\VELDRAK\\NL\\LOG.TXT"}));
    UndoInstallation(Installation);
    EXPECT_EQ(ReadHost("VELDRAK/NL/LOG.TXT"), "old");
    EXPECT_FALSE(HostExists("VELDRAK/NL/LOG.BAK"));
}

TEST_F(FileCommandsTest, ReplaceChecksAndExecution) {
    WriteHost("VELDRAK\\PKG\\MAIN.PRG", "new");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "old");
    WriteHost("VELDRAK\\NL\\SAME.PRG", "new");
    {
        // The contents match although the names differ, so the module counts as installed. The
        // line then shows both names, MAIN.PRG/SAME.PRG; with equal names it shows just one.
        ReplaceFileCommand same(Sources, InPkg("MAIN.PRG"), InNl("SAME.PRG"));
        EXPECT_EQ(same.Check(Installation), CheckResult::SkipModule);
        ReplaceFileCommand missing(Sources, InPkg("NONE.PRG"), InNl("MAIN.PRG"));
        EXPECT_EQ(missing.Check(Installation), CheckResult::Fatal);
        EXPECT_EQ(TakeLines(),
                  Shown({"PModule MAIN.PRG/SAME.PRG is already installed: installation skipped",
                         "EInput file C:\\VELDRAK\\PKG\\NONE.PRG is missing"}));
    }
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.PRG"), InNl("MAIN.PRG"));
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.PRG"),
                                     InNl("FRESH.PRG")); // missing: a plain copy
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "new");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "old");
    EXPECT_EQ(ReadHost("VELDRAK/NL/FRESH.PRG"), "new");
    EXPECT_FALSE(HostExists("VELDRAK/NL/FRESH.BAK"));
    // The installed file is moved aside before the copy, so its content is saved under .BAK when
    // the new file takes the name. FRESH.PRG had nothing to save and gets a copy line only.
    EXPECT_EQ(TakeLines(),
              Shown({"PRename file C:\\VELDRAK\\NL\\MAIN.PRG to C:\\VELDRAK\\NL\\MAIN.BAK",
                     "PCopy file C:\\VELDRAK\\PKG\\MAIN.PRG to C:\\VELDRAK\\NL\\MAIN.PRG",
                     "PCopy file C:\\VELDRAK\\PKG\\MAIN.PRG to C:\\VELDRAK\\NL\\FRESH.PRG"}));
    // The entries come out in reverse order of execution: FRESH.PRG was written last and goes
    // first. For MAIN.PRG the new file is deleted before the backup is renamed back.
    EXPECT_EQ(Dumped(),
              Shown({"DRollback : delete C:\\VELDRAK\\NL\\FRESH.PRG",
                     "DRollback : delete C:\\VELDRAK\\NL\\MAIN.PRG",
                     "DRollback : rename C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG"}));
    UndoInstallation(Installation);
    // The undo carries out the dumped entries in the same order, each with a line of its own.
    EXPECT_EQ(TakeLines(),
              Shown({"PUNDO THE INSTALLATION!", "PDelete file C:\\VELDRAK\\NL\\FRESH.PRG",
                     "PDelete file C:\\VELDRAK\\NL\\MAIN.PRG",
                     "PRename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG"}));
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old");
    EXPECT_FALSE(HostExists("VELDRAK/NL/FRESH.PRG"));
}

TEST_F(FileCommandsTest, ReplaceOfAReadOnlyFileKeepsItsBackup) {
    // The shared file-open mode is read/write: the read-only file must still count as
    // present, be saved and come back on undo.
    WriteHost("VELDRAK\\PKG\\MAIN.PRG", "new");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "old");
    SetReadOnly("VELDRAK\\NL\\MAIN.PRG");
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.PRG"), InNl("MAIN.PRG"));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "old");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "new");
    UndoInstallation(Installation);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BAK"));
}

// The time stamp and the CRCs of an installed read-only file are read whatever the shared
// file-open mode: in read/write mode the file could otherwise be seen but not read, and an
// identical or newer file would be refused, replaced for nothing or not saved.
TEST_F(FileCommandsTest, ReadOnlyInstalledFilesAreReadInEitherFileMode) {
    // Selects the command class for a row. The object is built in the switch further down because
    // each row needs a fresh file name.
    enum class Kind { Add, Replace, Update, Append };
    // Each row depends on a read that must succeed on a read-only file. Add and Replace can skip
    // only if the content of "same" was compared. Update has different content, so only the time
    // stamp, 1997 against the offered 1996, can make it skip. Append goes on to execution, which
    // also has to save the file and write to it.
    struct Case {
        Kind Command;
        const char* Installed; // read-only, newer than the offered "same"
        CheckResult Result;
        const char* After; // the installed file after the execution, when executed
    } cases[] = {
        {Kind::Add, "same", CheckResult::SkipModule, nullptr},
        {Kind::Replace, "same", CheckResult::SkipModule, nullptr},
        {Kind::Update, "older content", CheckResult::SkipModule, nullptr},
        {Kind::Append, "old", CheckResult::Keep, "old\r\nsame"},
    };
    WriteHost("VELDRAK\\PKG\\NEW.PRG", "same");
    SetTime(InPkg("NEW.PRG"), Packed(1996, 1, 1));
    // Counts on across both modes, giving F1 to F8, so no case meets a file or backup left by
    // another.
    int number = 0;
    for (const dos::FileMode mode : {dos::FileMode::ReadWrite, dos::FileMode::ReadOnly}) {
        for (const Case& c : cases) {
            const std::string name = "F" + std::to_string(++number) + ".PRG";
            SCOPED_TRACE(name + (mode == dos::FileMode::ReadOnly ? " read-only mode" : ""));
            WriteHost("VELDRAK\\NL\\" + name, c.Installed);
            SetTime(InNl(name), Packed(1997, 1, 1));
            // The attribute is set last, when content and time stamp are already in place.
            SetReadOnly("VELDRAK\\NL\\" + name);
            // Setting the mode for each case keeps it independent of the InitEngine call that ends
            // the case before.
            dos::SetSharedFileMode(mode);
            // The base class pointer lets one Check and one Execute call serve all four kinds. The
            // command is not in the list and belongs to this loop.
            std::unique_ptr<FileCommand> command;
            switch (c.Command) {
            case Kind::Add:
                command = std::make_unique<AddFileCommand>(Sources, InPkg("NEW.PRG"), InNl(name));
                break;
            case Kind::Replace:
                command =
                    std::make_unique<ReplaceFileCommand>(Sources, InPkg("NEW.PRG"), InNl(name));
                break;
            case Kind::Update:
                command =
                    std::make_unique<UpdateFileCommand>(Sources, InPkg("NEW.PRG"), InNl(name));
                break;
            case Kind::Append:
                command =
                    std::make_unique<AppendFileCommand>(Sources, InPkg("NEW.PRG"), InNl(name));
                break;
            }
            EXPECT_EQ(command->Check(Installation), c.Result);
            // Only the append rows have an After text: the skipped modules would not be executed.
            // These are cases F4 and F8, whose backups are F4.BAK and F8.BAK.
            if (c.After != nullptr) {
                EXPECT_EQ(command->Execute(Installation), Outcome::Success);
                EXPECT_EQ(ReadHost("VELDRAK/NL/" + name), c.After);
                EXPECT_EQ(ReadHost("VELDRAK/NL/F" + std::to_string(number) + ".BAK"), c.Installed);
            }
            command.reset();
            TakeLines();
            // Initialises the engine again between cases, so that the rollback entries and backup
            // names of an executed append do not reach the next one. The command is released and
            // its lines are dropped before that.
            InitEngine(Installation);
        }
    }
}

// An update goes ahead only if the installed file is missing, or is both older than the offered
// one and different in content. Everything else skips the module.
TEST_F(FileCommandsTest, UpdateChecks) {
    const uint32_t older = Packed(1995, 1, 1), offered = Packed(1996, 1, 1),
                   newer = Packed(1997, 1, 1);
    WriteHost("VELDRAK\\PKG\\MAIN.PRG", "new");
    SetTime("C:\\VELDRAK\\PKG\\MAIN.PRG", offered);
    // Dates from 2044 on have the top bit of the packed word set: compared as the unsigned
    // dates they are, they are the newest.
    WriteHost("VELDRAK\\PKG\\LATE.PRG", "late");
    // A packed date holds the year as an offset from 1980 in its top seven bits. 2044 gives 64,
    // which sets bit 31, and 2107 gives 127, the last year that fits. Compared as signed numbers
    // these dates would be negative: LATE.PRG of 2050 would look older than a file of 1997 and
    // would not be installed.
    SetTime("C:\\VELDRAK\\PKG\\LATE.PRG", Packed(2050, 1, 1));
    struct Case {
        // A null pointer means that no installed file is written. The time of such a row is not
        // used.
        const char* Installed;
        uint32_t Time;
        CheckResult Result;
        // Rows that leave this out offer MAIN.PRG of 1996; the last two name LATE.PRG to put the
        // high dates on the offering side.
        const char* Source = "MAIN.PRG";
    } cases[] = {
        {"other", older, CheckResult::Keep},
        {"other", offered, CheckResult::SkipModule}, // as old: skipped, contents aside
        {"other", newer, CheckResult::SkipModule},
        {"new", older, CheckResult::SkipModule}, // older but equal
        {nullptr, 0, CheckResult::Keep},         // missing: installed
        {"other", Packed(2044, 1, 1), CheckResult::SkipModule},
        {"other", Packed(2107, 12, 31), CheckResult::SkipModule},
        {"other", newer, CheckResult::Keep, "LATE.PRG"},
        {"other", Packed(2049, 12, 31), CheckResult::Keep, "LATE.PRG"},
    };
    int number = 0;
    for (const Case& c : cases) {
        // A new name per row, F1.PRG onwards, keeps the rows apart. F5.PRG belongs to the row
        // without an installed file and stays absent.
        const std::string name = std::string("F").append(std::to_string(++number)).append(".PRG");
        if (c.Installed != nullptr) {
            WriteHost("VELDRAK\\NL\\" + name, c.Installed);
            SetTime(InNl(name), c.Time);
        }
        UpdateFileCommand command(Sources, InPkg(c.Source), InNl(name));
        EXPECT_EQ(command.Check(Installation), c.Result) << name;
        std::vector<std::string> expected;
        // Only a skip produces a line, for instance for MAIN.PRG/F2.PRG. An accepted update is
        // silent until it is executed.
        if (c.Result == CheckResult::SkipModule)
            expected.push_back("PModule " + std::string(c.Source) + "/" + name +
                               " is already installed: installation skipped");
        EXPECT_EQ(TakeLines(), Shown(expected)) << name;
    }
}

// Once an update has passed its check it runs like a replace: the older file is renamed to .BAK,
// the new one is copied, and the rollback undoes both in reverse.
TEST_F(FileCommandsTest, UpdateExecutionSavesTheOlderFile) {
    WriteHost("VELDRAK\\PKG\\MAIN.DAT", "new");
    SetTime("C:\\VELDRAK\\PKG\\MAIN.DAT", Packed(1996, 1, 1));
    WriteHost("VELDRAK\\NL\\MAIN.DAT", "old");
    SetTime("C:\\VELDRAK\\NL\\MAIN.DAT", Packed(1995, 1, 1));
    Commands.Add<UpdateFileCommand>(Sources, InPkg("MAIN.DAT"), InNl("MAIN.DAT"));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.DAT"), "new");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "old");
    EXPECT_EQ(TakeLines(),
              Shown({"PRename file C:\\VELDRAK\\NL\\MAIN.DAT to C:\\VELDRAK\\NL\\MAIN.BAK",
                     "PCopy file C:\\VELDRAK\\PKG\\MAIN.DAT to C:\\VELDRAK\\NL\\MAIN.DAT"}));
    EXPECT_EQ(Dumped(),
              Shown({"DRollback : delete C:\\VELDRAK\\NL\\MAIN.DAT",
                     "DRollback : rename C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.DAT"}));
}

TEST_F(FileCommandsTest, BackupNamingWithinOneInstallation) {
    // The three files share the base name MAIN. A backup keeps the base name and changes the
    // extension, so they compete for the same backup names.
    for (const char* name : {"MAIN.PRG", "MAIN.DAT", "MAIN.TXT"}) {
        WriteHost(std::string("VELDRAK\\PKG\\") + name, std::string("new ") + name);
        WriteHost(std::string("VELDRAK\\NL\\") + name, std::string("old ") + name);
    }
    WriteHost("VELDRAK\\PKG\\MAIN2.PRG", "newer MAIN.PRG");
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.PRG"), InNl("MAIN.PRG"));
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.DAT"), InNl("MAIN.DAT"));
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.TXT"), InNl("MAIN.TXT"));
    // MAIN.PRG was already replaced by the first command, so this one does nothing. Saving it
    // again would put a file of this very installation into a backup, and the missing .BU2 below
    // shows that no name is used up.
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN2.PRG"),
                                     InNl("MAIN.PRG")); // the first one stays
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    // The names are given out in order of execution: .BAK to MAIN.PRG, .BU0 to MAIN.DAT and .BU1
    // to MAIN.TXT.
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "old MAIN.PRG");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BU0"), "old MAIN.DAT");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BU1"), "old MAIN.TXT");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "new MAIN.PRG");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BU2"));
    // Ends the first installation, after which its backup names no longer count as taken.
    CommitRollback(Installation);
    TakeLines();

    // A later installation counts from .BAK again and removes the old backup first, even a
    // read-only one.
    SetReadOnly("VELDRAK/NL/MAIN.BAK");
    // In a new installation MAIN.PRG is an ordinary installed file again, so the source that was
    // passed over before now replaces it.
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN2.PRG"), InNl("MAIN.PRG"));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "new MAIN.PRG");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "newer MAIN.PRG");
    // The old backup is deleted first because the rename needs its name. The saved content is what
    // the first installation had put there, not the original "old MAIN.PRG".
    EXPECT_EQ(TakeLines(),
              Shown({"PDelete file C:\\VELDRAK\\NL\\MAIN.BAK",
                     "PRename file C:\\VELDRAK\\NL\\MAIN.PRG to C:\\VELDRAK\\NL\\MAIN.BAK",
                     "PCopy file C:\\VELDRAK\\PKG\\MAIN2.PRG to C:\\VELDRAK\\NL\\MAIN.PRG"}));
}

TEST_F(FileCommandsTest, ABackupNeverTakesTheFilesOwnNameOrAnotherBackup) {
    WriteHost("VELDRAK\\PKG\\MAIN.BAK", "new bak");
    WriteHost("VELDRAK\\PKG\\MAIN.PRG", "new prg");
    WriteHost("VELDRAK\\NL\\MAIN.BAK", "old bak");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "old prg");
    // MAIN.BAK cannot be its own backup, so it goes to .BU0. When MAIN.PRG follows, .BAK is a
    // newly installed file and .BU0 holds a backup, so it gets .BU1. Taking .BAK at that point
    // would destroy the file just installed.
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.BAK"), InNl("MAIN.BAK"));
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.PRG"), InNl("MAIN.PRG"));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BU0"), "old bak");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BU1"), "old prg");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "new bak");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "new prg");
    // Both files must come back from their numbered backups, and no backup name may be left
    // behind.
    UndoInstallation(Installation);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.BAK"), "old bak");
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old prg");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BU0"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BU1"));
}

TEST_F(FileCommandsTest, NoBackupNameLeftIsRefusedByThePrecheck) {
    // Eleven files of one base name use up the table; the twelfth refuses the installation
    // before anything changes, an old backup of the base name included.
    const char* extensions[] = {".A", ".B", ".C", ".D", ".E", ".F",
                                ".G", ".H", ".I", ".J", ".K", ".L"};
    // Every file is present on both sides with different content, so each of the twelve replaces
    // needs a backup of its own.
    for (const char* ext : extensions) {
        WriteHost(std::string("VELDRAK\\PKG\\MAIN") + ext, std::string("new") + ext);
        WriteHost(std::string("VELDRAK\\NL\\MAIN") + ext, std::string("old") + ext);
        Commands.Add<ReplaceFileCommand>(Sources, InPkg(std::string("MAIN") + ext),
                                         InNl(std::string("MAIN") + ext));
    }
    // This file does not block its name, since a real run would delete it and reuse .BAK. That is
    // why it has to be part of the snapshot: a refused installation must leave it alone.
    WriteHost("VELDRAK\\NL\\MAIN.BAK", "an old backup");
    const Tree before = Snapshot();
    // Backup names have to be assigned during the pre-check already, otherwise the shortage would
    // show only after eleven files had been replaced. Just MAIN.L, the twelfth, is reported.
    EXPECT_EQ(Precheck(), PrecheckOutcome::Refused);
    EXPECT_EQ(TakeLines(), Shown({"ECannot create backup of file C:\\VELDRAK\\NL\\MAIN.L"}));
    EXPECT_EQ(ChangesFrom(before), NoChanges);
}

TEST_F(FileCommandsTest, TracedInstallationChangesNothing) {
    WriteHost("VELDRAK\\PKG\\MAIN.PRG", "new");
    WriteHost("VELDRAK\\PKG\\MORE.TXT", "+more");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "old");
    WriteHost("VELDRAK\\NL\\LOG.TXT", "log");
    // With tracing on, the commands go through their usual steps and report success, but print
    // each step instead of carrying it out.
    Installation.Trace = true;
    const Tree before = Snapshot();
    Commands.Add<ReplaceFileCommand>(Sources, InPkg("MAIN.PRG"), InNl("MAIN.PRG"));
    Commands.Add<AppendFileCommand>(Sources, InPkg("MORE.TXT"), InNl("LOG.TXT"));
    Commands.Add<AddFileCommand>(Sources, InPkg("MAIN.PRG"), InNl("NEW.PRG"));
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    // The lines show the steps a real run would take, backups included, with paths relative to the
    // current directory C:\VELDRAK. The append is told from a copy by its >> sign.
    EXPECT_EQ(TakeLines(),
              Shown({"Trename NL\\MAIN.PRG NL\\MAIN.BAK", "Tcopy PKG\\MAIN.PRG NL\\MAIN.PRG",
                     "Tcopy NL\\LOG.TXT NL\\LOG.BAK", "Tcopy PKG\\MORE.TXT >> NL\\LOG.TXT",
                     "Tcopy PKG\\MAIN.PRG NL\\NEW.PRG"}));
    EXPECT_EQ(ChangesFrom(before), NoChanges);
    // The undo must not act on steps that were only traced: deleting the "new" MAIN.PRG would
    // remove the real old one.
    UndoInstallation(Installation);
    EXPECT_EQ(ChangesFrom(before), NoChanges);
}

TEST_F(FileCommandsTest, DumpLines) {
    AddFileCommand add(Sources, "A", "B");
    AppendFileCommand append(Sources, "A", "B");
    ReplaceFileCommand replace(Sources, "A", "B");
    UpdateFileCommand update(Sources, "A", "B");
    // The list type is spelled out because the four addresses have different pointer types, from
    // which no common element type can be deduced. The order here is the order of the expected
    // lines.
    for (InstallCommand* command :
         std::initializer_list<InstallCommand*>{&add, &append, &replace, &update}) {
        EXPECT_FALSE(command->IsModuleEnd());
        command->Dump();
    }
    EXPECT_EQ(TakeLines(), Shown({"DAdd file : A -> B", "DAppend file : A -> B",
                                  "DReplace file : A -> B", "DUpdate file : A -> B"}));
    // Over-long paths are cut to 80 characters when the command is built. That is still one more
    // than the 79 the pre-check allows, so cutting does not bring such a path within the limit.
    const std::string longPath(100, 'X');
    AddFileCommand cut(Sources, longPath, longPath);
    EXPECT_EQ(cut.Source.Length(), 80u);
    EXPECT_EQ(cut.Destination.Length(), 80u);
    EXPECT_FALSE(cut.CleanupBinaries);
}

// A file command that is marked passes the directory of its destination to the clean-up command,
// which then removes compiled files below that directory.
TEST_F(FileCommandsTest, MarkedCommandsRegisterTheirDirectory) {
    WriteHost("VELDRAK\\PKG\\A.VTX", "a");
    WriteHost("VELDRAK\\PKG\\B.VTX", "b");
    // One compiled file lies below NL, the directory of the marked command, and the other lies
    // outside it.
    WriteHost("VELDRAK\\NL\\SUB\\OLD.BIN", "compiled");
    WriteHost("VELDRAK\\LHA\\OLD.BIN", "compiled");
    auto* add = &Commands.Add<AddFileCommand>(Sources, InPkg("A.VTX"), InNl("A.VTX"));
    add->MarkBinaryCleanup();
    Commands.Add<AddFileCommand>(Sources, InPkg("B.VTX"), "C:\\VELDRAK\\B.VTX"); // not marked
    // The clean-up stands behind both adds in the list and is also made the current one, through
    // the pointer that the list keeps for it.
    Commands.CurrentBinariesCommand = &Commands.Add<DeleteBinariesCommand>();
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    TakeLines();
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    // The clean-up visits the marked command's directory only.
    const std::vector<std::string> lines = TakeLines();
    // Counts one particular line, because the copies and the deletion may write others. Exactly
    // one shows that the directory was visited and not repeated.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         ShownLine("PDeleting VTX binaries in " + std::string(Nl))),
              1);
    EXPECT_FALSE(HostExists("VELDRAK/NL/SUB/OLD.BIN"));
    EXPECT_TRUE(HostExists("VELDRAK/LHA/OLD.BIN"));
    // The pointer refers to a command of the executed list, so it has to be cleared with it or it
    // would outlast its target.
    EXPECT_EQ(Commands.CurrentBinariesCommand, nullptr);
}

} // namespace
} // namespace enginetest
