// Module planning: the commands each kind of module produces, in order, with their paths,
// the passes that skip a module, and the texts that do not fit.
#include "descriptor/module_section.h"

#include "archive/file_source.h"
#include "descriptor/package_descriptor.h"
#include "descriptor/package_sections.h"
#include "descriptor_fixture.h"
#include "engine/catalog_commands.h"
#include "engine/command_list.h"
#include "engine/directory_commands.h"
#include "engine/file_commands.h"
#include "engine/file_primitives.h"
#include "foundation/list_items.h"
#include "foundation/variable_table.h"
#include "ini/ini_reader.h"
#include "platform/fault_injection.h"
#include "platform/text_file.h"

#include <cerrno>

namespace {

using Names = std::vector<std::string>;

constexpr uint8_t Version30B = 5;
constexpr uint8_t LanguageD = 1;
constexpr uint8_t LanguageNl = 3;

// One line per planned command: its kind and the fields planning filled.
std::string Describe(InstallCommand& command) {
    if (auto* c = dynamic_cast<ChangeDirectoryCommand*>(&command))
        return "cd " + c->Path.Str();
    if (auto* c = dynamic_cast<CreateDirectoryCommand*>(&command))
        return "md " + c->Path.Str();
    if (auto* c = dynamic_cast<FileCommand*>(&command)) {
        const char* kind = dynamic_cast<AddFileCommand*>(c)       ? "add "
                           : dynamic_cast<ReplaceFileCommand*>(c) ? "replace "
                           : dynamic_cast<UpdateFileCommand*>(c)  ? "update "
                                                                  : "append ";
        return kind + c->Source.Str() + " > " + c->Destination.Str() +
               (c->CleanupBinaries ? " +clean-up" : "");
    }
    if (auto* c = dynamic_cast<CrcCommand*>(&command))
        return std::string(dynamic_cast<AddCrcEntryCommand*>(c) ? "crc add " : "crc replace ") +
               c->ScriptFile.Str() + " " + c->TargetFile.Str() + " " + c->Crc16Text.Str() + " " +
               c->Crc32Text.Str();
    if (auto* c = dynamic_cast<CatalogCommand*>(&command))
        return std::string(dynamic_cast<AddCatalogEntryCommand*>(c) ? "cat add " : "cat replace ") +
               c->CatalogFile.Str() + " " + c->Location + " " + c->Entry;
    if (dynamic_cast<DeleteBinariesCommand*>(&command) != nullptr)
        return "delete binaries";
    return "end";
}

class ModulePlanningTest : public DescriptorTest {
  protected:
    void SetUp() override {
        DescriptorTest::SetUp();
        for (const char* dir : {"VELDRAK/NL", "VELDRAK/D", "PKG"})
            MakeHostDir(dir);
        WriteHost("PKG/A.TXT", "123456789");
        Variables.SetVariable("VeldrakDirectory", "C:\\VELDRAK\\");
        Variables.SetVariable("SourceDirectory", "C:\\PKG\\");
        Variables.SetVariable("CatalogueDirectory", DefaultCatDir);
        Variables.SetVariable("FicScriptName", DefaultCrcFile);
        Target.Version = Version30B;
        Target.Patch = PatchConstraint{0, PatchRelation::AtLeast};
    }
    void TearDown() override {
        DisposeCommands(Commands);
        descriptor.reset();
        DisposeSources(Sources);
        DescriptorTest::TearDown();
    }

    // Reads and validates a descriptor for 3.0B, languages D and NL, with the given
    // module sections (from [Module-1] on); the reader and validation must accept it.
    // Validation reads the module files in the source directory, as the package loop does.
    void Read(std::string_view modules) {
        static_cast<void>(ChangeDirectory(Installation, "C:\\PKG\\"));
        descriptor = std::make_unique<PackageDescriptor>(Sources);
        WriteHost("PKG.INI",
                  "[Package]\r\nName=P\r\n[Veldrak]\r\nVersion=3.0B\r\nLanguage=D NL\r\n" +
                      std::string(modules));
        dos::TextFile file;
        file.Assign("C:\\PKG.INI");
        ASSERT_EQ(ReadDescriptor(file, *descriptor), Outcome::Success) << modules;
        Lines();
        ASSERT_TRUE(descriptor->ValidateAll(Installation)) << modules << "\n" << Lines().front();
    }

