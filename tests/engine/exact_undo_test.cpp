// The undo gives back exactly what was there: a file that an installation saves and changes
// comes back with its bytes, its host name as the host spelt it, its permission bits (the
// read-only attribute among them) and its modification time to the nanosecond, from the
// undo in the process and from the next run's undo of the journal alike.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/crc_script.h"
#include "engine/file_commands.h"
#include "engine/undo_journal.h"
#include "support/tree_snapshot.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

namespace enginetest {
namespace {

constexpr const char* JournalPath = "C:\\KEM.UND";

// The changes that save a file first: by renaming it (replace, update) or by copying it
// (append, catalog edit, CRC script edit).
enum class Change { Replace, Update, Append, CatalogEdit, ScriptEdit };
enum class UndoBy { Process, Journal };

struct Target {
    Change Kind;
    const char* Title;
    const char* Directory; // relative to C:\, with a trailing backslash
    const char* DosName;
};

constexpr Target Targets[] = {
    {Change::Replace, "replace", "VELDRAK\\NL\\", "VELDRAK.HLP"},
    {Change::Update, "update", "VELDRAK\\NL\\", "MAIN.DAT"},
    {Change::Append, "append", "VELDRAK\\NL\\", "README.TXT"},
    {Change::CatalogEdit, "catalog edit", "VELDRAK\\NL\\", "MU-DOC.CAT"},
    {Change::ScriptEdit, "CRC script edit", "VELDRAK\\LHA\\", "CRC-NL.BAT"},
};

class ExactUndoTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteHost("VELDRAK\\PKG\\VELDRAK.HLP", "the new help");
        WriteHost("VELDRAK\\PKG\\MAIN.DAT", "the new data");
        SetTime("C:\\VELDRAK\\PKG\\MAIN.DAT", Packed(2001, 1, 1));
        WriteHost("VELDRAK\\PKG\\MORE.TXT", "more\r\n");
        WriteHost("VELDRAK\\NL\\MAIN.PRG", "a program");
        ChangeTo("C:\\VELDRAK");
    }

    // The file to be changed, written under the host name, with the mode and a time that is
    // neither on an even second nor on a whole one.
    void WriteTarget(const Target& target, const std::string& hostName, mode_t mode) const {
        const std::string relative = std::string(target.Directory) + hostName;
        std::string content = "the installed file\r\n";
        if (target.Kind == Change::CatalogEdit)
            content = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nOLD.DOC,an old manual\r\n";
        if (target.Kind == Change::ScriptEdit)
            content = "@ECHO OFF\r\n" +
                      std::string(MakeCrcLine("C:\\VELDRAK\\LHA\\CRC-NL.BAT",
                                              "C:\\VELDRAK\\NL\\OLD.PRG", "1234", "89ABCDEF")
                                      .View()) +
                      "\r\nECHO done\r\n";
        WriteHost(relative, content);
        const timespec times[2] = {{0, UTIME_OMIT}, {820497601, 123456789}}; // 1996
        ASSERT_EQ(utimensat(AT_FDCWD, Host(relative).c_str(), times, 0), 0);
        ChmodHost(relative, mode);
    }

    void Plan(const Target& target) {
        const std::string path = std::string("C:\\") + target.Directory + target.DosName;
        switch (target.Kind) {
        case Change::Replace:
            Commands.Add<ReplaceFileCommand>(Sources, "C:\\VELDRAK\\PKG\\VELDRAK.HLP", path);
            break;
        case Change::Update:
            Commands.Add<UpdateFileCommand>(Sources, "C:\\VELDRAK\\PKG\\MAIN.DAT", path);
            break;
        case Change::Append:
            Commands.Add<AppendFileCommand>(Sources, "C:\\VELDRAK\\PKG\\MORE.TXT", path);
            break;
        case Change::CatalogEdit:
            Commands.Add<AddCatalogEntryCommand>(Sources, path, "NEW.DOC,a new manual", ">");
            break;
        case Change::ScriptEdit:
            Commands.Add<AddCrcEntryCommand>(Sources, path, "C:\\VELDRAK\\NL\\MAIN.PRG", "4321",
                                             "FEDCBA98");
            break;
        }
    }

