// The installation run of one package whose descriptor has been read and validated: the
// package header and comment, the checks against the installed Veldrak, the approval
// question, planning for every common language, the pre-check, the execution in the
// Veldrak directory and the undo of a failed execution. It decides the package's outcome
// (PackageStatus) for the package loop.
#pragma once

// Runs the installation of Descriptor and sets PackageStatus.
void RunInstallation();

// The header lines of the package (name, and version, author and date when given, then a
// line of the letter alone), each starting with the level letter.
void ShowPackageHeader(char letter);
