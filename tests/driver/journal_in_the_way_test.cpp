// The undo journal must be a regular file of its own: a link (out of the drive, to a
// device), a FIFO or a directory in its place, found at start-up or placed while the
// question waits, ends the run with code 2 and an E line, before any change, and nothing
// is read through it or written through it.
#include "package_tree.h"

#include "engine/undo_journal.h"
#include "support/scratch_drive.h"
#include "support/tree_snapshot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace drivertest {
namespace {

using Tree = testsupport::TreeSnapshot;
using testsupport::Differences;

enum class When { AtStartUp, AtTheQuestion };

struct Case {
    const char* Title;
    When At;
    // Puts the thing in the journal's place; `outside` is a directory off the drive.
    std::function<void(const std::string& journal, const std::string& outside)> Place;
    const char* Kind;
};

class JournalInTheWayTest : public PackageTreeTest {
  protected:
    void SetUp() override {
        PackageTreeTest::SetUp();
        MakeOneFilePackage();
        WriteHost("MAIN.PRG", "main");
    }

    // The program in a child process, which a hang cannot keep: its exit code (-1 when
    // killed) and its screen lines.
    int RunInChild(const Case& c, const std::string& outside, Lines& screen) {
        int lines[2];
        EXPECT_EQ(pipe(lines), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(lines[0]);
            alarm(20);
            const std::string journal = Host("KEM.UND");
            dos::SetKeySource(std::make_unique<HookedKeys>("\r", [&] {
                if (c.At == When::AtTheQuestion) {
                    // The live journal (its descriptor's extraction is journalled) gives way.
                    unlink(journal.c_str());
                    c.Place(journal, outside);
                }
            }));
            const int code = RunKem();
            std::string text;
            for (const std::string& line : Screen())
                text += line + "\n";
            if (write(lines[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                _exit(98);
            _exit(code);
        }
        close(lines[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(lines[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        close(lines[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        screen.clear();
        for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos;
             from = end + 1)
            screen.push_back(text.substr(from, end - from));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(JournalInTheWayTest, EndsTheRunBeforeAnyChange) {
    // A journal that would delete C:\MAIN.PRG, off the drive.
    JournalRecord deleteMain;
    deleteMain.Type = JournalType::Delete;
    deleteMain.Path = "C:\\MAIN.PRG";
    const std::string outsideJournal = JournalLine(deleteMain);
    const auto linkTo = [](std::string target) {
        return [target](const std::string& journal, const std::string& outside) {
            const std::string to = target.starts_with('/') ? target : outside + "/" + target;
            ASSERT_EQ(symlink(to.c_str(), journal.c_str()), 0);
        };
    };
    const auto fifo = [](const std::string& journal, const std::string&) {
        ASSERT_EQ(mkfifo(journal.c_str(), 0644), 0);
    };
    const auto directory = [](const std::string& journal, const std::string&) {
        ASSERT_EQ(mkdir(journal.c_str(), 0755), 0);
    };
    const auto hardLink = [](const std::string& journal, const std::string& outside) {
        ASSERT_EQ(link((outside + "/JOURNAL").c_str(), journal.c_str()), 0);
    };
    const Case cases[] = {
        {"a link out of the drive", When::AtStartUp, linkTo("JOURNAL"), "a symbolic link"},
        {"a hard link out of the drive", When::AtStartUp, hardLink,
         "a file with further names (a hard link)"},
        {"a FIFO", When::AtStartUp, fifo, "a FIFO"},
        {"a link to /dev/zero", When::AtStartUp, linkTo("/dev/zero"), "a symbolic link"},
        {"a directory", When::AtStartUp, directory, "a directory"},
        {"a link placed at the question", When::AtTheQuestion, linkTo("JOURNAL"),
         "a symbolic link"},
        {"a link to nothing placed at the question", When::AtTheQuestion, linkTo("NEW"),
         "a symbolic link"},
        {"a hard link placed at the question", When::AtTheQuestion, hardLink,
         "a file with further names (a hard link)"},
        {"a FIFO placed at the question", When::AtTheQuestion, fifo, "a FIFO"},
        {"a link to /dev/zero placed at the question", When::AtTheQuestion, linkTo("/dev/zero"),
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        testsupport::ScopedScratchDir outside("outside");
        testsupport::WriteFile(outside.Path + "/JOURNAL", outsideJournal);
        const Tree outsideBefore = testsupport::TakeTreeSnapshot(outside.Path);
        Configure("A.LZH");
        const Tree before = testsupport::TakeTreeSnapshot(root_, {"KEM.INI"});
        if (c.At == When::AtStartUp)
            c.Place(Host("KEM.UND"), outside.Path);

        Lines screen;
        EXPECT_EQ(RunInChild(c, outside.Path, screen), 2);
        const std::string line =
            c.At == When::AtStartUp
                ? std::string("ERROR - The undo journal C:\\KEM.UND is ") + c.Kind +
                      "; nothing is changed"
                : std::string("ERROR - The undo journal C:\\KEM.UND was replaced by ") + c.Kind +
                      " while the run held it";
        EXPECT_NE(std::find(screen.begin(), screen.end(), line), screen.end())
            << testing::PrintToString(screen);
        EXPECT_EQ(Differences(testsupport::TakeTreeSnapshot(root_, {"KEM.INI", "KEM.UND"}), before),
                  Lines{});
        EXPECT_EQ(Differences(testsupport::TakeTreeSnapshot(outside.Path), outsideBefore), Lines{});
        // What was found stays where it was.
        EXPECT_TRUE(fs::exists(fs::symlink_status(Host("KEM.UND"))));
        fs::remove(Host("KEM.UND"));
        fs::remove(Host("KEM.INI"));
        fs::remove(Host("KEM.LCK"));
    }
}

} // namespace
} // namespace drivertest
