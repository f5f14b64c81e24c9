// The DOS environment, the DPMI installation check and the free heap measure.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace dos {

// The DOS PATH: the host variable DOS_PATH, a ';'-separated list of DOS paths; "" if unset.
std::string DosPathVariable();

// DPMI installation check (multiplex function 1687h): none on this platform.
bool DpmiInstalled();
void SetDpmiCheckForTesting(std::function<bool()> check); // nullptr: the default again

// Free dynamic memory in bytes: what this process may still allocate, the least of the
// host's available memory and what its limits leave (RLIMIT_AS, RLIMIT_DATA, the memory.max of
// its control group where readable).
int64_t MemAvail();

} // namespace dos
