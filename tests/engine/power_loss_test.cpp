// The power-loss proof: an installation of a small package of several modules (a replace, an
// add into a new directory, an append, catalog edits and CRC script edits, and adds whose
// records are written ahead together) is recorded
// change by change and flush by flush. At every point of that record a power loss is
// simulated in several forms (every unflushed change lost; every one kept; the unflushed
// writes of one file lost, for each such file; the unflushed names of one directory lost,
// for each such directory), the tree a disk could then hold is built, and the next run's
// undo from the journal must give back the tree as it was before the package, or the
// package stays completely installed. The same for a failed installation and its undo in
// the process, and for the next run's undo cut in turn.
//
// The records share flushes (undo_journal.h): those written ahead share one, and a backup
// copy's own flush waits, with its records', for its original's first change, where one
// syncfs serves every copy waiting. The cut points between a copy and that flush, and right
// after it, are among those simulated; the record of the installation is checked to hold
// those shared flushes, so that the simulation covers them.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/crc_script.h"
#include "engine/file_commands.h"
#include "engine/undo_journal.h"
#include "platform/run_error.h"
#include "support/disk_model.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace enginetest {
namespace {

using testsupport::DiskModel;

constexpr const char* JournalPath = "C:\\KEM.UND";
using dos::HostEventType;
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";

class PowerLossTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteVeldrakFiles({.InstalledMain = 3000, .Readme = 2000, .NewMain = 3500, .More = 900});
        WriteCatalogsAndScript(40);
        Members = {{"MEMBER.PRG", Content("member program ", 2500)}};
        OpenArchive(Members, Packed(1997, 3, 3));
        // The host paths the layer records are the canonical ones.
        Root = std::filesystem::canonical(root_).string();
        dos::SkipFlushes(true);
    }

    void TearDown() override {
        dos::RecordHostEvents(false);
        dos::SkipFlushes(false);
        EngineTest::TearDown();
    }

    void Plan() {
        const std::string nl = "C:\\VELDRAK\\NL\\";
        const std::string pkg = "C:\\VELDRAK\\PKG\\";
        const std::string list = nl + "MU-LST-1.CAT";
        auto moduleEnd = [this] { Commands.Add<InstallCommand>(); };
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<ReplaceFileCommand>(Sources, pkg + "MAIN.PRG", nl + "MAIN.PRG");
        Commands.Add<ReplaceCrcEntryCommand>(Sources, Script, nl + "F1010.PRG", "FFFF", "FFFFFFFF");
        Commands.Add<AddCatalogEntryCommand>(Sources, list, "MAIN.LST,the main list", "<E1020");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<CreateDirectoryCommand>(nl + "SUB\\NEW2.PRG");
        Commands.Add<AddFileCommand>(Sources, pkg + "NEW2.PRG", nl + "SUB\\NEW2.PRG");
        Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + "SUB\\NEW2.PRG", "4321", "FEDCBA98");
        moduleEnd();
        Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
        Commands.Add<AppendFileCommand>(Sources, pkg + "MORE.TXT", nl + "README.TXT");
        Commands.Add<AddFileCommand>(Sources, "C:\\PKG\\DEMO.LZH>0", nl + "MEMBER.PRG");
        Commands.Add<ReplaceCatalogEntryCommand>(Sources, nl + "BAR-BLK.CAT", "OLD.BLK,new", ">");
        moduleEnd();
        // Adds of new files with nothing between them that writes a record: their records
        // are written ahead together.
        for (const char* name : {"EXTRA1.TXT", "EXTRA2.TXT", "EXTRA3.TXT"}) {
            Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
            Commands.Add<AddFileCommand>(Sources, pkg + "MORE.TXT", nl + name);
            Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + name, "1111", "22222222");
            moduleEnd();
        }
        if (FailingLast) {
            // Its source goes after the pre-check: the copy fails, and the list with it,
            // before any kept catalog or the script is written back.
            Commands.Add<ChangeDirectoryCommand>("C:\\VELDRAK\\");
            Commands.Add<AddFileCommand>(Sources, pkg + "LAST.TXT", nl + "LAST.TXT");
            moduleEnd();
        }
    }

    void Prepare() {
        ResetEngine(Installation);
        KeepUndoJournal(Installation.Journal, JournalPath);
        DisposeSources(Sources);
        for (int16_t i = 0; i < static_cast<int16_t>(Members.size()); ++i)
            Sources.Add<MemberSource>(Archive.get(), i);
        ChangeTo("C:\\VELDRAK");
        Plan();
        ASSERT_EQ(PrecheckCommands(Installation, Commands), PrecheckOutcome::Passed);
    }

    // The whole installation, committed, with every host event it caused.
    std::vector<dos::HostEvent> RecordInstallation() {
        Prepare();
        dos::ResetFaults();
        dos::RecordHostEvents(true);
        EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
        CommitRollback(Installation);
        std::vector<dos::HostEvent> events = dos::TakeHostEvents();
        dos::RecordHostEvents(false);
        DisposeCommands(Commands);
        TakeLines();
        return events;
    }

    // The tree after the power loss is put on the disk, and the next run's undo runs on it.
    // The result: how the tree ended ("before", "installed") or what is wrong with it.
    std::string RecoverFrom(const testsupport::TreeSnapshot& crashed) {
        Report.clear();
        const std::string unwritten = testsupport::RestoreTree(root_, crashed);
        if (!unwritten.empty())
            return "the crashed tree could not be put on the disk: " + unwritten;
        ResetEngine(Installation);
        // The journal and the undo's lines, for a failure's message.
        Report = "\njournal:\n" + (HostExists("KEM.UND") ? ReadHost("KEM.UND") : std::string()) +
                 "undo:";
        const RecoveryOutcome outcome = RecoverUndoJournal(Installation, JournalPath);
        for (const std::string& line : TakeLines())
            Report += "\n  " + line;
        if (outcome == RecoveryOutcome::Damaged || outcome == RecoveryOutcome::RecordsLeft)
            return "the undo did not finish";
        if (HostExists("KEM.UND"))
            return "the journal stayed";
        const Tree tree = Snapshot();
        if (testsupport::WithoutTimes(tree) == Installed)
            return "installed";
        const std::vector<std::string> changes = testsupport::Differences(tree, Before);
        if (changes.empty())
            return "before";
        std::string text = "neither tree:";
        for (const std::string& line : changes)
            text += " " + line + ";";
        return text;
    }

    // The host path's name in the tree ("VELDRAK/NL/MAIN.PRG"), empty outside it.
    std::string NameOf(const std::string& host) const {
        return host.rfind(Root + "/", 0) == 0 ? host.substr(Root.size() + 1) : std::string();
    }

    // What the simulation of power losses over a record found.
    struct Simulated {
        int Forms = 0, Undone = 0, Installed = 0;
        int MissingCopies = 0; // undos that found a copy missing behind its records
        int WrongCopies = 0;   // undos that found a copy failing its check
    };

    // A power loss after each event of the record, in every form the disk allows; false (the
    // failure added) at the first tree that is neither before nor installed.
    bool Simulate(const std::vector<dos::HostEvent>& events, Simulated& simulated) {
        DiskModel disk(Root, Before);
        for (size_t point = 0; point <= events.size(); ++point) {
            if (point > 0)
                disk.Apply(events[point - 1]);
            std::vector<std::pair<std::string, testsupport::TreeSnapshot>> crashes = {
                {"all unflushed lost", disk.CrashTree(DiskModel::Loss::AllLost)},
                {"all unflushed kept", disk.CrashTree(DiskModel::Loss::AllKept)}};
            for (const std::string& file : disk.UnflushedFiles())
                crashes.emplace_back("unflushed writes of " + file + " lost",
                                     disk.CrashTree(DiskModel::Loss::OneFileLost, file));
            for (const std::string& directory : disk.UnflushedDirectories())
                crashes.emplace_back("unflushed names in /" + directory + " lost",
                                     disk.CrashTree(DiskModel::Loss::OneDirectoryLost, directory));
            for (const auto& [form, crashed] : crashes) {
                const std::string result = RecoverFrom(crashed);
                ++simulated.Forms;
                simulated.Undone += result == "before";
                simulated.Installed += result == "installed";
                simulated.MissingCopies +=
                    Report.find(" is missing; the file is left") != std::string::npos;
                simulated.WrongCopies +=
                    Report.find(" does not hold what its record says") != std::string::npos;
                if (result != "before" && result != "installed") {
                    ADD_FAILURE() << "power loss after event " << point << " of " << events.size()
                                  << " (" << form << "): " << result << Report;
                    return false;
                }
            }
        }
        return true;
    }

    std::vector<Member> Members;
    std::string Report;
    std::string Root;
    Tree Before, Installed;
    bool FailingLast = false;
};

