// The tool configuration file: reading, deletion, checks, defaults, Language and the dump.
#include "descriptor/tool_configuration.h"

#include "descriptor_fixture.h"
#include "engine/file_primitives.h"
#include "platform/fault_injection.h"
#include "support/package_fixture.h"
#include "support/set_members.h"

#include <cerrno>

namespace {

class ToolConfigurationTest : public DescriptorTest {
  protected:
    void SetUp() override {
        DescriptorTest::SetUp();
        MakeHostDir("PKG");
        testsupport::PlacePackageA(ScratchDrive::Host("PKG"));
    }
    // Writes KEM.INI and reads it.
    void Read(const std::string& content) {
        WriteHost("KEM.INI", content);
        ReadConfiguration(Installation, "KEM", Config(), Flags);
    }
    ToolHostSection& Host() { return Config().HostSettings; }
    ToolSettingsSection& Settings() { return Config().PackageSettings; }
    // A fresh record, as a new run has.
    void InitToolConfig() { config_ = std::make_unique<ToolConfigRecord>(); }
    ToolConfigRecord& Config() { return *config_; }

    std::unique_ptr<ToolConfigRecord> config_ = std::make_unique<ToolConfigRecord>();
    RunFlags Flags; // the run's, as start-up passes them
};

const std::string GoodHost = "[Veldrak]\r\nVersion=3.0B\r\n";
const std::string GoodQuom = "[Quom]\r\nFormat=1\r\nSourceDir=C:\\PKG\\\r\nFiles=A.LZH\r\n";

TEST_F(ToolConfigurationTest, AMinimalFileIsAcceptedAndCompletedWithDefaults) {
    Read(GoodHost + GoodQuom);
    EXPECT_FALSE(Flags.ErrorReported);
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_FALSE(HostExists("KEM.INI"));
    EXPECT_EQ(Config().FileName, "KEM.INI");
    EXPECT_EQ(Config().Language, 3); // NL
    EXPECT_EQ(Host().Version->Version, 5);
    EXPECT_EQ(SetMembers(Host().Language->Languages, LanguageCodes), "NL");
    EXPECT_EQ(Settings().SourceDir->Directory, "C:\\PKG\\");
    EXPECT_EQ(Settings().CatDir->Directory, "#VeldrakDirectory!#VeldrakLanguage!\\");
    EXPECT_TRUE(Settings().CatDir->Seen);
    EXPECT_EQ(Settings().CrcFile->TextOrEmpty(),
              "#VeldrakDirectory!LHA\\CRC-#VeldrakLanguage!.BAT");
    EXPECT_FALSE(Settings().LogFile1->HasText());
    EXPECT_FALSE(Settings().LogFile2->HasText());
}

TEST_F(ToolConfigurationTest, TheChecksAndDefaults) {
    MakeHostDir("LOGS");
    WriteHost("CRC.BAT", "CALL X\r\n");
    WriteHost("EMPTY.BAT", "");
    struct Case {
        const char* label;
        std::string content;
        bool error;
        uint8_t language; // chosen when there is no error
    } cases[] = {
        {"Language D", GoodHost + "Language=d\r\n" + GoodQuom, false, 1},
        {"Language empty", GoodHost + "Language=\r\n" + GoodQuom, false, 3},
        {"Language ??", GoodHost + "Language=??\r\n" + GoodQuom, false, 3},
        {"Language D,GB", GoodHost + "Language=D,GB\r\n" + GoodQuom, true, 0},
        {"Language ALL", GoodHost + "Language=ALL\r\n" + GoodQuom, true, 0},
        {"no Version", "[Veldrak]\r\nLanguage=GB\r\n" + GoodQuom, true, 0},
        {"Version empty", "[Veldrak]\r\nVersion=\r\n" + GoodQuom, true, 0},
        {"no [Quom]", GoodHost, true, 0},
        {"Format 2", GoodHost + "[Quom]\r\nFormat=2\r\nSourceDir=C:\\PKG\\\r\nFiles=A.LZH\r\n",
         true, 0},
        {"no SourceDir", GoodHost + "[Quom]\r\nFormat=1\r\nFiles=A.LZH\r\n", true, 0},
        {"missing SourceDir",
         GoodHost + "[Quom]\r\nFormat=1\r\nSourceDir=C:\\NONE\\\r\nFiles=A.LZH\r\n", true, 0},
        {"no Files", GoodHost + "[Quom]\r\nFormat=1\r\nSourceDir=C:\\PKG\\\r\n", true, 0},
        {"Files empty", GoodHost + "[Quom]\r\nFormat=1\r\nSourceDir=C:\\PKG\\\r\nFiles=\r\n", true,
         0},
        {"[Quom] repeated", GoodHost + GoodQuom + "[quom]\r\n", false, 3},
        {"CrcFile exists", GoodHost + GoodQuom + "CrcFile=C:\\CRC.BAT\r\n", false, 3},
        {"CrcFile missing", GoodHost + GoodQuom + "CrcFile=C:\\NONE.BAT\r\n", true, 0},
        {"CrcFile empty file", GoodHost + GoodQuom + "CrcFile=C:\\EMPTY.BAT\r\n", true, 0},
        {"log files", GoodHost + GoodQuom + "LogFile1=C:\\LOGS\\A.LOG\r\nLogFile2=B.LOG\r\n", false,
         3},
        {"LogFile1 dir missing", GoodHost + GoodQuom + "LogFile1=C:\\NONE\\A.LOG\r\n", true, 0},
        {"LogFile2 dir missing", GoodHost + GoodQuom + "LogFile2=C:\\NONE\\B.LOG\r\n", true, 0},
    };
    for (const Case& c : cases) {
        InitToolConfig();
        Flags.ErrorReported = false;
        Read(c.content);
        EXPECT_EQ(Flags.ErrorReported, c.error) << c.label;
        EXPECT_EQ(Config().Language, c.language) << c.label;
        EXPECT_FALSE(HostExists("KEM.INI")) << c.label;
        Lines();
    }
}

// The log would write over the record lines appended to the same file: LogFile1 and
// LogFile2 are compared as full DOS paths, and one file for both fails the check with its
// line before the dump.
TEST_F(ToolConfigurationTest, LogFilesNamingTheSameFileFailTheCheck) {
    MakeHostDir("LOGS");
    struct Case {
        const char* logFile1;
        const char* logFile2;
        const char* same; // the full path the line names; nullptr: two files, accepted
    } cases[] = {
        {"C:\\LOGS\\KEM.LOG", "C:\\LOGS\\KEM.LOG", "C:\\LOGS\\KEM.LOG"},
        {"logs\\kem.log", "C:\\LOGS\\KEM.LOG", "C:\\LOGS\\KEM.LOG"},
        {"C:\\LOGS\\..\\KEM.LOG", "\\KEM.LOG", "C:\\KEM.LOG"},
        {"C:\\LOGS\\KEM.LOG", "C:\\LOGS\\KEM.LST", nullptr},
        {"C:\\KEM.LOG", "C:\\LOGS\\KEM.LOG", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.logFile1) + " " + c.logFile2);
        InitToolConfig();
        Flags.ErrorReported = false;
        Read(GoodHost + GoodQuom + "LogFile1=" + c.logFile1 + "\r\nLogFile2=" + c.logFile2 +
             "\r\n");
        const std::vector<std::string> lines = Lines();
        EXPECT_EQ(Flags.ErrorReported, c.same != nullptr);
        if (c.same == nullptr) {
            EXPECT_EQ(lines, std::vector<std::string>{});
            continue;
        }
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0],
                  std::string("ERROR - LogFile1 and LogFile2 name the same file ") + c.same);
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "Dump of KEM.INI");
    }
}

