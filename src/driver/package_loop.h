// The package loop: every package archive named by the tool configuration's Files list,
// one after the other, from opening the archive to its outcome lines.
#pragma once

// Processes the configured packages; reads the tool configuration and the run flags.
void InstallPackages();
