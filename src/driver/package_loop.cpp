#include "driver/package_loop.h"

#include "archive/file_source.h"
#include "archive/lha_archive.h"
#include "console/message_table.h"
#include "console/output_router.h"
#include "descriptor/package_descriptor.h"
#include "descriptor/run_values.h"
#include "descriptor/tool_configuration.h"
#include "driver/driver_state.h"
#include "driver/installation_run.h"
#include "driver/startup.h"
#include "driver/summary.h"
#include "engine/file_primitives.h"
#include "engine/rollback.h"
#include "engine/undo_journal.h"
#include "foundation/file_state.h"
#include "foundation/list_items.h"
#include "foundation/string_helpers.h"
#include "foundation/variable_table.h"
#include "ini/ini_reader.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"
#include "platform/text_device.h"
#include "platform/text_file.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

bool WrittenInThisRun(const RunState& run, const std::string& path) {
    const std::vector<std::string>& written = run.WrittenDescriptors;
    return std::find(written.begin(), written.end(), path) != written.end();
}

constexpr size_t MemberReferenceCapacity = 79;

// A heap text of the tool configuration, empty when it holds none.
std::string_view Setting(const HeapTextField& field) {
    return field.TextOrEmpty();
}

std::string_view SourceDir(const ToolConfigRecord& config) {
    return config.PackageSettings.SourceDir->Directory.View();
}

// The router reopened for appending, with its banner in the log file. A log file that
// cannot be opened ends the program with the open's run-time error; the router then shows
// on the screen alone which file it was and the report of the error.
void OpenLogWithBanner(std::string_view toolName) {
    const int error = Router().TryOpen(dos::OpenKind::Append);
    if (error != 0) {
        const std::string name(Router().LogName().View());
        Router().AssignRouter("");
        Router().Append();
        Router().WriteLn("EThe log file ", name, " cannot be opened");
        dos::RunError(error);
    }
    WriteBanner('L', toolName);
}

