/*
 * Exercises the commands that add or replace entries in catalog files and CALC-CRC lines in a CRC
 * script, first by the check of a single command, then by whole command lists. The fixture holds
 * the shared state: the list in Commands, which the precheck and the execution both work on, and
 * Installation, which carries what the undo needs. A full run goes from precheck to execution,
 * compares the host files and the lines shown, then undoes everything and compares with the text
 * saved before. Taking the shown lines also clears them, so each comparison covers only what was
 * shown since the last one.
 */
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/crc_script.h"
#include "engine/file_commands.h"

namespace enginetest {
namespace {

// Each edited file has two spellings: the DOS path that the commands get and the host path through
// which a test writes and reads it. The two must change together, or a test would prepare one file
// while the command edits another.
constexpr const char* Catalog = "C:\\VELDRAK\\NL\\MU-LST-1.CAT";
constexpr const char* CatalogHost = "VELDRAK/NL/MU-LST-1.CAT";
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
constexpr const char* ScriptHost = "VELDRAK/LHA/CRC-NL.BAT";
constexpr const char* Main = "C:\\VELDRAK\\NL\\MAIN.PRG";

// Ends each line with CR LF, the last one included, and gives an empty text for no lines. File
// contents are compared as whole strings, so a missing line end shows up as a difference.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A catalog starts with seven header lines, numbered here, so the first entry is line eight. An
// empty list still gives a valid header, whereas six lines are refused in AddChecks.
std::string CatalogText(const std::vector<std::string>& entries) {
    std::vector<std::string> lines = {"1", "2", "3", "4", "5", "6", "7"};
    lines.insert(lines.end(), entries.begin(), entries.end());
    return Lines(lines);
}

// The engine's own function formats the line, so the tests pin which line stands where and with
// which checksums, but not its column layout. The default checksums are the ones most commands
// here are given.
std::string CrcOf(const std::string& file, const std::string& crc16 = "1234",
                  const std::string& crc32 = "89ABCDEF") {
    return std::string(MakeCrcLine(Script, file, crc16, crc32).View());
}

class CatalogCommandsTest : public EngineTest {
  protected:
    // The last step makes C:\VELDRAK the current directory. The trace test relies on it, since it
    // expects names relative to that directory, such as NL\MU-LST-1.CAT.
    void SetUp() override {
        EngineTest::SetUp();
        MakeHostDir("VELDRAK\\NL");
        MakeHostDir("VELDRAK\\LHA");
        ChangeTo("C:\\VELDRAK");
    }
    // A check may also set state in its command, such as UpdateExisting, which the execution then
    // follows. Execute can be called without this step, and the failure tests do so to reach an
    // edit with no check before it.
    PrecheckOutcome Precheck() { return PrecheckCommands(Installation, Commands); }
    Outcome Execute() { return ExecuteCommands(Installation, Commands); }
    void WriteCatalog(const std::vector<std::string>& entries) const {
        WriteHost(CatalogHost, CatalogText(entries));
    }
};

// An entry's key is the part before the comma, taken as a file in the catalog's directory: with
// ONE.LST,a in the catalog, C:\VELDRAK\NL\ONE.LST,new is already present, whatever follows the
// comma. A line without a comma has no key and is compared as a whole.
TEST_F(CatalogCommandsTest, AddChecks) {
    MakeHostDir("VELDRAK\\LOCKED");
    // The catalog must be in place before its directory is locked: the last row needs both an
    // entry that is present and a directory that cannot be written, and expects both to be
    // reported, not just the first.
    WriteHost("VELDRAK/LOCKED/MU-LST-1.CAT", CatalogText({"ONE.LST,a"}));
    SetReadOnly("VELDRAK\\LOCKED");
    struct Case {
        const char* Title;
        std::string Text; // empty: no file
        std::string Catalog;
        std::string Entry;
        CheckResult Result;
        // The leading letter tells the kind of line: E for a refusal or failure, W for a warning,
        // P for a step of the execution, D for a dump and T for a trace.
        std::vector<std::string> Lines;
    } cases[] = {
        {"new entry", CatalogText({"ONE.LST,a"}), Catalog, "TWO.LST,b", CheckResult::Keep, {}},
        {"missing",
         "",
         Catalog,
         "TWO.LST,b",
         CheckResult::Fatal,
         {"ECatalog file C:\\VELDRAK\\NL\\MU-LST-1.CAT not found"}},
        {"empty",
         " ",
         Catalog,
         "TWO.LST,b",
         CheckResult::Fatal,
         {"ECatalog file C:\\VELDRAK\\NL\\MU-LST-1.CAT not found"}},
        // An entry added among the header lines would never be found again.
        {"shorter than its header",
         Lines({"1", "2", "3", "4", "5", "6"}),
         Catalog,
         "TWO.LST,b",
         CheckResult::Fatal,
         {"ECatalog file C:\\VELDRAK\\NL\\MU-LST-1.CAT not found"}},
        {"present",
         CatalogText({"ONE.LST,a"}),
         Catalog,
         "C:\\VELDRAK\\NL\\ONE.LST,new",
         CheckResult::Fatal,
         {"EDescriptor in C:\\VELDRAK\\NL\\MU-LST-1.CAT is already present"}},
        {"identical line without a key",
         CatalogText({"A plain line"}),
         Catalog,
         "A plain line",
         CheckResult::Fatal,
         {"EDescriptor in C:\\VELDRAK\\NL\\MU-LST-1.CAT is already present"}},
        {"not writable and present",
         "",
         "C:\\VELDRAK\\LOCKED\\MU-LST-1.CAT",
         "ONE.LST,b",
         CheckResult::Fatal,
         {"EDescriptor in C:\\VELDRAK\\LOCKED\\MU-LST-1.CAT is already present",
          "EDirectory C:\\VELDRAK\\LOCKED\\ is not writable"}},
    };
    for (const Case& c : cases) {
        // Only rows on the usual catalog prepare a file; the locked row uses the one written
        // above. As an empty Text already means no file, a single space stands for a file of zero
        // bytes.
        if (c.Catalog == Catalog) {
            if (c.Text.empty())
                std::filesystem::remove(Host(CatalogHost));
            else
                WriteHost(CatalogHost, c.Text == " " ? "" : c.Text);
        }
        AddCatalogEntryCommand command(Sources, c.Catalog, c.Entry, ">");
        EXPECT_EQ(command.Check(Installation), c.Result) << c.Title;
        EXPECT_EQ(TakeLines(), Shown(c.Lines)) << c.Title;
    }
}

// A replacement whose key is missing becomes an add, which needs a location, so the row with
// TWO.LST and an empty location is fatal. When the new line equals the old one the command is
// dropped instead: C:\VELDRAK\NL\ONE.LST,a comes down to ONE.LST,a, which is already there.
TEST_F(CatalogCommandsTest, ReplaceChecks) {
    MakeHostDir("VELDRAK\\LOCKED");
    SetReadOnly("VELDRAK\\LOCKED");
    // Written once for all rows, which works because a check only reads the catalog.
    WriteCatalog({"ONE.LST,a", "A plain line"});
    struct Case {
        const char* Title;
        std::string Catalog;
        std::string Entry;
        std::string Location;
        CheckResult Result;
        std::vector<std::string> Lines;
    } cases[] = {
        {"to replace", Catalog, "ONE.LST,new", ">", CheckResult::Keep, {}},
        {"to add",
         Catalog,
         "TWO.LST,new",
         "",
         CheckResult::Fatal,
         {"ERelative location is not specified"}},
        // Replacing a line by itself would only rewrite the catalog and its backup.
        {"in place", Catalog, "C:\\VELDRAK\\NL\\ONE.LST,a", ">", CheckResult::Drop, {}},
        {"identical line without a key", Catalog, "A plain line", ">", CheckResult::Drop, {}},
        {"everything wrong",
         "C:\\VELDRAK\\LOCKED\\NONE.CAT",
         "ONE.LST,a",
         "",
         CheckResult::Fatal,
         {"EDirectory C:\\VELDRAK\\LOCKED\\ is not writable",
          "ECatalog file C:\\VELDRAK\\LOCKED\\NONE.CAT not found.",
          "ERelative location is not specified"}},
    };
    for (const Case& c : cases) {
        ReplaceCatalogEntryCommand command(Sources, c.Catalog, c.Entry, c.Location);
        EXPECT_EQ(command.Check(Installation), c.Result) << c.Title;
        EXPECT_EQ(TakeLines(), Shown(c.Lines)) << c.Title;
    }
}

// The catalog on disk holds only ONE.LST, so comparing with the file alone would let all these
// commands pass. The precheck also has to compare each command with the ones before it, even
// across the end of a module.
TEST_F(CatalogCommandsTest, TheSameKeyTwiceInOneRunIsRefused) {
    WriteCatalog({"ONE.LST,a"});
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "TWO.LST,first", ">");
    Commands.Add<InstallCommand>();
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "C:\\VELDRAK\\NL\\TWO.LST,second",
                                         ">"); // another module
    // The same catalog spelt with a .. and the same key in lower case still count as the same
    // entry. The messages repeat the spelling that the command was given.
    Commands.Add<AddCatalogEntryCommand>(Sources, "C:\\VELDRAK\\NL\\..\\NL\\MU-LST-1.CAT",
                                         "two.lst,third", "<");
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "THREE.LST,other key", ">");
    // FOUR.LST is not in the catalog, so this replacement would add it. That makes the plain add
    // after it the second entry with this key, and the one refused.
    Commands.Add<ReplaceCatalogEntryCommand>(Sources, Catalog, "FOUR.LST,replaced", ">");
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "FOUR.LST,added", ">");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Refused);
    EXPECT_EQ(TakeLines(),
              Shown({"EDescriptor in C:\\VELDRAK\\NL\\MU-LST-1.CAT is already present",
                     "E  The entry C:\\VELDRAK\\NL\\TWO.LST,second is added twice by this package",
                     "EDescriptor in C:\\VELDRAK\\NL\\..\\NL\\MU-LST-1.CAT is already present",
                     "E  The entry two.lst,third is added twice by this package",
                     "EDescriptor in C:\\VELDRAK\\NL\\MU-LST-1.CAT is already present",
                     "E  The entry FOUR.LST,added is added twice by this package"}));
}

