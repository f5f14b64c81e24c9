// The driver's shared values: what start-up learns about the run (tool name, start
// directory, message file) and what the package loop and the installation run keep
// (installed count, status of the current package).
#pragma once
#include "foundation/bounded_string.h"

#include <cstdint>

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

extern BoundedString<8> ToolName;         // base name of the program file; "KEM" when empty
extern BoundedString<79> StartDirectory;  // current drive and directory at start
extern BoundedString<79> MessageFilePath; // expanded path of the message file
extern int16_t InstalledCount;            // packages installed in this run
extern PackageOutcome PackageStatus;      // outcome of the current package

// Module initialisation: "KEM", empty directories, counts 0, status Declined.
void InitDriverState();
