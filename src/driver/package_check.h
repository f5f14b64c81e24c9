// The package check for authors: one package archive read and judged as an installation
// would judge it, without a configuration, a Veldrak tree or any change to a file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Whether a parameter asks for the check: --check, -check or /CHECK, in any case.
bool IsCheckRequest(std::string_view parameter);

// Checks the package named by the first argument (a host path) for the Veldrak version
// and languages the other arguments name (default 3.0B and the package's own languages)
// and writes the findings as a plain transcript on standard output. Returns 0 for a sound
// package, 2 otherwise (a bad argument included).
int CheckPackage(const std::vector<std::string>& arguments);
