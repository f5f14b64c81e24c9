#include "descriptor/tool_configuration.h"

#include "console/output_router.h"
#include "descriptor/run_values.h"
#include "engine/file_primitives.h"
#include "ini/ini_reader.h"
#include "ini/language_tables.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"
#include "platform/text_file.h"

#include <memory>

namespace {

int CountLanguages(uint8_t languages) {
    int count = 0;
    for (int i = 1; i < LanguageCount; ++i)
        count += InSet(languages, i) ? 1 : 0;
    return count;
}

// A heap text that holds no text counts as not given.
bool Given(const HeapTextField& field) {
    return field.Seen && !field.TextOrEmpty().empty();
}

// The E line of a failed check: the section and key, the value as read, and what is wrong
// with it; without a value, that the key is missing and what it is for.
void ReportSetting(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view wrong) {
    Router().WriteLn("E", section, " ", key, "=", value, ": ", wrong);
}
// A key the file does not name is missing. One it names without a value is empty, unless
// the line gave an illegal value, which has had its line error (afterError is set then).
void ReportNoValue(std::string_view section, const IniField& field, std::string_view key,
                   std::string_view purpose, bool afterError) {
    if (!field.Seen)
        Router().WriteLn("E", section, " ", key, " is missing; ", purpose);
    else if (!afterError)
        Router().WriteLn("E", section, " ", key, "= is empty; ", purpose);
}
// Where the host was asked for a file or directory that is not there.
void ReportWhereLooked(std::string_view path) {
    Router().WriteLn("E  on the host: ", dos::HostPlaceText(path));
}

std::string LanguageList(uint8_t languages) {
    std::string list;
    for (int i = 1; i < LanguageCount; ++i) {
        if (!InSet(languages, i))
            continue;
        if (!list.empty())
            list += ',';
        list += LanguageCodes[i];
    }
    return list;
}

// The sections as the file writes them.
constexpr std::string_view HostSectionName = "[Veldrak]";
constexpr std::string_view SettingsSectionName = "[Quom]";

constexpr std::string_view VersionPurpose =
    "it must name the installed Veldrak version, such as Version=3.0B or Version=3.0B-P2";

} // namespace

ToolHostSection::ToolHostSection() : IniSection(HostSectionName) {
    Version = AddField(new HostVersionField("Version"));
    Language = AddField(new LanguageSetField("Language"));
    CommandLine = AddField(new HeapTextField("CommandLine"));
}

bool ToolHostSection::Validate() {
    bool ok = true;
    if (!Version->Seen || Version->Version == 0) {
        ReportNoValue(HostSectionName, *Version, "Version", VersionPurpose, AfterError);
        ok = false;
    }
    if (!Language->Seen || CountLanguages(Language->Languages) == 0) {
        Language->SetValue("NL", false);
        Language->Seen = true;
    } else if (const int count = CountLanguages(Language->Languages); count > 1) {
        ReportSetting(HostSectionName, "Language", LanguageList(Language->Languages),
                      "names " + std::to_string(count) +
                          " languages; it must name the one language to install for: D, GB or NL");
        ok = false;
    }
    return ok;
}

ToolSettingsSection::ToolSettingsSection() : IniSection(SettingsSectionName) {
    Format = AddField(new IntegerField("Format"));
    SourceDir = AddField(new DirectoryField("SourceDir"));
    Files = AddField(new FileListField("Files"));
    CatDir = AddField(new DirectoryField("CatDir"));
    CrcFile = AddField(new HeapTextField("CrcFile"));
    LogFile2 = AddField(new HeapTextField("LogFile2"));
    LogFile1 = AddField(new HeapTextField("LogFile1"));
}

bool ToolSettingsSection::Validate() {
    dos::RunError(dos::ErrAbstractCall);
}

