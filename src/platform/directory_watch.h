// Watches on host directories whose listings the layer keeps: every entry that any program
// on this host adds to a watched directory, renames or removes there is told, and so is the
// directory's own removal or move. One watching instance serves the whole run and is never
// closed while it runs: closing one that holds watches waits for the kernel, so a watch no
// longer needed is removed (which the kernel finishes in the background), and the instance
// goes with the process once its watches are gone.
#pragma once
#include <string>
#include <string_view>

namespace dos {

// Places a watch on the host directory: its number, or -1 when the host gives none (no
// watches on this host, a limit reached). A directory already watched gives that watch's
// number again; each placing is undone by one removal.
int WatchDirectory(const std::string& hostDir);
// Undoes one placing of a watch (nothing for -1).
void UnwatchDirectory(int watch);

// What a watch told: `Name` came to, left or changed in the directory of `Watch`; or,
// with `Lost`, the directory itself went (removed, moved, unmounted, its watch removed)
// or, with `Watch` -1, events were lost and every watch must be taken as told.
struct WatchEvent {
    int Watch = -1;
    std::string_view Name;
    bool Lost = false;
};
// The next event that arrived since the last call, without waiting; false when there is
// none. `Name` stays valid until the next call.
bool NextWatchEvent(WatchEvent& event);

// Tests: a host that gives no watches (false), or the host's own (true, the default).
void SetWatchesForTesting(bool available);

} // namespace dos
