// The process: parameters, RunMain and its exit procedure on every way out, and breaks
// from the host's signals.
#include "platform/process.h"
#include "platform/run_error.h"
#include "support/fresh_modules.h"

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <stdexcept>

namespace {

// Runs small bodies through RunMain and compares the code it returns with the codes the exit
// procedure saw. The tests share one process state behind the dos functions, so the fixture calls
// InitProcess before and after each of them. A break takes two steps: raising it only marks it
// pending, and the next CheckBreak outside a hold turns it into run-time error 255, which RunMain
// returns.
class ProcessTest : public testsupport::FreshModules {
  protected:
    void SetUp() override {
        FreshModules::SetUp();
        dos::InitProcess();
    }
    void TearDown() override {
        dos::RemoveBreakHandlers();
        dos::InitProcess();
        FreshModules::TearDown();
    }
};

TEST_F(ProcessTest, ParametersAsTheHostGaveThem) {
    dos::SetCommandLine("/opt/kem/inst", {"TRACE", "LOG=ON"});
    EXPECT_EQ(dos::ProgramPath(), "/opt/kem/inst");
    EXPECT_EQ(dos::ParamCount(), 2);
    EXPECT_EQ(dos::ParamStr(0), "/opt/kem/inst");
    EXPECT_EQ(dos::ParamStr(1), "TRACE");
    EXPECT_EQ(dos::ParamStr(2), "LOG=ON");
    // Outside 0 to ParamCount() the result is an empty string, not an error.
    EXPECT_EQ(dos::ParamStr(3), "");
    EXPECT_EQ(dos::ParamStr(-1), "");
}

TEST_F(ProcessTest, ExitProcedureRunsOnceOnEveryWayOut) {
    struct Case {
        const char* what;
        std::function<void()> body;
        int exitCode;
        int errorCode;
    } cases[] = {
        {"normal end", [] {}, 0, 0},
        {"halt", [] { dos::Halt(2); }, 2, 0},
        {"run-time error", [] { dos::RunError(101); }, 101, 101},
        {"memory exhausted", [] { throw std::bad_alloc(); }, 203, 203},
        {"break",
         [] {
             dos::RaiseBreakForTesting();
             dos::CheckBreak();
         },
         255, 255},
        {"stray exception", [] { throw std::out_of_range("x"); }, 201, 201},
    };
    for (const Case& c : cases) {
        dos::InitProcess();
        // -1 matches no expected code, so a procedure that never ran cannot pass for one that saw
        // 0.
        int runs = 0, seenExit = -1, seenError = -1;
        dos::SetExitProc([&] {
            ++runs;
            seenExit = dos::ExitCode();
            seenError = dos::ErrorCode();
        });
        EXPECT_EQ(dos::RunMain(c.body), c.exitCode) << c.what;
        EXPECT_EQ(runs, 1) << c.what;
        EXPECT_EQ(seenExit, c.exitCode) << c.what;
        EXPECT_EQ(seenError, c.errorCode) << c.what;
        // The lambda refers to locals of this loop round, so it must not stay registered after
        // them.
        EXPECT_FALSE(dos::ExitProcRegistered()) << c.what;
    }
}

TEST_F(ProcessTest, AnUnregisteredOrDirectlyCalledExitProcedureDoesNotRunAgain) {
    int runs = 0;
    std::function<void()> procedure = [&] {
        // Unregisters itself first, so RunMain finds nothing left to run after the direct call and
        // runs stays at 1.
        dos::ClearExitProc();
        ++runs;
    };
    dos::SetExitProc(procedure);
    EXPECT_EQ(dos::RunMain([&] {
                  procedure(); // the normal end calls it directly
              }),
              0);
    EXPECT_EQ(runs, 1);

    dos::SetExitProc(procedure);
    dos::ClearExitProc();
    EXPECT_EQ(dos::RunMain([] { dos::RunError(5); }), 5);
    EXPECT_EQ(runs, 1);
}

TEST_F(ProcessTest, ExitProcedureCanChangeTheEnd) {
    dos::SetExitProc([] {
        EXPECT_EQ(dos::ErrorCode(), 203);
        // Clears only the error code: the exit code stays 203, and RunMain still returns it.
        dos::ClearErrorCode();
        EXPECT_EQ(dos::ErrorCode(), 0);
        EXPECT_EQ(dos::ExitCode(), 203);
    });
    EXPECT_EQ(dos::RunMain([] { throw std::bad_alloc(); }), 203);

    // A run-time error inside the exit procedure ends the program with that error.
    dos::SetExitProc([] { dos::RunError(101); });
    EXPECT_EQ(dos::RunMain([] { dos::Halt(2); }), 101);
}

TEST_F(ProcessTest, BreakIsHeldDuringAnUndo) {
    dos::RaiseBreakForTesting();
    {
        // While hold lives, CheckBreak returns normally and leaves the break pending; the first
        // check after this block throws.
        dos::BreakHold hold;
        EXPECT_NO_THROW(dos::CheckBreak());
        EXPECT_TRUE(dos::BreakPending());
    }
    try {
        dos::CheckBreak();
        FAIL() << "a pending break is run-time error 255";
    } catch (const dos::RunErrorException& e) {
        EXPECT_EQ(e.Code, 255);
    }
    // Throwing used up the break, so the next check passes.
    EXPECT_FALSE(dos::BreakPending());
    EXPECT_NO_THROW(dos::CheckBreak());
}

TEST_F(ProcessTest, HostSignalsBecomeBreaks) {
    // Without handlers, the default action of these signals would end the test program.
    dos::InstallBreakHandlers();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        EXPECT_FALSE(dos::BreakPending());
        // raise returns only after the handler has run, so the flag can be tested at once.
        ASSERT_EQ(raise(signal), 0);
        EXPECT_TRUE(dos::BreakPending()) << signal;
        EXPECT_EQ(dos::RunMain([] { dos::CheckBreak(); }), 255) << signal;
    }
}

} // namespace