TEST_F(PowerLossTest, APowerLossAtAnyPointLeavesTheTreeBeforeThePackageOrInstalled) {
    Before = Snapshot();
    const std::vector<dos::HostEvent> events = RecordInstallation();
    Installed = testsupport::WithoutTimes(Snapshot());
    ASSERT_NE(Installed, testsupport::WithoutTimes(Before));
    ASSERT_GT(events.size(), 50u);
    Simulated simulated;
    if (!Simulate(events, simulated))
        return;
    std::printf("[ power ] %zu cut points, %d power losses simulated: %d undone, %d installed; "
                "%d found a backup copy missing, %d one cut short\n",
                events.size() + 1, simulated.Forms, simulated.Undone, simulated.Installed,
                simulated.MissingCopies, simulated.WrongCopies);
    EXPECT_GT(simulated.Undone, 0);
    EXPECT_GT(simulated.Installed, 0);
    // A copy's records reach the disk before the copy (a later record's flush takes them
    // along), and the undo then finds the copy missing or cut short and keeps its original.
    EXPECT_GT(simulated.MissingCopies, 0);
    EXPECT_GT(simulated.WrongCopies, 0);
}

// The flushes of the installation, as the record holds them: the records written ahead share
// one flush, each backup copy is flushed only by the syncfs before its original's first
// change (with the copies waiting beside it and its records), and the commit follows one
// syncfs of the drives.
TEST_F(PowerLossTest, TheRecordsAndTheBackupCopiesShareTheirFlushes) {
    const std::vector<dos::HostEvent> events = RecordInstallation();
    auto isFlush = [](const dos::HostEvent& e) {
        return e.Type == HostEventType::SyncFile || e.Type == HostEventType::SyncDirectory ||
               e.Type == HostEventType::SyncAll;
    };
    auto isChange = [&](const dos::HostEvent& e) {
        return !isFlush(e) && !e.Path.ends_with("/KEM.UND");
    };
    // The first event at or after `from` that holds; events.size() when none does.
    auto next = [&](size_t from, auto holds) {
        while (from < events.size() && !holds(events[from]))
            ++from;
        return from;
    };
    auto journalled = [&](const std::string& text) {
        return next(0, [&](const dos::HostEvent& e) {
            return e.Type == HostEventType::Write && e.Path.ends_with("/KEM.UND") &&
                   e.Bytes.find(text) != std::string::npos;
        });
    };
    // The journal's flushes: its creation with the replace's R record (data and entry), the
    // new file's D, those written ahead before the first edits (M of the new directory, D of
    // two backup copies, D of the add into it), D of the append's copy, D of an add, A of the
    // read-only catalog, D of its copy, those written ahead before the last adds, and the
    // commit. The directory of the replace's rename. Three syncfs: before the append changes
    // its file (the three copies made by then), before the read-only catalog is written back
    // (its copy), and before the commit: 14 flushes. Before the flushes were shared, the
    // same installation made 31: 20 of the journal, 6 of directories, 4 of copies, 1 syncfs.
    int journalFlushes = 0, directoryFlushes = 0, fileSystemFlushes = 0, otherFlushes = 0;
    for (const dos::HostEvent& e : events) {
        if (!isFlush(e))
            continue;
        if (e.Type == HostEventType::SyncFile && e.Path.ends_with("/KEM.UND"))
            ++journalFlushes;
        else if (e.Type == HostEventType::SyncDirectory)
            ++directoryFlushes;
        else if (e.Type == HostEventType::SyncAll)
            ++fileSystemFlushes;
        else
            ++otherFlushes;
    }
    EXPECT_EQ(journalFlushes, 9);
    EXPECT_EQ(directoryFlushes, 2); // the new journal's and the rename's
    EXPECT_EQ(fileSystemFlushes, 3);
    EXPECT_EQ(otherFlushes, 0); // no copy is flushed on its own
    // Written ahead: four records, then one flush, then the first of their changes.
    const size_t ahead = journalled(" M C:\\VELDRAK\\NL\\SUB\\");
    ASSERT_LT(ahead, events.size());
    for (const char* record :
         {" D C:\\VELDRAK\\LHA\\CRC-NL.BAK", " D C:\\VELDRAK\\NL\\MU-LST-1.BAK",
          " D C:\\VELDRAK\\NL\\SUB\\NEW2.PRG"})
        EXPECT_LT(journalled(record), next(ahead, isFlush)) << record;
    EXPECT_LT(next(ahead, isFlush), next(ahead, isChange));
    // Each copy: its records, then no flush of its own, and a syncfs before its original's
    // first change.
    for (const char* copy :
         {"VELDRAK/LHA/CRC-NL", "VELDRAK/NL/MU-LST-1", "VELDRAK/NL/README", "VELDRAK/NL/BAR-BLK"}) {
        const std::string backup = std::string(copy) + ".BAK";
        const size_t made = next(0, [&](const dos::HostEvent& e) {
            return e.Type == HostEventType::Create && NameOf(e.Path) == backup;
        });
        ASSERT_LT(made, events.size()) << backup;
        const size_t changed = next(made, [&](const dos::HostEvent& e) {
            return isChange(e) && NameOf(e.Path).starts_with(std::string(copy) + ".") &&
                   NameOf(e.Path) != backup;
        });
        ASSERT_LT(changed, events.size()) << backup;
        const size_t copied = next(made, [&](const dos::HostEvent& e) {
            return e.Type == HostEventType::Write && e.Path.ends_with("/KEM.UND") &&
                   e.Bytes.find(" C .BAK ") != std::string::npos;
        });
        const size_t synced =
            next(made, [](const dos::HostEvent& e) { return e.Type == HostEventType::SyncAll; });
        EXPECT_LT(copied, synced) << backup;
        EXPECT_LT(synced, changed) << backup;
    }
    // The commit record after the last syncfs, and flushed before the journal goes.
    const size_t commit = journalled(" K\r\n");
    ASSERT_LT(commit, events.size());
    EXPECT_EQ(events[commit - 1].Type, HostEventType::SyncAll);
    EXPECT_EQ(events[commit + 1].Type, HostEventType::SyncFile);
}

