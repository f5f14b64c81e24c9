// The power-loss proof: an installation of a small package of several modules (a replace, an
// add into a new directory, an append, catalog edits and CRC script edits, and adds whose
// records are written ahead together) is recorded
// change by change and flush by flush. At every point of that record a power loss is
// simulated in several forms (every unflushed change lost; every one kept; the unflushed
// writes of one file lost, for each such file), the tree a disk could then hold is built, and
// the next run's undo from the journal must give back the tree as it was before the package,
// or the package stays completely installed.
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

namespace enginetest {
namespace {

using testsupport::DiskModel;

constexpr const char* JournalPath = "C:\\KEM.UND";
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

    std::vector<Member> Members;
    std::string Report;
    std::string Root;
    Tree Before, Installed;
};

TEST_F(PowerLossTest, APowerLossAtAnyPointLeavesTheTreeBeforeThePackageOrInstalled) {
    Before = Snapshot();
    DiskModel disk(Root, Before);
    const std::vector<dos::HostEvent> events = RecordInstallation();
    Installed = testsupport::WithoutTimes(Snapshot());
    ASSERT_NE(Installed, testsupport::WithoutTimes(Before));
    ASSERT_GT(events.size(), 50u);
    // Every journal write is flushed, the records written ahead together.
    int journalWrites = 0, journalFlushes = 0;
    for (const dos::HostEvent& event : events) {
        if (!event.Path.ends_with("/KEM.UND"))
            continue;
        journalWrites += event.Type == dos::HostEventType::Write;
        journalFlushes += event.Type == dos::HostEventType::SyncFile;
    }
    EXPECT_EQ(journalFlushes, journalWrites - 2); // three records, one flush

    int forms = 0, undone = 0, installed = 0;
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
            ++forms;
            undone += result == "before";
            installed += result == "installed";
            if (result != "before" && result != "installed") {
                ADD_FAILURE() << "power loss after event " << point << " of " << events.size()
                              << " (" << form << "): " << result << Report;
                return;
            }
        }
    }
    std::printf("[ power ] %zu cut points, %d power losses simulated: %d undone, %d installed\n",
                events.size() + 1, forms, undone, installed);
    EXPECT_GT(undone, 0);
    EXPECT_GT(installed, 0);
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

// A journal as a power loss could leave it on a file system that lost a flushed copy: the
// backup copy is complete in the journal, but holds other bytes than its CRC says. Its
// original was not changed after the copy, so it stays; the copy goes. A copy that passes
// its check restores the file as before.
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
    const std::string journal = line(JournalType::Delete, "C:\\VELDRAK\\LHA\\CRC-NL.BAK") +
                                line(JournalType::BackupCopied, Script, std::string(crc.View())) +
                                line(JournalType::Delete, Script);
    struct Case {
        const char* What;
        std::string Copy, Now, After;
        bool Warned;
    } cases[] = {
        {"a copy cut short", original.substr(0, 100), original, original, true},
        {"a copy of other bytes", std::string(original.size(), 'x'), original, original, true},
        {"a sound copy, the file edited", original, "edited", original, false},
    };
    for (const Case& c : cases) {
        WriteHost("VELDRAK\\LHA\\CRC-NL.BAK", c.Copy);
        WriteHost("VELDRAK\\LHA\\CRC-NL.BAT", c.Now);
        WriteHost("KEM.UND", journal);
        ResetEngine(Installation);
        EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone) << c.What;
        const std::vector<std::string> lines = TakeLines();
        EXPECT_EQ(ReadHost("VELDRAK\\LHA\\CRC-NL.BAT"), c.After) << c.What;
        EXPECT_FALSE(HostExists("VELDRAK\\LHA\\CRC-NL.BAK")) << c.What;
        EXPECT_FALSE(HostExists("KEM.UND")) << c.What;
        const std::string warning = "WARNING - The backup copy of " + std::string(Script) +
                                    " does not hold what its record says; the file is left as "
                                    "it is";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), c.Warned ? 1 : 0) << c.What;
    }
}

} // namespace
} // namespace enginetest