TEST_F(CatalogCommandsTest, ReplaceFallsBackToAddAndTwoEditsShareOneBackup) {
    WriteCatalog({"ONE.LST,a", "TWO.LST,b"});
    const std::string before = ReadHost(CatalogHost);
    Commands.Add<ReplaceCatalogEntryCommand>(Sources, Catalog, "TWO.LST,new", ">");
    // The location <TWO puts the line before the entry whose key starts with TWO. The command
    // before has by then rewritten that entry to TWO.LST,new, so the search has to go by key and
    // not by the old line.
    Commands.Add<ReplaceCatalogEntryCommand>(Sources, Catalog, "NEW.LST,x", "<TWO");
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "C:\\VELDRAK\\NL\\ADD.LST,y", ">");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(Execute(), Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost),
              CatalogText({"ONE.LST,a", "NEW.LST,x", "TWO.LST,new", "ADD.LST,y"}));
    // The backup must hold the text from before the first edit. A second copy would overwrite it
    // with a half-edited catalog, which is why the lines below show one copy for three edits.
    EXPECT_EQ(ReadHost("VELDRAK/NL/MU-LST-1.BAK"), before);
    EXPECT_EQ(TakeLines(),
              Shown({"PCopy file C:\\VELDRAK\\NL\\MU-LST-1.CAT to C:\\VELDRAK\\NL\\MU-LST-1.BAK",
                     "PReplace catalog entry in file C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                     "PAdd entry to catalog file C:\\VELDRAK\\NL\\MU-LST-1.CAT at <TWO",
                     "PAdd entry to catalog file C:\\VELDRAK\\NL\\MU-LST-1.CAT at >"}));
    UndoInstallation(Installation);
    EXPECT_EQ(ReadHost(CatalogHost), before);
    // There was no backup before the run, so the undo has to delete it as well as bring back the
    // catalog.
    EXPECT_FALSE(HostExists("VELDRAK/NL/MU-LST-1.BAK"));
}