// An installation that fails at its last module, after its backup copies were made and
// before the kept catalogs and the script are written back, is undone in the process: the
// copies still waiting for their flush reach the disk before the undo deletes their
// originals. A power loss at any point of the installation or of its undo leaves the tree
// before the package.
TEST_F(PowerLossTest, APowerLossDuringTheUndoOfAFailedInstallationLeavesTheTreeBefore) {
    FailingLast = true;
    WriteHost("VELDRAK\\PKG\\LAST.TXT", "the last module");
    Before = Snapshot();
    Prepare();
    std::filesystem::remove(Host("VELDRAK/PKG/LAST.TXT"));
    Before.erase("VELDRAK/PKG/LAST.TXT");
    dos::ResetFaults();
    dos::RecordHostEvents(true);
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Failure);
    static_cast<void>(UndoInstallation(Installation));
    const std::vector<dos::HostEvent> events = dos::TakeHostEvents();
    dos::RecordHostEvents(false);
    DisposeCommands(Commands);
    const std::vector<std::string> lines = TakeLines();
    ASSERT_NE(std::find(lines.begin(), lines.end(), "UNDO THE INSTALLATION!"), lines.end());
    ASSERT_EQ(testsupport::Differences(Snapshot(), Before), NoChanges);
    // The copies were waiting: none was flushed before the undo began.
    const auto undo = std::find_if(events.begin(), events.end(), [](const dos::HostEvent& e) {
        return e.Type == HostEventType::Delete && e.Path.ends_with("/BAR-BLK.CAT");
    });
    ASSERT_NE(undo, events.end());
    EXPECT_EQ(
        std::count_if(events.begin(), undo,
                      [](const dos::HostEvent& e) { return e.Type == HostEventType::SyncAll; }),
        2); // before the append, and the undo's first
    Simulated simulated;
    if (!Simulate(events, simulated))
        return;
    std::printf("[ power ] %zu cut points of a failed installation and its undo, %d power losses "
                "simulated: %d undone\n",
                events.size() + 1, simulated.Forms, simulated.Undone);
    EXPECT_EQ(simulated.Undone, simulated.Forms);
    EXPECT_GT(simulated.MissingCopies + simulated.WrongCopies, 0);
}