int DecimalDigits(int number) {
    int digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

// The state of one package while the loop handles it.
class PackageRun {
  public:
    PackageRun(RunState& run, LhaArchive& archive, SourceList& sources, std::string_view listedName)
        : run_(run), archive_(archive), sources_(sources), packageName_(listedName) {}

    void Process();

  private:
    void OpenAndProcess();
    void ReportArchiveFault();
    void ProcessArchive();
    void FindDescriptorMember();
    bool DescriptorMayBeExtracted();
    void JournalExtraction();
    void ReadAndInstall();
    void StampArchive();
    void WriteInstalledRecord(const PackageDescriptor& descriptor);
    void CleanUp();
    void WriteOutcome();

    RunState& run_;
    LhaArchive& archive_;
    SourceList& sources_;           // the package's: its members and the disk files it names
    BoundedString<79> packageName_; // full once Process starts
    BoundedString<12> archiveName_; // the name and extension of packageName_
    BoundedString<12> descriptorName_;
    MemberSource* descriptorMember_ = nullptr;
    bool descriptorWritten_ = false; // this run's extraction made the descriptor file
};

void PackageRun::Process() {
    Router().WriteLn("S", MessageText(run_.Messages, 1003), packageName_);
    WriteMemoryReport("InsPs");
    packageName_ = dos::ExpandPath(packageName_.View());
    std::string dir, name, ext;
    dos::SplitPath(packageName_.View(), dir, name, ext);
    archiveName_ = name + ext;
    descriptorName_ = name + ".INI";
    Router().WriteLn("PInstall package ", packageName_);
    OpenAndProcess();
    archive_.Close();
}

void PackageRun::OpenAndProcess() {
    switch (archive_.Open(packageName_.View())) {
    case OpenStatus::CannotOpen:
        Router().WriteLn("EArchive ", packageName_, " does not exist");
        break;
    case OpenStatus::NotAnArchive:
        Router().WriteLn("E", packageName_, " is not an LHA archive");
        ReportArchiveFault();
        break;
    case OpenStatus::BadHeader:
        Router().WriteLn("EA header in archive ", packageName_, " is unrecognised/unsupported");
        ReportArchiveFault();
        break;
    case OpenStatus::TooManyMembers:
        Router().WriteLn("EArchive contains too many files");
        break;
    case OpenStatus::Opened:
        ProcessArchive();
        break;
    }
}

// The reader's reason, then how a package that this program reads is made, for its author.
void PackageRun::ReportArchiveFault() {
    if (archive_.HasError())
        Router().WriteLn("E  ", archive_.TakeError());
    Router().WriteLn("E  Make packages with header level 0 and -lh5-: jlha a0o5 NAME.LZH FILES");
}

void PackageRun::ProcessArchive() {
    if (run_.Flags.Debug)
        Router().WriteLn("DOpening archive ", packageName_);
    run_.PackageStatus = PackageOutcome::Failed;
    DisposeSources(sources_);
    // A member is named by the archive's path, ">" and its number; a path that leaves no
    // room for them would make the references name another member or the archive itself.
    const int lastMember = archive_.MemberCount > 0 ? archive_.MemberCount - 1 : 0;
    if (archive_.GetArchivePath().Length() + 1 + DecimalDigits(lastMember) >
        MemberReferenceCapacity) {
        Router().WriteLn("EThe path of archive ", packageName_, " is too long to name its members");
    } else {
        FindDescriptorMember();
        if (descriptorMember_ == nullptr) {
            Router().WriteLn("ENo installation descriptor found");
            Router().WriteLn("E  The descriptor of ", archiveName_, " is the member ",
                             descriptorName_, ": the archive's name with .INI");
            Router().WriteLn("S", MessageText(run_.Messages, 1004), archive_.GetArchivePath());
        } else if (DescriptorMayBeExtracted()) {
            JournalExtraction();
            descriptorWritten_ = descriptorMember_->CopyTo(descriptorMember_->ShortName().View()) ==
                                 Outcome::Success;
            if (descriptorWritten_) {
                // Full: a fatal error may end the program in another directory.
                run_.ExtractedDescriptor = dos::ExpandPath(descriptorName_.View());
                if (!WrittenInThisRun(run_, run_.ExtractedDescriptor))
                    run_.WrittenDescriptors.push_back(run_.ExtractedDescriptor);
                ReadAndInstall();
            } else {
                Router().WriteLn("EThe installation descriptor could not be extracted from ",
                                 archive_.GetArchivePath());
            }
        }
    }
    CleanUp();
}

void PackageRun::FindDescriptorMember() {
    archive_.ReadFirst();
    int16_t index = 0;
    while (!archive_.AtEnd()) {
        if (run_.Flags.Debug)
            Router().WriteLn("D   with file ", dos::Width(index, 2), " ",
                             PrintableText(archive_.CurrentName().View()));
        MemberSource* member = &sources_.Add<MemberSource>(&archive_, index);
        // The first member of the name, as every other lookup by name finds it.
        if (descriptorMember_ == nullptr && member->ShortName() == descriptorName_)
            descriptorMember_ = member;
        archive_.ReadNext();
        ++index;
    }
}

// The descriptor is extracted into the source directory under its own name; it must not
// overwrite a package archive of this run, a file that cannot be written, or a file of the
// user's: one that this run did not write and that is not the descriptor itself (one with
// its bytes is left by a killed run).
bool PackageRun::DescriptorMayBeExtracted() {
    const std::string target = dos::ExpandPath(descriptorName_.View());
    for (FileNameField& listed : Items<FileNameField>(run_.Config.PackageSettings.Files->Files)) {
        if (dos::ExpandPath(listed.FileName.View()) == target) {
            Router().WriteLn("EThe installation descriptor ", target,
                             " would overwrite a package archive");
            return false;
        }
    }
    if (dos::FileExists(target) &&
        (GetFileAttributes(run_.Installation, target) & dos::ReadOnlyAttr) != 0) {
        Router().WriteLn("EThe installation descriptor cannot be extracted: ", target,
                         " is read-only");
        return false;
    }
    if (dos::FileExists(target) && !WrittenInThisRun(run_, target) &&
        CompareFiles(run_.Installation, sources_, descriptorMember_->FullName().View(), target) !=
            Comparison::Equal) {
        Router().WriteLn("EThe installation descriptor cannot be extracted: ", target,
                         " exists and is not the package's");
        return false;
    }
    return true;
}

// A descriptor that the extraction creates is journalled first, so that the undo of a run
// killed before the package's end deletes it with the package's changes; the package's
// commit keeps it, as the clean-up does. One that is there already has the package's bytes.
void PackageRun::JournalExtraction() {
    const std::string target = dos::ExpandPath(descriptorName_.View());
    if (!dos::FileExists(target))
        static_cast<void>(JournalDelete(run_.Installation.Journal, target));
}

void PackageRun::ReadAndInstall() {
    auto descriptor = std::make_unique<PackageDescriptor>(sources_);
    {
        dos::TextFile workText;
        workText.Assign(descriptorMember_->ShortName().View());
        if (ReadDescriptor(workText, *descriptor) == Outcome::Failure)
            run_.Flags.ErrorReported = true;
    }
    if (!run_.Flags.ErrorReported && descriptor->ValidateAll(run_.Installation))
        RunInstallation(run_, *descriptor);
    // The primitives report their own failures; the package's outcome stands.
    if (run_.PackageStatus != PackageOutcome::Failed)
        StampArchive();
    WriteInstalledRecord(*descriptor);
    descriptor.reset();
}

// The archive takes the time stamp of its descriptor member. One that cannot be written
// (read-only) keeps its own, and the line that announced the stamp is corrected.
void PackageRun::StampArchive() {
    const int32_t time =
        GetFileTimestamp(run_.Installation, sources_, descriptorMember_->ShortName().View());
    if (TouchFile(run_.Installation, sources_, packageName_.View(), time) == Outcome::Success)
        return;
    const bool readOnly =
        (GetFileAttributes(run_.Installation, packageName_.View()) & dos::ReadOnlyAttr) != 0;
    Router().WriteLn("WThe date and time of ", packageName_, " were not set",
                     readOnly ? ": the archive is read-only" : "");
}

// Under Trace nothing is installed, so nothing is recorded either.
void PackageRun::WriteInstalledRecord(const PackageDescriptor& descriptor) {
    const std::string_view recordFile = Setting(*run_.Config.PackageSettings.LogFile2);
    if (!run_.Flags.Log || run_.Flags.Trace || recordFile.empty())
        return;
    if (run_.PackageStatus != PackageOutcome::AlreadyInstalled &&
        run_.PackageStatus != PackageOutcome::Installed)
        return;
    AppendInstalledRecord(run_.Installation, recordFile, archiveName_.View(), descriptor,
                          run_.Config.Language);
}

void PackageRun::CleanUp() {
    // The source directory was checked at start-up; the primitives report their failures.
    static_cast<void>(ChangeDirectory(run_.Installation, SourceDir(run_.Config)));
    const std::string_view descriptorFile = descriptorName_.View();
    // Under Trace the extracted descriptor is really deleted, without a traced command: the
    // engine's trace switch is off for it.
    if (run_.Flags.Trace && descriptorWritten_) {
        run_.Installation.Trace = false;
        static_cast<void>(DeleteFile(run_.Installation, descriptorFile));
        run_.Installation.Trace = true;
    }
    // Only a descriptor this run extracted is deleted; under Trace it is gone already.
    const bool deleteDescriptor = descriptorWritten_ && !run_.Flags.Trace &&
                                  (run_.PackageStatus == PackageOutcome::Declined ||
                                   run_.PackageStatus == PackageOutcome::Failed ||
                                   run_.PackageStatus == PackageOutcome::NoCommands);
    if (deleteDescriptor)
        static_cast<void>(DeleteFile(run_.Installation, descriptorFile));
    // The journal of the extraction ends with the package, also one that never reached its
    // installation run.
    CommitRollback(run_.Installation);
    run_.ExtractedDescriptor.clear();
    WriteOutcome();
}

void PackageRun::WriteOutcome() {
    switch (run_.PackageStatus) {
    case PackageOutcome::Declined:
        Router().WriteLn("S", archiveName_, MessageText(run_.Messages, 1005));
        break;
    case PackageOutcome::OtherVersions:
        Router().WriteLn("S", archiveName_, MessageText(run_.Messages, 1005));
        Router().WriteLn("S", MessageText(run_.Messages, 1007));
        break;
    case PackageOutcome::OtherLanguages:
        Router().WriteLn("S", archiveName_, MessageText(run_.Messages, 1005));
        Router().WriteLn("S", MessageText(run_.Messages, 1008));
        break;
    case PackageOutcome::AlreadyInstalled:
    case PackageOutcome::Installed:
        Router().WriteLn("S", archiveName_, MessageText(run_.Messages, 1006));
        break;
    case PackageOutcome::NoCommands: // nothing of it applies here: nothing was installed
        Router().WriteLn("S", archiveName_, MessageText(run_.Messages, 1005));
        break;
    case PackageOutcome::Failed:
        Router().WriteLn("S", MessageText(run_.Messages, 1000));
        break;
    default:
        break;
    }
}

} // namespace

