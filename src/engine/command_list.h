// Installation commands and the list that owns them. Planning appends the commands of
// every module, each module closed by an end-of-module marker; the run pre-checks the whole
// list before anything changes, optionally dumps it, and executes it up to the first
// failure, which the undo records then roll back.
#pragma once
#include "archive/file_source.h"
#include "foundation/ordered_list.h"
#include "foundation/outcome.h"
#include "foundation/owned_list.h"

#include <cstdint>
#include <string>
#include <string_view>

class DeleteBinariesCommand;
struct InstallationState;

// What the pre-check does with a command.
enum class CheckResult : uint8_t {
    Keep = 0,       // the command stays
    Drop = 1,       // nothing to do: removed and destroyed
    SkipModule = 2, // the module is installed already: removed up to and including its marker
    Fatal = 3,      // the installation is refused; the command stays
};

// What a command reads and changes on the disk when it runs, as the execution asks it
// before: which kept copies of catalogs and scripts it needs written back first, whether it
// writes an undo record, which archive member it reads. Paths as the command holds them.
struct DiskUse {
    enum class Kind : uint8_t {
        Nothing,   // nothing on the disk (a change of directory)
        Directory, // makes the directory of Changed, level by level
        Edit,      // edits Changed (a catalog, the CRC script) through its kept copy
        Transfer,  // reads Read (a disk path or an archive member) into Changed
        Anything,  // reads or changes files it finds (the clean-up of compiled programs)
    };
    Kind What = Kind::Nothing;
    std::string_view Read;
    std::string_view Changed;
};

// The base of every command. An instance of the base type itself is the end-of-module
// marker, the only command whose IsModuleEnd is true.
class InstallCommand : public ListNode {
  public:
    InstallCommand() = default;
    // Unlinks the command from its list.
    ~InstallCommand() override = default;

    [[nodiscard]] virtual CheckResult Check(const InstallationState&) { return CheckResult::Keep; }
    [[nodiscard]] virtual Outcome Execute(InstallationState&) { return Outcome::Success; }
    virtual bool IsModuleEnd() { return true; }
    virtual void Dump();
    // The file the command installs or changes (a destination, a catalog, the CRC script);
    // empty when none.
    virtual std::string_view ChangedFile() const { return {}; }
    // Whether its execution may save ChangedFile under a backup name first; asked after
    // the command's check.
    virtual bool MaySaveChangedFile() const { return false; }
    // After Execute: a path whose directory the clean-up of compiled programs is to visit
    // (the file the execution installed or appended to); empty when none.
    virtual std::string_view CleanupPath() const { return {}; }
    // What its execution reads and changes on the disk (the marker's is not asked for); a
    // command type that does not say may read or change any file.
    virtual DiskUse FilesOnDisk() const { return {DiskUse::Kind::Anything, {}, {}}; }
};

// The commands of one installation in the order planning made them, owned by the list: the
// pre-check destroys those it drops, the execution destroys them all once it has run. A
// command's check may put another command in front of itself (into its Owner()); the list
// owns that one as well. The clean-up of compiled programs that planning made last is
// CurrentBinariesCommand, nil when there is none or it is gone.
class CommandList : public OwnedList<InstallCommand> {
  public:
    // Takes the command out and destroys it.
    void Destroy(InstallCommand& command);
    // Destroys every command; no clean-up command is current afterwards.
    void Clear();

    DeleteBinariesCommand* CurrentBinariesCommand = nullptr;
};

// Whether the list may be executed, numbered as the system numbers it (a failure flag).
enum class PrecheckOutcome : uint8_t { Passed = 0, Refused = 1 };
// Refused when some command's check was Fatal, a command would install one of the
// installer's own files, or a file to be saved finds no backup name left. Every command is
// checked, even after a fatal one, so that all problems are reported in one pass; the plan
// is settled afresh in the state's Plan.
[[nodiscard]] PrecheckOutcome PrecheckCommands(InstallationState& state, CommandList& list);
// The Debug dump of the list, framed by lines of the level letter alone.
void DumpCommands(CommandList& list);
// Executes the commands in order up to the first failure: Failure when one failed. What a
// command names for the clean-up of compiled programs is registered with the list's
// CurrentBinariesCommand. The list is empty afterwards.
[[nodiscard]] Outcome ExecuteCommands(InstallationState& state, CommandList& list);
void DisposeCommands(CommandList& list);

// The label of a module in the lines about it: the source's name (and the destination's
// when it differs), at most 25 characters; "?.?" for an archive member not in the sources.
std::string ModuleLabel(SourceList& sources, std::string_view source, std::string_view destination);
// The progress line for a module that is installed already, with its label.
void ReportAlreadyInstalled(SourceList& sources, std::string_view source,
                            std::string_view destination);
// "EDirectory <directory part> is not writable".
void ReportNotWritable(std::string_view path);
// True when the attribute word of the path's directory reads as 0.
bool DirectoryNotWritable(const InstallationState& state, std::string_view path);