TEST_F(ToolConfigurationTest, PatchLevelAndIllegalVersion) {
    Read("[Veldrak]\r\nVersion=3.0B-P2\r\n" + GoodQuom);
    EXPECT_FALSE(Flags.ErrorReported);
    EXPECT_EQ(Host().Version->HostPatch, (PatchConstraint{2, PatchRelation::Exactly}));

    InitToolConfig();
    Read("[Veldrak]\r\nVersion=UNKNOWN\r\n" + GoodQuom);
    EXPECT_TRUE(Flags.ErrorReported);
    std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ERROR - KEM.INI line 2: Illegal value in \"Version=UNKNOWN\"");
    EXPECT_FALSE(HostExists("KEM.INI")); // deleted even with errors
}

TEST_F(ToolConfigurationTest, AFailedHostCheckSkipsTheQuomCheckAndDumps) {
    Read("[Veldrak]\r\nLanguage=D,GB\r\n" + GoodQuom);
    EXPECT_TRUE(Flags.ErrorReported);
    EXPECT_EQ(Config().Language, 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "ERROR - [Veldrak] Version is missing; it must name the installed "
                           "Veldrak version, such as Version=3.0B or Version=3.0B-P2",
                           "ERROR - [Veldrak] Language=D,GB: names 2 languages; it must name the "
                           "one language to install for: D, GB or NL",
                           "",
                           "Dump of KEM.INI",
                           " 1:[VELDRAK]",
                           " 0: VERSION=UNKNOWN",
                           " 2: LANGUAGE=D GB ",
                           " 0: COMMANDLINE=",
                           " 3:[QUOM]",
                           " 4: FORMAT=1",
                           " 5: SOURCEDIR=C:\\PKG\\",
                           " 6: FILES=A.LZH ",
                           " 0: CATDIR=",
                           " 0: CRCFILE=",
                           " 0: LOGFILE2=",
                           " 0: LOGFILE1=",
                       }));
}