void AppendInstalledRecord(const InstallationState& installation, std::string_view recordFile,
                           std::string_view archiveName, const PackageDescriptor& descriptor,
                           uint8_t language) {
    dos::TextFile record;
    record.Assign(recordFile);
    // A record the disk cannot tell about is appended to, never cut: an open that fails
    // then ends the program below.
    const FileState state = CheckFile(installation, descriptor.Sources, recordFile);
    const int error = record.TryOpen(state == FileState::Present || state == FileState::Unknown
                                         ? dos::OpenKind::Append
                                         : dos::OpenKind::Write);
    if (error != 0) {
        // The open's run-time error ends the program; the line says which file it was.
        Router().WriteLn("EThe record file ", recordFile, " cannot be opened");
        dos::RunError(error);
    }
    const size_t pad = archiveName.size() < 12 ? 12 - archiveName.size() : 0;
    record.Write(Timestamp(), " ", std::string(pad, ' '), archiveName);
    if (CommentSection* comment = descriptor.Requirements.Comments[language]) {
        if (auto line = comment->FirstLine())
            record.Write(" ", *line);
    }
    record.WriteLn();
    record.Close();
}

void DisposeExtractedDescriptor(RunState& run) {
    std::string& path = run.ExtractedDescriptor;
    if (path.empty())
        return;
    // Really deleted, also under Trace, as the clean-up does: the engine's trace switch is
    // off for it.
    const bool trace = run.Installation.Trace;
    run.Installation.Trace = false;
    try {
        static_cast<void>(DeleteFile(run.Installation, path));
    } catch (const dos::RunErrorException&) {
        // The router failed (a full disk): the file goes without its line.
        static_cast<void>(dos::Erase(path));
    } catch (const std::bad_alloc&) {
        static_cast<void>(dos::Erase(path));
    }
    run.Installation.Trace = trace;
    path.clear();
}

