// The installation run of one package whose descriptor has been read and validated: it
// decides the package's outcome (PackageStatus) for the package loop.
#pragma once

// Runs the installation of Descriptor and sets PackageStatus.
void RunInstallation();
