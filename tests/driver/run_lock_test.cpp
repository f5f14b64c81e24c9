// One run at a time in a start directory: a run holds the run lock from before its
// start-up undo to its end, and a second run started meanwhile changes nothing.
#include "package_tree.h"

#include "support/tree_snapshot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <memory>

namespace drivertest {
namespace {

using Tree = testsupport::TreeSnapshot;
using testsupport::Differences;

class RunLockTest : public PackageTreeTest {
  protected:
    void SetUp() override {
        PackageTreeTest::SetUp();
        MakeOneFilePackage();
    }

    // A first run in a child process, stopped at its question until Resume(): it holds the
    // run lock meanwhile.
    void StartFirstRun() {
        Configure("A.LZH");
        ASSERT_EQ(pipe(ready_), 0);
        ASSERT_EQ(pipe(go_), 0);
        first_ = fork();
        ASSERT_GE(first_, 0);
        if (first_ == 0) {
            dos::SetKeySource(std::make_unique<HookedKeys>("\r", [this] {
                char c = 'r';
                if (write(ready_[1], &c, 1) != 1 || read(go_[0], &c, 1) != 1)
                    _exit(99);
            }));
            _exit(RunKem());
        }
        char c = 0;
        ASSERT_EQ(read(ready_[0], &c, 1), 1);
    }

    // Lets the first run answer its question and go on; its exit code.
    int Resume() {
        char c = 'g';
        EXPECT_EQ(write(go_[1], &c, 1), 1);
        int status = 0;
        EXPECT_EQ(waitpid(first_, &status, 0), first_);
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            close(fd);
        first_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void TearDown() override {
        if (first_ > 0) {
            kill(first_, SIGKILL);
            waitpid(first_, nullptr, 0);
        }
        PackageTreeTest::TearDown();
    }

    pid_t first_ = -1;
    int ready_[2] = {-1, -1};
    int go_[2] = {-1, -1};
};

// While the first run waits at its question, a journal in the directory is its live
// journal: a second run, with a configuration of its own, Trace or not, must neither undo
// it nor read the configuration.
TEST_F(RunLockTest, ASecondRunInTheSameDirectoryChangesNothing) {
    for (const std::vector<std::string>& switches :
         {std::vector<std::string>{}, std::vector<std::string>{"TRACE"}}) {
        SCOPED_TRACE(switches.empty() ? "plain" : "TRACE");
        StartFirstRun();
        // The first run's live journal holds the extraction of its descriptor: an undo of
        // it would delete PKG\\A.INI under the running process.
        ASSERT_TRUE(HostExists("KEM.UND"));
        ASSERT_TRUE(HostExists("PKG/A.INI"));
        Configure("A.LZH");
        const Tree before = testsupport::TakeTreeSnapshot(root_);
        Capture.TakeAll();

        EXPECT_EQ(RunKem(switches), 2);
        EXPECT_EQ(Differences(testsupport::TakeTreeSnapshot(root_), before), Lines{});
        const Lines screen = Screen();
        const std::string refusal = "ERROR - C:\\ is in use by another run of KEM (process " +
                                    std::to_string(first_) + "); nothing is changed";
        EXPECT_NE(std::find(screen.begin(), screen.end(), refusal), screen.end())
            << testing::PrintToString(screen);

        fs::remove(Host("KEM.INI"));
        EXPECT_EQ(Resume(), 0);
        EXPECT_EQ(ReadHost("NL/A.TXT"), "new a");
        EXPECT_FALSE(HostExists("KEM.LCK")); // the lock file goes with the run
        fs::remove(Host("NL/A.TXT"));
        fs::remove(Host("PKG/A.INI"));
    }
}

// A run that ends lets go: the next one installs.
TEST_F(RunLockTest, TheLockEndsWithTheRun) {
    StartFirstRun();
    EXPECT_EQ(Resume(), 0);
    fs::remove(Host("NL/A.TXT"));
    Configure("A.LZH");
    dos::SetKeyboardInput("\r");
    EXPECT_EQ(RunKem(), 0);
    EXPECT_EQ(ReadHost("NL/A.TXT"), "new a");
}

// The lock file is opened as safely as the journal: a link or a FIFO in its place ends the
// run before anything is read, with its E line.
TEST_F(RunLockTest, ALockFileThatIsNoFileEndsTheRun) {
    struct Case {
        const char* Title;
        std::function<void(const std::string&)> Place;
        const char* Kind;
    };
    const std::string outside = root_ + "/../kem-lock-outside";
    const Case cases[] = {
        {"link",
         [&](const std::string& path) { ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0); },
         "a symbolic link"},
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         "a FIFO"},
        {"directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
         "a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        c.Place(Host("KEM.LCK"));
        Configure("A.LZH");
        const Tree before = testsupport::TakeTreeSnapshot(root_);
        Capture.TakeAll();
        EXPECT_EQ(RunKem(), 2);
        EXPECT_EQ(Differences(testsupport::TakeTreeSnapshot(root_), before), Lines{});
        const Lines screen = Screen();
        const std::string line =
            std::string("ERROR - The lock file C:\\KEM.LCK is ") + c.Kind + "; nothing is changed";
        EXPECT_NE(std::find(screen.begin(), screen.end(), line), screen.end())
            << testing::PrintToString(screen);
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
        fs::remove(Host("KEM.LCK"));
    }
}

} // namespace
} // namespace drivertest
