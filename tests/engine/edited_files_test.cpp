// The catalogs and the script edited in memory by the commands of one list: the files stay
// as they were until the list has run, and then hold exactly what editing them one command
// at a time gives; waiting for another process's lock writes this run's own files first.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/catalog_file.h"
#include "engine/crc_script.h"
#include "engine/directory_commands.h"
#include "engine/edited_files.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <vector>

namespace enginetest {
namespace {

// Each file goes by two spellings: the DOS path is what the engine's calls take, the path with
// slashes is what ReadHost takes and what a Tree uses as its key, so the two of a pair must name
// the same file.
constexpr const char* Catalog = "C:\\VELDRAK\\NL\\MU-LST-1.CAT";
constexpr const char* CatalogHost = "VELDRAK/NL/MU-LST-1.CAT";
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
constexpr const char* ScriptHost = "VELDRAK/LHA/CRC-NL.BAT";

// A command between the edits that looks at both files on the disk.
class LookAtFiles : public ChangeDirectoryCommand {
  public:
    // The two result strings are held by reference and filled in when the command runs, so the
    // caller's strings must live until the list has been executed.
    LookAtFiles(std::string catalogPath, std::string scriptPath, std::string& catalog,
                std::string& script)
        : ChangeDirectoryCommand("C:\\VELDRAK\\"), catalogPath_(std::move(catalogPath)),
          scriptPath_(std::move(scriptPath)), catalog_(catalog), script_(script) {}
    // Reads the host files directly, past whatever the engine holds in memory, and then runs the
    // base command, which goes to the directory that SetUp already made current.
    Outcome Execute(InstallationState& state) override {
        catalog_ = testsupport::ReadFile(catalogPath_);
        script_ = testsupport::ReadFile(scriptPath_);
        return ChangeDirectoryCommand::Execute(state);
    }

  private:
    std::string catalogPath_;
    std::string scriptPath_;
    std::string& catalog_;
    std::string& script_;
};

// A command of a type that does not say what it reads or changes on the disk: it looks at the
// catalog there.
class LookAnywhere : public InstallCommand {
  public:
    LookAnywhere(std::string catalogPath, std::string& catalog)
        : catalogPath_(std::move(catalogPath)), catalog_(catalog) {}
    // Reports success whatever it read, so the list goes on to its end and the test judges the
    // content afterwards.
    Outcome Execute(InstallationState&) override {
        catalog_ = testsupport::ReadFile(catalogPath_);
        return Outcome::Success;
    }
    bool IsModuleEnd() override { return false; }

