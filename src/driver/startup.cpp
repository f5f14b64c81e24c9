#include "driver/startup.h"

#include "archive/archive_reset.h"
#include "console/console_reset.h"
#include "console/message_table.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "descriptor/run_values.h"
#include "descriptor/tool_configuration.h"
#include "driver/command_line.h"
#include "driver/driver_state.h"
#include "driver/host_detection.h"
#include "driver/package_loop.h"
#include "driver/summary.h"
#include "driver/switch.h"
#include "engine/command_list.h"
#include "engine/engine_reset.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/string_helpers.h"
#include "ini/language_tables.h"
#include "platform/console_text.h"
#include "platform/disk_sync.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/extended_error.h"
#include "platform/host_lock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/run_error.h"

#include <string>
#include <vector>

namespace {

// After each reading step of the start-up: an error line ends the program with code 2.
void EndStartupOnError(const RunFlags& flags) {
    if (flags.ErrorReported)
        dos::Halt(2);
}

// The message file of the chosen language, loaded when it exists and is not empty;
// otherwise every numbered text shows its fallback. One the disk cannot tell about is an
// error of the start-up: the questions would be asked without their texts.
void LoadMessageFile(RunState& run) {
    std::string path = std::string(LanguageCodes[run.Config.Language]) + "\\" +
                       std::string(run.ToolName.View()) + ".TXT";
    run.MessageFilePath = dos::ExpandPath(path);
    const FileState state = CheckFile(run.Installation, run.MessageFilePath.View());
    if (state == FileState::Present)
        LoadMessages(run.Messages, run.MessageFilePath.View());
    else if (state == FileState::Unknown)
        run.Flags.ErrorReported = true;
}

bool RouterOpen() {
    return Router().Mode() == dos::TextMode::Output;
}

// The report of the fatal run-time error that is ending the program. Should the report fail
// on the log (a full disk), the router has dropped the log and the line went to the screen
// alone; the undo must follow all the same, and the program ends with the error reported.
void ReportRunError(RunState& run, int code) {
    try {
        if (code == dos::ErrOutOfMemory) {
            if (RouterOpen())
                Router().WriteLn("LRTE 203: not enough memory");
        } else if (RouterOpen()) {
            Router().WriteLn("ERTE ", code);
            // What failed, where and why, as the DOS layer knows it.
            if (const std::string cause = dos::RunErrorCauseText(); !cause.empty())
                Router().WriteLn("E  ", cause);
        }
    } catch (const dos::RunErrorException&) {
    }
    if (code == dos::ErrOutOfMemory) {
        dos::ClearErrorCode();
        // The undo that follows must not need memory for debug lines.
        run.Flags.Debug = false;
        run.Installation.Debug = false;
    }
}

// After a break: whether an installation was cut short, and what became of it; "RTE 255"
// alone says neither.
void ReportBreak(bool inProgress, bool undoFailed) {
    if (!RouterOpen())
        return;
    try {
        if (!inProgress)
            Router().WriteLn("E  The run was interrupted; no installation was in progress");
        else if (undoFailed)
            Router().WriteLn("E  The installation in progress was interrupted; its undo did not "
                             "finish (see above)");
        else
            Router().WriteLn("E  The installation in progress was interrupted and has been undone");
    } catch (const dos::RunErrorException&) {
    }
}

// After an undo at start-up that cannot finish: what to check, and how to go on.
void ShowWayOn(RecoveryOutcome outcome) {
    switch (outcome) {
    case RecoveryOutcome::RecordsLeft:
        Router().WriteLn("E  Check why the step failed (the file or directory it names, its "
                         "rights, free space);");
        Router().WriteLn("E  then run again to finish the undo, or undo the records left by "
                         "hand and run with JOURNAL=ASIDE");
        break;
    case RecoveryOutcome::Damaged:
        Router().WriteLn("E  Its records cannot be trusted: put back by hand what the "
                         "interrupted installation changed");
        Router().WriteLn("E  (its backups are .BAK and .BU0 to .BU9), then run with "
                         "JOURNAL=ASIDE");
        break;
    default:
        Router().WriteLn("E  Run in the directory it was written for, under the same drive "
                         "mapping, to undo it;");
        Router().WriteLn("E  or, when that tree is gone or restored, run here with "
                         "JOURNAL=ASIDE");
        break;
    }
    Router().WriteLn("E  JOURNAL=ASIDE keeps the journal under a new name, undoes nothing of "
                     "it and goes on");
}

// One run at a time in a start directory: the lock is taken before the journal is looked at
// and held to the end of the process. A run that finds it held changes nothing and reads no
// configuration; it ends with code 2.
void TakeRunLock(RunState& run, dos::ProcessLock& runLock) {
    const std::string lockFile = dos::ExpandPath(std::string(run.ToolName.View()) + ".LCK");
    switch (runLock.Take(lockFile)) {
    case dos::ProcessLock::Outcome::Taken:
        return;
    case dos::ProcessLock::Outcome::Held: {
        const std::string holder = runLock.HolderId() > 0
                                       ? " (process " + std::to_string(runLock.HolderId()) + ")"
                                       : std::string();
        Router().WriteLn("E", run.StartDirectory, " is in use by another run of ", run.ToolName,
                         holder, "; nothing is changed");
        break;
    }
    case dos::ProcessLock::Outcome::NotAFile:
        Router().WriteLn("EThe lock file ", lockFile, " is ",
                         dos::HostFileKindText(runLock.FoundKind()), "; nothing is changed");
        break;
    case dos::ProcessLock::Outcome::Failed:
        Router().WriteLn("EThe lock file ", lockFile, " cannot be made; nothing is changed");
        break;
    }
    run.Flags.ErrorReported = true;
}

// A journal of undo records left in the start directory means that the previous run died
// during an installation: it is undone before anything else is read. When that cannot be
// done, and under Trace, which only shows that undo, the run ends with code 2; otherwise
// this run keeps its own journal there, except under Trace, which changes nothing. With
// JOURNAL=ASIDE a journal found is set aside instead of undone.
void RecoverInterruptedInstallation(RunState& run) {
    const std::string journal = dos::ExpandPath(std::string(run.ToolName.View()) + ".UND");
    if (IsOn(run.Switches.JournalAside())) {
        if (SetUndoJournalAside(run.Installation, journal) == Outcome::Failure) {
            run.Flags.ErrorReported = true;
            return;
        }
        if (!run.Flags.Trace)
            KeepUndoJournal(run.Installation.Journal, journal);
        return;
    }
    const RecoveryOutcome outcome = RecoverUndoJournal(run.Installation, journal);
    if (outcome == RecoveryOutcome::Damaged || outcome == RecoveryOutcome::RecordsLeft ||
        outcome == RecoveryOutcome::OtherPlace) {
        ShowWayOn(outcome);
        run.Flags.ErrorReported = true;
        return;
    }
    // A dry run would plan over the half-installed tree, not over the one that the undo of a
    // real run leaves: it stops, and the journal stays for that run.
    if (run.Flags.Trace && outcome == RecoveryOutcome::Undone) {
        Router().WriteLn("EThe dry run stops here: run without TRACE to undo the unfinished "
                         "installation, then try again");
        run.Flags.ErrorReported = true;
        return;
    }
    if (!run.Flags.Trace)
        KeepUndoJournal(run.Installation.Journal, journal);
}

// The installer's own files, as full paths, for the engine to keep every command off them:
// the undo journal, the configuration file and the log and record files when configured.
void NameToolFiles(RunState& run) {
    const std::string tool(run.ToolName.View());
    std::vector<std::string> files = {dos::ExpandPath(tool + ".UND"),
                                      dos::ExpandPath(tool + ".LCK"),
                                      dos::ExpandPath(run.Config.FileName.View())};
    const ToolSettingsSection& settings = run.Config.PackageSettings;
    for (const HeapTextField* log : {settings.LogFile1, settings.LogFile2}) {
        if (!log->TextOrEmpty().empty())
            files.push_back(dos::ExpandPath(log->TextOrEmpty()));
    }
    SetToolFiles(run.Installation, std::move(files));
}

// The two texts of an abnormal end. Before the message table is loaded (a start-up step
// failed) they are the built-in English ones: "Message  1000" would say nothing, and the
// wait for Enter would have no prompt.
std::string ExitText(const RunState& run, int number) {
    if (!run.MessageFilePath.Empty())
        return std::string(MessageText(run.Messages, number).View());
    return number == 1000 ? "The installation did not complete." : "Press Enter to return to DOS. ";
}

// The last line of a dry run: the outcome lines above it say "installed" of what was only
// shown.
std::string DryRunLine(const RunFlags& flags) {
    std::string line = "TRACE: this was a dry run, nothing was changed";
    if (flags.Log && !Router().LogName().Empty())
        line += " but the log file " + std::string(Router().LogName().View());
    return line + ".";
}

} // namespace