// The next run's undo is cut by a power loss too, at every point of it: the run after it
// finishes the undo.
TEST_F(PowerLossTest, APowerLossDuringTheUndoIsFinishedByTheRunAfter) {
    Before = Snapshot();
    DiskModel disk(Root, Before);
    const std::vector<dos::HostEvent> events = RecordInstallation();
    Installed = testsupport::WithoutTimes(Snapshot());
    int undos = 0, forms = 0;
    for (size_t point = 1; point <= events.size(); ++point) {
        disk.Apply(events[point - 1]);
        // The installation cut with every unflushed change kept: the most for the undo to do.
        const testsupport::TreeSnapshot crashed = disk.CrashTree(DiskModel::Loss::AllKept);
        ASSERT_EQ(testsupport::RestoreTree(root_, crashed), "") << "after event " << point;
        if (!HostExists("KEM.UND"))
            continue;
        ResetEngine(Installation);
        dos::RecordHostEvents(true);
        static_cast<void>(RecoverUndoJournal(Installation, JournalPath));
        const std::vector<dos::HostEvent> undo = dos::TakeHostEvents();
        dos::RecordHostEvents(false);
        TakeLines();
        ++undos;
        DiskModel undoDisk(Root, crashed);
        for (size_t cut = 1; cut < undo.size(); ++cut) {
            undoDisk.Apply(undo[cut - 1]);
            for (const DiskModel::Loss loss :
                 {DiskModel::Loss::AllLost, DiskModel::Loss::AllKept}) {
                const std::string result = RecoverFrom(undoDisk.CrashTree(loss));
                ++forms;
                if (result != "before" && result != "installed") {
                    ADD_FAILURE() << "power loss after event " << point << " of the installation, "
                                  << cut << " of its undo ("
                                  << (loss == DiskModel::Loss::AllLost ? "all lost" : "all kept")
                                  << "): " << result << Report;
                    return;
                }
            }
        }
    }
    std::printf("[ power ] %d undos cut at every point, %d power losses simulated\n", undos, forms);
    EXPECT_GT(undos, 0);
}

