// The driver's shared values: what start-up learns about the run (tool name, start
// directory, message file) and what the package loop and the installation run keep
// (installed count, status of the current package).
#pragma once
#include "foundation/bounded_string.h"

#include <cstdint>

inline constexpr const char* ToolVersion = "1.19";

extern BoundedString<8> ToolName;         // base name of the program file; "KEM" when empty
extern BoundedString<79> StartDirectory;  // current drive and directory at start
extern BoundedString<79> MessageFilePath; // expanded path of the message file
extern int16_t InstalledCount;            // packages installed in this run
extern uint8_t PackageStatus;             // outcome of the current package, 0 to 6

// Module initialisation: "KEM", empty directories, counts 0.
void InitDriverState();
