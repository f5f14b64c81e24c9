// Test support: a model of the disk below a root, for a simulated power loss. It starts from
// a snapshot of the tree (all of it on the disk) and replays the host events the fault seam
// recorded, keeping for every file what the disk is sure to hold (its state as of its last
// flush) beside what the process saw, and for every name whether its directory was flushed
// since the name came, went or moved. CrashTree builds a tree that POSIX allows after a power
// loss at that point. The tree lies on one file system with none mounted inside it (a test's
// scratch directory), so a sync of the file system through a directory of the tree (syncfs,
// SyncAll) brings every file and name of the tree to the disk, and one through a directory
// elsewhere, of another file system as far as the model knows, brings none.
#pragma once
#include "platform/fault_injection.h"
#include "support/tree_snapshot.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class DiskModel {
  public:
    // How the unflushed changes fare in a power loss.
    enum class Loss {
        AllLost,         // every file as of its last flush, every unflushed name change lost
        AllKept,         // everything the process did is on the disk
        OneFileLost,     // every change kept but the unflushed writes of one file
        OneDirectoryLost // every change kept but the unflushed name changes of one directory
    };

    DiskModel(const std::string& root, const TreeSnapshot& start) : root_(root) {
        for (const auto& [name, state] : start) {
            Node node;
            node.Directory = state.Kind == 'd';
            node.Now = {state.Content, state.Mode, state.MtimeNs};
            node.OnDisk = node.Now;
            names_[name] = static_cast<int>(nodes_.size());
            nodes_.push_back(node);
        }
        namesOnDisk_ = names_;
    }

    void Apply(const dos::HostEvent& event) {
        using dos::HostEventType;
        std::string name;
        const std::string path = event.Type == HostEventType::SyncAll
                                     ? std::filesystem::weakly_canonical(event.Path).string()
                                     : event.Path;
        if (!Relative(path, name))
            return; // outside the tree
        switch (event.Type) {
        case HostEventType::Create:
        case HostEventType::MakeDirectory: {
            Node node;
            node.Directory = event.Type == HostEventType::MakeDirectory;
            node.Now = {{}, event.Mode, node.Directory ? 0 : event.ModifiedNs};
            node.OnDisk = node.Now;
            names_[name] = static_cast<int>(nodes_.size());
            nodes_.push_back(node);
            break;
        }
        case HostEventType::Write:
            if (Node* node = Find(name)) {
                std::string& data = node->Now.Data;
                const size_t end = static_cast<size_t>(event.Offset) + event.Bytes.size();
                if (data.size() < end)
                    data.resize(end);
                data.replace(static_cast<size_t>(event.Offset), event.Bytes.size(), event.Bytes);
                Stamp(*node, event);
            }
            break;
        case HostEventType::Truncate:
            if (Node* node = Find(name)) {
                node->Now.Data.resize(static_cast<size_t>(event.Offset));
                Stamp(*node, event);
            }
            break;
        case HostEventType::Metadata:
            if (Node* node = Find(name))
                Stamp(*node, event);
            break;
        case HostEventType::Delete:
        case HostEventType::RemoveDirectory:
            names_.erase(name);
            break;
        case HostEventType::Rename: {
            std::string target;
            if (Relative(event.Target, target))
                Move(name, target);
            break;
        }
        case HostEventType::SyncFile:
            if (Node* node = Find(name))
                node->OnDisk = node->Now;
            break;
        case HostEventType::SyncDirectory:
            SyncNames(name);
            break;
        case HostEventType::SyncAll:
            namesOnDisk_ = names_;
            for (Node& node : nodes_)
                node.OnDisk = node.Now;
            break;
        }
    }

    // The files (by name) whose writes are not all on the disk.
    std::vector<std::string> UnflushedFiles() const {
        std::vector<std::string> files;
        for (const auto& [name, index] : names_) {
            const Node& node = nodes_[static_cast<size_t>(index)];
            if (!node.Directory && !(node.Now == node.OnDisk))
                files.push_back(name);
        }
        return files;
    }

    // The directories (by name, the root "") whose entries on the disk are not all those the
    // process sees.
    std::vector<std::string> UnflushedDirectories() const {
        std::vector<std::string> directories;
        for (const auto& [name, index] : names_)
            if (nodes_[static_cast<size_t>(index)].Directory && Differ(name))
                directories.push_back(name);
        if (Differ(""))
            directories.insert(directories.begin(), "");
        return directories;
    }

    // The tree after a power loss now; lost names the file of OneFileLost or the directory of
    // OneDirectoryLost.
    TreeSnapshot CrashTree(Loss loss, const std::string& lost = {}) const {
        std::map<std::string, int> names = loss == Loss::AllLost ? namesOnDisk_ : names_;
        if (loss == Loss::OneDirectoryLost) {
            std::erase_if(names, [&](const auto& entry) { return ParentOf(entry.first) == lost; });
            for (const auto& [name, index] : namesOnDisk_)
                if (ParentOf(name) == lost)
                    names[name] = index;
        }
        const int lostIndex = loss == Loss::OneFileLost ? names_.at(lost) : -1;
        TreeSnapshot tree;
        for (const auto& [name, index] : names) {
            // A name below a directory whose own name did not reach the disk is gone with it.
            const std::string parent = ParentOf(name);
            if (!parent.empty() && tree.count(parent) == 0)
                continue;
            const Node& node = nodes_[static_cast<size_t>(index)];
            const State& state =
                loss == Loss::AllLost || index == lostIndex ? node.OnDisk : node.Now;
            EntryState entry;
            entry.Kind = node.Directory ? 'd' : 'f';
            entry.Mode = state.Mode;
            if (!node.Directory) {
                entry.MtimeNs = state.MtimeNs;
                entry.Content = state.Data;
            }
            tree[name] = entry;
        }
        return tree;
    }

  private:
    struct State {
        std::string Data;
        unsigned Mode = 0;
        int64_t MtimeNs = 0;
        bool operator==(const State&) const = default;
    };
    struct Node {
        bool Directory = false;
        State Now, OnDisk;
    };

    bool Relative(const std::string& host, std::string& name) const {
        if (host == root_) {
            name.clear();
            return true;
        }
        if (host.rfind(root_ + "/", 0) != 0)
            return false;
        name = host.substr(root_.size() + 1);
        return true;
    }

    Node* Find(const std::string& name) {
        const auto found = names_.find(name);
        return found == names_.end() ? nullptr : &nodes_[static_cast<size_t>(found->second)];
    }

    static void Stamp(Node& node, const dos::HostEvent& event) {
        node.Now.Mode = event.Mode;
        node.Now.MtimeNs = event.ModifiedNs;
    }

    // A rename moves the name and, for a directory, every name below it.
    void Move(const std::string& from, const std::string& to) {
        std::map<std::string, int> moved;
        for (auto it = names_.begin(); it != names_.end();) {
            if (it->first == from || it->first.rfind(from + "/", 0) == 0) {
                moved[to + it->first.substr(from.size())] = it->second;
                it = names_.erase(it);
            } else {
                ++it;
            }
        }
        names_.insert(moved.begin(), moved.end());
    }

    static std::string ParentOf(const std::string& name) {
        return std::filesystem::path(name).parent_path().string();
    }

    // Whether the directory's entries on the disk differ from those the process sees.
    bool Differ(const std::string& directory) const {
        std::map<std::string, int> seen, onDisk;
        for (const auto& entry : names_)
            if (ParentOf(entry.first) == directory)
                seen.insert(entry);
        for (const auto& entry : namesOnDisk_)
            if (ParentOf(entry.first) == directory)
                onDisk.insert(entry);
        return seen != onDisk;
    }

    // The directory's entries on the disk become those the process sees.
    void SyncNames(const std::string& directory) {
        for (auto it = namesOnDisk_.begin(); it != namesOnDisk_.end();)
            it = ParentOf(it->first) == directory ? namesOnDisk_.erase(it) : std::next(it);
        for (const auto& [name, index] : names_)
            if (ParentOf(name) == directory)
                namesOnDisk_[name] = index;
    }

    std::string root_;
    std::vector<Node> nodes_;
    std::map<std::string, int> names_;       // as the process sees them
    std::map<std::string, int> namesOnDisk_; // as the disk holds them
};

} // namespace testsupport