// A crashed tree the disk cannot take whole (a full disk; here the file size limit of the
// process) is reported as such, and not taken for what the undo left: on a full disk the
// backup copies came back empty, and the undo was blamed for a script it could not restore.
TEST_F(PowerLossTest, ACrashedTreeTheDiskCannotTakeWholeIsReportedAsSuch) {
    Before = Snapshot();
    Tree crashed = Before;
    crashed["VELDRAK/NL/MAIN.BAK"] = crashed.at("VELDRAK/NL/MAIN.PRG");
    ASSERT_GT(crashed["VELDRAK/NL/MAIN.BAK"].Content.size(), 1000u);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small = {1000, limit.rlim_max};
    void (*const oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string result = RecoverFrom(crashed);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result, "the crashed tree could not be put on the disk: VELDRAK/NL/MAIN.BAK: " +
                          std::string(std::strerror(EFBIG)));
}

TEST_F(PowerLossTest, ABackupCopyRecordCarriesTheCopysCrcAndOldRecordsWithoutItStillRead) {
    struct Case {
        const char* Text;
        const char* Crc;
    } cases[] = {
        {"C .BAK 5434E021 C:\\VELDRAK\\LHA\\CRC-NL.BAT", "5434E021"},
        {"C .BAK C:\\VELDRAK\\LHA\\CRC-NL.BAT", ""}, // written by an earlier version
    };
    for (const Case& c : cases) {
        JournalRecord record;
        record.Type = JournalType::BackupCopied;
        record.Extension = ".BAK";
        record.CopyCrc = c.Crc;
        record.Path = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
        const std::string line = JournalLine(record);
        EXPECT_EQ(line.substr(9), std::string(c.Text) + "\r\n");
        std::vector<JournalRecord> records;
        ASSERT_EQ(ParseJournal(line, records), JournalContents::Records) << c.Text;
        EXPECT_EQ(records[0].CopyCrc, c.Crc) << c.Text;
        EXPECT_EQ(records[0].Extension, ".BAK") << c.Text;
        EXPECT_EQ(records[0].Path, record.Path) << c.Text;
    }
}