    // Installs the change and undoes it; what then differs from the tree before.
    std::vector<std::string> ChangeAndUndo(const Target& target, UndoBy undo) {
        const testsupport::TreeSnapshot before = testsupport::TakeTreeSnapshot(root_, {"KEM.UND"});
        if (undo == UndoBy::Journal)
            KeepUndoJournal(Installation.Journal, JournalPath);
        Plan(target);
        EXPECT_EQ(PrecheckCommands(Installation, Commands), PrecheckOutcome::Passed);
        EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
        DisposeCommands(Commands);
        if (undo == UndoBy::Process) {
            EXPECT_EQ(UndoInstallation(Installation), Outcome::Success);
        } else {
            // As after a kill: the records in memory are gone, the journal is left.
            ResetEngine(Installation);
            EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone);
        }
        CommitRollback(Installation);
        TakeLines();
        return testsupport::Differences(testsupport::TakeTreeSnapshot(root_, {"KEM.UND"}), before);
    }

    // Every change, undone both ways, with its file written anew by write().
    template <class Write> void EveryChangeUndone(Write write) {
        for (const Target& target : Targets) {
            for (const UndoBy undo : {UndoBy::Process, UndoBy::Journal}) {
                const std::string what = std::string(target.Title) +
                                         (undo == UndoBy::Process ? ", undone in the process"
                                                                  : ", undone from the journal");
                write(target);
                EXPECT_EQ(ChangeAndUndo(target, undo), std::vector<std::string>()) << what;
                RemoveTarget(target);
            }
        }
    }

    // Every host entry that the target's DOS name stands for.
    void RemoveTarget(const Target& target) const {
        for (const auto& entry : fs::directory_iterator(Host(target.Directory))) {
            const std::string name = entry.path().filename().string();
            if (strcasecmp(name.c_str(), target.DosName) == 0)
                fs::remove(entry.path());
        }
    }
};

// A file saved by copy comes back with its own time to the nanosecond and its own
// permission bits, not with the copy's.
TEST_F(ExactUndoTest, SavedFilesComeBackWithTheirTimeAndMode) {
    EveryChangeUndone([this](const Target& target) { WriteTarget(target, target.DosName, 0640); });
}

// A read-only file made writable to be saved and changed comes back read-only; a replaced
// one was made writable by the rename to its backup without a record of it.
TEST_F(ExactUndoTest, ReadOnlyFilesComeBackReadOnly) {
    EveryChangeUndone([this](const Target& target) { WriteTarget(target, target.DosName, 0444); });
}

// A file whose host name is spelt in lower or mixed case comes back under that name, not
// under its upper-case DOS name.
TEST_F(ExactUndoTest, HostNamesComeBackAsTheyWereSpelt) {
    EveryChangeUndone([this](const Target& target) {
        std::string hostName = target.DosName;
        for (size_t i = 1; i < hostName.size(); ++i)
            hostName[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(hostName[i])));
        WriteTarget(target, hostName, 0644);
    });
}

// The journal record of a host name: the name, then the full DOS path, as the other
// records with a field.
TEST_F(ExactUndoTest, AHostNameRecordReadsBackAsWritten) {
    KeepUndoJournal(Installation.Journal, JournalPath);
    JournalHostName(Installation.Journal, "NL\\README.TXT", "Readme.txt");
    // After the binding, the journal's first line.
    const std::string journal = ReadHost("KEM.UND");
    const std::string text = journal.substr(journal.find('\n') + 1);
    EXPECT_EQ(text.substr(9), "N Readme.txt C:\\VELDRAK\\NL\\README.TXT\r\n");
    std::vector<JournalRecord> records;
    ASSERT_EQ(ParseJournal(text + text, records), JournalContents::Records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Type, JournalType::HostName);
    EXPECT_EQ(records[0].HostName, "Readme.txt");
    EXPECT_EQ(records[0].Path, "C:\\VELDRAK\\NL\\README.TXT");
    JournalRecord tooLong;
    tooLong.Type = JournalType::HostName;
    tooLong.HostName = "Readme.txt.old";
    tooLong.Path = "C:\\VELDRAK\\NL\\README.TXT";
    EXPECT_EQ(ParseJournal(JournalLine(tooLong) + text, records), JournalContents::Damaged);
    StopUndoJournal(Installation.Journal);
}

} // namespace
} // namespace enginetest
