// Test fixture: a fresh scratch host directory mapped as drive C: (current, root current),
// with the layer's module state reset, and small helpers to build host trees.
#pragma once
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/fault_injection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Gives each test its own empty host directory, seen by the code under test as drive C:, and
// removes it afterwards. The helpers take paths relative to that directory and go straight to the
// host file system, so a test can prepare or inspect files without using the layer it is testing.
// Drives and faults are reset on both sides of a test because they outlive the fixture object.
class ScratchDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/kem-platform-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
        dos::ResetDrives();
        dos::MapDrive('C', root_);
        dos::SetCurrentDrive('C');
        dos::ResetFaults();
        dos::SetFileMode(dos::FileModeReadWrite);
        dos::SetClockForTesting(std::nullopt);
    }
    void TearDown() override {
        namespace fs = std::filesystem;
        // Give every directory its write bit back so that the tree can be removed.
        std::error_code ec;
        // Each entry gets its mode before increment descends into it, so a directory that a test
        // closed can still be walked.
        for (auto it = fs::recursive_directory_iterator(root_, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            chmod(it->path().c_str(), 0755);
        fs::remove_all(root_, ec);
        dos::ResetDrives();
        dos::ResetFaults();
    }

    std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
    void MakeHostDir(const std::string& relative) const {
        std::filesystem::create_directories(Host(relative));
    }
    // The parent directory must exist already; an existing file is replaced.
    void WriteHost(const std::string& relative, const std::string& content) const {
        std::ofstream out(Host(relative), std::ios::binary);
        out << content;
    }
    // A missing file reads as empty too; HostExists tells the two apart.
    std::string ReadHost(const std::string& relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool HostExists(const std::string& relative) const {
        // lstat does not follow links, so a dangling symbolic link counts as existing.
        struct stat st {};
        return lstat(Host(relative).c_str(), &st) == 0;
    }
    void ChmodHost(const std::string& relative, mode_t mode) const {
        ASSERT_EQ(chmod(Host(relative).c_str(), mode), 0);
    }

    std::string root_;
};