    // Plans one language pass; answers the commands the pass appended.
    Names Pass(uint8_t language, Outcome expected = Outcome::Success) {
        const size_t before = Planned().size();
        Target.Language = language;
        Variables.SetVariable("VeldrakLanguage", LanguageCodes[language]);
        EXPECT_EQ(descriptor->PlanAll(Installation, Commands, Target, Variables), expected);
        Variables.RemoveVariable("VeldrakLanguage");
        const Names all = Planned();
        return Names(all.begin() + static_cast<long>(before), all.end());
    }

    // The lines written, without the warnings that a module file is taken from the source
    // directory: this fixture's module files all lie there, not in an archive.
    Names PlanLines() {
        Names lines;
        for (std::string& line : Lines()) {
            if (line.find(" is not a member of the archive: installed from C:\\PKG\\") ==
                std::string::npos)
                lines.push_back(std::move(line));
        }
        return lines;
    }

    Names Planned() {
        Names names;
        for (InstallCommand& command : Commands)
            names.push_back(Describe(command));
        return names;
    }

    std::unique_ptr<PackageDescriptor> descriptor;
    CommandList Commands; // what the passes planned
    PlanTarget Target;    // 3.0B at patch level 0 or above
    VariableTable Variables;
};

TEST_F(ModulePlanningTest, CommandsOfEachKindOfModule) {
    WriteHost("PKG/A.VTX", "vtx");
    WriteHost("PKG/CARS.DBF", "cars");
    WriteHost("PKG/X.INI", "x");
    WriteHost("VELDRAK/LHA/CRC-NL.BAT", "@echo off\r\n");
    // The script path is fixed as a full upper-case path once, at planning.
    Variables.SetVariable("FicScriptName", "#VeldrakDirectory!lha\\crc-#VeldrakLanguage!.bat");
    struct Case {
        const char* Module;
        Names Commands;
    } cases[] = {
        {"Name=A.TXT\r\nType=TXT\r\n",
         {"cd C:\\VELDRAK\\", "update C:\\PKG\\A.TXT > C:\\VELDRAK\\NL\\A.TXT", "end"}},
        {"Name=A.TXT\r\nNewName=SUB\\a.txt\r\nAction=ADD\r\n",
         {"cd C:\\VELDRAK\\", "md C:\\VELDRAK\\SUB\\A.TXT",
          "add C:\\PKG\\A.TXT > C:\\VELDRAK\\SUB\\A.TXT", "end"}},
        {"Name=A.VTX\r\nType=VTX\r\nAction=REPLACE\r\n",
         {"cd C:\\VELDRAK\\", "replace C:\\PKG\\A.VTX > C:\\VELDRAK\\NL\\OUTPUT\\A.VTX +clean-up",
          "end"}},
        // DATA: the catalog entry names the file without its extension; the CRC line the
        // file itself, in the script's full path.
        {"Name=CARS.DBF\r\nType=DATA\r\nCrc=\r\nCatalog0=NL:VELDRAK.CAT:#FullModuleName!,cars\r\n",
         {"cd C:\\VELDRAK\\", "update C:\\PKG\\CARS.DBF > C:\\VELDRAK\\NL\\DATA\\CARS.DBF",
          "crc replace C:\\VELDRAK\\LHA\\CRC-NL.BAT C:\\VELDRAK\\NL\\DATA\\CARS.DBF 4E9A 95C71D14",
          "cat replace C:\\VELDRAK\\NL\\VELDRAK.CAT > C:\\VELDRAK\\NL\\DATA\\CARS,cars", "end"}},
        {"Name=A.TXT\r\nAction=ADD\r\nCrc=\r\nCatalog0=NL:XANTO.CAT>x:a\r\n",
         {"cd C:\\VELDRAK\\", "add C:\\PKG\\A.TXT > C:\\VELDRAK\\A.TXT",
          "crc add C:\\VELDRAK\\LHA\\CRC-NL.BAT C:\\VELDRAK\\A.TXT 31C3 CBF43926",
          "cat add C:\\VELDRAK\\NL\\XANTO.CAT >x a", "end"}},
        // Catalog entries only: no end-of-module marker; an entry for D and an empty entry
        // text make no command in this pass.
        {"Catalog0=NL:MU-DOC.CAT:doc\r\nCatalog1=D:MU-DOC.CAT:d\r\nCatalog2=NL:MU-DOC.CAT:\r\n",
         {"cd C:\\VELDRAK\\", "cat replace C:\\VELDRAK\\NL\\MU-DOC.CAT > doc"}},
        {"Name=X.INI\r\nType=INI\r\nAction=APPEND\r\nNewName=setup.ini\r\n",
         {"cd C:\\VELDRAK\\", "append C:\\PKG\\X.INI > C:\\VELDRAK\\NL\\OUTPUT\\SETUP.INI", "end"}},
        {"Name=X.INI\r\nType=INI\r\nAction=APPEND\r\nNewName=..\\OUT.INI\r\n",
         {"cd C:\\VELDRAK\\", "md C:\\OUT.INI", "append C:\\PKG\\X.INI > C:\\OUT.INI", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Module);
        Read(std::string("[Module-1]\r\n") + c.Module);
        Names expected = c.Commands;
        expected.push_back("delete binaries");
        EXPECT_EQ(Pass(LanguageNl), expected);
        EXPECT_EQ(PlanLines(), Names{"Change directory to C:\\VELDRAK"});
        DisposeCommands(Commands);
    }
}

// A CRC script that the disk cannot tell about gets its CRC command all the same, so that
// the command's check refuses the package rather than leave the line out; a missing or an
// empty script gets none.
TEST_F(ModulePlanningTest, ACrcScriptThatCannotBeCheckedStillGetsItsCommand) {
    const std::string script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
    struct Case {
        const char* Title;
        const char* Text; // nullptr: no script
        bool ProbeFails;
        bool Planned;
    } cases[] = {
        {"missing", nullptr, false, false},
        {"empty", "", false, false},
        {"present", "@echo off\r\n", false, true},
        {"cannot tell", "@echo off\r\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        if (c.Text != nullptr)
            WriteHost("VELDRAK/LHA/CRC-NL.BAT", c.Text);
        Read("[Module-1]\r\nName=A.TXT\r\nCrc=\r\n");
        dos::FailOpenNumber(c.ProbeFails ? 1 : 0, EIO);
        Names expected = {"cd C:\\VELDRAK\\", "update C:\\PKG\\A.TXT > C:\\VELDRAK\\A.TXT"};
        if (c.Planned)
            expected.push_back("crc replace " + script + " C:\\VELDRAK\\A.TXT 31C3 CBF43926");
        expected.insert(expected.end(), {"end", "delete binaries"});
        EXPECT_EQ(Pass(LanguageNl), expected);
        dos::ResetFaults();
        Names lines = {"Change directory to C:\\VELDRAK"};
        if (c.ProbeFails)
            lines.push_back("ERROR - File " + script + " cannot be checked: disk read error");
        EXPECT_EQ(PlanLines(), lines);
        DisposeCommands(Commands);
    }
}

// A file that is its own source, compared as upper-case full paths, gets no file command
// (an append to itself would double it), but its CRC and catalog commands.
TEST_F(ModulePlanningTest, NoFileCommandWhenTheSourceIsTheDestination) {
    WriteHost("VELDRAK/NL/OUTPUT/X.INI", "123456789");
    WriteHost("PKG/X.INI", "123456789");
    WriteHost("VELDRAK/LHA/CRC-NL.BAT", "@echo off\r\n");
    Variables.SetVariable("SourceDirectory", "c:\\veldrak\\nl\\output\\..\\output\\");
    Read("[Module-1]\r\nName=X.INI\r\nType=INI\r\nCrc=\r\n"
         "[Module-2]\r\nName=X.INI\r\nType=INI\r\nAction=APPEND\r\nNewName=x.ini\r\n");
    EXPECT_EQ(Pass(LanguageNl),
              (Names{"cd C:\\VELDRAK\\",
                     "crc replace C:\\VELDRAK\\LHA\\CRC-NL.BAT C:\\VELDRAK\\NL\\OUTPUT\\X.INI 31C3 "
                     "CBF43926",
                     "end", "cd C:\\VELDRAK\\", "end", "delete binaries"}));
}

// Each pass plans the modules of its language; the append of a destination that does not
// name the language is planned once.
TEST_F(ModulePlanningTest, TwoLanguagePassesPlanAnAppendWithoutTheLanguageOnce) {
    WriteHost("PKG/X.INI", "x");
    Read("[Module-1]\r\nName=A.TXT\r\nType=DOC\r\nCatalog0=NL:MU-DOC.CAT:nl\r\n"
         "[Module-2]\r\nName=X.INI\r\nType=INI\r\nAction=APPEND\r\n"
         "NewName=#VeldrakDirectory!SETUP.INI\r\n");
    EXPECT_EQ(Pass(LanguageD),
              (Names{"cd C:\\VELDRAK\\", "update C:\\PKG\\A.TXT > C:\\VELDRAK\\D\\A.TXT", "end",
                     "cd C:\\VELDRAK\\", "md C:\\VELDRAK\\SETUP.INI",
                     "append C:\\PKG\\X.INI > C:\\VELDRAK\\SETUP.INI", "end", "delete binaries"}));
    EXPECT_EQ(Pass(LanguageNl),
              (Names{"cd C:\\VELDRAK\\", "update C:\\PKG\\A.TXT > C:\\VELDRAK\\NL\\A.TXT",
                     "cat replace C:\\VELDRAK\\NL\\MU-DOC.CAT > nl", "end", "cd C:\\VELDRAK\\",
                     "md C:\\VELDRAK\\SETUP.INI", "end", "delete binaries"}));
}

TEST_F(ModulePlanningTest, ModulesForAnotherPatchLevelOrConditionAreSkipped) {
    WriteHost("VELDRAK/PERL.EXE", "perl");
    Target.Patch = PatchConstraint{3, PatchRelation::AtLeast};
    Read("[Module-1]\r\nName=A.TXT\r\nVersion==3.0B-P2\r\n"
         "[Module-2]\r\nName=A.TXT\r\nCondition=NoPerl\r\n"
         "[Module-3]\r\nName=A.TXT\r\nVersion=3.0B-P4\r\n"
         "[Module-4]\r\nName=A.TXT\r\nVersion=<3.0B-P4\r\nCondition=Perl\r\n");
    EXPECT_EQ(Pass(LanguageNl),
              (Names{"cd C:\\VELDRAK\\", "update C:\\PKG\\A.TXT > C:\\VELDRAK\\A.TXT", "end",
                     "delete binaries"}));
}

// The clean-up of compiled programs deletes in every subdirectory of the destination's
// directory, without undo: it is registered only for a destination in the OUTPUT directory
// of a language or below it, where the compiled programs of VTX sources lie.
TEST_F(ModulePlanningTest, VtxCleanUpOnlyInAnOutputDirectory) {
    WriteHost("PKG/A.VTX", "vtx");
    const std::string outsideVeldrak = ": it lies outside the Veldrak directory";
    const std::string outsideOutput = ": it lies outside the OUTPUT directories of the languages";
    struct Case {
        const char* NewName; // nullptr: none, the type's own directory
        const char* Destination;
        bool CleanUp;
        std::string Warning; // the end of the W line; empty: none
    } cases[] = {
        {nullptr, "C:\\VELDRAK\\NL\\OUTPUT\\A.VTX", true, ""},
        {"NL\\OUTPUT\\SUB\\A.BIX", "C:\\VELDRAK\\NL\\OUTPUT\\SUB\\A.BIX", true, ""},
        {"d\\output\\A.VTX", "C:\\VELDRAK\\D\\OUTPUT\\A.VTX", true, ""},
        {".\\R.VTX", "C:\\VELDRAK\\R.VTX", false, outsideOutput},
        {"#VeldrakLanguage!\\R.VTX", "C:\\VELDRAK\\NL\\R.VTX", false, outsideOutput},
        {"NL\\DATA\\R.VTX", "C:\\VELDRAK\\NL\\DATA\\R.VTX", false, outsideOutput},
        {"NL\\OUTPUTS\\R.VTX", "C:\\VELDRAK\\NL\\OUTPUTS\\R.VTX", false, outsideOutput},
        {"SUB\\OUTPUT\\R.VTX", "C:\\VELDRAK\\SUB\\OUTPUT\\R.VTX", false, outsideOutput},
        {"C:\\FOO.VTX", "C:\\FOO.VTX", false, outsideVeldrak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Destination);
        Read(std::string("[Module-1]\r\nName=A.VTX\r\nType=VTX\r\n") +
             (c.NewName != nullptr ? std::string("NewName=") + c.NewName + "\r\n" : ""));
        Names expected = {"cd C:\\VELDRAK\\"};
        if (c.NewName != nullptr)
            expected.push_back(std::string("md ") + c.Destination);
        expected.push_back(std::string("update C:\\PKG\\A.VTX > ") + c.Destination +
                           (c.CleanUp ? " +clean-up" : ""));
        expected.insert(expected.end(), {"end", "delete binaries"});
        EXPECT_EQ(Pass(LanguageNl), expected);
        Names lines = {"Change directory to C:\\VELDRAK"};
        if (!c.Warning.empty())
            lines.push_back("WARNING - Compiled programs are not cleaned up for " +
                            std::string(c.Destination) + c.Warning);
        EXPECT_EQ(PlanLines(), lines);
        DisposeCommands(Commands);
    }
}

// The DATA cut takes the file name's extension only, whatever dots the directories hold.
TEST_F(ModulePlanningTest, DataModuleNameLosesOnlyItsExtension) {
    MakeHostDir("VELDRAK.30/NL");
    Variables.SetVariable("VeldrakDirectory", "C:\\VELDRAK.30\\");
    WriteHost("PKG/CARS.DBF", "cars");
    Read(
        "[Module-1]\r\nName=CARS.DBF\r\nType=DATA\r\nCatalog0=NL:VELDRAK.CAT:#FullModuleName!\r\n");
    EXPECT_EQ(Pass(LanguageNl),
              (Names{"cd C:\\VELDRAK.30\\",
                     "update C:\\PKG\\CARS.DBF > C:\\VELDRAK.30\\NL\\DATA\\CARS.DBF",
                     "cat replace C:\\VELDRAK.30\\NL\\VELDRAK.CAT > C:\\VELDRAK.30\\NL\\DATA\\CARS",
                     "end", "delete binaries"}));
}

TEST_F(ModulePlanningTest, CatalogPathsFromTheCatalogueDirectory) {
    struct Case {
        const char* Directory; // nullptr: not defined
        const char* Path;
    } cases[] = {
        {"C:\\CATS\\", "C:\\CATS\\MU-LST-1.CAT"},
        {nullptr, "C:\\VELDRAK\\NL\\MU-LST-1.CAT"},
        {"#VeldrakDirectory!#VeldrakLanguage!\\LISTS\\", "C:\\VELDRAK\\NL\\LISTS\\MU-LST-1.CAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Directory != nullptr ? c.Directory : "undefined");
        if (c.Directory != nullptr)
            Variables.SetVariable("CatalogueDirectory", c.Directory);
        else
            Variables.RemoveVariable("CatalogueDirectory");
        Read("[Module-1]\r\nCatalog0=NL:MU-LST-1.CAT<key:entry\r\n");
        EXPECT_EQ(Pass(LanguageNl),
                  (Names{"cd C:\\VELDRAK\\", std::string("cat replace ") + c.Path + " <key entry",
                         "delete binaries"}));
        DisposeCommands(Commands);
    }
}

// An appended SELECT or SORT file goes into the catalog of that name in the language
// directory: the catalogue directory is for catalog entries only.
TEST_F(ModulePlanningTest, AppendedSelectionsIgnoreTheCatalogueDirectory) {
    WriteHost("PKG/A.SEL", "sel");
    Variables.SetVariable("CatalogueDirectory", "C:\\CATS\\");
    Read("[Module-1]\r\nName=A.SEL\r\nType=SELECT\r\nAction=APPEND\r\nNewName=MU-SEL-1.CAT\r\n"
         "Catalog0=NL:MU-SEL-2.CAT:x\r\n");
    EXPECT_EQ(Pass(LanguageNl),
              (Names{"cd C:\\VELDRAK\\", "append C:\\PKG\\A.SEL > C:\\VELDRAK\\NL\\MU-SEL-1.CAT",
                     "cat add C:\\CATS\\MU-SEL-2.CAT > x", "end", "delete binaries"}));
}

// A text that does not fit after expansion is reported with its module and fails the
// plan; the commands made so far stay, and a catalog command is made with its text cut.
TEST_F(ModulePlanningTest, TextsThatDoNotFitFailThePlan) {
    Variables.SetVariable("FicScriptName", std::string(80, 'L'));
    const std::string four = "#FicScriptName!#FicScriptName!#FicScriptName!#FicScriptName!";
    const std::string seven = four + "#FicScriptName!#FicScriptName!#FicScriptName!";
    Read("[Module-1]\r\nName=A.TXT\r\nNewName=" + four +
         "\r\n[Module-2]\r\nCatalog0=NL:MU-DOC.CAT:" + seven + "\r\n");
    Lines();
    EXPECT_EQ(Pass(LanguageNl, Outcome::Failure),
              (Names{"cd C:\\VELDRAK\\", "cd C:\\VELDRAK\\",
                     "cat replace C:\\VELDRAK\\NL\\MU-DOC.CAT > " + std::string(511, 'L'),
                     "delete binaries"}));
    EXPECT_EQ(Lines(), (Names{"Change directory to C:\\VELDRAK",
                              "ERROR - [MODULE-1]: text too long after expansion: " + four,
                              "ERROR - [MODULE-2]: text too long after expansion: " + seven}));
}

} // namespace

// A path longer than the commands' path fields (80 characters) would be cut there and name
// another file: like a text that does not fit, it is reported with its module and fails the
// plan, and no command is made with it. A path of 80 characters is kept whole.
TEST_F(ModulePlanningTest, PathsLongerThanTheCommandFieldsFailThePlan) {
    WriteHost("VELDRAK/LHA/CRC-NL.BAT", "@echo off\r\n");
    // C:\VELDRAK\ followed by this directory and AB.TXT: 80 characters; two more with B\.
    std::string deep;
    for (char c = 'D'; c <= 'J'; ++c)
        deep += std::string(8, c) + "\\";
    const std::string fits = "C:\\VELDRAK\\" + deep + "AB.TXT";
    const std::string tooLong = "C:\\VELDRAK\\B\\" + deep + "AB.TXT";
    ASSERT_EQ(fits.size(), 80u);
    Variables.SetVariable("Deep", deep);
    struct Case {
        std::string Module;
        const char* Variable; // defined with the value for the case; nullptr: none
        std::string Value;
        Names Commands;       // the pass's commands before the clean-up
        std::string Reported; // the path of the E line; empty: none, the plan succeeds
    } cases[] = {
        {"Name=A.TXT\r\nNewName=#Deep!AB.TXT\r\n",
         nullptr,
         "",
         {"cd C:\\VELDRAK\\", "md " + fits, "update C:\\PKG\\A.TXT > " + fits, "end"},
         ""},
        {"Name=A.TXT\r\nNewName=B\\#Deep!AB.TXT\r\n", nullptr, "", {"cd C:\\VELDRAK\\"}, tooLong},
        {"Name=A.TXT\r\nType=INI\r\nAction=APPEND\r\nNewName=\\VELDRAK\\B\\#Deep!AB.TXT\r\n",
         nullptr,
         "",
         {"cd C:\\VELDRAK\\"},
         tooLong},
        {"Name=A.TXT\r\nCrc=\r\n",
         "FicScriptName",
         "C:\\VELDRAK\\B\\#Deep!AB.TXT",
         {"cd C:\\VELDRAK\\", "update C:\\PKG\\A.TXT > C:\\VELDRAK\\A.TXT"},
         tooLong},
        {"Catalog0=NL:MU-DOC.CAT:entry\r\n",
         "CatalogueDirectory",
         "C:\\VELDRAK\\B\\" + deep,
         {"cd C:\\VELDRAK\\"},
         "C:\\VELDRAK\\B\\" + deep + "MU-DOC.CAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Module);
        Variables.SetVariable("FicScriptName", DefaultCrcFile);
        Variables.SetVariable("CatalogueDirectory", DefaultCatDir);
        if (c.Variable != nullptr)
            Variables.SetVariable(c.Variable, c.Value);
        Read("[Module-1]\r\n" + c.Module);
        Names expected = c.Commands;
        expected.push_back("delete binaries");
        EXPECT_EQ(Pass(LanguageNl, OutcomeOf(c.Reported.empty())), expected);
        Names lines = {"Change directory to C:\\VELDRAK"};
        if (!c.Reported.empty())
            lines.push_back("ERROR - [MODULE-1]: text too long after expansion: " + c.Reported);
        EXPECT_EQ(PlanLines(), lines);
        DisposeCommands(Commands);
    }
}
