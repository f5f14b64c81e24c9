// The catalogs and the script edited in memory by the commands of one list: the files stay
// as they were until the list has run, and then hold exactly what editing them one command
// at a time gives; waiting for another process's lock writes this run's own files first.
#include "engine_fixture.h"

#include "engine/catalog_commands.h"
#include "engine/catalog_file.h"
#include "engine/crc_script.h"
#include "engine/directory_commands.h"

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <thread>

namespace enginetest {
namespace {

constexpr const char* Catalog = "C:\\VELDRAK\\NL\\MU-LST-1.CAT";
constexpr const char* CatalogHost = "VELDRAK/NL/MU-LST-1.CAT";
constexpr const char* Script = "C:\\VELDRAK\\LHA\\CRC-NL.BAT";
constexpr const char* ScriptHost = "VELDRAK/LHA/CRC-NL.BAT";

// A command between the edits that looks at both files on the disk.
class LookAtFiles : public ChangeDirectoryCommand {
  public:
    LookAtFiles(std::string catalogPath, std::string scriptPath, std::string& catalog,
                std::string& script)
        : ChangeDirectoryCommand("C:\\VELDRAK\\"), catalogPath_(std::move(catalogPath)),
          scriptPath_(std::move(scriptPath)), catalog_(catalog), script_(script) {}
    Outcome Execute() override {
        catalog_ = testsupport::ReadFile(catalogPath_);
        script_ = testsupport::ReadFile(scriptPath_);
        return ChangeDirectoryCommand::Execute();
    }

  private:
    std::string catalogPath_;
    std::string scriptPath_;
    std::string& catalog_;
    std::string& script_;
};

class EditedFilesTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        WriteCatalogsAndScript(40);
        ChangeTo("C:\\VELDRAK");
        Before = Snapshot();
    }
    std::string Crc(const std::string& file) {
        return std::string(MakeCrcLine(Script, file, "1234", "89ABCDEF").View());
    }
    Tree Before;
};

TEST_F(EditedFilesTest, TheEditsOfAListReachTheFilesAtItsEndAsOneAtATime) {
    const std::string nl = "C:\\VELDRAK\\NL\\";
    // Each edit on its own, every one reading and rewriting the file.
    ASSERT_EQ(AddCatalogEntry(Catalog, "A.LST,first", "<E1010"), Outcome::Success);
    ASSERT_EQ(AddCrcLine(Script, Crc(nl + "A.PRG")), Outcome::Success);
    ASSERT_EQ(AddCatalogEntry(Catalog, "B.LST,second", ">"), Outcome::Success);
    ASSERT_EQ(ReplaceCatalogEntry(Catalog, "A.LST,first again"), Outcome::Success);
    ASSERT_EQ(AddCrcLine(Script, Crc(nl + "B.PRG")), Outcome::Success);
    const std::string catalog = ReadHost(CatalogHost);
    const std::string script = ReadHost(ScriptHost);
    WriteHost(CatalogHost, Before.at(CatalogHost).Content);
    WriteHost(ScriptHost, Before.at(ScriptHost).Content);
    Before = Snapshot();
    TakeLines();

    std::string catalogMeanwhile, scriptMeanwhile;
    Commands.Add<AddCatalogEntryCommand>(Catalog, "A.LST,first", "<E1010");
    Commands.Add<AddCrcEntryCommand>(Script, nl + "A.PRG", "1234", "89ABCDEF");
    Commands.Add<AddCatalogEntryCommand>(Catalog, "B.LST,second", ">");
    Commands.Add<LookAtFiles>(Host(CatalogHost), Host(ScriptHost), catalogMeanwhile,
                              scriptMeanwhile);
    Commands.Add<ReplaceCatalogEntryCommand>(Catalog, "A.LST,first again", ">");
    Commands.Add<AddCrcEntryCommand>(Script, nl + "B.PRG", "1234", "89ABCDEF");
    ASSERT_EQ(ExecuteCommands(Commands), Outcome::Success);
    EXPECT_EQ(catalogMeanwhile, Before.at(CatalogHost).Content);
    EXPECT_EQ(scriptMeanwhile, Before.at(ScriptHost).Content);
    EXPECT_EQ(ReadHost(CatalogHost), catalog);
    EXPECT_EQ(ReadHost(ScriptHost), script);
    UndoAndCompare(RunEnd::Succeeded, Before, "edits of one list");
}

TEST_F(EditedFilesTest, WaitingForAnotherProcessesLockWritesTheOwnFilesFirst) {
    // The other process holds the script's lock until it sees this run's catalog entry on
    // the disk, or gives up after ten seconds.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string catalogPath = Host(CatalogHost);
    const std::string scriptPath = Host(ScriptHost);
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
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    Commands.Add<AddCatalogEntryCommand>(Catalog, "NEW.LST,new", ">");
    Commands.Add<AddCrcEntryCommand>(Script, "C:\\VELDRAK\\NL\\NEW.PRG", "1234", "89ABCDEF");
    EXPECT_EQ(ExecuteCommands(Commands), Outcome::Success);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(ReadHost(ScriptHost).find("..\\NL\\NEW.PRG"), std::string::npos);
    UndoAndCompare(RunEnd::Succeeded, Before, "after the wait");
}

} // namespace
} // namespace enginetest