TEST_F(CatalogCommandsTest, CrcChecks) {
    WriteHost(ScriptHost, Lines({"@ECHO OFF", CrcOf(Main), "ECHO done"}));
    {
        // A missing script only drops the command with a warning, unlike a missing catalog, which
        // is fatal.
        AddCrcEntryCommand missing(Sources, "C:\\VELDRAK\\LHA\\CRC-D.BAT", Main, "1234",
                                   "89ABCDEF");
        EXPECT_EQ(missing.Check(Installation), CheckResult::Drop);
        AddCrcEntryCommand present(Sources, Script, Main, "1234", "89ABCDEF");
        EXPECT_EQ(present.Check(Installation), CheckResult::Fatal);
        AddCrcEntryCommand fresh(Sources, Script, "C:\\VELDRAK\\NL\\NEW.PRG", "1234", "89ABCDEF");
        EXPECT_EQ(fresh.Check(Installation), CheckResult::Keep);
        // The check decides how the replacement will be executed: it sets UpdateExisting when the
        // script has a line for the file and clears it when the line must be added.
        ReplaceCrcEntryCommand update(Sources, Script, Main, "1234", "89ABCDEF");
        EXPECT_EQ(update.Check(Installation), CheckResult::Keep);
        EXPECT_TRUE(update.UpdateExisting);
        ReplaceCrcEntryCommand add(Sources, Script, "C:\\VELDRAK\\NL\\NEW.PRG", "1234", "89ABCDEF");
        // Preset to the wrong value, so that the false expected below can only come from the
        // check.
        add.UpdateExisting = true;
        EXPECT_EQ(add.Check(Installation), CheckResult::Keep);
        EXPECT_FALSE(add.UpdateExisting);
        EXPECT_EQ(TakeLines(),
                  Shown({"WCan't find C:\\VELDRAK\\LHA\\CRC-D.BAT",
                         "ECRC check of C:\\VELDRAK\\LHA\\CRC-NL.BAT is already present"}));
    }
    // A second block: an edit would miss a line in it, so no CRC command goes ahead.
    WriteHost(ScriptHost,
              Lines({"@ECHO OFF", CrcOf(Main), "ECHO done", CrcOf("C:\\VELDRAK\\X.PRG")}));
    AddCrcEntryCommand add(Sources, Script, "C:\\VELDRAK\\NL\\NEW.PRG", "1234", "89ABCDEF");
    EXPECT_EQ(add.Check(Installation), CheckResult::Fatal);
    // X.PRG does have a line, but in the second block, after ECHO done. The refusal depends on the
    // script alone, so it meets this command just as it meets the add of a file without a line.
    ReplaceCrcEntryCommand replace(Sources, Script, "C:\\VELDRAK\\X.PRG", "1234", "89ABCDEF");
    EXPECT_EQ(replace.Check(Installation), CheckResult::Fatal);
    const std::string refused = "EScript file C:\\VELDRAK\\LHA\\CRC-NL.BAT holds more than one "
                                "block of CALC-CRC lines";
    EXPECT_EQ(TakeLines(), Shown({refused, refused}));
}

