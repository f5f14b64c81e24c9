// Detection of the installed host product: the tool runs in the directory where Veldrak is
// installed. DetectHost confirms VELDRAK.EXE is there, takes the installed version and
// patch level from the tool configuration, and finds the installed languages by their
// directories.
#pragma once
#include "foundation/bounded_string.h"
#include "ini/language_tables.h"

#include <cstdint>
#include <string_view>

extern BoundedString<79> HostDirectory; // the start directory with a trailing backslash
extern uint8_t HostVersion;             // index into VersionNames
extern PatchConstraint HostPatch;       // the installed patch level and its relation
extern uint8_t HostLanguages;           // language set: a directory for each

// Module initialisation: empty directory, no version, (0, AtLeast), no languages.
void InitHostDetection();

// Sets ErrorFlag with its E line when VELDRAK.EXE is missing, no language directory exists,
// or the configured Language is not installed. Runs in the current directory, which is
// still the start directory.
void DetectHost(std::string_view startDirectory);
// The same for the driver's StartDirectory.
void DetectHost();