  private:
    std::string catalogPath_;
    std::string& catalog_;
};

class EditedFilesTest : public EngineTest {
  protected:
    // The order matters: the base makes the drive, the files bring the VELDRAK directory into
    // being, and ChangeTo needs that directory. The snapshot comes last so that it holds the
    // finished starting state, with E1000 to E1039 in the catalog and F1000 to F1039 in the
    // script.
    void SetUp() override {
        EngineTest::SetUp();
        WriteCatalogsAndScript(40);
        ChangeTo("C:\\VELDRAK");
        Before = Snapshot();
    }
    // Puts a number between two pieces of text: "N", 3 and ".LST,n" give "N3.LST,n".
    static std::string Numbered(std::string text, int number, std::string_view end) {
        text += std::to_string(number);
        text += end;
        return text;
    }
    // Uses the same two values as the fixture's script lines, so a line made here for F1005.PRG
    // equals the one already in the script. The tests' other scripts lie in the same directory as
    // Script, so its path serves for their lines too.
    std::string Crc(const std::string& file) {
        return std::string(MakeCrcLine(Script, file, "1234", "89ABCDEF").View());
    }
    // The tree an undo must give back. A test that writes files of its own takes it anew
    // afterwards.
    Tree Before;
};

// The expected bytes are not spelt out: five direct edits make them, the files are put back, and
// the same five edits then run as one list.
TEST_F(EditedFilesTest, TheEditsOfAListReachTheFilesAtItsEndAsOneAtATime) {
    const std::string nl = "C:\\VELDRAK\\NL\\";
    // Each edit on its own, every one reading and rewriting the file.
    ASSERT_EQ(AddCatalogEntry(Installation, Catalog, "A.LST,first", "<E1010"), Outcome::Success);
    ASSERT_EQ(AddCrcLine(Installation, Script, Crc(nl + "A.PRG")), Outcome::Success);
    ASSERT_EQ(AddCatalogEntry(Installation, Catalog, "B.LST,second", ">"), Outcome::Success);
    ASSERT_EQ(ReplaceCatalogEntry(Installation, Catalog, "A.LST,first again"), Outcome::Success);
    ASSERT_EQ(AddCrcLine(Installation, Script, Crc(nl + "B.PRG")), Outcome::Success);
    // Keeps the result of the direct edits before the files go back to their old content.
    const std::string catalog = ReadHost(CatalogHost);
    const std::string script = ReadHost(ScriptHost);
    WriteHost(CatalogHost, Before.at(CatalogHost).Content);
    WriteHost(ScriptHost, Before.at(ScriptHost).Content);
    // Writing the old bytes back gives the files new modification times, and a Tree compares times
    // to the nanosecond, so the earlier snapshot no longer describes the disk.
    Before = Snapshot();
    TakeLines();

    std::string catalogMeanwhile, scriptMeanwhile;
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "A.LST,first", "<E1010");
    Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + "A.PRG", "1234", "89ABCDEF");
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "B.LST,second", ">");
    // Stands after three edits and before two more, so both files have edits pending when it
    // looks.
    Commands.Add<LookAtFiles>(Host(CatalogHost), Host(ScriptHost), catalogMeanwhile,
                              scriptMeanwhile);
    // The entry it replaces was added by the first command of this same list and is not on the
    // disk yet, so the search for it has to see the pending edits.
    Commands.Add<ReplaceCatalogEntryCommand>(Sources, Catalog, "A.LST,first again", ">");
    Commands.Add<AddCrcEntryCommand>(Sources, Script, nl + "B.PRG", "1234", "89ABCDEF");
    ASSERT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    EXPECT_EQ(catalogMeanwhile, Before.at(CatalogHost).Content);
    EXPECT_EQ(scriptMeanwhile, Before.at(ScriptHost).Content);
    EXPECT_EQ(ReadHost(CatalogHost), catalog);
    EXPECT_EQ(ReadHost(ScriptHost), script);
    UndoAndCompare(RunEnd::Succeeded, Before, "edits of one list");
}

TEST_F(EditedFilesTest, ACommandThatDoesNotSayWhatItTouchesFindsTheEditsOnTheDisk) {
    std::string catalogMeanwhile;
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "A.LST,first", "<E1010");
    Commands.Add<LookAnywhere>(Host(CatalogHost), catalogMeanwhile);
    ASSERT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    // The first check shows that the edit was on the disk before the command ran, the second that
    // this was already the file's final content.
    EXPECT_NE(catalogMeanwhile, Before.at(CatalogHost).Content);
    EXPECT_EQ(catalogMeanwhile, ReadHost(CatalogHost));
    UndoAndCompare(RunEnd::Succeeded, Before, "an edit before a command that may look anywhere");
}

