// Installation commands and the one list that holds them. Planning appends the commands of
// every module, each module closed by an end-of-module marker; the run pre-checks the whole
// list before anything changes, optionally dumps it, and executes it up to the first
// failure, which the undo records then roll back.
#pragma once
#include "foundation/ordered_list.h"
#include "foundation/outcome.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What the pre-check does with a command.
enum class CheckResult : uint8_t {
    Keep = 0,       // the command stays
    Drop = 1,       // nothing to do: removed and destroyed
    SkipModule = 2, // the module is installed already: removed up to and including its marker
    Fatal = 3,      // the installation is refused; the command stays
};

// The base of every command. An instance of the base type itself is the end-of-module
// marker, the only command whose IsModuleEnd is true.
class InstallCommand : public ListNode {
  public:
    // Appends the new command to CommandList.
    InstallCommand();
    // Unlinks the command from its list.
    ~InstallCommand() override = default;

    [[nodiscard]] virtual CheckResult Check() { return CheckResult::Keep; }
    [[nodiscard]] virtual Outcome Execute() { return Outcome::Success; }
    virtual bool IsModuleEnd() { return true; }
    virtual void Dump();
    // The file the command installs or changes (a destination, a catalog, the CRC script);
    // empty when none.
    virtual std::string_view ChangedFile() const { return {}; }
    // Whether its execution may save ChangedFile under a backup name first; asked after
    // the command's check.
    virtual bool MaySaveChangedFile() const { return false; }
};

// What the pre-check settles for the execution of the list it checked: the names of every
// file the commands install or change (those of modules found installed already included),
// which no backup may take, and the backup extension reserved for every file that may be
// saved. Paths are full upper-case paths, extensions with their dot.
struct InstallationPlan {
    std::set<std::string> NamedFiles;
    std::map<std::string, std::string> Backups; // file -> backup extension
    std::set<std::string> BackupNames;          // the reserved backups' paths
};

// The plan of the list last pre-checked; empty before.
InstallationPlan& CurrentPlan();

// The installer's own files (undo journal, configuration, log and record file) as full
// paths, named by the driver at start-up: no command may install one of them, no backup
// take one's name.
void SetToolFiles(std::vector<std::string> paths);
bool IsToolFile(std::string_view path);

// The one command list of the program.
OrderedList& CommandList();

// Module initialisation: an empty CommandList and an empty RollbackList. Commands and
// records left over are destroyed (the records without undo).
void InitEngine();

// Whether the list may be executed, numbered as the system numbers it (a failure flag).
enum class PrecheckOutcome : uint8_t { Passed = 0, Refused = 1 };
// Refused when some command's check was Fatal, a command would install one of the
// installer's own files, or a file to be saved finds no backup name left. Every command is
// checked, even after a fatal one, so that all problems are reported in one pass; the plan
// is settled afresh.
[[nodiscard]] PrecheckOutcome PrecheckCommands(OrderedList& list);
// The Debug dump of the list, framed by lines of the level letter alone.
void DumpCommands(OrderedList& list);
// Executes the commands in order up to the first failure: Failure when one failed. The
// list is empty afterwards.
[[nodiscard]] Outcome ExecuteCommands(OrderedList& list);
void DisposeCommands(OrderedList& list);

// The label of a module in the lines about it: the source's name (and the destination's
// when it differs), at most 25 characters; "?.?" for an archive member no longer registered.
std::string ModuleLabel(std::string_view source, std::string_view destination);
// The progress line for a module that is installed already, with its label.
void ReportAlreadyInstalled(std::string_view source, std::string_view destination);
// "EDirectory <directory part> is not writable".
void ReportNotWritable(std::string_view path);
// True when the attribute word of the path's directory reads as 0.
bool DirectoryNotWritable(std::string_view path);
