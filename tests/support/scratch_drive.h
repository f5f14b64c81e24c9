// Test support: fresh scratch host directories, whole-file host reads and writes, and a
// fixture that maps one scratch directory as drive C: (current, at its root) with every
// module's state reset (FreshModules). The fixtures of the subsystem folders derive from it
// and add the set-up of their own modules.
#pragma once
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"
#include "support/fresh_modules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh empty directory /tmp/kem-<tag>-XXXXXX by its canonical path; empty when none
// could be made.
inline std::string MakeScratchDir(const std::string& tag) {
    std::string pattern = "/tmp/kem-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return std::filesystem::canonical(pattern).string();
}

// Removes a scratch directory with everything below it; every entry gets its permission
// bits back first, so that read-only directories left by a test can go as well. Links are
// passed over: chmod would change what they lead to, such as the directory above.
inline void RemoveScratchDir(const std::string& dir) {
    namespace fs = std::filesystem;
    if (dir.empty())
        return;
    std::error_code ec;
    chmod(dir.c_str(), 0755);
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink(ec))
            chmod(it->path().c_str(), 0755);
    fs::remove_all(dir, ec);
}

// A scratch directory removed when it goes out of scope, also when a test fails.
class ScopedScratchDir {
  public:
    explicit ScopedScratchDir(const std::string& tag) : Path(MakeScratchDir(tag)) {}
    ~ScopedScratchDir() { RemoveScratchDir(Path); }
    ScopedScratchDir(const ScopedScratchDir&) = delete;
    ScopedScratchDir& operator=(const ScopedScratchDir&) = delete;

    const std::string Path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file the host could not write whole (a full disk) fails the test here, by its name,
// rather than later as a wrong result.
inline void WriteFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    EXPECT_TRUE(out) << path << ": not written whole";
}

class ScratchDrive : public FreshModules {
  protected:
    // tag names the scratch directories (/tmp/kem-<tag>-XXXXXX).
    explicit ScratchDrive(std::string tag = "test") : tag_(std::move(tag)) {}

    void SetUp() override {
        root_ = MakeScratchDir(tag_);
        ASSERT_FALSE(root_.empty());
        FreshModules::SetUp();
    }
    // Drive C: on the scratch directory, current at its root.
    void PlaceHost() override {
        dos::MapDrive('C', root_);
        dos::SetCurrentDrive('C');
    }
    void TearDown() override {
        FreshModules::TearDown();
        for (const std::string& dir : extraDirs_)
            RemoveScratchDir(dir);
        RemoveScratchDir(root_);
    }

    // Maps a further fresh scratch directory as the given drive; it goes at TearDown.
    std::string MapScratchDrive(char letter) {
        std::string dir = MakeScratchDir(tag_ + "-" + static_cast<char>(std::tolower(letter)));
        EXPECT_FALSE(dir.empty());
        extraDirs_.push_back(dir);
        dos::MapDrive(letter, dir);
        return dir;
    }

    // Host path of a path relative to the root of C: (backslashes taken as slashes).
    std::string Host(std::string_view relative) const {
        std::string path = root_;
        if (!relative.empty()) {
            path += '/';
            for (char c : relative)
                path += c == '\\' ? '/' : c;
        }
        return path;
    }
    void MakeHostDir(std::string_view relative) const {
        std::filesystem::create_directories(Host(relative));
    }
    // Writes a whole file, making the directories above it where missing.
    void WriteHost(std::string_view relative, std::string_view content) const {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path(),
                                            ec);
        WriteFile(Host(relative), content);
    }
    std::string ReadHost(std::string_view relative) const { return ReadFile(Host(relative)); }
    bool HostExists(std::string_view relative) const {
        struct stat st {};
        return lstat(Host(relative).c_str(), &st) == 0;
    }
    void ChmodHost(std::string_view relative, mode_t mode) const {
        ASSERT_EQ(chmod(Host(relative).c_str(), mode), 0);
    }

    std::string root_;

  private:
    std::string tag_;
    std::vector<std::string> extraDirs_;
};

} // namespace testsupport
