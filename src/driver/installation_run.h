// The installation run of one package whose descriptor has been read and validated: the
// package header and comment, the checks against the installed Veldrak, the approval
// question, planning for every common language, the pre-check, the execution in the
// Veldrak directory and the undo of a failed execution. It decides the package's outcome
// (the run's PackageStatus) for the package loop.
#pragma once

class MessageTable;
class PackageDescriptor;
struct RunState;

// Runs the installation of the package's descriptor on the run's host, and sets the run's
// PackageStatus (and InstalledCount).
void RunInstallation(RunState& run, PackageDescriptor& descriptor);

// The header lines of the package (name, and version, author and date when given, then a
// line of the letter alone), each starting with the level letter.
void ShowPackageHeader(char letter, const PackageDescriptor& descriptor,
                       const MessageTable& messages);