TEST_F(ToolConfigurationTest, AMissingSourceDirIsSaidAndShowsInTheDump) {
    Read(GoodHost +
         "Language=GB\r\nCommandLine= /x y\r\n[Quom]\r\nFormat=1\r\nFiles=A.LZH,B.LZH\r\n");
    EXPECT_TRUE(Flags.ErrorReported);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "ERROR - [Quom] SourceDir is missing; it must name the directory of "
                           "the package archives, such as SourceDir=C:\\VELDRAK\\PACKAGES\\",
                           "",
                           "Dump of KEM.INI",
                           " 1:[VELDRAK]",
                           " 2: VERSION=3.0B",
                           " 3: LANGUAGE=GB ",
                           " 4: COMMANDLINE= /x y",
                           " 5:[QUOM]",
                           " 6: FORMAT=1",
                           " 0: SOURCEDIR=",
                           " 7: FILES=A.LZH B.LZH ",
                           " 0: CATDIR=#VeldrakDirectory!#VeldrakLanguage!\\",
                           " 0: CRCFILE=#VeldrakDirectory!LHA\\CRC-#VeldrakLanguage!.BAT",
                           " 0: LOGFILE2=",
                           " 0: LOGFILE1=",
                       }));
}

TEST_F(ToolConfigurationTest, AnExplicitCatDirWithReferencesIsKeptAsItsTemplate) {
    Read(GoodHost + GoodQuom + "CatDir=#VeldrakDirectory!GB\\\r\n");
    EXPECT_FALSE(Flags.ErrorReported);
    EXPECT_EQ(Settings().CatDir->Directory, "#VeldrakDirectory!GB\\");
}

TEST_F(ToolConfigurationTest, WithDebugACorrectFileIsDumpedToo) {
    Flags.Debug = true;
    Installation.Debug = true; // the engine's switch: its checks write their lines too
    Read(GoodHost + GoodQuom + "CatDir=c:\\cat\\\r\nLogFile1=C:\\KEM.LOG\r\n");
    EXPECT_FALSE(Flags.ErrorReported);
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "  Checking file C:\\KEM.INI : exists",
                           "  Checking directory C:\\PKG : exists",
                           "  Checking directory C:\\ : exists",
                           "",
                           "Dump of KEM.INI",
                           " 1:[VELDRAK]",
                           " 2: VERSION=3.0B",
                           " 0: LANGUAGE=NL ",
                           " 0: COMMANDLINE=",
                           " 3:[QUOM]",
                           " 4: FORMAT=1",
                           " 5: SOURCEDIR=C:\\PKG\\",
                           " 6: FILES=A.LZH ",
                           " 7: CATDIR=C:\\CAT\\",
                           " 0: CRCFILE=#VeldrakDirectory!LHA\\CRC-#VeldrakLanguage!.BAT",
                           " 0: LOGFILE2=",
                           " 8: LOGFILE1=C:\\KEM.LOG",
                       }));
}

// A file that the disk cannot tell about is no missing one: its probe's line says why, and
// the file is not consumed.
TEST_F(ToolConfigurationTest, AFileThatCannotBeCheckedIsAnErrorAndStays) {
    WriteHost("KEM.INI", GoodHost + GoodQuom);
    dos::FailOpenNumber(1, EACCES);
    ReadConfiguration(Installation, "KEM", Config(), Flags);
    dos::ResetFaults();
    EXPECT_TRUE(Flags.ErrorReported);
    EXPECT_EQ(Lines(), std::vector<std::string>{
                           "ERROR - File C:\\KEM.INI cannot be checked: access denied"});
    EXPECT_TRUE(HostExists("KEM.INI"));
}

TEST_F(ToolConfigurationTest, AMissingOrEmptyFileIsReportedAndNothingElseHappens) {
    Read(GoodHost + GoodQuom);
    ASSERT_FALSE(Flags.ErrorReported);
    // A second start finds no file.
    InitToolConfig();
    ReadConfiguration(Installation, "KEM", Config(), Flags);
    EXPECT_TRUE(Flags.ErrorReported);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"ERROR - Descriptor file C:\\KEM.INI does not exist"});

    Flags.ErrorReported = false;
    WriteHost("KEM.INI", "");
    ReadConfiguration(Installation, "KEM", Config(), Flags);
    EXPECT_TRUE(Flags.ErrorReported);
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"ERROR - Descriptor file C:\\KEM.INI does not exist"});
    EXPECT_TRUE(HostExists("KEM.INI")); // not read, so not consumed
}

TEST_F(ToolConfigurationTest, TheFileIsNamedAfterTheToolInTheCurrentDirectory) {
    MakeHostDir("VELDRAK");
    ASSERT_EQ(ChangeDirectory(Installation, "C:\\VELDRAK\\"), Outcome::Success);
    Lines();
    WriteHost("VELDRAK/INST.INI", GoodHost + GoodQuom);
    WriteHost("VELDRAK/KEM.INI", "not read");
    ReadConfiguration(Installation, "INST", Config(), Flags);
    EXPECT_FALSE(Flags.ErrorReported);
    EXPECT_EQ(Config().FileName, "INST.INI");
    EXPECT_FALSE(HostExists("VELDRAK/INST.INI"));
    EXPECT_TRUE(HostExists("VELDRAK/KEM.INI"));
    // Line errors name the file.
    InitToolConfig();
    WriteHost("VELDRAK/INST.INI", "x=1\r\n" + GoodHost + GoodQuom);
    ReadConfiguration(Installation, "INST", Config(), Flags);
    EXPECT_EQ(Lines().front(), "ERROR - INST.INI line 1: No section defined");
}

} // namespace