void InstallPackages(RunState& run) {
    run.ExtractedDescriptor.clear();
    run.WrittenDescriptors.clear();
    ToolSettingsSection& settings = run.Config.PackageSettings;
    Router().Close();
    const std::string_view logFile = Setting(*settings.LogFile1);
    Router().AssignRouter(run.Flags.Log ? logFile : std::string_view());
    OpenLogWithBanner(run.ToolName.View());
    // The lines of an interrupted installation undone at start-up, before the log was known.
    for (const std::string& line : TakeRecoveryLines(run.Installation.Journal))
        Router().WriteLn('L', line);
    LhaArchive archive;
    // The package's sources go with the loop on every way out, a fatal error too, before
    // the archive: a member source must not outlive its archive. Each package's installation
    // run and its commands end before them.
    SourceList sources;
    static_cast<void>(ChangeDirectory(run.Installation, SourceDir(run.Config)));
    run.Variables.SetVariable("SourceDirectory", SourceDir(run.Config));
    run.Variables.SetVariable("CatalogueDirectory", settings.CatDir->Directory.View());
    run.Variables.SetVariable("FicScriptName", Setting(*settings.CrcFile));
    bool first = true;
    for (FileNameField& listed : Items<FileNameField>(settings.Files->Files)) {
        if (!first) {
            OpenLogWithBanner(run.ToolName.View());
            Router().WriteLn("S");
            Router().WriteLn("S---------------------------------------");
            Router().WriteLn("S");
            run.Flags.ErrorReported = false;
        }
        first = false;
        PackageRun(run, archive, sources, listed.FileName.View()).Process();
        Router().WriteLn("S");
        WriteMemoryReport("InsPs");
        if (listed.Next() != settings.Files->Files.Tail())
            Router().Close();
    }
    run.Variables.RemoveVariable("FicScriptName");
    run.Variables.RemoveVariable("CatalogueDirectory");
    run.Variables.RemoveVariable("SourceDirectory");
}
