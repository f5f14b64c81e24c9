// The undo journal: its lines read back as written, a torn last line ignored, damage in the
// middle refused, commits honoured; and the start-up undo of what a killed run left.
#include "engine_fixture.h"

#include "engine/undo_journal.h"

#include <cstring>

namespace enginetest {
namespace {

// Lies in the root of C:, where Journal() reads the same file by its host name KEM.UND.
constexpr const char* JournalPath = "C:\\KEM.UND";

class UndoJournalTest : public EngineTest {
  protected:
    // Gives the raw bytes of the file, so tests can compare journals and positions byte by byte.
    std::string Journal() const { return ReadHost("KEM.UND"); }

    // Builds a record in memory without touching a journal. The position and the binding fields
    // are not set here; a binding is filled in by the tests that need one.
    static JournalRecord Record(JournalType type, std::string path, std::string extension = {},
                                uint8_t attributes = 0) {
        JournalRecord record;
        record.Type = type;
        record.Path = std::move(path);
        record.Extension = std::move(extension);
        record.Attributes = attributes;
        return record;
    }

    // Joins the lines in the order given, which is oldest first as in a journal. No binding is put
    // in front, so the text looks like a journal of the previous version.
    static std::string Lines(const std::vector<JournalRecord>& records) {
        std::string text;
        for (const JournalRecord& record : records)
            text += JournalLine(record);
        return text;
    }
};

TEST_F(UndoJournalTest, ALineIsItsChecksumAndItsText) {
    // Eight hex digits, a blank, the type letter, a blank and the path. The checksum covers the
    // text after the first blank, without the line end. A commit has no path and ends right after
    // its letter.
    EXPECT_EQ(JournalLine(Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG")),
              "777C4B7D D C:\\VELDRAK\\NL\\MAIN.PRG\r\n");
    EXPECT_EQ(JournalLine(Record(JournalType::Commit, "")), "330C7795 K\r\n");
}

TEST_F(UndoJournalTest, EveryRecordTypeReadsBackAsWritten) {
    // Only names the journal to keep; the file appears with the first record.
    KeepUndoJournal(Installation.Journal, JournalPath);
    // A new journal starts with its binding, the directory it is written in.
    const std::string binding = JournalLine(BindingOf("C:\\"));
    // expanded from the current directory
    EXPECT_EQ(JournalDelete(Installation.Journal, "VELDRAK\\NL\\MAIN.PRG"),
              static_cast<int64_t>(binding.size()));
    // From here on the return values are ignored; the positions are checked below against the text
    // itself.
    JournalRename(Installation.Journal, "C:\\VELDRAK\\NL\\MAIN.DAT", ".BU0");
    JournalBackupCopied(Installation.Journal, "C:\\VELDRAK\\NL\\README.TXT", ".BAK");
    JournalRmdir(Installation.Journal, "C:\\VELDRAK\\NL\\SUB\\");
    JournalAttributes(Installation.Journal, "C:\\VELDRAK\\NL\\BAR-BLK.CAT", 0x21);
    const std::string text = Journal();
    // The last line end starts at size - 2, so a search from size - 3 skips it and finds the end
    // of the line before. Two bytes further the last record starts.
    EXPECT_EQ(LastJournalPosition(Installation.Journal),
              static_cast<int64_t>(text.rfind("\r\n", text.size() - 3) + 2));

    std::vector<JournalRecord> records;
    ASSERT_EQ(ParseJournal(text, records), JournalContents::Records);
    struct Case {
        JournalType Type;
        const char* Path;
        const char* Extension;
        uint8_t Attributes;
        const char* Text;
    } cases[] = {
        {JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG", "", 0, "D C:\\VELDRAK\\NL\\MAIN.PRG"},
        {JournalType::Rename, "C:\\VELDRAK\\NL\\MAIN.DAT", ".BU0", 0,
         "R .BU0 C:\\VELDRAK\\NL\\MAIN.DAT"},
        {JournalType::BackupCopied, "C:\\VELDRAK\\NL\\README.TXT", ".BAK", 0,
         "C .BAK C:\\VELDRAK\\NL\\README.TXT"},
        {JournalType::Rmdir, "C:\\VELDRAK\\NL\\SUB\\", "", 0, "M C:\\VELDRAK\\NL\\SUB\\"},
        {JournalType::Attributes, "C:\\VELDRAK\\NL\\BAR-BLK.CAT", "", 0x21,
         "A 21 C:\\VELDRAK\\NL\\BAR-BLK.CAT"},
    };
    // The binding is not handed out as a record, so five lines give five records. The check must
    // stop the test on a mismatch, because the loop below uses one index for both.
    ASSERT_EQ(records.size(), std::size(cases));
    ASSERT_EQ(text.substr(0, binding.size()), binding);
    // The first record starts right behind the binding; the loop moves this on line by line,
    // independently of the positions the parser reports.
    size_t position = binding.size();
    for (size_t i = 0; i < records.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(records[i].Type, c.Type) << c.Text;
        EXPECT_EQ(records[i].Path, c.Path) << c.Text;
        EXPECT_EQ(records[i].Extension, c.Extension) << c.Text;
        EXPECT_EQ(records[i].Attributes, c.Attributes) << c.Text;
        EXPECT_EQ(records[i].Position, static_cast<int64_t>(position)) << c.Text;
        // Skips nine bytes, the eight digits of the checksum and a blank, and compares two more
        // than the text for the line end. The attributes 0x21 appear as the hex digits 21.
        EXPECT_EQ(text.substr(position + 9, std::strlen(c.Text) + 2), std::string(c.Text) + "\r\n");
        position = text.find('\n', position) + 1;
    }
}

TEST_F(UndoJournalTest, ContentsOfJournalsAsAKilledRunLeavesThem) {
    const std::string d1 = JournalLine(Record(JournalType::Delete, "C:\\A.PRG"));
    const std::string r2 = JournalLine(Record(JournalType::Rename, "C:\\B.PRG", ".BAK"));
    const std::string m3 = JournalLine(Record(JournalType::Rmdir, "C:\\NEW\\"));
    const std::string commit = JournalLine(Record(JournalType::Commit, ""));
    // Changes the first digit of the checksum to one that surely differs. The same line serves
    // twice: as the last line it counts as torn, with a line after it as damage.
    std::string badMiddle = r2;
    badMiddle[0] = badMiddle[0] == '0' ? '1' : '0';
    const std::string unknown = "00000000 X C:\\A.PRG\r\n";
    // A checksum that holds over a text that is no record.
    const std::string noRecord = "X C:\\A.PRG";
    uint32_t crc;
    // Summed over the text alone, as JournalLine does, so this line passes the checksum and can be
    // refused only for its unknown type.
    Crc32Init(crc);
    Crc32Update(noRecord.data(), static_cast<ptrdiff_t>(noRecord.size()), crc);
    const std::string unknownWithSum =
        std::string(Crc32ToText(crc).View()) + " " + noRecord + "\r\n";
    // Cuts are chosen by the layout of a line. The first 14 bytes of the Rmdir line are 8 digits,
    // a blank, the letter, a blank and C:\, so it breaks off inside the path; 5 bytes of a line do
    // not even complete the checksum. A line whose text is whole but whose line end is missing is
    // dropped too. A commit cancels the records before it, not those after it.
    struct Case {
        const char* Title;
        std::string Bytes;
        JournalContents Contents;
        std::vector<std::string> Paths; // of the records to undo, oldest first
    } cases[] = {
        {"empty", "", JournalContents::NoRecords, {}},
        {"whole", d1 + r2 + m3, JournalContents::Records, {"C:\\A.PRG", "C:\\B.PRG", "C:\\NEW\\"}},
        {"last line without its end",
         d1 + r2 + m3.substr(0, m3.size() - 2),
         JournalContents::Records,
         {"C:\\A.PRG", "C:\\B.PRG"}},
        {"last line cut in its path",
         d1 + r2 + m3.substr(0, 14),
         JournalContents::Records,
         {"C:\\A.PRG", "C:\\B.PRG"}},
        {"last line with a wrong checksum",
         d1 + r2 + badMiddle,
         JournalContents::Records,
         {"C:\\A.PRG", "C:\\B.PRG"}},
        {"only a torn line", d1.substr(0, 5), JournalContents::NoRecords, {}},
        {"wrong checksum in the middle", d1 + badMiddle + m3, JournalContents::Damaged, {}},
        {"unknown type in the middle", d1 + unknown + m3, JournalContents::Damaged, {}},
        {"a checked text that is no record",
         d1 + unknownWithSum + m3,
         JournalContents::Damaged,
         {}},
        {"left by a package that had committed", d1 + r2 + commit, JournalContents::NoRecords, {}},
        {"a commit and a package after it",
         d1 + commit + r2 + m3,
         JournalContents::Records,
         {"C:\\B.PRG", "C:\\NEW\\"}},
        {"lines ended by LF alone",
         "330C7795 K\n" + d1.substr(0, d1.size() - 2) + "\n",
         JournalContents::Records,
         {"C:\\A.PRG"}},
    };
    for (const Case& c : cases) {
        std::vector<JournalRecord> records;
        EXPECT_EQ(ParseJournal(c.Bytes, records), c.Contents) << c.Title;
        std::vector<std::string> paths;
        for (const JournalRecord& record : records)
            paths.push_back(record.Path);
        // Damage must hand out no records at all, not even the good ones before the bad line; the
        // empty lists of those cases check this.
        EXPECT_EQ(paths, c.Paths) << c.Title;
    }
}

// The binding names the directory a journal was written in; its host path, the last field,
// may hold blanks. The binding in effect is the one after the last commit, and a journal
// of the previous version has none.
TEST_F(UndoJournalTest, TheBindingReadsBackAsWritten) {
    JournalRecord first;
    first.Type = JournalType::Binding;
    first.Path = "C:\\VELDRAK\\";
    first.HostPath = "/srv/drive c/VELDRAK";
    first.Device = 2049;
    // The largest unsigned 64-bit value, to show that the number is neither cut nor read as
    // signed.
    first.Inode = 18446744073709551615u;
    JournalRecord second = first;
    second.HostPath = "/srv/other";
    second.Inode = 7;
    const std::string d1 = JournalLine(Record(JournalType::Delete, "C:\\A.PRG"));
    const std::string commit = JournalLine(Record(JournalType::Commit, ""));
    // The checksum and its blank take nine bytes and are skipped. The blank inside the host path
    // needs no quoting, since that field runs to the end of the line.
    EXPECT_EQ(JournalLine(first).substr(9),
              "B 2049 18446744073709551615 C:\\VELDRAK\\ /srv/drive c/VELDRAK\r\n");
    struct Case {
        const char* Title;
        std::string Bytes;
        JournalContents Contents;
        std::string HostPath; // of the binding read, empty: none
    } cases[] = {
        {"bound", JournalLine(first) + d1, JournalContents::Records, first.HostPath},
        {"bound again after a commit", JournalLine(first) + d1 + commit + JournalLine(second) + d1,
         JournalContents::Records, second.HostPath},
        {"of the previous version", d1, JournalContents::Records, ""},
        {"a binding alone", JournalLine(first), JournalContents::NoRecords, first.HostPath},
    };
    for (const Case& c : cases) {
        std::vector<JournalRecord> records;
        JournalRecord binding;
        EXPECT_EQ(ParseJournal(c.Bytes, records, binding), c.Contents) << c.Title;
        EXPECT_EQ(binding.HostPath, c.HostPath) << c.Title;
        // The other fields are compared for the first binding only. The second differs from it in
        // its inode, and a journal without a binding leaves the record at its defaults.
        if (c.HostPath == first.HostPath) {
            EXPECT_EQ(binding.Path, first.Path) << c.Title;
            EXPECT_EQ(binding.Device, first.Device) << c.Title;
            EXPECT_EQ(binding.Inode, first.Inode) << c.Title;
        }
        // A binding must never turn up among the records to undo, not even one that stands in the
        // middle, after a commit.
        for (const JournalRecord& record : records)
            EXPECT_EQ(record.Type, JournalType::Delete) << c.Title;
    }
    // A binding whose numbers are no numbers is damage.
    for (const char* text : {"B 20x9 7 C:\\ /srv", "B 2049 C:\\ /srv", "B 1 2 C:\\"}) {
        uint32_t crc;
        Crc32Init(crc);
        Crc32Update(text, static_cast<ptrdiff_t>(std::strlen(text)), crc);
        const std::string line = std::string(Crc32ToText(crc).View()) + " " + text + "\r\n";
        std::vector<JournalRecord> records;
        JournalRecord binding;
        // The delete line follows so that the bad binding is not the last line, the one place
        // where a broken line may be forgiven as torn.
        EXPECT_EQ(ParseJournal(line + d1, records, binding), JournalContents::Damaged) << text;
    }
}

// A host path with a line break cannot stand in a line: the journal of such a directory
// has no binding, rather than a binding that would read as damage.
TEST_F(UndoJournalTest, AHostPathWithALineBreakGivesNoBinding) {
    // The scratch drive supplies a directory to work in; D: is then mapped again, to a directory
    // below it whose name holds the line break.
    const std::string root = MapScratchDrive('D') + "/line\nbreak";
    ASSERT_TRUE(std::filesystem::create_directory(root));
    dos::MapDrive('D', root);
    KeepUndoJournal(Installation.Journal, "D:\\KEM.UND");
    JournalDelete(Installation.Journal, "D:\\A.PRG");
    // Ends the journal but leaves its file in place, which is then read through the host path.
    StopUndoJournal(Installation.Journal);
    std::vector<JournalRecord> records;
    JournalRecord binding;
    EXPECT_EQ(ParseJournal(testsupport::ReadFile(root + "/KEM.UND"), records, binding),
              JournalContents::Records);
    // The delete is still journaled; the directory's name costs the journal its binding and
    // nothing else.
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(binding.Path, "");
}

TEST_F(UndoJournalTest, NoJournalIsKeptUntilAsked) {
    // -1 stands for no position. Recording and committing work the same without a journal, on the
    // list in memory alone.
    EXPECT_EQ(JournalDelete(Installation.Journal, "C:\\A.PRG"), -1);
    RecordDelete(Installation, "C:\\A.PRG");
    CommitRollback(Installation);
    EXPECT_FALSE(HostExists("KEM.UND"));
}

TEST_F(UndoJournalTest, ACommitAndAnUndoEachLeaveNoJournal) {
    KeepUndoJournal(Installation.Journal, JournalPath);
    CommitRollback(Installation); // nothing recorded: nothing written
    EXPECT_FALSE(HostExists("KEM.UND"));
    WriteHost("A.PRG", "a");
    RecordDelete(Installation, "C:\\A.PRG");
    EXPECT_TRUE(HostExists("KEM.UND"));
    CommitRollback(Installation);
    EXPECT_FALSE(HostExists("KEM.UND"));
    // The same record has two ends: committed, it leaves A.PRG in place; undone, as below, it
    // deletes the file. Either way the journal is gone afterwards.
    EXPECT_TRUE(HostExists("A.PRG"));

    RecordDelete(Installation, "C:\\A.PRG");
    UndoInstallation(Installation);
    EXPECT_FALSE(HostExists("KEM.UND"));
    EXPECT_FALSE(HostExists("A.PRG"));
}

// The undo cuts the journal back record by record, so a run killed while it undoes leaves
// only what is not undone yet.
TEST_F(UndoJournalTest, TheUndoCutsTheJournalBehindEachStep) {
    KeepUndoJournal(Installation.Journal, JournalPath);
    WriteHost("VELDRAK\\MAIN.PRG", "old");
    RecordDelete(Installation, "C:\\VELDRAK\\NEW.PRG");
    // The journal as it stands with one record; its size is also the place where the next record
    // will start.
    const std::string first = Journal();
    RecordDelete(Installation, "C:\\VELDRAK\\MORE.PRG");
    auto* records = &Installation.RollbackList;
    ASSERT_NE(records->First(), nullptr);
    // Undo the newest record alone, as the undo's first step does.
    auto* newest = static_cast<RollbackAction*>(Installation.RollbackList.First());
    // A record on the list knows where its line begins in the journal. Cutting the file at that
    // point removes this line and whatever follows, and leaves the older ones whole.
    EXPECT_EQ(newest->JournalPosition, static_cast<int64_t>(first.size()));
    CutJournal(Installation.Journal, newest->JournalPosition);
    EXPECT_EQ(Journal(), first);
    // The list still holds both records, although the journal has already lost the newer one. The
    // undo must cope with that and end with the journal removed.
    UndoInstallation(Installation);
    EXPECT_FALSE(HostExists("KEM.UND"));
}

// A step that fails stops the undo: the journal keeps that record and the older ones, which
// rely on it, for the next run's start-up undo; nothing writes to it or removes it after.
TEST_F(UndoJournalTest, AFailedStepLeavesTheJournalForTheNextRun) {
    KeepUndoJournal(Installation.Journal, JournalPath);
    WriteHost("VELDRAK\\NL\\NEW.PRG", "new");
    WriteHost("VELDRAK\\NL\\MAIN.PRG", "new main");
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\NEW.PRG");
    // A rename is journaled by a call of its own, apart from the one that puts it on the list, so
    // its line can be written before the file is moved. RecordDelete needs no such second call.
    JournalRename(Installation.Journal, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK");
    RecordRename(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK"); // the backup is gone meanwhile
    // Taken before the last record is added. That record's undo succeeds and is cut off, so the
    // journal must come back to exactly these bytes.
    const std::string left = Journal();
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\MAIN.PRG");
    // The delete of MAIN.PRG is done, then the rename finds no backup and the undo stops there.
    // Without a journal it would go on to the older records; here they wait, so NEW.PRG stays.
    EXPECT_EQ(UndoInstallation(Installation), Outcome::Failure);
    EXPECT_EQ(TakeLines(),
              Shown({
                  "PUNDO THE INSTALLATION!",
                  "PDelete file C:\\VELDRAK\\NL\\MAIN.PRG",
                  "PRename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                  "ERename failed",
                  "EPreceding action failed!",
                  "EThe undo stopped; the records left in C:\\KEM.UND:",
                  "E  rename C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                  "E  delete C:\\VELDRAK\\NL\\NEW.PRG",
              }));
    EXPECT_TRUE(UndoJournalLeft(Installation.Journal));
    // The list is emptied even though records are left; from now on they exist in the journal
    // alone.
    EXPECT_TRUE(Installation.RollbackList.IsEmpty());
    EXPECT_EQ(ReadHost("VELDRAK/NL/NEW.PRG"), "new");
    EXPECT_EQ(Journal(), left);
    // None of these calls may write to the journal, cut it or remove it, since the next run
    // depends on what it holds.
    RecordDelete(Installation, "C:\\VELDRAK\\NL\\OTHER.PRG");
    CommitRollback(Installation);
    UndoInstallation(Installation);
    EXPECT_EQ(Journal(), left);

    // The backup is back: the next run finishes the undo.
    WriteHost("VELDRAK\\NL\\MAIN.BAK", "old main");
    // Drops the messages so far; those of the recovery are not checked in this test.
    TakeLines();
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone);
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old main");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BAK"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/NEW.PRG"));
    EXPECT_FALSE(HostExists("KEM.UND"));
}

// Starts from the tree of a run killed in the middle of a replace: the new file is in place and
// the old one lies beside it as a backup. The journal is written by hand, so each test chooses how
// far that run got.
class RecoveryTest : public UndoJournalTest {
  protected:
    void SetUp() override {
        UndoJournalTest::SetUp();
        WriteHost("VELDRAK\\NL\\MAIN.PRG", "new main");
        WriteHost("VELDRAK\\NL\\MAIN.BAK", "old main");
        WriteHost("VELDRAK\\NL\\README.TXT", "old readme");
    }

    void WriteJournal(const std::vector<JournalRecord>& records, const std::string& tail = {}) {
        WriteHost("KEM.UND", Lines(records) + tail);
        // The time of the file is what the messages give as the moment of the interruption, so it
        // is fixed, and set after the write that would change it.
        SetTime(JournalPath, Packed(2026, 12, 20, 23, 59, 58));
    }
};

TEST_F(RecoveryTest, TheRecordsAreUndoneNewestFirstAndTheJournalRemoved) {
    // Oldest first, as a run writes them. The directory was made before the file in it, so undoing
    // from the end deletes X.PRG first and finds SUB empty when its turn comes.
    WriteJournal({Record(JournalType::Rmdir, "C:\\VELDRAK\\NL\\SUB\\"),
                  Record(JournalType::Delete, "C:\\VELDRAK\\NL\\SUB\\X.PRG"),
                  Record(JournalType::Rename, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK"),
                  Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG"),
                  // The intent of a rename that the killed run never made.
                  Record(JournalType::Rename, "C:\\VELDRAK\\NL\\README.TXT", ".BU0")});
    WriteHost("VELDRAK\\NL\\SUB\\X.PRG", "partial");
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone);
    // The newest record leaves no line: there is no README.BU0, but README.TXT is still there, so
    // that rename counts as never made and is passed over without an error.
    EXPECT_EQ(TakeLines(),
              Shown({
                  "PUndoing the installation interrupted on 20261220 235958",
                  "PUNDO THE INSTALLATION!",
                  "PDelete file C:\\VELDRAK\\NL\\MAIN.PRG",
                  "PRename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                  "PDelete file C:\\VELDRAK\\NL\\SUB\\X.PRG",
                  "PDelete directory C:\\VELDRAK\\NL\\SUB",
              }));
    EXPECT_EQ(ReadHost("VELDRAK/NL/MAIN.PRG"), "old main");
    EXPECT_FALSE(HostExists("VELDRAK/NL/MAIN.BAK"));
    EXPECT_FALSE(HostExists("VELDRAK/NL/SUB"));
    // Undoing a rename that never took place must not cost the original file.
    EXPECT_EQ(ReadHost("VELDRAK/NL/README.TXT"), "old readme");
    EXPECT_FALSE(HostExists("KEM.UND"));
}

// A complete backup copy restores its file whether or not the change had begun; a copy
// being made is deleted.
TEST_F(RecoveryTest, ABackupCopyRestoresItsFileInEveryState) {
    // The Delete record for README.BAK is there before the copy is complete, the BackupCopied
    // record only after. In the appended case the undo deletes README.TXT, renames the backup
    // back, and then finds no README.BAK left to delete.
    struct Case {
        const char* Title;
        const char* Readme; // nullptr: missing
        const char* Backup;
        std::vector<JournalRecord> Records;
    } cases[] = {
        {"copy cut short",
         "old readme",
         "old re",
         {Record(JournalType::Delete, "C:\\VELDRAK\\NL\\README.BAK")}},
        {"copy complete, file not yet changed",
         "old readme",
         "old readme",
         {Record(JournalType::Delete, "C:\\VELDRAK\\NL\\README.BAK"),
          Record(JournalType::BackupCopied, "C:\\VELDRAK\\NL\\README.TXT", ".BAK")}},
        {"file being appended to",
         "old readme and more",
         "old readme",
         {Record(JournalType::Delete, "C:\\VELDRAK\\NL\\README.BAK"),
          Record(JournalType::BackupCopied, "C:\\VELDRAK\\NL\\README.TXT", ".BAK"),
          Record(JournalType::Delete, "C:\\VELDRAK\\NL\\README.TXT")}},
        {"undo killed after the file was deleted",
         nullptr,
         "old readme",
         {Record(JournalType::Delete, "C:\\VELDRAK\\NL\\README.BAK"),
          Record(JournalType::BackupCopied, "C:\\VELDRAK\\NL\\README.TXT", ".BAK")}},
        {"undo killed after the backup was renamed back",
         "old readme",
         nullptr,
         {Record(JournalType::Delete, "C:\\VELDRAK\\NL\\README.BAK"),
          Record(JournalType::BackupCopied, "C:\\VELDRAK\\NL\\README.TXT", ".BAK")}},
    };
    for (const Case& c : cases) {
        // Clears what SetUp or the case before left behind; remove does not mind a file that is
        // missing.
        std::filesystem::remove(Host("VELDRAK/NL/README.TXT"));
        std::filesystem::remove(Host("VELDRAK/NL/README.BAK"));
        // A null pointer leaves the file missing, which is a different state from an empty file.
        if (c.Readme != nullptr)
            WriteHost("VELDRAK\\NL\\README.TXT", c.Readme);
        if (c.Backup != nullptr)
            WriteHost("VELDRAK\\NL\\README.BAK", c.Backup);
        WriteJournal(c.Records);
        EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone)
            << c.Title;
        // The messages differ from case to case and are only thrown away, so that the files alone
        // decide.
        TakeLines();
        EXPECT_EQ(ReadHost("VELDRAK/NL/README.TXT"), "old readme") << c.Title;
        EXPECT_FALSE(HostExists("VELDRAK/NL/README.BAK")) << c.Title;
        EXPECT_FALSE(HostExists("KEM.UND")) << c.Title;
    }
}

TEST_F(RecoveryTest, AReadOnlyFileGetsItsAttributeBack) {
    // The state in which a run was killed after it had taken the attribute away to change the
    // file.
    SetReadOnly("VELDRAK\\NL\\README.TXT", false);
    // In DOS attributes 0x21 is archive, 0x20, together with read-only, 0x01; the second is what
    // the test looks for.
    WriteJournal({Record(JournalType::Attributes, "C:\\VELDRAK\\NL\\README.TXT", "", 0x21)});
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone);
    EXPECT_TRUE(IsReadOnly("VELDRAK\\NL\\README.TXT"));
}

TEST_F(RecoveryTest, AnUndoThatCannotFinishKeepsTheRecordsLeft) {
    // The backup is gone and the file too: the rename back cannot be done, and the older
    // records wait for it.
    std::filesystem::remove(Host("VELDRAK/NL/MAIN.BAK"));
    // Both the start and the expected end: one more record is added behind these, and its undo is
    // the one step that succeeds.
    const std::vector<JournalRecord> left = {
        Record(JournalType::Delete, "C:\\VELDRAK\\NL\\NEW.PRG"),
        Record(JournalType::Rename, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK")};
    std::vector<JournalRecord> records = left;
    records.push_back(Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG"));
    WriteJournal(records);
    WriteHost("VELDRAK\\NL\\NEW.PRG", "new");
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::RecordsLeft);
    EXPECT_EQ(TakeLines(),
              Shown({
                  "PUndoing the installation interrupted on 20261220 235958",
                  "PUNDO THE INSTALLATION!",
                  "PDelete file C:\\VELDRAK\\NL\\MAIN.PRG",
                  "PRename file C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                  "ERename failed",
                  "EPreceding action failed!",
                  "EThe undo stopped; the records left in C:\\KEM.UND:",
                  "E  rename C:\\VELDRAK\\NL\\MAIN.BAK to C:\\VELDRAK\\NL\\MAIN.PRG",
                  "E  delete C:\\VELDRAK\\NL\\NEW.PRG",
              }));
    // Compared byte for byte: the finished step is cut off, while the failed rename and the older
    // delete stay as they were written.
    EXPECT_EQ(Journal(), Lines(left));
    // This delete could have been done, but it is older than the step that failed and so has to
    // wait.
    EXPECT_EQ(ReadHost("VELDRAK/NL/NEW.PRG"), "new");
}

TEST_F(RecoveryTest, ADamagedJournalChangesNothing) {
    std::string bytes = Lines({Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG"),
                               Record(JournalType::Rename, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK"),
                               Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG")});
    // Three bytes past the blank before the letter R is the dot of .BAK. Turning it into an X
    // breaks the checksum of the second of three lines, so it cannot pass as a torn end.
    bytes[bytes.find(" R ") + 3] = 'X';
    WriteHost("KEM.UND", bytes);
    // Taken with the damaged journal in place, so the comparison also demands that the journal
    // itself is kept unchanged.
    const Tree before = Snapshot();
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Damaged);
    EXPECT_EQ(TakeLines(), Shown({"EThe undo journal C:\\KEM.UND is damaged; nothing is undone"}));
    EXPECT_EQ(ChangesFrom(before), NoChanges);
}

TEST_F(RecoveryTest, JournalsWithNothingToUndoAreRemovedSilently) {
    struct Case {
        const char* Title;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"committed", Lines({Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG"),
                             Record(JournalType::Commit, "")})},
        {"a torn first record",
         JournalLine(Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG")).substr(0, 20)},
    };
    // Taken before any journal exists, so finding no changes after a case proves that its journal
    // was removed. The committed case also shows that MAIN.PRG is not deleted. In the torn case 20
    // bytes remain, which end in the path at C:\VELDRA.
    const Tree before = Snapshot();
    for (const Case& c : cases) {
        WriteHost("KEM.UND", c.Bytes);
        EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::NothingToUndo)
            << c.Title;
        EXPECT_EQ(TakeLines(), std::vector<std::string>{}) << c.Title;
        EXPECT_EQ(ChangesFrom(before), NoChanges) << c.Title;
    }
    // The last case removed its file, and a missing journal has a result of its own, apart from
    // one that held nothing to undo.
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::NoJournal);
}

TEST_F(RecoveryTest, UnderTraceTheUndoIsOnlyShown) {
    Installation.Trace = true;
    WriteJournal({Record(JournalType::Rename, "C:\\VELDRAK\\NL\\MAIN.PRG", ".BAK"),
                  Record(JournalType::Delete, "C:\\VELDRAK\\NL\\MAIN.PRG")});
    // The journal is part of this snapshot. Under trace it has to survive, because the undo is
    // still to be made by a later run.
    const Tree before = Snapshot();
    // The result is the same as for a real undo, although nothing has been changed; a caller
    // cannot tell the two apart by it.
    EXPECT_EQ(RecoverUndoJournal(Installation, JournalPath), RecoveryOutcome::Undone);
    Installation.Trace = false;
    // A warning takes the place of the usual opening line, and the steps appear as commands, in
    // the order in which a real undo would make them.
    EXPECT_EQ(TakeLines(), Shown({"WThe tree holds an unfinished installation, interrupted on "
                                  "20261220 235958, which a run without TRACE undoes first",
                                  "PUNDO THE INSTALLATION!", "Tdel C:\\VELDRAK\\NL\\MAIN.PRG",
                                  "Trename C:\\VELDRAK\\NL\\MAIN.BAK C:\\VELDRAK\\NL\\MAIN.PRG"}));
    EXPECT_EQ(ChangesFrom(before), NoChanges);
}

} // namespace
} // namespace enginetest
