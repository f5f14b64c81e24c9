// Start-up with the undo journal of a run that was killed: the interrupted installation is
// undone before the configuration is read, or the run ends with code 2 changing nothing.
#include "driver_fixture.h"
#include "start_tree.h"

#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "platform/dos_time.h"
#include "platform/run_error.h"
#include "support/router_lines.h"
#include "support/tree_snapshot.h"

#include <algorithm>

namespace drivertest {
namespace {

// Only a Rename record needs the extension, that of the backup file; Delete records leave it
// empty.
JournalRecord Record(JournalType type, std::string path, std::string extension = {}) {
    JournalRecord record;
    record.Type = type;
    record.Path = std::move(path);
    record.Extension = std::move(extension);
    return record;
}

const std::string WayOn = "ERROR -   JOURNAL=ASIDE keeps the journal under a new name, undoes "
                          "nothing of it and goes on";

class JournalRecoveryTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        WriteStartTree(root_, "C:\\");
        // What the killed run had done: MAIN.PRG replaced (the old one saved as MAIN.BAK)
        // and NEW.PRG added.
        WriteHost("MAIN.PRG", "new main");
        WriteHost("MAIN.BAK", "old main");
        WriteHost("NEW.PRG", "new");
        Transcript.Attach();
    }

    // Whether the transcript of the screen holds this line.
    bool Wrote(const std::string& line) {
        // Lines taken from the transcript are kept in written_, so a second call in the same test
        // still finds a line that an earlier call took.
        const std::vector<std::string> lines = Transcript.TakeAll();
        written_.insert(written_.end(), lines.begin(), lines.end());
        return std::find(written_.begin(), written_.end(), line) != written_.end();
    }

    // The lines written so far are forgotten.
    void ForgetWritten() {
        Transcript.TakeAll();
        written_.clear();
    }

    void WriteJournal(const std::string& bytes) {
        WriteHost("KEM.UND", bytes);
        // The file's time is what the undo message shows: these values become "20261220 235958".
        // DOS times count in steps of two seconds, so the seconds must be even. A failed ASSERT_EQ
        // leaves this helper, not the test that called it.
        ASSERT_EQ(dos::SetFTime("C:\\KEM.UND", dos::PackTime({2026, 12, 20, 23, 59, 58})), 0);
    }

    // A record names the step that undoes a change, and the undo runs from the last record to the
    // first: NEW.PRG is deleted, then the new MAIN.PRG, and then MAIN.BAK is renamed to MAIN.PRG.
    // The other order would rename onto a file that still exists.
    static std::string KilledRunJournal() {
        return JournalLine(Record(JournalType::Rename, "C:\\MAIN.PRG", ".BAK")) +
               JournalLine(Record(JournalType::Delete, "C:\\MAIN.PRG")) +
               JournalLine(Record(JournalType::Delete, "C:\\NEW.PRG"));
    }

    testsupport::RouterLines Transcript;

  private:
    std::vector<std::string> written_;
};

TEST_F(JournalRecoveryTest, TheInterruptedInstallationIsUndoneAndTheRunGoesOn) {
    WriteJournal(KilledRunJournal());
    EXPECT_EQ(Run("kem", {}), 0);
    EXPECT_TRUE(Wrote("Undoing the installation interrupted on 20261220 235958"));
    EXPECT_TRUE(Wrote("Rename file C:\\MAIN.BAK to C:\\MAIN.PRG"));
    EXPECT_EQ(ReadHost("MAIN.PRG"), "old main");
    EXPECT_FALSE(HostExists("MAIN.BAK"));
    EXPECT_FALSE(HostExists("NEW.PRG"));
    EXPECT_FALSE(HostExists("KEM.UND"));
    EXPECT_FALSE(HostExists("KEM.INI")); // the configuration was read after the undo
}