TEST_F(CatalogCommandsTest, CrcExecution) {
    const std::string before = Lines({"@ECHO OFF", CrcOf(Main, "0000", "00000000"), "ECHO done"});
    WriteHost(ScriptHost, before);
    Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, Main, "FFFF", "FFFFFFFF");
    Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, "C:\\VELDRAK\\NL\\A.PRG", "1234",
                                         "89ABCDEF");
    // Checksums that differ from those of the other two commands would reveal a mix-up between the
    // lines.
    Commands.Add<AddCrcEntryCommand>(Sources, Script, "C:\\VELDRAK\\LHA\\B.PRG", "4321",
                                     "FEDCBA98");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(Execute(), Outcome::Success);
    // MAIN.PRG is updated where it stands, and both new lines join the block instead of following
    // ECHO done. The block ends up as B, A, MAIN although the commands came as MAIN, A, B.
    EXPECT_EQ(
        ReadHost(ScriptHost),
        Lines({"@ECHO OFF", CrcOf("C:\\VELDRAK\\LHA\\B.PRG", "4321", "FEDCBA98"),
               CrcOf("C:\\VELDRAK\\NL\\A.PRG"), CrcOf(Main, "FFFF", "FFFFFFFF"), "ECHO done"}));
    EXPECT_EQ(TakeLines(),
              Shown({"PCopy file C:\\VELDRAK\\LHA\\CRC-NL.BAT to C:\\VELDRAK\\LHA\\CRC-NL.BAK",
                     "PUpdate entry in file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                     "PAdd entry to file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                     "PAdd entry to file C:\\VELDRAK\\LHA\\CRC-NL.BAT"}));
    UndoInstallation(Installation);
    EXPECT_EQ(ReadHost(ScriptHost), before);
}

