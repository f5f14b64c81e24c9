// The tool's own configuration file, ToolName + ".INI" in the start directory: which Veldrak
// version is installed and which language to install for ([Veldrak]), where the packages
// are and which to install, where the catalogs, the CRC script and the log files are
// ([Quom]). It is read once at start-up and deleted after reading, except under Trace.
#pragma once
#include "descriptor/run_flags.h"
#include "ini/file_fields.h"
#include "ini/ini_field.h"
#include "ini/set_fields.h"
#include "ini/text_fields.h"

#include <string_view>

// The defaults of CatDir and CrcFile. CatDir keeps its template as it stands: its references
// resolve when it is expanded, to the language directory of the Veldrak directory.
inline constexpr std::string_view DefaultCatDir = "#VeldrakDirectory!#VeldrakLanguage!\\";
inline constexpr std::string_view DefaultCrcFile =
    "#VeldrakDirectory!LHA\\CRC-#VeldrakLanguage!.BAT";

// [Veldrak]: Version, Language, CommandLine.
struct InstallationState;

class ToolHostSection : public IniSection {
  public:
    ToolHostSection();
    // Version must be given; Language must name at most one language and becomes NL when
    // it names none. A failed test writes an E line naming the key and what is wrong.
    bool Validate() override;

    HostVersionField* Version;
    LanguageSetField* Language;
    HeapTextField* CommandLine;
    // An error line was written before the check (a line error of the file): a key named
    // without a value may have had its line error, and is not reported empty as well.
    bool AfterError = false;
};

// [Quom]: Format, SourceDir, Files, CatDir, CrcFile, LogFile2, LogFile1.
class ToolSettingsSection : public IniSection {
  public:
    ToolSettingsSection();
    // Format 1, an existing SourceDir, at least one file; CatDir and CrcFile get their
    // defaults; a given CrcFile must exist, the directories of given log files too, and the
    // two log files must be two files. Every test runs; each failed one writes an E line
    // naming the key, its value and what is wrong (for a file or directory, where the host
    // looked). The files and directories are checked through the installation's primitives.
    bool Validate(const InstallationState& state);
    // The section is validated only with the installation's state: an internal error (211).
    bool Validate() override;

    IntegerField* Format;
    DirectoryField* SourceDir;
    FileListField* Files;
    DirectoryField* CatDir;
    HeapTextField* CrcFile;
    HeapTextField* LogFile2;
    HeapTextField* LogFile1;
    // As for ToolHostSection.
    bool AfterError = false;

  private:
    // The given CrcFile exists and is not empty; otherwise its E lines are written.
    bool CrcFilePresent(const InstallationState& state) const;
    // The directory of a given log file exists; otherwise its E lines are written.
    bool LogDirectoryPresent(const InstallationState& state, const HeapTextField& log) const;
    // LogFile1 and LogFile2 name one file (as full DOS paths); its E line is written.
    bool LogFilesCoincide() const;
};

// The tool configuration record of one run: both sections, the configuration file name
// ToolName + ".INI" as ReadConfiguration built it (empty before), and the run's Language,
// chosen from the sections (an index into LanguageCodes; 0 before).
class ToolConfigRecord {
  public:
    ToolHostSection HostSettings;
    ToolSettingsSection PackageSettings;
    BoundedString<12> FileName;
    uint8_t Language = 0;
};

// Reads ToolName + ".INI" from the current directory in configuration mode into the record,
// deletes it (not under Trace), checks and completes both sections and chooses Language.
// Sets the flags' ErrorReported on any failure; dumps both sections when Debug is on or an
// error was reported. Files are checked through the installation's primitives.
void ReadConfiguration(const InstallationState& state, std::string_view toolName,
                       ToolConfigRecord& config, RunFlags& flags);
