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
bool HasInstallationCommands(CommandList& list) {
    for (InstallCommand& command : list) {
        if (command.IsModuleEnd() || dynamic_cast<ChangeDirectoryCommand*>(&command) != nullptr ||
            dynamic_cast<DeleteBinariesCommand*>(&command) != nullptr)
            continue;
        return true;
    }
    return false;
}

// Shown on the screen and written to the log: why a package does not fit the tree.
void WriteMismatch(const std::string& text) {
    Router().WriteLn("S", text);
    Router().WriteLn("L", text);
}

// A version with its patch level as a descriptor or KEM.INI writes it: 3.0B, <3.0B-P2.
std::string VersionText(uint8_t version, PatchConstraint patch, bool relation) {
    std::string text;
    if (relation && patch.Patch != 0 && patch.Relation == PatchRelation::Below)
        text += '<';
    if (relation && patch.Patch != 0 && patch.Relation == PatchRelation::Exactly)
        text += '=';
    text += VersionNames[version < VersionCount ? version : 0];
    if (patch.Patch != 0) {
        text += "-P";
        text += std::to_string(patch.Patch);
    }
    return text;
}

void WriteVersionMismatch(const HostRequirementSection& package, const HostFacts& host) {
    const VersionSetField& versions = *package.Version;
    std::string text = "  The package is for Veldrak";
    for (uint8_t version = 1; version < VersionCount; ++version) {
        if (!InSet(versions.Versions, version))
            continue;
        text += ' ';
        text += VersionText(version, versions.Patches[version], true);
    }
    WriteMismatch(text + "; the installed Veldrak is " +
                  VersionText(host.Version, host.Patch, false));
}

std::string LanguagesText(uint8_t languages) {
    std::string text;
    for (uint8_t language = 1; language < LanguageCount; ++language) {
        if (!InSet(languages, language))
            continue;
        text += ' ';
        text += LanguageCodes[language];
    }
    return text;
}