TEST_F(CatalogCommandsTest, AnUpdateThatFindsNoLineFails) {
    // The check found a line that the edit does not see: the old checksum must not stay.
    WriteHost(ScriptHost, Lines({"@ECHO OFF", "ECHO done"}));
    // The list hands back a reference to the command it holds, so the flag set through this
    // pointer reaches the execution.
    auto* update = &Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, Main, "FFFF", "FFFFFFFF");
    update->UpdateExisting = true;
    // The precheck is left out on purpose: its check would find no line, clear the flag and turn
    // the command into an add that succeeds.
    EXPECT_EQ(Execute(), Outcome::Failure);
    EXPECT_EQ(TakeLines(),
              Shown({"PCopy file C:\\VELDRAK\\LHA\\CRC-NL.BAT to C:\\VELDRAK\\LHA\\CRC-NL.BAK",
                     "PUpdate entry in file C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                     "WCRC entry of \"" + CrcOf(Main, "FFFF", "FFFFFFFF") + "\" not found.",
                     "EFatal error found during installation"}));
}

// The dump needs neither a check nor the files, only the commands in the list. An add shows its
// location, and an empty one leaves the line ending in "at "; a replacement shows none.
TEST_F(CatalogCommandsTest, Dumps) {
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "ONE.LST,a", ">ONE");
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "ONE.LST,a", "");
    Commands.Add<ReplaceCatalogEntryCommand>(Sources, Catalog, "ONE.LST,a", ">");
    Commands.Add<AddCrcEntryCommand>(Sources, Script, Main, "1234", "89ABCDEF");
    Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, Main, "1234", "89ABCDEF");
    DumpCommands(Commands);
    EXPECT_EQ(TakeLines(), Shown({"D", "DDump of command list",
                                  "DAdd catalog entry to C:\\VELDRAK\\NL\\MU-LST-1.CAT at >ONE",
                                  "DAdd catalog entry to C:\\VELDRAK\\NL\\MU-LST-1.CAT at ",
                                  "DReplace catalog entry in C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                                  "DAdd CRC entry of C:\\VELDRAK\\NL\\MAIN.PRG",
                                  "DReplace CRC entry of C:\\VELDRAK\\NL\\MAIN.PRG", "D"}));
}

