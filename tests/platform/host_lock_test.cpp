// Locks between processes: a lock file held by one process at a time, naming its holder
// and gone with it; an edit lock only on a regular file. (Two edits at once: the shared
// catalog test of tests/e2e.)
#include "platform/host_lock.h"
#include "support/scratch_drive.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

using HostLockTest = testsupport::ScratchDrive;
using Outcome = dos::ProcessLock::Outcome;

TEST_F(HostLockTest, OneHolderAtATimeNamedToTheOthers) {
    dos::ProcessLock first;
    ASSERT_EQ(first.Take("C:\\RUN.LCK"), Outcome::Taken);
    dos::ProcessLock second;
    EXPECT_EQ(second.Take("C:\\RUN.LCK"), Outcome::Held);
    EXPECT_EQ(second.HolderId(), static_cast<long>(getpid()));
    first.Release();
    EXPECT_FALSE(HostExists("RUN.LCK"));
    EXPECT_EQ(second.Take("C:\\RUN.LCK"), Outcome::Taken);
}

// A holder that dies without letting go leaves the file, not the lock.
TEST_F(HostLockTest, AKilledHolderLeavesNoLock) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* lock = new dos::ProcessLock; // never released: the process just ends
        _exit(lock->Take("C:\\RUN.LCK") == Outcome::Taken ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(HostExists("RUN.LCK"));
    dos::ProcessLock next;
    EXPECT_EQ(next.Take("C:\\RUN.LCK"), Outcome::Taken);
}

TEST_F(HostLockTest, WithoutARegularFileNothingIsLocked) {
    EXPECT_FALSE(dos::FileEditLock("C:\\MISSING.TXT").Locked());
    MakeHostDir("DIR");
    EXPECT_FALSE(dos::FileEditLock("C:\\DIR").Locked());
}

} // namespace
