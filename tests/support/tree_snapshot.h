// Test support: the state of a host tree as an undo must give it back. Every entry below a
// root by its relative name: for a file its bytes, permission bits and modification time to
// the nanosecond; a directory by its name and permission bits only (its own time changes
// whenever a file comes and goes in it); a link by where it leads. Two snapshots are
// compared by Differences, which names every entry that differs and how.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct EntryState {
    char Kind = '?'; // 'f' file, 'd' directory, 'l' link, '?' other
    unsigned Mode = 0;
    int64_t MtimeNs = 0; // files only
    std::string Content; // file bytes, or a link's target

    bool operator==(const EntryState&) const = default;
};

using TreeSnapshot = std::map<std::string, EntryState>;

// The tree below root; names in skip (relative, with slashes) are left out with everything
// below them.
inline TreeSnapshot TakeTreeSnapshot(const std::string& root,
                                     const std::set<std::string>& skip = {}) {
    namespace fs = std::filesystem;
    TreeSnapshot tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().lexically_relative(root).string();
        if (skip.count(name) != 0) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0)
            continue;
        EntryState state;
        state.Mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            state.Kind = 'f';
            state.MtimeNs =
                static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            std::ifstream in(it->path(), std::ios::binary);
            state.Content.assign(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
        } else if (S_ISDIR(st.st_mode)) {
            state.Kind = 'd';
        } else if (S_ISLNK(st.st_mode)) {
            state.Kind = 'l';
            state.Content = fs::read_symlink(it->path(), ec).string();
        }
        tree[name] = state;
    }
    return tree;
}

// One line for every entry that differs: "NAME: missing", "NAME: unexpected", or what of it
// differs (kind, mode, time, content). Empty when the trees are the same.
inline std::vector<std::string> Differences(const TreeSnapshot& actual,
                                            const TreeSnapshot& expected) {
    std::vector<std::string> lines;
    for (const auto& [name, want] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            lines.push_back(name + ": missing");
            continue;
        }
        const EntryState& have = found->second;
        std::ostringstream what;
        if (have.Kind != want.Kind)
            what << " kind " << have.Kind << " not " << want.Kind;
        if (have.Mode != want.Mode)
            what << " mode " << std::oct << have.Mode << " not " << want.Mode << std::dec;
        if (have.MtimeNs != want.MtimeNs)
            what << " time " << have.MtimeNs << " not " << want.MtimeNs;
        if (have.Content != want.Content)
            what << " content differs (" << have.Content.size() << " bytes, not "
                 << want.Content.size() << ")";
        if (!what.str().empty())
            lines.push_back(name + ":" + what.str());
    }
    for (const auto& [name, have] : actual)
        if (expected.count(name) == 0)
            lines.push_back(name + ": unexpected");
    return lines;
}

// The snapshot with every file's time left out: for a tree that an installation made, whose
// edited files take the time of the edit.
inline TreeSnapshot WithoutTimes(TreeSnapshot tree) {
    for (auto& [name, state] : tree)
        state.MtimeNs = 0;
    return tree;
}

// Puts the tree below root back into the state of the snapshot (taken with the same skip):
// entries it does not hold are removed, deepest first; its directories and files are made
// again where missing or different, with their bytes, modes and times. Links are not made.
// Returns what could not be made ("NAME: reason", a full disk for one), empty when all was:
// a tree put back in part must not pass for what a run left.
[[nodiscard]] inline std::string RestoreTree(const std::string& root, const TreeSnapshot& expected,
                                             const std::set<std::string>& skip = {}) {
    namespace fs = std::filesystem;
    const TreeSnapshot now = TakeTreeSnapshot(root, skip);
    std::error_code ec;
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (expected.count(it->first) == 0)
            fs::remove_all(fs::path(root) / it->first, ec);
    for (const auto& [name, state] : expected) {
        const auto found = now.find(name);
        if (found != now.end() && found->second == state)
            continue;
        const fs::path path = fs::path(root) / name;
        if (state.Kind == 'd') {
            fs::create_directory(path, ec);
            if (ec || chmod(path.c_str(), state.Mode) != 0)
                return name + ": the directory could not be made";
        } else if (state.Kind == 'f') {
            chmod(path.c_str(), 0600);
            errno = 0;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << state.Content;
            out.close();
            if (!out)
                return name + ": " + (errno != 0 ? std::strerror(errno) : "not written");
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {static_cast<time_t>(state.MtimeNs / 1000000000),
                                        static_cast<long>(state.MtimeNs % 1000000000)}};
            if (chmod(path.c_str(), state.Mode) != 0 ||
                utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
                return name + ": " + std::strerror(errno);
        }
    }
    return {};
}

} // namespace testsupport
