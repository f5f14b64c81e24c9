#include "platform/environment.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace dos {

namespace {
// What the host answers in place of DOS services it does not have.
struct EnvironmentState {
    std::function<bool()> DpmiCheck; // tests: the DPMI host's installation check
};

// Destroyed with the other file-scope objects: the check is a test's function and is
// called by no destructor.
EnvironmentState environment;

// The start of a small host file (/proc/meminfo: MemAvailable is among its first lines), read
// with plain POSIX calls: a file stream would start the locale machinery, which costs more
// resident memory than the whole installation needs.
std::string_view ReadFileStart(const char* path, char* buffer, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return {buffer, done};
}

// MemAvailable of /proc/meminfo: what the host can hand out without swapping.
int64_t MemAvailableFromProc() {
    char buffer[4096];
    std::string_view text = ReadFileStart("/proc/meminfo", buffer, sizeof buffer);
    constexpr std::string_view key = "MemAvailable:";
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(key))
            continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        int64_t kilobytes = 0;
        for (char c : line) {
            if (c < '0' || c > '9')
                break;
            kilobytes = kilobytes * 10 + (c - '0');
        }
        return kilobytes * 1024;
    }
    return -1;
}

// The decimal number at the start of the text; -1 when there is none.
int64_t LeadingNumber(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return -1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Field `index` (0 first) of /proc/self/statm, in bytes: 0 the whole address space, 5 data
// and stack.
int64_t OwnSize(int index) {
    char buffer[256];
    std::string_view text = ReadFileStart("/proc/self/statm", buffer, sizeof buffer);
    for (int i = 0; i < index && !text.empty(); ++i) {
        const size_t blank = text.find(' ');
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    const int64_t pages = LeadingNumber(text);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

// What a process limit leaves of it, -1 without a limit.
int64_t LeftByLimit(int resource, int statmIndex) {
    struct rlimit limit {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    const int64_t used = OwnSize(statmIndex);
    const int64_t allowed = static_cast<int64_t>(limit.rlim_cur);
    return used < 0 ? allowed : std::max<int64_t>(0, allowed - used);
}

// What the memory limit of the process's control group (cgroup v2 memory.max) leaves, -1
// when there is none or it cannot be read.
int64_t LeftByControlGroup() {
    char buffer[512];
    std::string_view text = ReadFileStart("/proc/self/cgroup", buffer, sizeof buffer - 1);
    const size_t at = text.find("0::");
    if (at != 0 && (at == std::string_view::npos || text[at - 1] != '\n'))
        return -1;
    std::string_view group = text.substr(at + 3);
    group = group.substr(0, group.find('\n'));
    const std::string dir = "/sys/fs/cgroup" + std::string(group == "/" ? "" : group);
    char number[64];
    const int64_t max =
        LeadingNumber(ReadFileStart((dir + "/memory.max").c_str(), number, sizeof number));
    if (max < 0)
        return -1; // "max": no limit
    const int64_t current =
        LeadingNumber(ReadFileStart((dir + "/memory.current").c_str(), number, sizeof number));
    return current < 0 ? max : std::max<int64_t>(0, max - current);
}

// The host's available memory: MemAvailable, or the free memory sysinfo gives without it.
int64_t HostAvailable() {
    int64_t available = MemAvailableFromProc();
    if (available >= 0)
        return available;
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return static_cast<int64_t>(info.freeram) * info.mem_unit;
}

} // namespace

std::string DosPathVariable() {
    const char* value = std::getenv("DOS_PATH");
    return value ? std::string(value) : std::string();
}

bool DpmiInstalled() {
    return environment.DpmiCheck ? environment.DpmiCheck() : false;
}

void SetDpmiCheckForTesting(std::function<bool()> check) {
    environment.DpmiCheck = std::move(check);
}

int64_t MemAvail() {
    int64_t available = HostAvailable();
    for (const int64_t left :
         {LeftByLimit(RLIMIT_AS, 0), LeftByLimit(RLIMIT_DATA, 5), LeftByControlGroup()}) {
        if (left >= 0)
            available = std::min(available, left);
    }
    return available;
}

} // namespace dos
