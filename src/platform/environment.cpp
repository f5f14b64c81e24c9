#include "platform/environment.h"

#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace dos {

namespace {
std::function<bool()> dpmiCheck;

// The start of /proc/meminfo (MemAvailable is among its first lines), read with plain POSIX
// calls: a file stream would start the locale machinery, which costs more resident memory
// than the whole installation needs.
std::string_view ReadMemInfoStart(char* buffer, size_t size) {
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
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
    std::string_view text = ReadMemInfoStart(buffer, sizeof buffer);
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