// Searches and edits answered by the kept copies' indexes give what each edit in its place
// gives, as the same ones made on the files one at a time do: lines of one key (the first of
// them counts), lines put in at one place until the numbers of their places run out,
// replacements, entries without a key, and scripts without a block or with a second run.
TEST_F(EditedFilesTest, SearchesAndEditsOfTheCopiesAgreeWithThoseOfTheFiles) {
    const std::string nl = "C:\\VELDRAK\\NL\\";
    const std::string bare = "C:\\VELDRAK\\LHA\\CRC-XX.BAT";
    const std::string runs = "C:\\VELDRAK\\LHA\\CRC-YY.BAT";
    WriteHost("VELDRAK\\LHA\\CRC-XX.BAT", "@ECHO OFF\r\nECHO done\r\n");
    // Two CRC lines with an ECHO between them make two separate runs, where the script above has
    // no CRC line at all.
    WriteHost("VELDRAK\\LHA\\CRC-YY.BAT",
              Crc(nl + "A.PRG") + "\r\nECHO\r\n" + Crc(nl + "B.PRG") + "\r\nECHO\r\n");
    Before = Snapshot();
    auto found = [](SearchResult result) { return std::to_string(static_cast<int>(result)); };
    auto done = [](Outcome result) { return std::to_string(static_cast<int>(result)); };
    // The steps are functions so that one sequence can run twice, first on the files and then on
    // the kept copies. They return text because their result types differ, and their order counts,
    // since later steps build on earlier edits.
    const std::vector<std::function<std::string()>> steps = {
        [&] { return done(AddCatalogEntry(Installation, Catalog, "E1005.LST,dup one", "<E1020")); },
        [&] { return done(AddCatalogEntry(Installation, Catalog, "E1005.LST,dup two", "<")); },
        [&] {
            // Three lines now have the key E1005.LST. "dup two" went in ahead of all entries, so
            // it is the first of them and the answer is 1.
            return std::to_string(CatalogEntryInPlace(Installation, Catalog, "E1005.LST,dup two"));
        },
        [&] { return done(ReplaceCatalogEntry(Installation, Catalog, nl + "E1005.LST,replaced")); },
        [&] {
            // The replacement was given with its full path but is asked for by the bare name,
            // which is how the catalog stores it.
            return std::to_string(CatalogEntryInPlace(Installation, Catalog, "E1005.LST,replaced"));
        },
        [&] {
            // "dup one" is still in the catalog, before E1020, but it is not the first line of its
            // key, so the answer is 0.
            return std::to_string(CatalogEntryInPlace(Installation, Catalog, "E1005.LST,dup one"));
        },
        [&] {
            std::string results;
            // Each entry goes directly before E1010 and so behind the one added just before it.
            // All 70 fall into the same narrowing gap and end up in the order N0 to N69.
            for (int i = 0; i < 70; ++i) {
                const std::string entry = Numbered("N", i, ".LST,n");
                results += done(AddCatalogEntry(Installation, Catalog, entry, "<E1010"));
            }
            return results;
        },
        [&] { return done(AddCatalogEntry(Installation, Catalog, "N60.LST,dup", "<N50.")); },
        [&] { return std::to_string(CatalogEntryInPlace(Installation, Catalog, "N60.LST,dup")); },
        [&] { return done(ReplaceCatalogEntry(Installation, Catalog, "N3.LST,again")); },
        [&] { return std::to_string(CatalogEntryInPlace(Installation, Catalog, "N3.LST,again")); },
        [&] { return done(AddCatalogEntry(Installation, Catalog, "plain words", ">E1030")); },
        [&] { return found(FindCatalogEntry(Installation, Catalog, "plain words")); },
        [&] { return found(FindCatalogEntry(Installation, Catalog, "other words")); },
        [&] { return done(ReplaceCatalogEntry(Installation, Catalog, "plain words")); },
        [&] { return found(FindCatalogEntry(Installation, Catalog, nl + "N69.LST,x")); },
        [&] { return found(FindCatalogEntry(Installation, Catalog, "Q.LST,x")); },
        [&] { return done(AddCrcLine(Installation, Script, Crc(nl + "A.PRG"))); },
        [&] { return done(AddCrcLine(Installation, Script, Crc(nl + "Z.PRG"))); },
        [&] { return done(AddCrcLine(Installation, Script, Crc(nl + "F1005.PRG"))); },
        [&] { return done(AddCrcLine(Installation, Script, Crc(nl + "F1005A.PRG"))); },
        [&] { return done(UpdateCrcLine(Installation, Script, Crc(nl + "F1007.PRG"))); },
        [&] { return done(UpdateCrcLine(Installation, Script, Crc(nl + "MISSING.PRG"))); },
        [&] { return found(FindCrcLine(Installation, Script, nl + "F1005A.PRG")); },
        [&] { return std::to_string(CountCrcRuns(Installation, Script)); },
        [&] { return std::to_string(CountCrcRuns(Installation, bare)); },
        [&] { return done(AddCrcLine(Installation, bare, Crc(nl + "M.PRG"))); },
        [&] { return done(AddCrcLine(Installation, bare, Crc(nl + "L.PRG"))); },
        [&] { return done(AddCrcLine(Installation, bare, Crc(nl + "N.PRG"))); },
        [&] {
            return std::to_string(CountCrcRuns(Installation, bare)) +
                   found(FindCrcLine(Installation, bare, nl + "L.PRG"));
        },
        [&] {
            // B.PRG is in the second run, so finding it shows that the search does not stop at the
            // end of the first.
            return std::to_string(CountCrcRuns(Installation, runs)) +
                   found(FindCrcLine(Installation, runs, nl + "B.PRG"));
        },
    };
    auto run = [&] {
        std::vector<std::string> results;
        for (const auto& step : steps)
            results.push_back(step());
        return results;
    };
    const std::vector<std::string> alone = run();
    const std::string ok = done(Outcome::Success), failed = done(Outcome::Failure);
    const std::string yes = found(SearchResult::Found), no = found(SearchResult::NotFound);
    std::string seventy;
    for (int i = 0; i < 70; ++i)
        seventy += ok;
    // One result a step, in the order of the steps.
    const std::vector<std::string> expected = {
        ok,      ok,  "1", ok, "1",       "0",                // the lines of one key
        seventy, ok,  "1", ok, "1",                           // many lines at one place
        ok,      yes, no,  ok, yes,       no,                 // entries without a key, new keys
        ok,      ok,  ok,  ok, ok,        failed,   yes, "1", // the script's block
        "0",     ok,  ok,  ok, "1" + yes, "2" + yes};         // no block, a second run
    EXPECT_EQ(alone, expected);
    // The catalog and the scripts as each edit in its place makes them.
    auto entries = [](int from, int to) {
        std::string lines;
        // The upper bound is left out: entries(0, 10) gives E1000 to E1009, with the same text as
        // the fixture writes.
        for (int i = from; i < to; ++i)
            lines += Numbered("E", 1000 + i, ".LST,entry number ") +
                     Numbered("", 1000 + i, " of the list\r\n");
        return lines;
    };
    std::string news;
    // N3 was replaced where it stood. The second N60 line was put before N50, while the first one
    // keeps its place after N59.
    for (int i = 0; i < 70; ++i)
        news += i == 3    ? std::string("N3.LST,again\r\n")
                : i == 50 ? "N60.LST,dup\r\n" + Numbered("N", i, ".LST,n\r\n")
                          : Numbered("N", i, ".LST,n\r\n");
    // "plain words" was added after E1030, which is why the entries split at 31. The original
    // E1005 line stays among the first ten, as the replacement hit the copy at the top.
    EXPECT_EQ(ReadHost(CatalogHost), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\nE1005.LST,replaced\r\n" +
                                         entries(0, 10) + news + entries(10, 20) +
                                         "E1005.LST,dup one\r\n" + entries(20, 31) +
                                         "plain words\r\n" + entries(31, 40));
    std::string block = Crc(nl + "A.PRG") + "\r\n";
    // The block is in order of file name: A.PRG comes before F1000, F1005A right after F1005, and
    // Z.PRG behind F1039. Adding F1005 and updating F1007 leave one line each, because both were
    // there already.
    for (int i = 0; i < 40; ++i) {
        block += Crc(Numbered(nl + "F", 1000 + i, ".PRG")) + "\r\n";
        if (i == 5)
            block += Crc(nl + "F1005A.PRG") + "\r\n";
    }
    EXPECT_EQ(ReadHost(ScriptHost),
              "@ECHO OFF\r\n" + block + Crc(nl + "Z.PRG") + "\r\nECHO done\r\n");
    // The lines were added as M, L, N and stand sorted. With no block to join, they start after
    // the script's last line.
    EXPECT_EQ(ReadHost("VELDRAK/LHA/CRC-XX.BAT"), "@ECHO OFF\r\nECHO done\r\n" + Crc(nl + "L.PRG") +
                                                      "\r\n" + Crc(nl + "M.PRG") + "\r\n" +
                                                      Crc(nl + "N.PRG") + "\r\n");
    const std::vector<std::string> linesAlone = TakeLines();
    const Tree afterAlone = Snapshot();
    for (const auto& [path, file] : Before) {
        if (path.ends_with(".CAT") || path.ends_with(".BAT"))
            WriteHost(path, file.Content);
    }
    // The scripts were just rewritten past the engine, so nothing it remembers from the first pass
    // may answer the second.
    ForgetScriptCopy();

    std::vector<std::string> kept;
    {
        // Within this scope the edits stay in the kept copies. WriteAll is called before the scope
        // ends so that its outcome can be checked and the files can be compared below.
        EditScope scope(Installation, EditScope::Kind::Executing);
        kept = run();
        ASSERT_EQ(scope.WriteAll(), Outcome::Success);
    }
    EXPECT_EQ(kept, alone);
    EXPECT_EQ(TakeLines(), linesAlone);
    // Compares contents alone, since the files written in the second pass have other times.
    for (const auto& [path, file] : afterAlone) {
        if (path.ends_with(".CAT") || path.ends_with(".BAT")) {
            EXPECT_EQ(ReadHost(path), file.Content) << path;
        }
    }
}