TEST_F(CatalogCommandsTest, FieldsAreCutToTheirCapacities) {
    // This path has 93 characters, 3 for the root and 90 letters, and is cut to 80. Likewise 600
    // characters of entry or location become 511, and nine checksum digits become eight. The
    // constructors cut without refusing, so the commands work with the shortened values.
    const std::string longPath = "C:\\" + std::string(90, 'A');
    AddCatalogEntryCommand catalog(Sources, longPath, std::string(600, 'e'), std::string(600, 'l'));
    EXPECT_EQ(catalog.CatalogFile.Length(), 80u);
    EXPECT_EQ(catalog.Entry.size(), 511u);
    EXPECT_EQ(catalog.Location.size(), 511u);
    AddCrcEntryCommand crc(Sources, longPath, longPath, "123456789", "123456789");
    EXPECT_EQ(crc.ScriptFile.Length(), 80u);
    EXPECT_EQ(crc.TargetFile.Length(), 80u);
    EXPECT_EQ(crc.Crc16Text, "12345678");
    EXPECT_FALSE(crc.UpdateExisting);
}

TEST_F(CatalogCommandsTest, ReadOnlyFilesAreMadeWritableAndSetBackByTheUndo) {
    // No parameters: the shared file-open mode is read/write, in which a read-only file
    // cannot be opened for the backup copy.
    WriteCatalog({"ONE.LST,a"});
    WriteHost(ScriptHost, Lines({"@ECHO OFF"}));
    const std::string catalogBefore = ReadHost(CatalogHost);
    const std::string scriptBefore = ReadHost(ScriptHost);
    // The attribute is set only after the contents were written and read, and the undo has to
    // bring back both.
    SetReadOnly(CatalogHost);
    SetReadOnly(ScriptHost);
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "TWO.LST,b", ">");
    Commands.Add<AddCrcEntryCommand>(Sources, Script, Main, "1234", "89ABCDEF");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(Execute(), Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({"ONE.LST,a", "TWO.LST,b"}));
    // This script has no block of CALC-CRC lines to join, so the new line goes to its end.
    EXPECT_EQ(ReadHost(ScriptHost), Lines({"@ECHO OFF", CrcOf(Main)}));
    // Discards the lines of the precheck and the execution, so that the next call returns the
    // rollback dump alone.
    TakeLines();
    DumpRollback(Installation);
    const std::vector<std::string> records = TakeLines();
    // The size must hold before the last element is read. The record of the catalog's attributes
    // is expected there, at the end, although the catalog was the first file edited.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[5],
              ShownLine("DRollback : attributes of C:\\VELDRAK\\NL\\MU-LST-1.CAT to 21"));
    UndoInstallation(Installation);
    EXPECT_EQ(ReadHost(CatalogHost), catalogBefore);
    EXPECT_EQ(ReadHost(ScriptHost), scriptBefore);
    EXPECT_TRUE(IsReadOnly(CatalogHost));
    EXPECT_TRUE(IsReadOnly(ScriptHost));
    TakeLines();

    struct Case {
        const char* Title;
        // A function instead of a ready command, so that each command enters the shared list just
        // before its own run. Added up front, both would run in the first round.
        std::function<void()> Plan;
        std::string Failure;
    } cases[] = {
        {"catalog",
         [this] { Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "TWO.LST,b", ">"); },
         "EModifying catalog file failed"},
        {"script",
         [this] { Commands.Add<AddCrcEntryCommand>(Sources, Script, Main, "1234", "89ABCDEF"); },
         "EModifying script file failed"},
    };
    for (const Case& c : cases) {
        c.Plan();
        // Armed after the planning and right before the execution, so that the failure falls on
        // the first change of this run. The undo above made both files read-only again, so each
        // row starts from a read-only file.
        dos::FailChangeNumber(1);
        EXPECT_EQ(Execute(), Outcome::Failure) << c.Title;
        const std::vector<std::string> lines = TakeLines();
        // Of the three lines the middle one tells which kind of file could not be modified, the
        // only point in which the two rows differ.
        ASSERT_EQ(lines.size(), 3u) << c.Title;
        EXPECT_EQ(lines[1], ShownLine(c.Failure));
    }
}

