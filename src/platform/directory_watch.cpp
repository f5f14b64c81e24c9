/*
 * Keeps a small table of inotify watches on one shared non-blocking instance and hands out their
 * events one at a time. WatchDirectory and UnwatchDirectory count placings per watch, while
 * NextWatchEvent reads a batch into the shared buffer and steps through it. The state has no lock,
 * so calls must not overlap.
 */
#include "platform/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace dos {

namespace {

// Names that come, go or move, and the directory's own end.
constexpr uint32_t WatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The kernel sends IN_UNMOUNT and IN_IGNORED unasked, which is why they are missing from
// WatchedChanges.
constexpr uint32_t DirectoryGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// A slot is free while Watch is -1; Placings counts the removals still owed.
struct PlacedWatch {
    int Watch = -1;
    int Placings = 0;
};

constexpr size_t WatchSlots = 8;

struct Watches {
    int Instance = -1; // opened on first use, kept to the end of the process
    bool Unavailable = false;
    bool RefusedForTesting = false;
    std::array<PlacedWatch, WatchSlots> Placed{};
    alignas(inotify_event) char Buffer[4096];
    // Unread events lie in Buffer from At up to Filled; once At reaches Filled the next call reads
    // again.
    size_t Filled = 0;
    size_t At = 0;
};

// Plain data: destroying it leaves the inotify instance to the end of the process, which
// closes it; nothing watches after main has returned.
Watches watches;

// A failed attempt is remembered in Unavailable, so the instance is not requested again.
bool HaveInstance() {
    if (watches.Instance < 0 && !watches.Unavailable) {
        watches.Instance = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watches.Unavailable = watches.Instance < 0;
    }
    return watches.Instance >= 0;
}

PlacedWatch* SlotOf(int watch) {
    for (PlacedWatch& placed : watches.Placed)
        if (placed.Watch == watch)
            return &placed;
    return nullptr;
}

} // namespace

int WatchDirectory(const std::string& hostDir) {
    PlacedWatch* free = SlotOf(-1);
    if (free == nullptr || watches.RefusedForTesting || !HaveInstance())
        return -1;
    const int watch = inotify_add_watch(watches.Instance, hostDir.c_str(), WatchedChanges);
    if (watch < 0)
        return -1;
    // inotify returns the same number for a directory it already watches. A second placing
    // therefore finds its slot and raises Placings to 2 instead of taking a free one.
    PlacedWatch* slot = SlotOf(watch);
    if (slot == nullptr)
        slot = free;
    slot->Watch = watch;
    ++slot->Placings;
    return watch;
}

void UnwatchDirectory(int watch) {
    PlacedWatch* slot = watch < 0 ? nullptr : SlotOf(watch);
    if (slot == nullptr || --slot->Placings > 0)
        return;
    // The kernel answers with an IN_IGNORED event for this number. By then the slot is free, so
    // NextWatchEvent resets nothing but still reports the event as Lost.
    inotify_rm_watch(watches.Instance, watch);
    *slot = PlacedWatch{};
}

bool NextWatchEvent(WatchEvent& event) {
    if (watches.Instance < 0)
        return false;
    // Reads only when the batch is used up, because the last event's Name points into Buffer and a
    // read overwrites it.
    if (watches.At >= watches.Filled) {
        const ssize_t got = read(watches.Instance, watches.Buffer, sizeof watches.Buffer);
        watches.At = 0;
        watches.Filled = got > 0 ? static_cast<size_t>(got) : 0;
        if (watches.Filled == 0)
            return false;
    }
    inotify_event header{};
    std::memcpy(&header, watches.Buffer + watches.At, sizeof header);
    const char* name = watches.Buffer + watches.At + sizeof header;
    watches.At += sizeof header + header.len;
    event.Watch = (header.mask & IN_Q_OVERFLOW) != 0 ? -1 : header.wd;
    // The kernel pads names with zero bytes: "A.TXT" may come with len 16, and strnlen cuts it
    // back to 5.
    event.Name =
        header.len > 0 ? std::string_view(name, strnlen(name, header.len)) : std::string_view();
    event.Lost = (header.mask & (DirectoryGone | IN_Q_OVERFLOW)) != 0;
    if ((header.mask & IN_IGNORED) != 0) {
        if (PlacedWatch* slot = SlotOf(header.wd))
            *slot = PlacedWatch{}; // the kernel removed it
    }
    return true;
}

// Only new placings are refused; watches already placed go on delivering events.
void SetWatchesForTesting(bool available) {
    watches.RefusedForTesting = !available;
}

} // namespace dos