TEST_F(EditedFilesTest, WaitingForAnotherProcessesLockWritesTheOwnFilesFirst) {
    // The other process holds the script's lock until it sees this run's catalog entry on
    // the disk, or gives up after ten seconds.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string catalogPath = Host(CatalogHost);
    const std::string scriptPath = Host(ScriptHost);
    // The child opens the script after the fork, so it alone holds that descriptor and its exit
    // releases the lock. It leaves through _exit, which skips the destructors and exit handlers it
    // inherited from the test program.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const int fd = open(scriptPath.c_str(), O_RDONLY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(2);
        (void)!write(ready[1], "x", 1);
        for (int tries = 0; tries < 1000; ++tries) {
            if (testsupport::ReadFile(catalogPath).find("NEW.LST,new") != std::string::npos)
                _exit(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        _exit(1);
    }
    char byte = 0;
    // Waits for the child's byte, sent once it has the lock. Without this the list could finish
    // before the lock was taken and there would be nothing to wait for.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    // The catalog edit comes first, so it is still pending in memory when the script edit meets
    // the lock. Were it not written before the wait, the child would look for it in vain until it
    // gave up.
    Commands.Add<AddCatalogEntryCommand>(Sources, Catalog, "NEW.LST,new", ">");
    Commands.Add<AddCrcEntryCommand>(Sources, Script, "C:\\VELDRAK\\NL\\NEW.PRG", "1234",
                                     "89ABCDEF");
    EXPECT_EQ(ExecuteCommands(Installation, Commands), Outcome::Success);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    // The child's exit code tells what happened: 0 when it saw the entry, 1 when it gave up, 2
    // when it could not open or lock the script.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The script names the program relative to its own directory, hence "..\NL\" and not the full
    // path given to the command.
    EXPECT_NE(ReadHost(ScriptHost).find("..\\NL\\NEW.PRG"), std::string::npos);
    UndoAndCompare(RunEnd::Succeeded, Before, "after the wait");
}

} // namespace
} // namespace enginetest
