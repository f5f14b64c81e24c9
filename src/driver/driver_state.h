// What one run of the installer learns and keeps: made by the program's entry, handed down
// to start-up, the package loop and the installation run, and gone when the run has ended
// (its exit procedure included). The tool name, the start directory and the message file,
// the switches and the run's flags, the tool configuration, the messages, the variables,
// the installed host, the installed count, the current package's outcome, the descriptor
// files the package loop extracted, and the engine's installation state (its undo records
// and journal, which start-up recovery and the exit procedure need too).
#pragma once
#include "console/message_table.h"
#include "descriptor/run_flags.h"
#include "descriptor/tool_configuration.h"
#include "driver/switch.h"
#include "engine/installation_state.h"
#include "foundation/bounded_string.h"
#include "foundation/variable_table.h"
#include "ini/language_tables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* ToolVersion = "1.19";

// What became of a package; each outcome has its own closing lines.
enum class PackageOutcome : uint8_t {
    Declined = 0,         // the user said no
    NoCommands = 1,       // the package generated no installation commands
    OtherVersions = 2,    // for other host versions
    OtherLanguages = 3,   // for other host languages
    AlreadyInstalled = 4, // installed before
    Failed = 5,           // failed or undone; the starting value of an installation run
    Installed = 6,
};

// The installed Veldrak that host detection found.
struct HostFacts {
    BoundedString<79> Directory; // the start directory with a trailing backslash
    uint8_t Version = 0;         // index into VersionNames
    PatchConstraint Patch;       // the installed patch level and its relation
    uint8_t Languages = 0;       // language set: a directory for each
};

struct RunState {
    BoundedString<8> ToolName = "KEM"; // base name of the program file
    BoundedString<79> StartDirectory;  // current drive and directory at start
    BoundedString<79> MessageFilePath; // expanded path of the message file
    SwitchRegistry Switches;
    RunFlags Flags;             // from the switches, and whether a step reported an error
    ToolConfigRecord Config;    // the tool configuration and the run's Language
    MessageTable Messages;      // of the run's language, once loaded
    VariableTable Variables;    // the #Name! references of the package loop and planning
    HostFacts Host;             // empty until host detection found it
    int16_t InstalledCount = 0; // packages installed in this run
    PackageOutcome PackageStatus = PackageOutcome::Declined; // of the current package
    // The full path of the descriptor file the package in progress extracted, until the
    // loop's clean-up has dealt with it (empty otherwise), and of every descriptor file this
    // run extracted.
    std::string ExtractedDescriptor;
    std::vector<std::string> WrittenDescriptors;
    InstallationState Installation;
};

// The tool name of a program file: its base name up to the first dot, upper-cased and cut
// to 8; "KEM" if empty.
BoundedString<8> ToolNameOf(std::string_view programPath);

// The engine's own Debug and Trace switches, which it reads itself, set from the run's
// flags.
void SetEngineSwitches(RunState& run);