void WriteLanguageMismatch(const HostRequirementSection& package, const HostFacts& host) {
    WriteMismatch("  The package is for the languages" +
                  LanguagesText(package.Language->Languages) + "; the installed Veldrak has" +
                  LanguagesText(host.Languages));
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

// One package's installation: the run it belongs to, its descriptor and the commands
// planned for it.
class InstallationRun {
  public:
    InstallationRun(RunState& run, PackageDescriptor& descriptor)
        : run_(run), descriptor_(descriptor) {}

    void Run();

  private:
    uint8_t CommonLanguages() const;
    bool AskForApproval() const;
    void PlanLanguages();
    void PlanAndInstall();
    bool PackageMayBeInstalled();

    RunState& run_;
    PackageDescriptor& descriptor_;
    CommandList commands_;
    PlanTarget target_; // the installed version and patch, and the pass's language
};

// The languages of the host that the package is for, as a language set.
uint8_t InstallationRun::CommonLanguages() const {
    uint8_t common = 0;
    for (uint8_t language = 0; language < LanguageCount; ++language) {
        if (InSet(run_.Host.Languages, language) &&
            descriptor_.HostSection->AcceptsLanguage(language))
            common |= SetBit(language);
    }
    return common;
}

// The approval question in a popup below the cursor; only Enter ends it. True when the
// user approves (the answer is not N).
bool InstallationRun::AskForApproval() const {
    const int top = PopupTop();
    ScreenWindow popup(11, top, 70, top + 4);
    ShowPopupFrame(popup);

    const PackageInfoSection& package = *descriptor_.PackageSection;
    BoundedString<255> question = package.Name->Text;
    if (package.Version->HasText())
        question = question + ", " + MessageText(run_.Messages, 1) +
                   std::string(package.Version->TextOrEmpty());
    question = MessageText(run_.Messages, 1002) + question;
    question = question + MessageText(run_.Messages, 0);
    question = CentreText(PrintableText(question.View()), popup.Width - 5);
    popup.WriteText("\n");
    popup.WriteText(question.View());

    const std::string_view keys = run_.Config.Language == 2 ? "YN" : "JN";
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
void InstallationRun::PlanLanguages() {
    const uint8_t common = CommonLanguages();
    for (uint8_t language = 0; language < LanguageCount; ++language) {
        if (!InSet(common, language))
            continue;
        target_.Language = language;
        run_.Variables.SetVariable("VeldrakLanguage", LanguageCodes[language]);
        Router().WriteLn("PInstalling in ", run_.Host.Directory, ", language is ",
                         LanguageCodes[language]);
        if (descriptor_.PlanAll(run_.Installation, commands_, target_, run_.Variables) ==
            Outcome::Failure)
            dos::Halt(2);
        run_.Variables.RemoveVariable("VeldrakLanguage");
        target_.Language = 0;
    }
}

// The steps from the approval on; the end steps follow in any case.
void InstallationRun::PlanAndInstall() {
    WriteMemoryReport("InsP0");
    // A fresh list; the journal holds the descriptor's extraction, which stays until the
    // package's end.
    InitRollback(run_.Installation);
    PlanLanguages();
    if (run_.Flags.Debug)
        DumpCommands(commands_);
    if (!HasInstallationCommands(commands_)) {
        run_.PackageStatus = PackageOutcome::NoCommands;
        Router().WriteLn("PNo installation commands generated");
        return;
    }
    if (PrecheckCommands(run_.Installation, commands_) == PrecheckOutcome::Refused) {
        run_.PackageStatus = PackageOutcome::Failed;
        return;
    }
    // Every module is installed already: executing the rest would change nothing of them.
    if (!HasInstallationCommands(commands_)) {
        run_.PackageStatus = PackageOutcome::AlreadyInstalled;
        Router().WriteLn("PPackage is already installed");
        return;
    }
    WriteMemoryReport("InsP1");
    static_cast<void>(ChangeDirectory(run_.Installation, run_.Host.Directory.View()));
    if (ExecuteCommands(run_.Installation, commands_) == Outcome::Failure) {
        run_.PackageStatus = PackageOutcome::Failed;
        if (UndoInstallation(run_.Installation) == Outcome::Success) {
            Router().WriteLn("PInstallation terminated and undone");
            return;
        }
        Router().WriteLn("EInstallation terminated, undo incomplete");
        // What is left to undo waits in the journal for the next run's start-up: nothing
        // more is installed over it, and the run ends as that undo's failure does.
        if (UndoJournalLeft(run_.Installation.Journal)) {
            Router().WriteLn("E  Check why the step failed; the next run finishes the undo "
                             "before anything else");
            dos::Halt(2);
        }
        return;
    }
    WriteMemoryReport("InsP2");
    if (run_.Flags.Debug)
        DumpRollback(run_.Installation);
    // Committed before it is reported: a commit that fails ends the run with the package
    // undone, never reported as installed over an undo.
    CommitRollback(run_.Installation);
    run_.PackageStatus = PackageOutcome::Installed;
    Router().WriteLn("PInstallation done");
    ++run_.InstalledCount;
}

// The checks and the question; false when the run ends there with its outcome set.
bool InstallationRun::PackageMayBeInstalled() {
    const HostFacts& host = run_.Host;
    if (!descriptor_.HostSection->AcceptsHostVersion(host.Version, host.Patch.Patch)) {
        run_.PackageStatus = PackageOutcome::OtherVersions;
        Router().WriteLn("PPackage is meant for other VELDRAK version(s)");
        WriteVersionMismatch(*descriptor_.HostSection, host);
        return false;
    }
    target_.Version = host.Version;
    target_.Patch = host.Patch;
    run_.Variables.SetVariable("VeldrakVersion", VersionNames[host.Version]);
    if (CommonLanguages() == 0) {
        run_.PackageStatus = PackageOutcome::OtherLanguages;
        Router().WriteLn("PPackage is meant for other VELDRAK language(s)");
        WriteLanguageMismatch(*descriptor_.HostSection, host);
        return false;
    }
    const uint8_t language = run_.Config.Language;
    const PackageRequirements& requirements = descriptor_.Requirements;
    if (language < LanguageCount && requirements.Comments[language] != nullptr)
        requirements.Comments[language]->ShowComment(Router());
    if (!AskForApproval()) {
        run_.PackageStatus = PackageOutcome::Declined;
        Router().WriteLn("PUser disapproved with installation");
        return false;
    }
    return true;
}

void InstallationRun::Run() {
    ShowPackageHeader('S', descriptor_, run_.Messages);
    run_.Variables.SetVariable("VeldrakDirectory", run_.Host.Directory.View());
    if (PackageMayBeInstalled())
        PlanAndInstall();
    // The undo records of a finished package are dropped: a later fatal error cannot undo it.
    DisposeCommands(commands_);
    CommitRollback(run_.Installation);
    run_.Variables.RemoveVariable("VeldrakVersion");
    run_.Variables.RemoveVariable("VeldrakDirectory");
    WriteMemoryReport("InsP3");
}

} // namespace

void ShowPackageHeader(char letter, const PackageDescriptor& descriptor,
                       const MessageTable& messages) {
    const PackageInfoSection& package = *descriptor.PackageSection;
    const std::string prefix(1, letter);
    Router().WriteLn(prefix, MessageText(messages, 1010), package.Name->Text);
    if (package.Version->HasText())
        Router().WriteLn(prefix, MessageText(messages, 1011), package.Version->TextOrEmpty());
    if (package.Author->HasText())
        Router().WriteLn(prefix, MessageText(messages, 1012), package.Author->TextOrEmpty());
    if (package.Date->HasText())
        Router().WriteLn(prefix, MessageText(messages, 1013), package.Date->TextOrEmpty());
    Router().WriteLn(prefix);
}

void RunInstallation(RunState& run, PackageDescriptor& descriptor) {
    InstallationRun(run, descriptor).Run();
}