// A journal as a power loss can leave it: the backup copy is complete in the journal (its
// records reached the disk before the copy, whose flush waits for its original's first
// change, or a file system lost a flushed copy), but holds other bytes than its CRC says, or
// is not there at all while the delete record of its original follows. Its original was not
// changed after the copy, so it stays; the copy goes. A copy that passes its check restores
// the file as before, and a copy missing without that record after it was renamed back.
TEST_F(PowerLossTest, TheUndoRestoresFromABackupCopyOnlyWhenTheCopyPassesItsCheck) {
    const std::string original = ReadHost("VELDRAK\\LHA\\CRC-NL.BAT");
    BoundedString<8> crc;
    ASSERT_EQ(ComputeDiskFileCrc32(Script, crc), Outcome::Success);
    auto line = [](JournalType type, const std::string& path, const std::string& copyCrc = {}) {
        JournalRecord record;
        record.Type = type;
        record.Path = path;
        record.Extension = type == JournalType::BackupCopied ? ".BAK" : "";
        record.CopyCrc = copyCrc;
        return JournalLine(record);
    };
    const std::string copied = line(JournalType::Delete, "C:\\VELDRAK\\LHA\\CRC-NL.BAK") +
                               line(JournalType::BackupCopied, Script, std::string(crc.View()));
    const std::string journal = copied + line(JournalType::Delete, Script);
    const std::string wrong = "WARNING - The backup copy of " + std::string(Script) +
                              " does not hold what its record says; the file is left as it is";
    const std::string missing = "WARNING - The backup copy of " + std::string(Script) +
                                " is missing; the file is left as it is";
    struct Case {
        const char* What;
        std::optional<std::string> Copy; // none: missing
        std::string Now, After, Journal, Warning;
    } cases[] = {
        {"a copy cut short", original.substr(0, 100), original, original, journal, wrong},
        {"a copy of other bytes", std::string(original.size(), 'x'), original, original, journal,
         wrong},
        {"a sound copy, the file edited", original, "edited", original, journal, ""},
        {"no copy, the file as it was", std::nullopt, original, original, journal, missing},
        {"no copy and no edit record: renamed back", std::nullopt, original, original, copied, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Host("VELDRAK/LHA/CRC-NL.BAK"));
        if (c.Copy)
            WriteHost("VELDRAK\\LHA\\CRC-NL.BAK", *c.Copy);
        WriteHost("VELDRAK\\LHA\\CRC-NL.BAT", c.Now);
        WriteHost("KEM.UND", c.Journal);
        ResetEngine(Installation);
        EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone) << c.What;
        const std::vector<std::string> lines = TakeLines();
        EXPECT_EQ(ReadHost("VELDRAK\\LHA\\CRC-NL.BAT"), c.After) << c.What;
        EXPECT_FALSE(HostExists("VELDRAK\\LHA\\CRC-NL.BAK")) << c.What;
        EXPECT_FALSE(HostExists("KEM.UND")) << c.What;
        for (const std::string& warning : {wrong, missing})
            EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), warning == c.Warning ? 1 : 0)
                << c.What << ": " << warning;
    }
}

} // namespace
} // namespace enginetest