TEST_F(CatalogCommandsTest, UnderTraceNothingChanges) {
    WriteCatalog({"ONE.LST,a"});
    WriteHost(ScriptHost, Lines({"@ECHO OFF", CrcOf(Main)}));
    const Tree before = Snapshot();
    // Must be set before the execution, which then shows the equivalent DOS commands instead of
    // changing files and still reports success.
    Installation.Trace = true;
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "C:\\VELDRAK\\NL\\TWO.LST,b", ">");
    Commands.Add<ReplaceCatalogEntryCommand>(Sources, Catalog, "ONE.LST,new", ">");
    Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, Main, "FFFF", "FFFFFFFF");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(Execute(), Outcome::Success);
    // Comparing the whole tree also catches a stray backup or a changed file that the test does
    // not name.
    EXPECT_EQ(ChangesFrom(before), NoChanges);
    // Even here the two catalog edits share one copy line, as in a real run, and the full path of
    // TWO.LST is shortened to the name that the catalog would hold.
    EXPECT_EQ(TakeLines(), Shown({"Tcopy NL\\MU-LST-1.CAT NL\\MU-LST-1.BAK",
                                  "Techo TWO.LST,b >> NL\\MU-LST-1.CAT",
                                  "TReplace entry in C:\\VELDRAK\\NL\\MU-LST-1.CAT",
                                  "Tcopy LHA\\CRC-NL.BAT LHA\\CRC-NL.BAK",
                                  "Techo " + CrcOf(Main, "FFFF", "FFFFFFFF") + " >> " + Script}));
}

TEST_F(CatalogCommandsTest, AnAppendedCatalogEndingInCtrlZKeepsItsLinesThroughAnEdit) {
    // Ctrl-Z is the DOS end-of-text mark. The append has to remove it: if MORE.LST landed behind
    // the mark, the edit that follows would no longer see that line and would lose it in the
    // rewrite.
    WriteHost(CatalogHost, CatalogText({"ONE.LST,a"}) + "\x1A");
    WriteHost("VELDRAK/PKG/MORE.CAT", Lines({"MORE.LST,m"}));
    Commands.Add<AppendFileCommand>(Sources, "C:\\VELDRAK\\PKG\\MORE.CAT", Catalog);
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "TWO.LST,b", ">");
    EXPECT_EQ(Precheck(), PrecheckOutcome::Passed);
    EXPECT_EQ(Execute(), Outcome::Success);
    EXPECT_EQ(ReadHost(CatalogHost), CatalogText({"ONE.LST,a", "MORE.LST,m", "TWO.LST,b"}));

    // Text after a Ctrl-Z cannot be kept through a rewrite, nor searched for the key: the
    // check refuses the edit, and the catalog stays as it was.
    CommitRollback(Installation);
    // Here an entry already stands behind the mark before any command runs, whereas the mark above
    // was the last byte of the file and hid nothing.
    const std::string stuck = CatalogText({"ONE.LST,a"}) + "\x1A" + "HIDDEN.LST,h\r\n";
    WriteHost(CatalogHost, stuck);
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "TWO.LST,b", ">");
    // TWO.LST is not in this text, so the refusal comes from what stands behind the mark and not
    // from a key that is already present.
    EXPECT_EQ(Precheck(), PrecheckOutcome::Refused);
    EXPECT_EQ(ReadHost(CatalogHost), stuck);
}

} // namespace
} // namespace enginetest