TEST_F(JournalRecoveryTest, TheLogSaysSoWhenItOpens) {
    WriteJournal(KilledRunJournal());
    WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\n[Quom]\r\nFormat=1\r\nSourceDir=C:\\\r\n"
                         "Files=A.LZH\r\nLogFile1=C:\\KEM.LOG\r\n");
    EXPECT_EQ(Run("kem", {}), 0);
    const std::string log = ReadHost("KEM.LOG");
    // Every line of the undo, after the log's banner.
    EXPECT_NE(log.find("KEM : Veldrak Installation Tool, v 1.19\r\n"
                       "Undoing the installation interrupted on 20261220 235958\r\n"
                       "UNDO THE INSTALLATION!\r\n"
                       "Delete file C:\\NEW.PRG\r\n"
                       "Delete file C:\\MAIN.PRG\r\n"
                       "Rename file C:\\MAIN.BAK to C:\\MAIN.PRG\r\n"),
              std::string::npos)
        << log;
}

TEST_F(JournalRecoveryTest, AJournalThatCannotBeUndoneEndsTheRunWithCodeTwo) {
    struct Case {
        const char* Title;
        std::string Journal;
        std::string Line;
        std::string JournalAfter;
        std::string Check;
    } cases[] = {
        {"a wrong checksum in the middle",
         "00000000" + KilledRunJournal().substr(8),
         "ERROR - The undo journal C:\\KEM.UND is damaged; nothing is undone",
         {},
         "ERROR -   Its records cannot be trusted: put back by hand what the interrupted "
         "installation changed"},
        // The backup is gone: the rename back fails, and the older record waits for it.
        {"an undo that cannot finish",
         JournalLine(Record(JournalType::Delete, "C:\\NEW.PRG")) +
             JournalLine(Record(JournalType::Rename, "C:\\MAIN.PRG", ".BU0")) +
             JournalLine(Record(JournalType::Delete, "C:\\MAIN.PRG")),
         "ERROR -   rename C:\\MAIN.BU0 to C:\\MAIN.PRG",
         JournalLine(Record(JournalType::Delete, "C:\\NEW.PRG")) +
             JournalLine(Record(JournalType::Rename, "C:\\MAIN.PRG", ".BU0")),
         "ERROR -   Check why the step failed (the file or directory it names, its rights, "
         "free space);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        WriteStartTree(root_, "C:\\");
        WriteHost("MAIN.PRG", "new main");
        WriteJournal(c.Journal);
        Transcript.Attach();
        ForgetWritten();
        EXPECT_EQ(Run("kem", {}), 2);
        EXPECT_TRUE(ScreenShows(c.Line));
        // What to check, and the way on.
        EXPECT_TRUE(Wrote(c.Check));
        EXPECT_TRUE(Wrote(WayOn));
        EXPECT_TRUE(ScreenShows("Press Enter to return to DOS."));
        EXPECT_EQ(ReadHost("KEM.UND"), c.JournalAfter.empty() ? c.Journal : c.JournalAfter);
        EXPECT_TRUE(HostExists("KEM.INI")); // nothing read, nothing installed
        EXPECT_EQ(ReadHost("NEW.PRG"), "new");
    }
}

// A journal starts with the binding to the directory it was written in: found there it is
// undone; found under another drive mapping, in a copy of the tree or in a directory put in
// the place of its own, it would undo another tree's changes, and is refused.
TEST_F(JournalRecoveryTest, AJournalBoundToAnotherPlaceIsRefused) {
    const JournalRecord here = BindingOf("C:\\");
    ASSERT_FALSE(here.Path.empty());
    JournalRecord otherHost = here, otherInode = here, otherDirectory = here;
    otherHost.HostPath += "-copy";
    otherInode.Inode += 1;
    otherDirectory.Path = "C:\\VELDRAK\\";
    struct Case {
        const char* Title;
        JournalRecord Binding;
    } cases[] = {
        {"another host directory", otherHost},
        {"another directory in its place", otherInode},
        {"another drive mapping", otherDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        const std::string journal = JournalLine(c.Binding) + KilledRunJournal();
        WriteJournal(journal);
        const testsupport::TreeSnapshot before = testsupport::TakeTreeSnapshot(root_);
        EXPECT_EQ(Run("kem", {}), 2);
        EXPECT_TRUE(Wrote("ERROR - The undo journal C:\\KEM.UND belongs to another directory; "
                          "nothing is undone"));
        EXPECT_TRUE(Wrote("ERROR -   written for " + c.Binding.Path + " at " + c.Binding.HostPath +
                          " (device " + std::to_string(c.Binding.Device) + ", inode " +
                          std::to_string(c.Binding.Inode) + ")"));
        EXPECT_TRUE(Wrote("ERROR -   found in " + here.Path + " at " + here.HostPath + " (device " +
                          std::to_string(here.Device) + ", inode " + std::to_string(here.Inode) +
                          ")"));
        EXPECT_TRUE(Wrote("ERROR -   Run in the directory it was written for, under the same "
                          "drive mapping, to undo it;"));
        EXPECT_TRUE(Wrote(WayOn));
        EXPECT_EQ(testsupport::Differences(testsupport::TakeTreeSnapshot(root_), before),
                  std::vector<std::string>());
    }
    // Bound to this directory: undone as a journal without a binding is.
    WriteJournal(JournalLine(here) + KilledRunJournal());
    EXPECT_EQ(Run("kem", {}), 0);
    EXPECT_EQ(ReadHost("MAIN.PRG"), "old main");
    EXPECT_FALSE(HostExists("NEW.PRG"));
    EXPECT_FALSE(HostExists("KEM.UND"));
}

// A dry run over a pending journal says at once that a real run undoes it first, shows that
// undo, and stops there: planning over the half-installed tree would show another run.
// JOURNAL=ASIDE, the way on from a journal that no run gets past: the journal gets the first
// free name of KEM.U00 ... KEM.U99, replacing nothing, nothing of it is undone, and the run
// goes on as usual. Under Trace that is only said, and the dry run goes on.
TEST_F(JournalRecoveryTest, JournalAsideSetsTheJournalAsideUnderANewName) {
    const std::string damaged = "00000000" + KilledRunJournal().substr(8);
    WriteJournal(damaged);
    MakeHostDir("KEM.U00");
    WriteHost("KEM.U01", "older");
    ForgetWritten();
    const testsupport::TreeSnapshot before = testsupport::TakeTreeSnapshot(root_, {"KEM.INI"});
    EXPECT_EQ(Run("kem", {"JOURNAL=ASIDE", "TRACE"}), 0);
    EXPECT_TRUE(Wrote("WARNING - The undo journal C:\\KEM.UND is set aside as C:\\KEM.U02 by a "
                      "run without TRACE; nothing of it is undone"));
    EXPECT_EQ(testsupport::Differences(testsupport::TakeTreeSnapshot(root_, {"KEM.INI"}), before),
              std::vector<std::string>());

    WriteStartTree(root_, "C:\\");
    WriteHost("MAIN.PRG", "new main");
    WriteHost("NEW.PRG", "new");
    WriteJournal(damaged);
    EXPECT_EQ(Run("kem", {"JOURNAL=ASIDE"}), 0);
    EXPECT_TRUE(Wrote("WARNING - The undo journal C:\\KEM.UND is set aside as C:\\KEM.U02; the "
                      "installation it records is not undone"));
    EXPECT_FALSE(HostExists("KEM.UND"));
    EXPECT_EQ(ReadHost("KEM.U02"), damaged);
    EXPECT_EQ(ReadHost("KEM.U01"), "older");
    EXPECT_EQ(ReadHost("MAIN.PRG"), "new main"); // not undone
    EXPECT_EQ(ReadHost("NEW.PRG"), "new");
    EXPECT_FALSE(HostExists("KEM.INI")); // the run went on

    // Every name taken (KEM.U00 by the directory above): the run ends with code 2 and
    // changes nothing.
    for (int n = 1; n < 100; ++n)
        WriteHost("KEM.U" + std::string(1, static_cast<char>('0' + n / 10)) +
                      static_cast<char>('0' + n % 10),
                  "taken");
    WriteStartTree(root_, "C:\\");
    WriteJournal(damaged);
    const testsupport::TreeSnapshot full = testsupport::TakeTreeSnapshot(root_);
    ForgetWritten();
    EXPECT_EQ(Run("kem", {"JOURNAL=ASIDE"}), 2);
    EXPECT_TRUE(Wrote("ERROR - The undo journal C:\\KEM.UND cannot be set aside: C:\\KEM.U00 to "
                      ".U99 exist"));
    EXPECT_EQ(testsupport::Differences(testsupport::TakeTreeSnapshot(root_), full),
              std::vector<std::string>());
}

TEST_F(JournalRecoveryTest, UnderTraceTheUndoIsShownAndTheDryRunStops) {
    WriteJournal(KilledRunJournal());
    WriteHost("KEM.INI", "[Veldrak]\r\nVersion=3.0B\r\n");
    const testsupport::TreeSnapshot before = testsupport::TakeTreeSnapshot(root_);
    EXPECT_EQ(Run("kem", {"Trace"}), 2);
    const std::vector<std::string> lines = Transcript.TakeAll();
    const std::vector<std::string> expected = {
        "WARNING - The tree holds an unfinished installation, interrupted on 20261220 235958, "
        "which a run without TRACE undoes first",
        "UNDO THE INSTALLATION!",
        "COMMAND - del C:\\NEW.PRG",
        "COMMAND - del C:\\MAIN.PRG",
        "COMMAND - rename C:\\MAIN.BAK C:\\MAIN.PRG",
        "ERROR - The dry run stops here: run without TRACE to undo the unfinished installation, "
        "then try again",
        "The installation did not complete.",
        "Press Enter to return to DOS. "};
    const auto first = std::find(lines.begin(), lines.end(), expected.front());
    EXPECT_EQ(std::vector<std::string>(first, lines.end()), expected);
    // Nothing changed: the journal and the configuration stay for the real run.
    EXPECT_EQ(testsupport::Differences(testsupport::TakeTreeSnapshot(root_), before),
              std::vector<std::string>());
}

// A run's changes are journalled while it installs, the descriptor's extraction first, and
// its undo leaves no journal; under Trace nothing is journalled.
TEST_F(JournalRecoveryTest, ARunJournalsItsChangesOnlyWhileTheyMayBeUndone) {
    struct Case {
        const char* Title;
        std::vector<std::string> Parameters;
        bool Change;
        bool JournalWhileRunning;
    } cases[] = {
        {"a change", {}, true, true},
        {"a change under Trace", {"Trace"}, true, false},
        // The extraction of the descriptor is journalled before it is made.
        {"no change but the descriptor's extraction", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        dos::InitScreenForTesting(25, dos::BackEndKind::None);
        WriteStartTree(root_, "C:\\");
        bool journalWhileRunning = false;
        const bool change = c.Change;
        dos::SetKeySource(std::make_unique<HookedKeys>("\r", [&, change] {
            if (change)
                RecordDelete(LastRun->Installation, "C:\\NEW.PRG");
            journalWhileRunning = HostExists("KEM.UND");
            dos::RunError(dos::ErrDiskWrite);
        }));
        EXPECT_EQ(Run("kem", c.Parameters), dos::ErrDiskWrite);
        EXPECT_EQ(journalWhileRunning, c.JournalWhileRunning);
        EXPECT_FALSE(HostExists("KEM.UND"));
    }
}

} // namespace
} // namespace drivertest