void WriteBanner(char level, std::string_view toolName) {
    Router().WriteLn(level, toolName, " : Veldrak Installation Tool, v ", ToolVersion);
}

void InitModules(InstallationState& installation) {
    // Run-time library: existing files are opened read/write until the command line says
    // otherwise (also when the program runs again in-process).
    dos::SetSharedFileMode(dos::FileMode::ReadWrite);
    ResetSubsystems(installation);
    // The log file is checked outside any package: there are no sources to look in.
    SetLogFileCheck(
        [&installation](std::string_view name) { return CheckFile(installation, name); });
}

void ResetSubsystems(InstallationState& installation) {
    // Each subsystem in the order in which start-up first needs it: the archive reader, the
    // engine's directory, plan and undo records, the screen windows and router. What the
    // run itself learns is its RunState; what a package's descriptor says and its sources,
    // its package loop.
    ResetArchive();
    ResetEngine(installation);
    ResetConsole();
}

void RunEntry(RunState& run, dos::ProcessLock& runLock) {
    run.ToolName = ToolNameOf(dos::ProgramPath());
    run.StartDirectory = dos::GetDir(0);
    dos::SetExitProc([&run] { ExitProcedure(run); });
    TheDesktop().SetColors(0, 7);
    TheDesktop().Clear();
    run.Flags.ErrorReported = false;
    run.InstalledCount = 0;
    Router().AssignRouter("");
    Router().Append();

    WriteBanner(' ', run.ToolName.View());

    ReadCommandLine(run.Switches, run.Flags);
    SetEngineSwitches(run);
    EndStartupOnError(run.Flags);

    TakeRunLock(run, runLock);
    EndStartupOnError(run.Flags);

    RecoverInterruptedInstallation(run);
    EndStartupOnError(run.Flags);

    // Tool configuration: ToolName + ".INI"; also chooses Language.
    ReadConfiguration(run.Installation, run.ToolName.View(), run.Config, run.Flags);
    EndStartupOnError(run.Flags);
    NameToolFiles(run);

    // Host product detection: Veldrak in StartDirectory.
    DetectHost(run);
    EndStartupOnError(run.Flags);

    LoadMessageFile(run);
    EndStartupOnError(run.Flags);
    Router().SetupWindows(1);

    InstallPackages(run);

    ShowSummary(run.InstalledCount, run.Messages);
    ExitProcedure(run);
}

