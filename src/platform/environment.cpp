#include "platform/environment.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dos {

namespace {
std::function<bool()> dpmiCheck;

// MemAvailable of /proc/meminfo: what the host can hand out without swapping.
int64_t MemAvailableFromProc() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(13));
        int64_t kilobytes = -1;
        fields >> kilobytes;
        return kilobytes >= 0 ? kilobytes * 1024 : -1;
    }
    return -1;
}
} // namespace

std::string DosPathVariable() {
    const char* value = std::getenv("DOS_PATH");
    return value ? std::string(value) : std::string();
}

bool DpmiInstalled() {
    return dpmiCheck ? dpmiCheck() : false;
}

void SetDpmiCheckForTesting(std::function<bool()> check) {
    dpmiCheck = std::move(check);
}

int64_t MemAvail() {
    int64_t available = MemAvailableFromProc();
    if (available >= 0)
        return available;
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<int64_t>(info.freeram) * info.mem_unit;
}

} // namespace dos