bool ToolSettingsSection::Validate(const InstallationState& state) {
    bool ok = true;
    if (Format->Number != 1) {
        if (Format->Number == 0)
            ReportNoValue(SettingsSectionName, *Format, "Format", "it must be Format=1",
                          AfterError);
        else
            ReportSetting(SettingsSectionName, "Format",
                          std::to_string(static_cast<uint16_t>(Format->Number)),
                          "the format must be 1");
        ok = false;
    }
    if (!SourceDir->Seen || SourceDir->Directory.Empty()) {
        ReportNoValue(SettingsSectionName, *SourceDir, "SourceDir",
                      "it must name the directory of the package archives, such as "
                      "SourceDir=C:\\VELDRAK\\PACKAGES\\",
                      AfterError);
        ok = false;
    } else if (CheckDirectory(state, SourceDir->Directory.View()) == Outcome::Failure) {
        ReportSetting(SettingsSectionName, "SourceDir", SourceDir->Directory.View(),
                      "the directory does not exist");
        ReportWhereLooked(SourceDir->Directory.View());
        ok = false;
    }
    if (!Files->Seen || Files->Files.IsEmpty()) {
        ReportNoValue(SettingsSectionName, *Files, "Files",
                      "it must name the package archives to install, such as Files=A.LZH,B.LZH",
                      AfterError);
        ok = false;
    }
    if (!CatDir->Seen || CatDir->Directory.Empty()) {
        // Stored as the template: qualifying it against the current directory would make
        // a path that does not exist.
        CatDir->Directory = DefaultCatDir;
        CatDir->Seen = true;
    }
    if (Given(*CrcFile)) {
        if (!CrcFilePresent(state))
            ok = false;
    } else {
        CrcFile->SetValue(DefaultCrcFile, false);
        CrcFile->Seen = true;
    }
    for (HeapTextField* log : {LogFile2, LogFile1}) {
        if (Given(*log) && !LogDirectoryPresent(state, *log))
            ok = false;
    }
    if (LogFilesCoincide())
        ok = false;
    return ok;
}

bool ToolSettingsSection::CrcFilePresent(const InstallationState& state) const {
    const std::string_view path = CrcFile->TextOrEmpty();
    const FileState found = CheckFile(state, path);
    if (found == FileState::Present)
        return true;
    // A file the disk cannot tell about has had its own line.
    if (found != FileState::Unknown) {
        ReportSetting(SettingsSectionName, "CrcFile", path,
                      found == FileState::Empty ? "the file is empty" : "the file does not exist");
        ReportWhereLooked(path);
    }
    return false;
}

bool ToolSettingsSection::LogDirectoryPresent(const InstallationState& state,
                                              const HeapTextField& log) const {
    const std::string_view path = log.TextOrEmpty();
    if (CheckDirectory(state, path) == Outcome::Success)
        return true;
    const BoundedString<67> directory = DirectoryOf(path);
    ReportSetting(SettingsSectionName, &log == LogFile1 ? "LogFile1" : "LogFile2", path,
                  "its directory " + std::string(directory.View()) + " does not exist");
    ReportWhereLooked(directory.View());
    return false;
}

bool ToolSettingsSection::LogFilesCoincide() const {
    if (!Given(*LogFile1) || !Given(*LogFile2))
        return false;
    // The log would write over the record lines appended to the same file.
    const std::string log = dos::ExpandPath(LogFile1->TextOrEmpty());
    if (log != dos::ExpandPath(LogFile2->TextOrEmpty()))
        return false;
    Router().WriteLn("ELogFile1 and LogFile2 name the same file ", log);
    return true;
}

void ReadConfiguration(const InstallationState& installation, std::string_view toolName,
                       ToolConfigRecord& config, RunFlags& flags) {
    BoundedString<12>& fileName = config.FileName;
    fileName = std::string(toolName) + ".INI";
    BoundedString<79> path = dos::ExpandPath(fileName.View());
    const FileState state = CheckFile(installation, path.View());
    if (state != FileState::Present) {
        // A file the disk cannot tell about has had its own line.
        if (state != FileState::Unknown)
            Router().WriteLn("EDescriptor file ", path, " does not exist");
        flags.ErrorReported = true;
        return;
    }
    {
        dos::TextFile file;
        file.Assign(path.View());
        IniSection* const sections[] = {&config.HostSettings, &config.PackageSettings};
        if (ReadConfigurationFile(file, fileName.View(), sections) == Outcome::Failure)
            flags.ErrorReported = true;
    }
    // The file is consumed, whatever it held; a dry run leaves it for the real run.
    if (!flags.Trace)
        dos::Check(dos::Erase(path.View()));
    config.HostSettings.AfterError = flags.ErrorReported;
    config.PackageSettings.AfterError = flags.ErrorReported;
    if (!config.HostSettings.Validate() || !config.PackageSettings.Validate(installation))
        flags.ErrorReported = true;
    if (!flags.ErrorReported) {
        for (int i = 1; i < LanguageCount; ++i) {
            if (InSet(config.HostSettings.Language->Languages, i)) {
                config.Language = static_cast<uint8_t>(i);
                break;
            }
        }
    }
    if (flags.Debug || flags.ErrorReported) {
        Router().WriteLn("P");
        Router().WriteLn("PDump of ", fileName);
        config.HostSettings.Dump(Router());
        config.PackageSettings.Dump(Router());
    }
}