void ExitProcedure(RunState& run) {
    dos::ClearExitProc();
    // No worker of the run's outlives it: what it still writes back needs no waiting for.
    dos::EndWriteBack();
    {
        dos::BreakHold hold;
        dos::ChDir(run.StartDirectory.View());
        // The engine's record of the current directory follows, so that the undo's directory
        // checks return here and not into a directory the installation had entered.
        InitCurrentDirectory(run.Installation);
        TheDesktop().RestoreScreen();
        int error = dos::ErrorCode();
        if (error != 0)
            ReportRunError(run, error);
        // Also a halt in the middle of a package (planning that fails) takes back what the
        // package has journalled, the extraction of its descriptor included.
        const bool inProgress = !run.Installation.RollbackList.IsEmpty();
        bool undoFailed = false;
        try {
            undoFailed = UndoInstallation(run.Installation) == Outcome::Failure;
        } catch (const dos::RunErrorException&) {
            // The undo has tried every record; the error ending the program stays the one
            // reported, and the messages and the wait still follow.
            undoFailed = true;
        }
        if (error == dos::ErrBreak)
            ReportBreak(inProgress, undoFailed);
        // A package cut short leaves no extracted descriptor in the source directory.
        DisposeExtractedDescriptor(run);
        if (error == 0 && (dos::ExitCode() == 0 || dos::ExitCode() == 1)) {
            dos::ConsoleOutput().WriteLn();
            if (run.Flags.Trace)
                dos::ConsoleOutput().WriteLn(DryRunLine(run.Flags));
            return;
        }
        dos::ConsoleOutput().WriteLn(ExitText(run, 1000));
        dos::ConsoleOutput().Write(ExitText(run, 1001));
    }
    // A break while waiting for Enter ends the wait; the exit code stays.
    try {
        dos::ReadKeyLine();
    } catch (const dos::RunErrorException&) {
    }
}
