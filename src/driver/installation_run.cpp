#include "driver/installation_run.h"

#include "console/message_table.h"
#include "console/output_router.h"
#include "console/screen_window.h"
#include "descriptor/package_descriptor.h"
#include "descriptor/package_sections.h"
#include "descriptor/run_values.h"
#include "driver/driver_state.h"
#include "driver/host_detection.h"
#include "driver/summary.h"
#include "engine/command_list.h"
#include "engine/directory_commands.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/list_items.h"
#include "foundation/run_flags.h"
#include "foundation/string_helpers.h"
#include "foundation/variable_table.h"
#include "platform/keyboard.h"
#include "platform/run_error.h"
#include "platform/screen.h"

#include <string>

namespace {

constexpr char CarriageReturn = '\r';

// Whether the list holds a command that changes something of its own: directory changes,
// end-of-module markers and the clean-up of compiled programs only serve the others.
bool HasInstallationCommands(OrderedList& list) {
    for (InstallCommand& command : Items<InstallCommand>(list)) {
        if (command.IsModuleEnd() || dynamic_cast<ChangeDirectoryCommand*>(&command) != nullptr ||
            dynamic_cast<DeleteBinariesCommand*>(&command) != nullptr)
            continue;
        return true;
    }
    return false;
}

// The languages of the host that the package is for, as a language set.
uint8_t CommonLanguages() {
    uint8_t common = 0;
    for (uint8_t language = 0; language < LanguageCount; ++language) {
        if (InSet(HostLanguages, language) && Descriptor->HostSection->AcceptsLanguage(language))
            common |= SetBit(language);
    }
    return common;
}

char UpperKey(char key) {
    return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
}

// The answer field, black on light grey: the answer after the given moves back over the
// old one. Written as text with its back steps, so that the popup's ring draws it again
// in its place (in the popup's colours).
void WriteAnswer(ScreenWindow& popup, std::string_view back, char answer) {
    const uint8_t background = popup.Background, foreground = popup.Foreground;
    popup.SetColors(7, 0);
    popup.WriteText(std::string(back) + answer);
    popup.SetColors(background, foreground);
}

// The approval question in a popup below the cursor; only Enter ends it. True when the
// user approves (the answer is not N).
bool AskForApproval() {
    const int top = PopupTop();
    ScreenWindow popup(11, top, 70, top + 4);
    ShowPopupFrame(popup);

    const PackageInfoSection& package = *Descriptor->PackageSection;
    BoundedString<255> question = package.Name->Text;
    if (package.Version->HasText())
        question = question + ", " + MessageText(1) + std::string(package.Version->TextOrEmpty());
    question = MessageText(1002) + question;
    question = question + MessageText(0);
    question = CentreText(PrintableText(question.View()), popup.Width - 5);
    popup.WriteText("\n");
    popup.WriteText(question.View());

    const std::string_view keys = Language == 2 ? "YN" : "JN";
    char answer = keys.front();
    WriteAnswer(popup, "   \b\b\b ", answer);
    for (char key = 0; key != CarriageReturn;) {
        key = dos::ReadKey();
        if (key == 0) {
            static_cast<void>(dos::ReadKey());
            continue;
        }
        key = UpperKey(key);
        if (key != answer && keys.find(key) != std::string_view::npos) {
            answer = key;
            // The screen shows the new answer over the old one; the transcript in words.
            dos::WriteTranscriptNote(" ->");
            WriteAnswer(popup, "\b\b ", answer);
        }
    }
    return answer != 'N';
}

// Plans every language of the host that the package is for; a text that does not fit
// ends the program.
void PlanLanguages() {
    const uint8_t common = CommonLanguages();
    for (uint8_t language = 0; language < LanguageCount; ++language) {
        if (!InSet(common, language))
            continue;
        PlanLanguage = language;
        SetVariable("VeldrakLanguage", LanguageCodes[language]);
        Router().WriteLn("PInstalling in ", HostDirectory, ", language is ",
                         LanguageCodes[language]);
        if (Descriptor->PlanAll() == Outcome::Failure)
            dos::Halt(2);
        RemoveVariable("VeldrakLanguage");
        PlanLanguage = 0;
    }
}

// The steps from the approval on; the end steps follow in any case.
void PlanAndInstall() {
    WriteMemoryReport("InsP0");
    DisposeCommands(CommandList());
    // A fresh list; the journal holds the descriptor's extraction, which stays until the
    // package's end.
    InitRollback();
    PlanLanguages();
    if (DebugOn)
        DumpCommands(CommandList());
    if (!HasInstallationCommands(CommandList())) {
        PackageStatus = PackageOutcome::NoCommands;
        Router().WriteLn("PNo installation commands generated");
        return;
    }
    if (PrecheckCommands(CommandList()) == PrecheckOutcome::Refused) {
        PackageStatus = PackageOutcome::Failed;
        return;
    }
    // Every module is installed already: executing the rest would change nothing of them.
    if (!HasInstallationCommands(CommandList())) {
        PackageStatus = PackageOutcome::AlreadyInstalled;
        Router().WriteLn("PPackage is already installed");
        return;
    }
    WriteMemoryReport("InsP1");
    static_cast<void>(ChangeDirectory(HostDirectory.View()));
    if (ExecuteCommands(CommandList()) == Outcome::Failure) {
        PackageStatus = PackageOutcome::Failed;
        if (UndoInstallation() == Outcome::Success) {
            Router().WriteLn("PInstallation terminated and undone");
            return;
        }
        Router().WriteLn("EInstallation terminated, undo incomplete");
        // What is left to undo waits in the journal for the next run's start-up: nothing
        // more is installed over it, and the run ends as that undo's failure does.
        if (UndoJournalLeft()) {
            Router().WriteLn("E  Check why the step failed; the next run finishes the undo "
                             "before anything else");
            dos::Halt(2);
        }
        return;
    }
    WriteMemoryReport("InsP2");
    if (DebugOn)
        DumpRollback();
    // Committed before it is reported: a commit that fails ends the run with the package
    // undone, never reported as installed over an undo.
    CommitRollback();
    PackageStatus = PackageOutcome::Installed;
    Router().WriteLn("PInstallation done");
    ++InstalledCount;
}

// The checks and the question; false when the run ends there with its outcome set.
bool PackageMayBeInstalled() {
    if (!Descriptor->HostSection->AcceptsHostVersion(HostVersion, HostPatch.Patch)) {
        PackageStatus = PackageOutcome::OtherVersions;
        Router().WriteLn("PPackage is meant for other VELDRAK version(s)");
        return false;
    }
    PlanVersion = HostVersion;
    PlanPatch = HostPatch;
    SetVariable("VeldrakVersion", VersionNames[HostVersion]);
    if (CommonLanguages() == 0) {
        PackageStatus = PackageOutcome::OtherLanguages;
        Router().WriteLn("PPackage is meant for other VELDRAK language(s)");
        return false;
    }
    if (Language < LanguageCount && CommentSections[Language] != nullptr)
        CommentSections[Language]->ShowComment(Router());
    if (!AskForApproval()) {
        PackageStatus = PackageOutcome::Declined;
        Router().WriteLn("PUser disapproved with installation");
        return false;
    }
    return true;
}

} // namespace

void ShowPackageHeader(char letter) {
    const PackageInfoSection& package = *Descriptor->PackageSection;
    const std::string prefix(1, letter);
    Router().WriteLn(prefix, MessageText(1010), package.Name->Text);
    if (package.Version->HasText())
        Router().WriteLn(prefix, MessageText(1011), package.Version->TextOrEmpty());
    if (package.Author->HasText())
        Router().WriteLn(prefix, MessageText(1012), package.Author->TextOrEmpty());
    if (package.Date->HasText())
        Router().WriteLn(prefix, MessageText(1013), package.Date->TextOrEmpty());
    Router().WriteLn(prefix);
}

void RunInstallation() {
    ShowPackageHeader('S');
    SetVariable("VeldrakDirectory", HostDirectory.View());
    if (PackageMayBeInstalled())
        PlanAndInstall();
    // The undo records of a finished package are dropped: a later fatal error cannot undo it.
    DisposeCommands(CommandList());
    CommitRollback();
    RemoveVariable("VeldrakVersion");
    PlanVersion = 0;
    RemoveVariable("VeldrakDirectory");
    WriteMemoryReport("InsP3");
}
