#include "descriptor/tool_configuration.h"

#include "console/output_router.h"
#include "descriptor/run_values.h"
#include "engine/file_primitives.h"
#include "foundation/run_flags.h"
#include "ini/ini_reader.h"
#include "ini/language_tables.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/run_error.h"
#include "platform/text_file.h"

#include <memory>

namespace {

// The run's configuration record and the name of the file it was read from.
struct ConfigModule {
    std::unique_ptr<ToolConfigRecord> Config;
    BoundedString<12> FileName;
};

// Never destroyed, as every subsystem's module state: nothing of it may go away while the
// process ends.
ConfigModule& Module() {
    static ConfigModule* module = new ConfigModule;
    return *module;
}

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

} // namespace

ToolHostSection::ToolHostSection() : IniSection("[Veldrak]") {
    Version = AddField(new HostVersionField("Version"));
    Language = AddField(new LanguageSetField("Language"));
    CommandLine = AddField(new HeapTextField("CommandLine"));
}

bool ToolHostSection::Validate() {
    bool ok = true;
    if (!Version->Seen || Version->Version == 0)
        ok = false;
    if (!Language->Seen || CountLanguages(Language->Languages) == 0) {
        Language->SetValue("NL", false);
        Language->Seen = true;
    } else if (CountLanguages(Language->Languages) > 1) {
        ok = false;
    }
    return ok;
}

ToolSettingsSection::ToolSettingsSection() : IniSection("[Quom]") {
    Format = AddField(new IntegerField("Format"));
    SourceDir = AddField(new DirectoryField("SourceDir"));
    Files = AddField(new FileListField("Files"));
    CatDir = AddField(new DirectoryField("CatDir"));
    CrcFile = AddField(new HeapTextField("CrcFile"));
    LogFile2 = AddField(new HeapTextField("LogFile2"));
    LogFile1 = AddField(new HeapTextField("LogFile1"));
}

bool ToolSettingsSection::Validate() {
    bool ok = true;
    if (Format->Number != 1)
        ok = false;
    if (!SourceDir->Seen || SourceDir->Directory.Empty() ||
        CheckDirectory(SourceDir->Directory.View()) == Outcome::Failure)
        ok = false;
    if (!Files->Seen || Files->Files.IsEmpty())
        ok = false;
    if (!CatDir->Seen || CatDir->Directory.Empty()) {
        // Stored as the template: qualifying it against the current directory would make
        // a path that does not exist.
        CatDir->Directory = DefaultCatDir;
        CatDir->Seen = true;
    }
    if (Given(*CrcFile)) {
        if (CheckFile(CrcFile->TextOrEmpty()) != FileState::Present)
            ok = false;
    } else {
        CrcFile->SetValue(DefaultCrcFile, false);
        CrcFile->Seen = true;
    }
    for (HeapTextField* log : {LogFile2, LogFile1}) {
        if (Given(*log) && CheckDirectory(log->TextOrEmpty()) == Outcome::Failure)
            ok = false;
    }
    if (LogFilesCoincide())
        ok = false;
    return ok;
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

ToolConfigRecord& ToolConfig() {
    if (!Module().Config)
        InitToolConfig();
    return *Module().Config;
}

void InitToolConfig() {
    Module().Config = std::make_unique<ToolConfigRecord>();
    Module().FileName.Clear();
}

const BoundedString<12>& ConfigFileName() {
    return Module().FileName;
}

void ReadConfiguration(std::string_view toolName) {
    ToolConfigRecord& config = ToolConfig();
    BoundedString<12>& fileName = Module().FileName;
    fileName = std::string(toolName) + ".INI";
    BoundedString<79> path = dos::ExpandPath(fileName.View());
    const FileState state = CheckFile(path.View());
    if (state != FileState::Present) {
        // A file the disk cannot tell about has had its own line.
        if (state != FileState::Unknown)
            Router().WriteLn("EDescriptor file ", path, " does not exist");
        ErrorFlag = true;
        return;
    }
    {
        dos::TextFile file;
        file.Assign(path.View());
        IniSection* const sections[] = {&config.HostSettings, &config.PackageSettings};
        ReadConfigurationFile(file, fileName.View(), sections);
    }
    // The file is consumed, whatever it held.
    dos::Check(dos::Erase(path.View()));
    if (!config.HostSettings.Validate() || !config.PackageSettings.Validate())
        ErrorFlag = true;
    if (!ErrorFlag) {
        for (int i = 1; i < LanguageCount; ++i) {
            if (InSet(config.HostSettings.Language->Languages, i)) {
                Language = static_cast<uint8_t>(i);
                break;
            }
        }
    }
    if (DebugOn || ErrorFlag) {
        Router().WriteLn("P");
        Router().WriteLn("PDump of ", fileName);
        config.HostSettings.Dump(Router());
        config.PackageSettings.Dump(Router());
    }
}
