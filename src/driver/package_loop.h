// The package loop: every package archive named by the tool configuration's Files list,
// one after the other, from opening the archive to its outcome lines.
#pragma once
#include <cstdint>
#include <string_view>

struct InstallationState;
class PackageDescriptor;
struct RunState;

// Processes the configured packages; reads the tool configuration and the run flags, and
// keeps the packages' outcomes and extracted descriptors in the run's state.
void InstallPackages(RunState& run);

// Deletes the descriptor file that the package in progress extracted, when the program
// ends before the loop's clean-up (a fatal error, a planning that ends the program). The
// exit procedure calls it after the undo; without such a package nothing happens.
void DisposeExtractedDescriptor(RunState& run);

// Appends one line to the installed-packages record (a new file when it is missing or
// empty): the timestamp, a space, the archive's file name right-aligned in 12 and, when
// the package's descriptor has a comment in the run's language, a space and its first line.
void AppendInstalledRecord(const InstallationState& installation, std::string_view recordFile,
                           std::string_view archiveName, const PackageDescriptor& descriptor,
                           uint8_t language);
